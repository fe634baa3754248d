/*
 * Moves a test NPC through its goals by setting a velocity each frame and leaving the position to
 * the dynamics. A frame finds the walker's module, picks a target there, then steers or avoids,
 * and lastly records what the blocked test reports. The route record holds the entry point between
 * frames, so planning is repeated only when the AI module changes. WalkerRow has to run before the
 * behaviour table can call the frame function.
 */
#include "npc_walker.h"

#include <new>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/npc_common.h"
#include "npc_objects.h"
#include "win95/mem.h"

namespace npc_test {

namespace {

AIModule* AIModuleOf(const StrategyBlock* sb) {
  return sb->containingModule ? sb->containingModule->AIModulePtr : nullptr;
}

// Where the walker heads now; false when it has nowhere to go.
bool Heading(StrategyBlock* sb, WalkerData* w, Vector* target) {
  AIModule* own = AIModuleOf(sb);
  if (!own || w->NumGoals == 0) return false;
  while (w->NextGoal + 1 < w->NumGoals && own == w->Goals[w->NextGoal]) ++w->NextGoal;
  // The index stops at the last goal, so with three goals it ends at 2 and this read stays in
  // range.
  AIModule* goal = w->Goals[w->NextGoal];
  NpcRoute& route = w->Marine.Route;
  if (own == goal && w->NextGoal + 1 == w->NumGoals) {
    *target = w->Point;
    NpcRoute_Clear(&route);
    return true;
  }
  // The route stays while the walker is where it was planned.
  if (route.AIModuleIndex != own->Index) {
    NpcRoute_Clear(&route);
    AIModule* next = NearAi_NextModuleToward(own, goal, WalkerRouteDepth, 0);
    // The entry is looked up in the module being entered, under the one being left. With no step
    // or no entry the walker gets no target and stands for the frame.
    const AIModuleEntry* entry = next && next != own ? FarModuleLocs_FindEntry(next, own) : nullptr;
    if (!entry) return false;
    route.AIModuleIndex = own->Index;
    route.Point = {next->Position.x + entry->Position.x, next->Position.y + entry->Position.y,
                   next->Position.z + entry->Position.z};
  }
  *target = route.Point;
  return true;
}

void Stand(StrategyBlock* sb) { sb->DynPtr->Velocity = {}; }

}  // namespace

// The whole row is reset first, so the marine's other functions are not run on a walker's data.
void WalkerRow() {
  BehaviourTable[9] = BehaviourFunctions{};
  BehaviourTable[9].Frame = Walker_Frame;
}

StrategyBlock* MakeWalker(Vector at, const std::vector<AIModule*>& goals, Vector point) {
  void* memory = AllocMem(sizeof(WalkerData));
  if (!memory) return nullptr;
  auto* w = new (memory) WalkerData{};
  for (AIModule* g : goals)
    if (w->NumGoals < MaxWalkerGoals) w->Goals[w->NumGoals++] = g;
  w->Point = point;
  StrategyBlock* sb = MakeTestObject(9, at, true, w);
  if (!sb || !sb->DynPtr || !sb->DisplayPtr) {
    FreeMem(memory);
    // The record is already freed, so the object must not keep pointing at it.
    if (sb) sb->DataPtr = nullptr;
    return nullptr;
  }
  NpcRoute_Clear(&w->Marine.Route);
  NearAi_ResetAvoidance(sb, &w->Marine.Avoidance);
  sb->DisplayPtr->Flags3 |= DBFlag3_KeepsRoomActive;
  // Facing +x.
  sb->DynPtr->Orientation = sb->DynPtr->PrevOrientation = {0, 0, -ONE_FIXED, 0, ONE_FIXED, 0, ONE_FIXED, 0, 0};
  // The last three numbers are the forward direction: +x here, where MakeTestObject gave +z. The
  // display block needs its own copy.
  sb->DisplayPtr->Orientation = sb->DynPtr->Orientation;
  Dynamics_SetObjectExtents(sb);
  return sb;
}

WalkerData* WalkerOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 9 ? static_cast<WalkerData*>(sb->DataPtr) : nullptr;
}

void Walker_Frame(StrategyBlock* sb) {
  WalkerData* w = WalkerOf(sb);
  if (!w || !sb->DynPtr) return;
  // Must come before Heading, which plans from the module found here.
  sb->containingModule = Module_FindContaining(&sb->DynPtr->Position, sb->containingModule);
  MarineStatus& m = w->Marine;
  Vector target;
  if (w->Arrived || !Heading(sb, w, &target)) {
    Stand(sb);
    return;
  }
  if (w->NextGoal + 1 == w->NumGoals && AIModuleOf(sb) == w->Goals[w->NextGoal]) {
    // Height is left out, so a point above or below the floor can still be reached. Arrival is
    // final: Arrived is not cleared again here.
    const Vector to = {target.x - sb->DynPtr->Position.x, 0, target.z - sb->DynPtr->Position.z};
    if (Vector_ApproxLength(&to) < WalkerArrival) {
      w->Arrived = true;
      Stand(sb);
      return;
    }
  }
  bool avoiding = false;
  if (m.Avoidance.Phase != 0) {
    avoiding = NearAi_AvoidObstacle(sb, &m.Avoidance) == Avoidance_Going;
    if (avoiding) NpcMovement_SetVelocity(sb, &m.Avoidance.AvoidDirection, WalkerSpeed);
  }
  // Also reached in the frame a manoeuvre ends, so the walker steers again at once.
  if (!avoiding) {
    Vector direction;
    NearAi_SteerToTarget(sb, &direction, &target, nullptr);
    m.Navigation.LastSteeringDirection = direction;
    NpcMovement_SetVelocity(sb, &direction, WalkerSpeed);
    // Tested after the velocity is set, because a contact counts by the direction of motion. A new
    // manoeuvre replaces that velocity in the same frame.
    if (NearAi_DetectObstacle(sb, &m.Avoidance) == 1) {
      ++w->AvoidancesStarted;
      NpcMovement_SetVelocity(sb, &m.Avoidance.AvoidDirection, WalkerSpeed);
    }
  }
  StrategyBlock* obstacle = nullptr;
  NearAi_CheckBlocked(sb, &m.Navigation.BlockedFrames, &m.SideStepFlags, &obstacle);
  if (m.Navigation.BlockedFrames > w->LongestBlockedRun) w->LongestBlockedRun = m.Navigation.BlockedFrames;
  if (m.SideStepFlags & (NpcBlocked | NpcBlockedBreakable)) w->EverBlocked = true;
}

}  // namespace npc_test
