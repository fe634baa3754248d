#include "npc/bh_ais.h"

#include "npc/bh_ais_waypoint.h"

#include <algorithm>
#include <cstdio>

#include "engine/module.h"
#include "engine/shapeanim.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/strategy.h"
#include "npc/bh_ais_route.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

AIModule* AIModules;
int NumAIModules;
EntryPointArray* FarLocsTable;
int FarLocsCount;
int RouteSearchNumber;
FarModuleLocList* FarModuleLocs;

namespace {

// The far positions' storage: five Vectors for every module of every AI
// module's list, shared by all of them.
Vector* FarLocStorage;

constexpr int32_t CandidateInset = 500;
constexpr int32_t FarLocsPerModule = 5;
constexpr int GridSide = 6;

struct Candidate {
  bool Valid;
  Vector Position;  // relative to the module's world position
};

bool IsLowModule(const Module* m) { return (m->Flags & Module_Low) != 0; }

// The z values where the polygon's horizontal outline crosses the line of
// constant x; answers the count (at most 4 are kept, a fifth stops the walk).
int OutlineCrossings(const Vector* v, int count, int32_t x, int32_t* z) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Vector& a = v[i];
    const Vector& b = v[(i + 1) % count];
    if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
    if (n == 4) return 5;
    if (a.x == b.x)
      z[n++] = b.z;
    else
      z[n++] = int32_t(a.z + (int64_t(x) - a.x) * (int64_t(b.z) - a.z) / (int64_t(b.x) - a.x));
  }
  return n;
}

// Whether the candidate lies over or under the polygon: one crossing at its
// own z, or two or three that bracket it.
bool OverOrUnder(const int32_t* z, int n, int32_t cz) {
  if (n == 1) return z[0] == cz;
  if (n < 2 || n > 3) return false;
  const int32_t lo = *std::min_element(z, z + n), hi = *std::max_element(z, z + n);
  return lo <= cz && cz <= hi;
}

// The floor under the candidate, with the clearance to the ceiling over it.
bool FindStandingHeight(const Module* m, Candidate* c) {
  const int shape = m->Map ? m->Map->ShapeIndex : -1;
  int32_t floor = m->MaxY, ceiling = m->MinY;
  bool gotFloor = false, gotCeiling = false;
  const int polygons = Shape_SetupPoints(shape);
  for (int p = 0; p < polygons; ++p, Shape_NextPolygonItem()) {
    Vector v[4], normal;
    const int count = Shape_CurrentPolygonPlane(v, &normal);
    if (count < 3 || (normal.y >= -50 && normal.y <= 50)) continue;
    int32_t z[4];
    const int n = OutlineCrossings(v, count, c->Position.x, z);
    if (!OverOrUnder(z, n, c->Position.z)) continue;
    int32_t top = v[0].y, bottom = v[0].y;
    for (int i = 1; i < count; ++i) top = std::min(top, v[i].y), bottom = std::max(bottom, v[i].y);
    if (normal.y <= 0) {
      gotFloor = true;
      floor = std::min(floor, top);
    } else {
      gotCeiling = true;
      ceiling = std::max(ceiling, bottom);
    }
  }
  const int32_t clearance = IsLowModule(m) ? 1000 : 2000;
  if (!gotFloor || !gotCeiling || int64_t(floor) - ceiling < clearance) return false;
  c->Position.y = floor - 10;
  return true;
}

// Whether the box about the candidate that an NPC would stand in is clear
// of every polygon of the module; a polygon that only touches it is outside.
bool FreeSpace(const Module* m, const Candidate& c) {
  const Vector& at = c.Position;
  const int32_t minX = at.x - CandidateInset, maxX = at.x + CandidateInset;
  const int32_t minZ = at.z - CandidateInset, maxZ = at.z + CandidateInset;
  const int32_t minY = at.y - (IsLowModule(m) ? 1010 : 2010), maxY = at.y - 10;
  const int polygons = Shape_SetupPoints(m->Map ? m->Map->ShapeIndex : -1);
  for (int p = 0; p < polygons; ++p, Shape_NextPolygonItem()) {
    Vector v[4];
    const int count = Shape_CurrentPolygonVertices(v);
    if (count < 3) continue;
    Vector lo = v[0], hi = v[0];
    for (int i = 1; i < count; ++i) {
      lo = {std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z)};
      hi = {std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z)};
    }
    const bool outside = hi.x <= minX || lo.x >= maxX || hi.y <= minY || lo.y >= maxY || hi.z <= minZ || lo.z >= maxZ;
    if (!outside) return false;
  }
  return true;
}

// The far positions one module adds to its AI module's list.
void AddModuleFarLocs(const Module* m, FarModuleLocList* list) {
  const int32_t spanX = m->MaxX - m->MinX - 2 * CandidateInset;
  const int32_t spanZ = m->MaxZ - m->MinZ - 2 * CandidateInset;
  if (spanX <= 0 || spanZ <= 0) return;
  // In order of increasing x, and of increasing z within one x.
  Candidate candidates[GridSide * GridSide];
  int survivors = 0;
  for (int i = 0; i < GridSide; ++i)
    for (int j = 0; j < GridSide; ++j) {
      Candidate c{true, {m->MinX + CandidateInset + int32_t(int64_t(i) * spanX / 5), 0,
                         m->MinZ + CandidateInset + int32_t(int64_t(j) * spanZ / 5)}};
      if (FindStandingHeight(m, &c) && FreeSpace(m, c)) candidates[survivors++] = c;
    }
  const AIModule* ai = m->AIModulePtr;
  auto append = [&](const Candidate& c) {
    list->Positions[list->Count++] = {m->WorldPosition.x + c.Position.x - ai->Position.x,
                                      m->WorldPosition.y + c.Position.y - ai->Position.y,
                                      m->WorldPosition.z + c.Position.z - ai->Position.z};
  };
  if (survivors <= FarLocsPerModule) {
    for (int k = 0; k < survivors; ++k) append(candidates[k]);
    return;
  }
  for (int k = 1; k <= FarLocsPerModule; ++k) append(candidates[k * survivors / FarLocsPerModule - 1]);
}

int ModuleCount(const AIModule* ai) {
  int n = 0;
  while (ai->Modules[n]) ++n;
  return n;
}

void FreeFarPositions() {
  FreeMem(FarLocStorage);
  FreeMem(FarModuleLocs);
  FarLocStorage = nullptr;
  FarModuleLocs = nullptr;
}

}  // namespace

int AIModule_IsValid(const AIModule* ai) { return ai && ai->Modules ? 1 : 0; }

int AIModule_AdjacencyCount(const AIModule* ai) {
  int n = 0;
  if (ai && ai->Adjacency)
    while (ai->Adjacency[n]) ++n;
  return n;
}

namespace {

StrategyBlock* DoorOf(const Module* module) {
  StrategyBlock* sb = module ? module->SBptr : nullptr;
  return sb && sb->BehaviourType >= 12 && sb->BehaviourType <= 14 ? sb : nullptr;
}

// The door object that gives an AI module its door kind, or null.
StrategyBlock* AIModuleDoor(const AIModule* ai) {
  if (!AIModule_IsValid(ai)) return nullptr;
  for (Module** m = ai->Modules; *m; ++m)
    if (StrategyBlock* door = DoorOf(*m)) return door;
  return nullptr;
}

}  // namespace

int Module_DoorKind(const Module* module) {
  const StrategyBlock* door = DoorOf(module);
  return door ? door->BehaviourType - 11 : DoorKind_None;
}

int AIModule_DoorKind(const AIModule* ai) {
  const StrategyBlock* door = AIModuleDoor(ai);
  return door ? door->BehaviourType - 11 : DoorKind_None;
}

int AIModule_IsPassable(const AIModule* ai) {
  StrategyBlock* door = AIModuleDoor(ai);
  if (!door) return 1;
  if (door->BehaviourType == 12) {
    const auto* data = static_cast<const ProximityDoorData*>(door->DataPtr);
    return data && data->Locked ? 0 : 1;
  }
  return Behaviour_IsSwitchedOn(door) ? 1 : 0;
}

int AIModule_IsNear(const AIModule* ai) {
  if (!AIModule_IsValid(ai)) return 0;
  for (Module** m = ai->Modules; *m; ++m)
    if (Module_VisibilityByte(*m) != 0) return 1;
  return 0;
}

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & Module_NoContainment) && module->Type != ModuleType_NoObjects;
}

int Module_ContainsPointLoose(const Module* module, const Vector* point) {
  if (!module || !point) return 0;
  constexpr int64_t Margin = 50;
  const int64_t x = int64_t(point->x) - module->WorldPosition.x, y = int64_t(point->y) - module->WorldPosition.y,
                z = int64_t(point->z) - module->WorldPosition.z;
  return x >= module->MinX - Margin && x <= module->MaxX + Margin && y >= module->MinY - Margin &&
                 y <= module->MaxY + Margin && z >= module->MinZ - Margin && z <= module->MaxZ + Margin
             ? 1
             : 0;
}

const AIModuleEntry* FarModuleLocs_FindEntry(const AIModule* entered, const AIModule* left) {
  if (!entered || !left || !FarLocsTable || entered->Index < 0 || entered->Index >= FarLocsCount) return nullptr;
  const EntryPointArray& entries = FarLocsTable[entered->Index];
  for (int i = 0; i < entries.Count && entries.EntryPoints; ++i)
    if (entries.EntryPoints[i].FromIndex == left->Index) return &entries.EntryPoints[i];
  return nullptr;
}

int AIModule_CanPass(const AIModule* entered, const AIModule* left, int ozrakOnlyAllowed) {
  const AIModuleEntry* entry = FarModuleLocs_FindEntry(entered, left);
  return entry && (ozrakOnlyAllowed || !(entry->Flags & AIModuleEntry_OzrakOnly)) ? 1 : 0;
}

const char* AIModule_Name(const AIModule* ai, char (&label)[5]) {
  const Module* m = ai && ai->Modules ? ai->Modules[0] : nullptr;
  if (m && m->NameText) return m->NameText;
  std::snprintf(label, sizeof label, "%.4s", m ? m->Label : "");
  return label;
}

void InitFarModuleLocs() {
  // The searches' queue is sized by the same AI modules.
  NearAi_InitRouteQueue();
  FreeFarPositions();
  if (!AIModules || NumAIModules <= 0) return;
  int modules = 0;
  for (int a = 0; a < NumAIModules; ++a)
    if (AIModule_IsValid(&AIModules[a])) modules += ModuleCount(&AIModules[a]);
  FarModuleLocs = static_cast<FarModuleLocList*>(AllocMem(size_t(NumAIModules) * sizeof(FarModuleLocList)));
  FarLocStorage = modules ? static_cast<Vector*>(AllocMem(size_t(modules) * FarLocsPerModule * sizeof(Vector))) : nullptr;
  if (!FarModuleLocs || (modules && !FarLocStorage)) {
    // The far movement falls back to the entry points.
    AllocationFailed = 1;
    FreeFarPositions();
    return;
  }
  Vector* stretch = FarLocStorage;
  for (int a = 0; a < NumAIModules; ++a) {
    FarModuleLocs[a] = {0, nullptr};
    if (!AIModule_IsValid(&AIModules[a])) continue;
    FarModuleLocs[a].Positions = stretch;
    stretch += ModuleCount(&AIModules[a]) * FarLocsPerModule;
  }
  Module** list = CurrentModuleList();
  for (Module** m = list; m && *m; ++m) {
    const AIModule* ai = (*m)->AIModulePtr;
    if (!AIModule_IsValid(ai) || ai->Index < 0 || ai->Index >= NumAIModules) continue;
    AddModuleFarLocs(*m, &FarModuleLocs[ai->Index]);
  }
}

void KillFarModuleLocs() {
  NearAi_FreeRouteQueue();
  // The last waypoint route's link lies in the waypoints going with the level.
  Waypoint_ClearLastRoute(0);
  LastWaypointRoute.Link = nullptr;
  FreeFarPositions();
  // By the table's own count: the AI modules may have been counted anew
  // since it was made.
  if (FarLocsTable)
    for (int i = 0; i < FarLocsCount; ++i) FreeMem(FarLocsTable[i].EntryPoints);
  FreeMem(FarLocsTable);
  FarLocsTable = nullptr;
  FarLocsCount = 0;
}
