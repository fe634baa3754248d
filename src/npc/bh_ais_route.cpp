#include "npc/bh_ais_route.h"

#include <cstdio>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapeanim.h"
#include "kez/dynblocks.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_vectors.h"
#include "npc/pheromone.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"

FloorPolygonBuffer FloorPolygon;

using namespace npc_vec;

namespace {

// One entry of the near-link queue: a module reached at a depth, and the
// neighbour of the search's start through which it was reached.
struct NearLink {
  int32_t Depth;
  AIModule* Module;
  AIModule* FirstStep;
};

NearLink* NearLinkQueue;
int NearLinkQueueSize;
int NL_Queue_Read, NL_Queue_End;

constexpr int32_t PortalOffset = 50;
constexpr int32_t ShortestPortalEdge = 1000;
constexpr int32_t OpennessRayHeight = 1500;
constexpr int32_t OpeningClearance = 650;

bool Visited(const AIModule* m) {
  return m->SearchStamp[0] == uint32_t(FrameCounter) && m->SearchStamp[1] == uint32_t(RouteSearchNumber);
}

void MarkVisited(AIModule* m) {
  m->SearchStamp[0] = uint32_t(FrameCounter);
  m->SearchStamp[1] = uint32_t(RouteSearchNumber);
}

// The queue holding only the start; false when there is no queue.
bool StartQueue(AIModule* start) {
  if (!NearLinkQueue || NearLinkQueueSize < 2) return false;
  NearLinkQueue[0] = {0, start, nullptr};
  NearLinkQueue[1].Module = nullptr;
  NL_Queue_Read = 0;
  NL_Queue_End = 1;
  return true;
}

void Append(int32_t depth, AIModule* module, AIModule* firstStep) {
  NearLinkQueue[NL_Queue_End] = {depth, module, firstStep};
  if (++NL_Queue_End == NearLinkQueueSize) {
    TracePrint("Wrapping Nearlink Queue!\n");
    NL_Queue_End = 0;
  }
  NearLinkQueue[NL_Queue_End].Module = nullptr;
  if (NL_Queue_End == NL_Queue_Read) {
    char line[96];
    std::snprintf(line, sizeof line, "Oh, no.  NearLinkQueue screwed.  NL_Queue_End=%d, depth = %d\n", NL_Queue_End,
                  NearLinkQueue[NL_Queue_Read].Depth);
    dx_str_log(line, __LINE__, "bh_ais");
  }
}

// The next entry to expand, or null when the queue has run out.
const NearLink* Advance() {
  if (++NL_Queue_Read == NearLinkQueueSize) NL_Queue_Read = 0;
  return NearLinkQueue[NL_Queue_Read].Module ? &NearLinkQueue[NL_Queue_Read] : nullptr;
}

bool ValidAndPassable(const AIModule* m) { return AIModule_IsValid(m) && AIModule_IsPassable(m); }

AIModule* AIModuleOf(const StrategyBlock* sb) {
  return sb && sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// The level direction from a to b, made unit (zero when they share x and z).
Vector LevelDirection(const Vector& a, const Vector& b) { return Unit({b.x - a.x, 0, b.z - a.z}); }

// The entry point into n from the module left, in world coordinates.
Vector EntryPoint(const AIModule* n, const AIModuleEntry* entry) { return Plus(n->Position, entry->Position); }

// Whether the x-z outline of the polygon holds the point (shape coordinates).
bool PolygonHolds(const FloorPolygonBuffer& p, const Vector& point) {
  int32_t xz[8];
  for (int i = 0; i < p.NumVertices; ++i) xz[2 * i] = p.Vertices[i].x, xz[2 * i + 1] = p.Vertices[i].z;
  const int32_t at[2] = {point.x, point.z};
  return PointInPolygon2D(at, xz, p.NumVertices, 2) != 0;
}

// What portal steering finds for one edge of the floor polygon.
struct PortalEdge {
  Vector Normal;      // horizontal, unit, across the edge
  Vector Along;       // horizontal, unit, from the edge's first vertex
  int32_t Length;     // horizontal
  Vector Midpoint;    // offset beyond the edge, world coordinates
  Vector Direction;   // level, from the NPC to the offset midpoint
  bool Open;
};

}  // namespace

void NpcRoute_Clear(NpcRoute* route) {
  if (!route) return;
  route->AIModuleIndex = -1;
  route->Point = {};
}

// ------------------------------------------------------------------ searches

void NearAi_InitRouteQueue() {
  NearAi_FreeRouteQueue();
  if (NumAIModules <= 0) return;
  const int size = NumAIModules + 2;
  NearLinkQueue = static_cast<NearLink*>(AllocMem(size_t(size) * sizeof(NearLink)));
  if (!NearLinkQueue) {
    AllocationFailed = 1;
    return;
  }
  NearLinkQueueSize = size;
}

void NearAi_FreeRouteQueue() {
  FreeMem(NearLinkQueue);
  NearLinkQueue = nullptr;
  NearLinkQueueSize = 0;
  NL_Queue_Read = NL_Queue_End = 0;
}

int NearAi_RouteQueueSize() { return NearLinkQueueSize; }

namespace {

// What a search does with a neighbour of the module it expands.
enum class Look { Pass, Expand, Answer };

// A breadth-first search from `from` (kept in the queue, unmarked): look
// (entry, neighbour, &answer) judges each neighbour of each entry in turn;
// an expanded neighbour is marked and queued one step deeper. The first
// answer ends it; null when the queue runs out. A judge tests marks and
// depth before the dearer tests of a neighbour, which change nothing for
// one it would pass over anyway.
template <class Judge>
AIModule* Search(AIModule* from, Judge look) {
  if (!from || !StartQueue(from)) return nullptr;
  for (const NearLink* e = &NearLinkQueue[0]; e; e = Advance()) {
    const NearLink here = *e;
    if (!here.Module->Adjacency) continue;
    for (AIModule** n = here.Module->Adjacency; *n; ++n) {
      AIModule* next = *n;
      AIModule* answer = nullptr;
      switch (look(here, next, &answer)) {
        case Look::Answer:
          return answer;
        case Look::Expand:
          MarkVisited(next);
          Append(here.Depth + 1, next, here.FirstStep ? here.FirstStep : next);
          break;
        case Look::Pass:
          break;
      }
    }
  }
  return nullptr;
}

}  // namespace

AIModule* NearAi_RouteToward(AIModule* start, AIModule* target, int depth, int visibility, int ozrakOnlyAllowed) {
  if (start == target) return start;
  ++RouteSearchNumber;
  return Search(start, [&](const NearLink& here, AIModule* next, AIModule** answer) {
    if (next != target && (here.Depth >= depth || Visited(next))) return Look::Pass;
    if (!ValidAndPassable(next)) return Look::Pass;
    const AIModuleEntry* entry = FarModuleLocs_FindEntry(next, here.Module);
    if (!entry || (!ozrakOnlyAllowed && (entry->Flags & AIModuleEntry_OzrakOnly))) return Look::Pass;
    if (visibility && !Module_GroupsSeeEachOther(start, next)) return Look::Pass;
    if (next != target) return Look::Expand;
    *answer = here.FirstStep ? here.FirstStep : target;
    return Look::Answer;
  });
}

AIModule* NearAi_NextModuleToward(AIModule* start, AIModule* target, int depth, int ozrakOnlyAllowed) {
  return NearAi_RouteToward(start, target, depth, 0, ozrakOnlyAllowed);
}

AIModule* NearAi_FindModuleRoute(StrategyBlock* npc, AIModule* threat, int depth) {
  AIModule* own = AIModuleOf(npc);
  if (!threat) return nullptr;
  ++RouteSearchNumber;
  // Outward from the threat: is the NPC within its reach? The modules
  // passed stay marked for the search away from it.
  if (threat != own && !Search(threat, [&](const NearLink& here, AIModule* next, AIModule** answer) {
        if (next != own && (here.Depth >= depth || Visited(next))) return Look::Pass;
        if (!ValidAndPassable(next)) return Look::Pass;
        if (next != own) return Look::Expand;
        *answer = own;
        return Look::Answer;
      }))
    return nullptr;
  // Away from the threat, keeping its marks: the first neighbour of the
  // first module depth steps on.
  return Search(own, [&](const NearLink& here, AIModule* next, AIModule** answer) {
    if (here.Depth < depth && Visited(next)) return Look::Pass;
    if (!ValidAndPassable(next)) return Look::Pass;
    if (here.Depth < depth) return Look::Expand;
    *answer = next;
    return Look::Answer;
  });
}

// ------------------------------------------------------------ route choices

void Npc_PlanModuleRoute(StrategyBlock* npc, NpcRoute* route, NpcNavigation* navigation, int ozrakOnlyAllowed) {
  NpcRoute_Clear(route);
  AIModule* own = AIModuleOf(npc);
  if (!route || !own || !own->Adjacency || !npc->DynPtr) return;
  const Vector& at = npc->DynPtr->Position;
  const bool directional = navigation && !IsZero(navigation->LastSteeringDirection);
  const Vector heading = directional ? Unit(navigation->LastSteeringDirection) : Vector{};
  // The candidate most nearly behind is held apart from the draw.
  bool holding = false;
  Vector held{}, chosen{};
  Fixed heldDot = 0;
  bool haveChoice = false;
  int drawn = 0;
  auto draw = [&](const Vector& point) {
    ++drawn;
    if (Random_Next() % drawn == 0) chosen = point, haveChoice = true;
  };
  for (AIModule** n = own->Adjacency; *n; ++n) {
    AIModule* next = *n;
    if (!AIModule_IsNear(next) || (next->Modules[0]->Flags & Module_Low)) continue;
    if (navigation && next == navigation->LeftOutModule) continue;
    const AIModuleEntry* entry = FarModuleLocs_FindEntry(next, own);
    if (!entry || (!ozrakOnlyAllowed && (entry->Flags & AIModuleEntry_OzrakOnly))) continue;
    const Vector point = EntryPoint(next, entry);
    if (!directional) {
      draw(point);
      continue;
    }
    const Vector toward = Unit(Minus(point, at));
    const Fixed dot = Vector_Dot(&toward, &heading);
    if (!holding) {
      holding = true, held = point, heldDot = dot;
      continue;
    }
    if (dot < heldDot) {
      // The one held so far joins the draw.
      draw(held);
      held = point, heldDot = dot;
    } else {
      draw(point);
    }
  }
  if (!haveChoice && holding) chosen = held, haveChoice = true;
  if (!haveChoice) return;
  route->AIModuleIndex = own->Index;
  route->Point = chosen;
}

AIModule* NearAi_ChooseUnvisitedModule(StrategyBlock* npc, NpcNavigation* navigation) {
  AIModule* own = AIModuleOf(npc);
  if (!own || !own->Adjacency || !npc->DynPtr) return nullptr;
  const bool steering = navigation && !IsZero(navigation->LastSteeringDirection);
  const Vector heading = steering ? Unit(navigation->LastSteeringDirection) : Vector{};
  AIModule* best = nullptr;
  uint32_t bestTrail = 0;
  Fixed bestDot = 0;
  for (AIModule** n = own->Adjacency; *n; ++n) {
    AIModule* next = *n;
    const uint32_t trail = Pheromone_PlayerTrail(next);
    Fixed dot = -ONE_FIXED;
    if (const AIModuleEntry* entry = FarModuleLocs_FindEntry(next, own); entry && steering) {
      const Vector toward = Unit(Minus(EntryPoint(next, entry), npc->DynPtr->Position));
      dot = Vector_Dot(&toward, &heading);
    }
    if (!best || trail < bestTrail || (trail == bestTrail && dot > bestDot)) best = next, bestTrail = trail, bestDot = dot;
  }
  return best;
}

// ------------------------------------------------------------------ steering

int32_t NearAi_FreeDistance(const Module* module, const Vector* origin, const Vector* direction) {
  LosHit.Object = nullptr;
  LosHit.Distance = NearAiRayRange;
  if (module) Los_TestObject(module->DisplayPtr, origin, direction);
  return LosHit.Distance;
}

int Module_FindFloorPolygon(const Vector* point, const Module* module) {
  FloorPolygon.NumVertices = 0;
  if (!point || !module || !module->Map) return -1;
  const Vector at = Minus(*point, module->WorldPosition);
  const int polygons = Shape_SetupPoints(module->Map->ShapeIndex);
  for (int p = 0; p < polygons; ++p, Shape_NextPolygonItem()) {
    FloorPolygonBuffer candidate{};
    Vector normal;
    const int count = Shape_CurrentPolygonPlane(candidate.Vertices, &normal);
    if (count < 3 || count > 4 || normal.y >= 0) continue;
    candidate.NumVertices = count;
    if (!PolygonHolds(candidate, at)) continue;
    FloorPolygon = candidate;
    return p;
  }
  return -1;
}

int NearAi_SteerToTarget(StrategyBlock* npc, Vector* out, const Vector* target, WaypointState* waypoints) {
  if (!npc || !npc->DynPtr || !out || !target) return 0;
  const Vector& p = npc->DynPtr->Position;
  const Vector& g = *target;
  Module* m = npc->containingModule;
  if (!m) {
    *out = LevelDirection(p, g);
    return 0;
  }
  AIModule* ai = m->AIModulePtr;
  if (ai && ai->Waypoints && waypoints && Waypoint_SteerNpc(ai->Waypoints, npc, out, target, waypoints)) return 1;
  Vector plain = Minus(g, p);
  if (!Npc_IsWalkingOzrak(npc)) plain.y = 0;
  *out = Unit(plain);

  if ((m->Flags & Module_NoPortalSteering) || !ViewerModule) return 0;
  // The player's polygon first: the search for the NPC's is the one the
  // buffer keeps.
  int playerPolygon = -1;
  if (m == ViewerModule && PlayerDisplayBlock)
    playerPolygon = Module_FindFloorPolygon(&PlayerDisplayBlock->Position, ViewerModule);
  const int polygon = Module_FindFloorPolygon(&p, m);
  if (polygon < 0 || polygon == playerPolygon) return 0;
  const FloorPolygonBuffer floor = FloorPolygon;
  const int n = floor.NumVertices;
  const Vector& origin = m->WorldPosition;
  PortalEdge edges[4];
  for (int i = 0; i < n; ++i) {
    const Vector& a = floor.Vertices[i];
    const Vector& b = floor.Vertices[(i + 1) % n];
    const Vector edge = Minus(b, a);
    if (Vector_ApproxLength(&edge) < ShortestPortalEdge) return 0;
    PortalEdge& e = edges[i];
    const Vector level = {edge.x, 0, edge.z};
    // The edge crossed with the up axis: outward for a polygon wound with
    // its normal.
    e.Normal = Unit({edge.z, 0, -edge.x});
    e.Along = Unit(level);
    e.Length = Vector_Length(&level);
    const Vector middle = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    e.Midpoint = {origin.x + middle.x + Fixed_Mul(PortalOffset, e.Normal.x), origin.y + middle.y,
                  origin.z + middle.z + Fixed_Mul(PortalOffset, e.Normal.z)};
    e.Direction = LevelDirection(p, e.Midpoint);
    e.Open = false;
  }
  const Vector* v = floor.Vertices;
  Vector centre;
  if (n == 3) {
    const Vector m12 = {(v[1].x + v[2].x) / 2, (v[1].y + v[2].y) / 2, (v[1].z + v[2].z) / 2};
    centre = {(v[0].x + m12.x) / 2, (v[0].y + m12.y) / 2, (v[0].z + m12.z) / 2};
  } else {
    centre = {(v[0].x + v[2].x) / 2, (v[0].y + v[2].y) / 2, (v[0].z + v[2].z) / 2};
  }
  // A polygon that folds over its own edges, or holds the target, keeps the
  // plain direction.
  for (int i = 0; i < n; ++i)
    if (PolygonHolds(floor, Minus(edges[i].Midpoint, origin))) return 0;
  if (!PolygonHolds(floor, centre) || PolygonHolds(floor, Minus(g, origin))) return 0;
  const Vector c = Plus(centre, origin);

  // An edge is an opening when a ray raised above the centre runs well past it.
  const Vector raised = {c.x, c.y - OpennessRayHeight, c.z};
  for (int i = 0; i < n; ++i) {
    PortalEdge& e = edges[i];
    const Vector toward = LevelDirection(c, e.Midpoint);
    const Vector across = {e.Midpoint.x - c.x, 0, e.Midpoint.z - c.z};
    const int32_t reach = Vector_Equal(v[i], v[(i + 1) % n]) ? 0 : Vector_Length(&across);
    e.Open = NearAi_FreeDistance(m, &raised, &toward) - reach > OpeningClearance;
  }

  // The opening whose edge the segment from the centre to the target crosses.
  for (int i = 0; i < n; ++i) {
    const PortalEdge& e = edges[i];
    if (!e.Open) continue;
    const Vector corner = Plus(v[i], origin);
    const Vector fromC = Minus(c, corner), fromG = Minus(g, corner);
    const int32_t cx = Vector_Dot(&fromC, &e.Normal), cz = Vector_Dot(&fromC, &e.Along);
    const int32_t gx = Vector_Dot(&fromG, &e.Normal), gz = Vector_Dot(&fromG, &e.Along);
    if ((cx < 0 && gx < 0) || (cx >= 1 && gx >= 1) || (cz < 0 && gz < 0) || (cz > e.Length && gz > e.Length))
      continue;
    // A segment running along the edge never crosses it (and would divide by zero).
    if (gx == cx) continue;
    const int32_t z = cz + Fixed_MulDiv(gz - cz, -cx, gx - cx);
    if (z <= 0 || z >= e.Length) continue;
    Vector result = e.Direction;
    if (c.x != p.x || c.z != p.z) {
      // Off the centre: lean toward it as much as the opening already does.
      const Vector u = LevelDirection(p, c);
      const Fixed k = Vector_Dot(&result, &u);
      if (k != 0) result = Unit({result.x + Fixed_Mul(u.x, k), result.y + Fixed_Mul(u.y, k), result.z + Fixed_Mul(u.z, k)});
    }
    *out = result;
    return 0;
  }

  // Else the opening nearest the target.
  int32_t nearest = 1000000;
  for (int i = 0; i < n; ++i) {
    if (!edges[i].Open) continue;
    const int32_t d = Vector_Distance(&edges[i].Midpoint, &g);
    if (d < nearest) nearest = d, *out = edges[i].Direction;
  }
  return 0;
}

// --------------------------------------------------------------- level paths

namespace {

const AIPath* PathWithSteps(int path) {
  if (!AIPaths || path < 0 || path >= NumAIPaths || AIPaths[path].NumModules <= 0 || !AIPaths[path].Modules)
    return nullptr;
  return &AIPaths[path];
}

}  // namespace

int LevelPath_NextStep(int step, int path) {
  const AIPath* p = PathWithSteps(path);
  if (!p) return -1;
  const int next = int((int64_t(step) + 1) % p->NumModules);
  return next < 0 ? next + p->NumModules : next;
}

AIModule* LevelPath_StepModule(int step, int path) {
  const AIPath* p = PathWithSteps(path);
  return p && step >= 0 && step < p->NumModules ? p->Modules[step] : nullptr;
}

int LevelPath_NearestStep(int path, const Module* module) {
  const AIPath* p = PathWithSteps(path);
  if (!p) return -1;
  if (!module) return 0;
  for (int i = 0; i < p->NumModules; ++i)
    if (p->Modules[i] && p->Modules[i] == module->AIModulePtr) return i;
  int best = 0;
  int32_t nearest = INT32_MAX;
  for (int i = 0; i < p->NumModules; ++i) {
    if (!p->Modules[i]) continue;
    const Vector d = Minus(p->Modules[i]->Position, module->WorldPosition);
    const int32_t length = Vector_ApproxLength(&d);
    if (length < nearest) best = i, nearest = length;
  }
  return best;
}
