#include "npc/bh_far.h"

#include <iterator>

#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/netmsg.h"
#include "npc/bh_ais.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_gener.h"
#include "npc/bh_near.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "npc/pheromone.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

void (*FarNpc_ReportPlacement)(StrategyBlock* creature, int moduleIndex, int secondIndex, int flag) =
    NetMsg_AddCreaturePlaced;

using namespace npc_vec;

namespace {

AIModule* AIModuleOf(const StrategyBlock* sb) {
  return sb && sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// The neighbour with the highest value above 0 (the first of equals) among
// those `counts` lets in; the NPC's own AI module when `own` is allowed and
// its value is higher still.
template <class Value, class Counts>
AIModule* Strongest(StrategyBlock* npc, Value value, Counts counts, bool own) {
  AIModule* here = AIModuleOf(npc);
  if (!here) return nullptr;
  AIModule* best = nullptr;
  uint32_t bestValue = 0;
  if (here->Adjacency)
    for (AIModule** n = here->Adjacency; *n; ++n) {
      if (!counts(*n, here)) continue;
      const uint32_t v = value(*n);
      if (v > bestValue) best = *n, bestValue = v;
    }
  if (own && value(here) > bestValue) return here;
  return best;
}

// The door object of the AI module's master module, or null.
StrategyBlock* MasterDoor(const AIModule* ai) {
  return Module_DoorKind(ai->Modules[0]) != DoorKind_None ? ai->Modules[0]->SBptr : nullptr;
}

bool Any(const AIModule*, const AIModule*) { return true; }

// A far NPC's angles, and the orientation they give (what the NPC faces
// when it becomes near).
void SetAngles(DynBlock* d, Euler angles) {
  d->Angles = angles;
  Matrix_FromEuler(&d->Angles, &d->Orientation);
}

}  // namespace

AIModule* FarNpc_FollowOzrakReadableScent(StrategyBlock* npc) {
  return Strongest(npc, Pheromone_OzrakReadable, Any, true);
}

AIModule* FarNpc_FollowPlayerTrail(StrategyBlock* npc, int ozrakOnlyAllowed) {
  return Strongest(
      npc, Pheromone_PlayerTrail,
      [ozrakOnlyAllowed](const AIModule* n, const AIModule* here) { return AIModule_CanPass(n, here, ozrakOnlyAllowed) != 0; },
      true);
}

AIModule* FarNpc_FollowMarineAlert(StrategyBlock* npc) {
  return Strongest(
      npc, Pheromone_MarineAlert,
      [](const AIModule* n, const AIModule* here) { return AIModule_CanPass(n, here, 0) != 0; }, false);
}

AIModule* FarNpc_ModuleAlongFacing(StrategyBlock* npc, const AIModule* avoid, int ozrakOnlyAllowed) {
  AIModule* here = AIModuleOf(npc);
  if (!here || !here->Adjacency || !npc->DynPtr) return nullptr;
  const Angle yaw = npc->DynPtr->Angles.y & 4095;
  const Vector facing = Unit({SineTable[size_t(yaw)], 0, CosineTable[size_t(yaw)]});
  const Vector& from = npc->containingModule->WorldPosition;
  AIModule* best = nullptr;
  Fixed bestDot = -100000;
  for (AIModule** n = here->Adjacency; *n; ++n) {
    if (*n == avoid || !AIModule_CanPass(*n, here, ozrakOnlyAllowed)) continue;
    const Vector toward = Unit({(*n)->Position.x - from.x, 0, (*n)->Position.z - from.z});
    const Fixed dot = Vector_Dot(&toward, &facing);
    if (dot > bestDot) best = *n, bestDot = dot;
  }
  return best;
}

namespace {

// min plus a 16-bit random number, drawn again until strictly between min
// and max; after 16 draws the middle, so that a module narrower than two
// units (or wider than a draw reaches) cannot hold the game.
constexpr int MaxDraws = 16;

int32_t DrawInside(int32_t min, int32_t max, int32_t first, bool haveFirst) {
  int draws = haveFirst ? 0 : 1;
  int32_t v = haveFirst ? first : min + (Random_Next() & 0xffff);
  while (!(v > min && v < max)) {
    if (draws == MaxDraws) return min + (max - min) / 2;
    v = min + (Random_Next() & 0xffff);
    ++draws;
  }
  return v;
}

}  // namespace

void FarNpc_RandomPointInModule(StrategyBlock* npc, Vector* out) {
  if (!npc || !out) return;
  const Module* m = npc->containingModule;
  if (!m) {
    if (npc->DynPtr) *out = npc->DynPtr->Position;
    return;
  }
  const int32_t height = npc->DynPtr ? npc->DynPtr->Position.y - m->WorldPosition.y : 0;
  const int32_t x = DrawInside(m->MinX, m->MaxX, 0, false);
  const int32_t z = DrawInside(m->MinZ, m->MaxZ, 0, false);
  const int32_t y = DrawInside(m->MinY, m->MaxY, height, true);
  const Vector point = {m->WorldPosition.x + x, m->WorldPosition.y + y, m->WorldPosition.z + z};
  *out = point;
  if (m->Waypoints) Waypoint_RandomPointInModule(m, &point, out);
}

void FarNpc_RandomTurn(StrategyBlock* npc) {
  if (!npc || !npc->DynPtr) return;
  const Euler& a = npc->DynPtr->Angles;
  SetAngles(npc->DynPtr, {a.x, (a.y + 1024 + (Random_Next() & 1023)) & 4095, a.z});
}

int FarNpc_ClassifyModuleMove(StrategyBlock* npc, const AIModule* target, int ozrakOnlyAllowed) {
  if (!AIModule_IsValid(target) || !AIModule_CanPass(target, AIModuleOf(npc), ozrakOnlyAllowed)) return FarMove_NoEntry;
  const Module* master = target->Modules[0];
  StrategyBlock* door = MasterDoor(target);
  const bool open = door && Behaviour_IsSwitchedOn(door);
  switch (Module_DoorKind(master)) {
    case DoorKind_Proximity: return open ? FarMove_ProximityOpen : FarMove_ProximityClosed;
    case DoorKind_Lift: return open ? FarMove_LiftOpen : FarMove_LiftClosed;
    case DoorKind_Request: return open ? FarMove_RequestOpen : FarMove_RequestClosed;
    default: return master->Flags & Module_Low ? FarMove_Low : FarMove_Open;
  }
}

int FarNpc_MoveToModule(StrategyBlock* npc, AIModule* target) {
  AIModule* here = AIModuleOf(npc);
  if (!npc || !npc->DynPtr || !here || !AIModule_IsValid(target)) return 0;
  const bool near = AIModule_IsNear(target) != 0;
  if ((npc->BehaviourType == 4 || npc->BehaviourType == 9) &&
      (Pheromone_NpcCount(target) >= FarMoveModuleLimit ||
       (near && Npc_CountNearOzrakAndMarines() >= FarMoveNearLimit)))
    return 0;

  // Near: where one comes in from here. Far: one of its far positions, or
  // where one comes in when it has none. Without the entry point it would
  // use, the NPC stays.
  const AIModuleEntry* entry = FarModuleLocs_FindEntry(target, here);
  const FarModuleLocList* far =
      FarModuleLocs && target->Index >= 0 && target->Index < NumAIModules ? &FarModuleLocs[target->Index] : nullptr;
  Vector offset;
  int second = 0, flag = 0;
  if (!near && far && far->Count > 0) {
    second = Random_Next() % far->Count;
    offset = far->Positions[second];
  } else if (entry) {
    offset = entry->Position;
    second = here->Index, flag = 1;
  } else {
    return 0;
  }
  const Vector at = Plus(target->Position, offset);
  Module* module = Module_FindContaining(&at, npc->containingModule);
  if (!module) return 0;

  DynBlock* d = npc->DynPtr;
  d->Position = d->PrevPosition = at;
  const Vector& left = npc->containingModule->WorldPosition;
  SetAngles(d, {0, Angle_ArcTan(target->Position.x - left.x, target->Position.z - left.z), 0});
  npc->containingModule = module;
  // Sent once the creature is there: a refused hop places nothing.
  if (Kez.NetworkMode != 0 && !near) FarNpc_ReportPlacement(npc, target->Index, second, flag);
  FarNpc_CheckContainment(npc);
  return 1;
}

namespace {

// The containment check of a far NPC; an Ozrak's log names its state
// (stateName not null) and gives each axis of the box minimum first.
int CheckContainment(const StrategyBlock* npc, const char* stateName) {
  const Module* m = npc ? npc->containingModule : nullptr;
  if (!m || !npc->DynPtr) return 0;
  const Vector& at = npc->DynPtr->Position;
  if (Module_ContainsPointLoose(m, &at)) return 1;
  TracePrint("FAR OZRAK MODULE CONTAINMENT FAILURE \n");
  const Vector r = Minus(at, m->WorldPosition);
  dx_line_log(__LINE__, "bh_far");
  // A module without a name is named by the empty text.
  const char* name = m->NameText ? m->NameText : "";
  if (stateName)
    dx_strf_log("Ozrak containment failure: %s ozrak is in %s, position is %d,%d,%d:\nModule extents are: %d:%d, %d:%d, "
                "%d:%d",
                stateName, name, r.x, r.y, r.z, m->MinX, m->MaxX, m->MinY, m->MaxY, m->MinZ, m->MaxZ);
  else
    dx_strf_log("Ozrak containment failure: ozrak is in %s, position is %d,%d,%d:\nModule extents are: %d:%d, %d:%d, "
                "%d:%d",
                name, r.x, r.y, r.z, m->MaxX, m->MinX, m->MaxY, m->MinY, m->MaxZ, m->MinZ);
  return 0;
}

}  // namespace

int FarNpc_CheckContainment(const StrategyBlock* npc) { return CheckContainment(npc, nullptr); }

int FarOzrak_CheckContainment(const StrategyBlock* sb) {
  const auto* o = sb && sb->BehaviourType == 4 ? static_cast<const OzrakStatus*>(sb->DataPtr) : nullptr;
  return CheckContainment(sb, Ozrak_StateName(o ? o->State : -1));
}

Fixed FarOzrak_StepTowardsModule(StrategyBlock* npc, AIModule* target) {
  if (!npc || !npc->DynPtr) return 0;
  const Vector before = npc->DynPtr->Position;
  if (AIModule_IsValid(target) && FarModuleLocs_FindEntry(target, AIModuleOf(npc))) {
    StrategyBlock* door = MasterDoor(target);
    const bool open = door && Behaviour_IsSwitchedOn(door);
    switch (Module_DoorKind(target->Modules[0])) {
      case DoorKind_None:
        FarNpc_MoveToModule(npc, target);
        break;
      case DoorKind_Proximity:
        if (open) {
          FarNpc_MoveToModule(npc, target);
        } else if (auto* data = static_cast<ProximityDoorData*>(door->DataPtr)) {
          // It opens on its next frame; the hop goes through later.
          data->Flags |= DoorFlag_FarCreatureThrough;
        }
        break;
      default:
        if (open)
          FarNpc_MoveToModule(npc, target);
        else
          FarNpc_RandomTurn(npc);
        break;
    }
  } else {
    FarNpc_RandomTurn(npc);
  }
  const Vector moved = Minus(npc->DynPtr->Position, before);
  const int32_t d = Vector_ApproxLength(&moved);
  return d != 0 ? Fixed_Div(d, FarMoveSpeed) : ((Random_Next() & 15) + 48) * 2048;
}

namespace {

OzrakStatus* OzrakOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 4 ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
}

// The pause after a step that could not be chosen: 1.5..2.0 s.
Fixed NoStepPause() { return ((Random_Next() & 15) + 48) * 2048; }

void Become(StrategyBlock* sb, OzrakStatus* o, int32_t state) {
  Ozrak_SetState(sb, state);
  o->FarStepTimer = 0;
}

// The far step timer runs down; true when the state may act this frame.
bool StepDue(OzrakStatus* o) {
  o->FarStepTimer -= FrameTime;
  return o->FarStepTimer <= 0;
}

bool TargetInOwnModule(StrategyBlock* sb, const OzrakStatus* o) {
  const AIModule* own = AIModuleOf(sb);
  return own && o->Target && AIModuleOf(o->Target) == own;
}

bool TargetIsDeadPlayer(const StrategyBlock* target) {
  return target && target->BehaviourType >= 1 && target->BehaviourType <= 3 && Object_IsDeadOrDying(target);
}

void Hunt(StrategyBlock* sb, OzrakStatus* o) {
  if (!StepDue(o)) return;
  if (Hive.Mode == HiveMode_Retreat) return Become(sb, o, OzrakState_Retreating);
  if (!NearOzrak_TargetVisible(sb) && TargetIsDeadPlayer(o->Target)) return Become(sb, o, OzrakState_Wandering);
  AIModule* next = FarNpc_FollowPlayerTrail(sb, 1);
  if (!next) {
    Ozrak_SetState(sb, OzrakState_Wandering);
    o->WeaveTimer = 0;
    o->FarStepTimer = NoStepPause();
    return;
  }
  // Its own module has no entry from itself: the step turns it about there.
  Vector through;
  if (next != AIModuleOf(sb) && !Ozrak_EntryPointToward(sb, next, &through)) return;
  o->FarStepTimer = FarOzrak_StepTowardsModule(sb, next);
}

void Wander(StrategyBlock* sb, OzrakStatus* o) {
  if (!StepDue(o)) return;
  if (Hive.Mode == HiveMode_Retreat) return Become(sb, o, OzrakState_Retreating);
  if (NearOzrak_TargetVisible(sb)) return Become(sb, o, OzrakState_Hunting);
  AIModule* next = FarNpc_ModuleAlongFacing(sb, nullptr, 1);
  o->FarStepTimer = next ? FarOzrak_StepTowardsModule(sb, next) : NoStepPause();
}

// The neighbour with the faintest trail, of equals the one with more
// neighbours of its own; any neighbour, passable or not.
AIModule* FaintestTrail(StrategyBlock* sb) {
  AIModule* here = AIModuleOf(sb);
  if (!here || !here->Adjacency) return nullptr;
  AIModule* best = nullptr;
  uint32_t bestTrail = 0;
  int bestCount = 0;
  for (AIModule** n = here->Adjacency; *n; ++n) {
    const uint32_t trail = Pheromone_PlayerTrail(*n);
    const int count = AIModule_AdjacencyCount(*n);
    if (!best || trail < bestTrail || (trail == bestTrail && count > bestCount))
      best = *n, bestTrail = trail, bestCount = count;
  }
  return best;
}

void Retreat(StrategyBlock* sb, OzrakStatus* o) {
  if (!StepDue(o)) return;
  if (Hive.Mode == HiveMode_Attack) return Become(sb, o, OzrakState_Hunting);
  AIModule* next = FaintestTrail(sb);
  Vector through;
  if (!next)
    o->FarStepTimer = NoStepPause();
  else if (Ozrak_EntryPointToward(sb, next, &through))
    o->FarStepTimer = FarOzrak_StepTowardsModule(sb, next);
}

// Far creatures strike nothing: the timer only paces the repeat.
void HoldAttack(StrategyBlock* sb, OzrakStatus* o) {
  if (!TargetInOwnModule(sb, o)) return Become(sb, o, OzrakState_Hunting);
  if (StepDue(o)) o->FarStepTimer = ONE_FIXED / 2;
}

}  // namespace

const char* Ozrak_StateName(int32_t state) {
  static const char* const names[] = {"Waiting",   "Approaching", "Hunting", "Wandering", "Retreating",
                                      "Attacking", "Avoiding",    "Dying",   "Attacking", "Approaching",
                                      "Dormant",   "Awakening",   "Taunting"};
  return state >= 0 && state < int32_t(std::size(names)) ? names[state] : "";
}

int Ozrak_EntryPointToward(StrategyBlock* sb, AIModule* next, Vector* point) {
  OzrakStatus* o = OzrakOf(sb);
  AIModule* own = AIModuleOf(sb);
  if (!o || !next || !own) return 0;
  if (const AIModuleEntry* entry = FarModuleLocs_FindEntry(next, own)) {
    *point = Plus(next->Position, entry->Position);
    return 1;
  }
  const bool hunting = o->State == OzrakState_Hunting;
  Ozrak_ReportMissingEntry(sb, next, hunting, __LINE__);
  // Somewhere it can get to instead, after the pause of a step not taken.
  if (hunting) {
    o->HuntModule = nullptr;
    Ozrak_SetState(sb, OzrakState_Wandering);
    o->WeaveTimer = 0;
  } else {
    Ozrak_SetState(sb, OzrakState_Hunting);
  }
  o->FarStepTimer = NoStepPause();
  return 0;
}

void FarOzrak_Update(StrategyBlock* sb) {
  OzrakStatus* o = OzrakOf(sb);
  if (!o || !sb->DynPtr) return;
  switch (o->State) {
    case OzrakState_Approaching:
    case OzrakState_Jumping:
      Become(sb, o, o->Target && Npc_TargetStillValid(o->Target, o->TargetName) && TargetInOwnModule(sb, o)
                    ? OzrakState_Attacking
                    : OzrakState_Hunting);
      break;
    case OzrakState_Hunting: Hunt(sb, o); break;
    case OzrakState_Wandering: Wander(sb, o); break;
    case OzrakState_Retreating: Retreat(sb, o); break;
    case OzrakState_Attacking:
    case OzrakState_Pouncing: HoldAttack(sb, o); break;
    case OzrakState_Avoiding:
      NearAi_ResetAvoidance(sb, &o->Avoidance);
      Become(sb, o, OzrakState_Hunting);
      break;
    case OzrakState_Dying: Ozrak_DyingFade(sb); break;
    case OzrakState_Dormant: Ozrak_StepDormant(sb); break;
    case OzrakState_Awakening: Ozrak_StepAwakening(sb); break;
    case OzrakState_Taunting: Ozrak_StepTaunting(sb); break;
    default: break;
  }
  // Far creatures pass shut proximity doors: the one it stands in opens.
  Module* here = sb->containingModule;
  if (here && Module_DoorKind(here) == DoorKind_Proximity)
    if (auto* data = static_cast<ProximityDoorData*>(here->SBptr->DataPtr)) data->Flags |= DoorFlag_FarCreatureThrough;
  FarOzrak_CheckContainment(sb);
}
