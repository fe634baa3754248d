// The Vorrak's frame: its target, the cloak, the state handlers near and
// far, the transitions, the weapon swap, its damage handler and the
// self-destruct.
#include <vector>

#include "engine/dblocks.h"
#include "engine/explosions.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/scream.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_far.h"
#include "npc/bh_vorr.h"
#include "npc/npc_common.h"
#include "npc/npc_sequences.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"

using namespace npc_vec;

namespace {

// A blend time of 0x2000, an eighth of ONE_FIXED. Vorrak_SetMoveAnimation carries the timer
// forward by the same 0x2000 when it blends between two gaits, so change both together.
constexpr Fixed Tween = ONE_FIXED / 8;
// The starting best distance of Vorrak_ChooseTarget. The comparison there is strict, so a
// candidate at exactly 65536 is already out of range.
constexpr int32_t SearchRange = 65536;
// The module flag, bit 31, that makes Vorrak_SetMoveAnimation crouch the Vorrak.
constexpr uint32_t LowModule = 0x80000000u;

// The pause between two far moves. The OR with 0x18 turns 0..7 into 24..31, and the shift by 12
// makes that 98304..126976, about 1.5 to 1.94 times ONE_FIXED.
Fixed RandomTimer() { return Fixed(((Random_Next() & 7) | 0x18) << 12); }
// Gives 0..65535, so a test against 0x7fff passes about half the time.
int32_t Random16() { return Random_Next() & 0xffff; }

// Null while the block has no containing module; the state handlers test for it before they read
// the index.
AIModule* OwnAI(const StrategyBlock* sb) { return sb->containingModule ? sb->containingModule->AIModulePtr : nullptr; }
AIModule* TargetAI(const VorrakStatus* v) {
  return v->Target && v->Target->containingModule ? v->Target->containingModule->AIModulePtr : nullptr;
}

// A tween that has just finished still counts as tweening, so no new sequence or length scaling
// starts until both flags are gone.
bool Tweening(const VorrakStatus* v) { return v->Model.Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished); }

// Clears the velocity but leaves the impulse; Vorrak_StateDying clears the impulse itself.
void StopMoving(StrategyBlock* sb) {
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
}

bool Playing(const VorrakStatus* v, int type, int subtype) {
  return v->Model.SequenceType == type && v->Model.SequenceSubtype == subtype;
}

// Does nothing for a near Vorrak. The states that wait for HModel_SequenceFinished call it so that
// their model is also processed while there is no display block.
void FarPose(StrategyBlock* sb, VorrakStatus* v) {
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&v->Model, sb);
}

// The toughness row holds whole points while Damage.Health is 16.16 fixed point, hence the shift.
// A missing row gives 0.
Fixed FullHealth() {
  const ToughnessRecord* r = Toughness_FindById(VorrakToughnessRow);
  return r ? r->Health << 16 : 0;
}

bool VoicePlaying(const VorrakStatus* v) { return v->Voice >= 0; }

// The address of Voice goes to the sound code, which ties a playing sound to this record;
// Vorrak_OnDamage has to cut that tie before the record goes. Needs a dynamics block for the
// position.
void PlayVoice(StrategyBlock* sb, VorrakStatus* v, int category, int pitch) {
  Voice_PlayVorrak(0, category, pitch, &v->Voice, &sb->DynPtr->Position);
}

// The old state is saved before it is overwritten, because the avoidance handlers choose their way
// back from PreviousState. Setting State directly would lose that.
void SetState(StrategyBlock* sb, VorrakStatus* v, int32_t state, Fixed timer) {
  v->PreviousState = v->State;
  v->State = state;
  v->StateTimer = timer;
  Npc_TraceState(sb, state);
}

// What every entry clears.
void ClearForEntry(VorrakStatus* v) {
  NpcNavigation_Clear(&v->Navigation);
  NpcRoute_Clear(&v->Route);
  WaypointState_Clear(&v->Waypoints);
  // The sight must not stay lit from the state being left.
  v->Flags &= ~VorrakFlag_LaserShown;
  v->ShotCount = 0;
}

// Navigation cleared, a side step chosen, waypoints cleared; the route stays.
void SideStep(StrategyBlock* sb, VorrakStatus* v) {
  // The steering memory and waypoints go, but the route is kept so that an interrupted walk can
  // resume towards the same point.
  NpcNavigation_Clear(&v->Navigation);
  Npc_ChooseSideStep(sb, &v->Navigation.SideStepDirection, uint32_t(v->SideStepFlags));
  WaypointState_Clear(&v->Waypoints);
}

// ---------------------------------------------------------------- states

int NearWandering(StrategyBlock* sb, VorrakStatus* v) {
  Vorrak_SetMoveAnimation(sb);
  // Code 1 needs only a target in a module visible from here, not a clear line of sight.
  if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
  AIModule* own = OwnAI(sb);
  // A random point has no module to compare with, so it is dropped by distance instead: nearer
  // than 2000 resets the index to -1, and the next frame plans a new route.
  if (v->Route.AIModuleIndex == -2) {
    if (Vector_Distance(&v->Route.Point, &sb->DynPtr->Position) < 2000) v->Route.AIModuleIndex = -1;
  } else {
    if (v->Route.AIModuleIndex == -1) NpcNavigation_Clear(&v->Navigation);
    // A route is good only while its index matches the module the Vorrak stands in. Crossing into
    // the next module makes them differ and forces a new plan.
    if (v->Route.AIModuleIndex == -1 || !own || v->Route.AIModuleIndex != own->Index)
      Npc_PlanModuleRoute(sb, &v->Route, &v->Navigation, 0);
    // When the planner finds no way out, a random point in the present module keeps the Vorrak
    // walking; -2 marks it so that the module test above leaves it alone.
    if (v->Route.AIModuleIndex == -1) {
      FarNpc_RandomPointInModule(sb, &v->Route.Point);
      v->Route.AIModuleIndex = -2;
    }
  }
  return Vorrak_StepTowards(sb, v->Route.Point);
}

// Far wandering jumps module by module. Even the look for a target waits for the timer, so a far
// Vorrak may take up to about 1.94 times ONE_FIXED to notice one.
int FarWandering(StrategyBlock* sb, VorrakStatus* v) {
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return 0;
  if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
  if (AIModule* next = FarNpc_ModuleAlongFacing(sb, nullptr, 0)) Vorrak_FarMoveToModule(sb, next);
  v->StateTimer = RandomTimer();
  return 0;
}

// The player is known by the strategy block behind PlayerDisplayBlock; without that display block
// nothing counts as the player.
bool IsPlayer(const StrategyBlock* sb) { return sb && PlayerDisplayBlock && PlayerDisplayBlock->Strategy == sb; }

// Follows the player's trail until the target is in plain sight. With no trail left it answers 7,
// which leads to the medical kit and recovery.
int NearHunting(StrategyBlock* sb, VorrakStatus* v) {
  Vorrak_SetMoveAnimation(sb);
  if (v->Target && Npc_TargetVisible(sb, v->Target)) return 1;
  AIModule* next = FarNpc_FollowPlayerTrail(sb, 0);
  if (!next) return 7;
  // The trail ends in the Vorrak's own module: engage if there is still a target, otherwise give
  // up.
  if (next == OwnAI(sb)) return v->Target ? 1 : 3;
  if (!Vorrak_EntryPoint(sb, next, 0)) return 0;
  return Vorrak_StepTowards(sb, v->Route.Point);
}

// Keeps following only while the target is the player and its module is visible from here. Another
// kind of target, or none, ends the hunt with 3 when the timer runs out.
int FarHunting(StrategyBlock* sb, VorrakStatus* v) {
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return 0;
  if (v->Target && Vorrak_TargetModuleVisible(sb) && IsPlayer(v->Target)) {
    if (AIModule* next = FarNpc_FollowPlayerTrail(sb, 0)) Vorrak_FarMoveToModule(sb, next);
    v->StateTimer = RandomTimer();
    return 0;
  }
  return 3;
}

int NearAvoidance(StrategyBlock* sb, VorrakStatus* v) {
  const StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  // A player nearer than 1500 breaks off the avoidance with an attack, whether or not the player
  // is the current target.
  if (player && player->DynPtr && Vector_Distance(&player->DynPtr->Position, &sb->DynPtr->Position) < 1500) return 2;
  NpcMovement_SetVelocity(sb, &v->Avoidance.AvoidDirection, v->Speed);
  // While the obstacle is still being rounded the state holds. Any other result falls through to
  // the choice of the state to resume.
  if (NearAi_AvoidObstacle(sb, &v->Avoidance) == Avoidance_Going) {
    Vorrak_SetMoveAnimation(sb);
    return 0;
  }
  Vorrak_SetMoveAnimation(sb);
  switch (v->PreviousState) {
    // Code 3 is not always wandering: the state is now Avoidance, so Vorrak_EnterState sends a
    // Vorrak that has a path to Pathfinding instead.
    case VorrakState_Wandering: return 3;
    case VorrakState_Hunting: return 5;
    case VorrakState_Withdrawing: return 6;
    case VorrakState_Engaging:
    case VorrakState_Attacking: return 1;
    case VorrakState_Pathfinding: return 10;
    case VorrakState_Returning: return 9;
    // For interrupted states with no code of their own here, health decides: integrity above the
    // level's retreat threshold engages, otherwise the Vorrak withdraws.
    default:
      NpcNavigation_Clear(&v->Navigation);
      return v->Integrity > VorrakAttributes[v->Level].RetreatThreshold ? 1 : 6;
  }
}

// A far Vorrak has nothing to walk around, so avoidance lasts one call. An interrupted attack or
// withdrawal is not resumed but ends in 3.
int FarAvoidance(StrategyBlock* sb, VorrakStatus* v) {
  NearAi_ResetAvoidance(sb, &v->Avoidance);
  switch (v->PreviousState) {
    case VorrakState_Hunting: return 5;
    case VorrakState_Recovering: return 7;
    case VorrakState_Engaging: return 1;
    default: return 3;
  }
}

// The route becomes the entry into next from own: false without one.
bool RouteInto(VorrakStatus* v, AIModule* own, AIModule* next) {
  // The entry is looked up in next as reached from own, so the order of the arguments matters.
  const AIModuleEntry* entry = next && own ? FarModuleLocs_FindEntry(next, own) : nullptr;
  if (!entry) return false;
  // Entry positions are relative to their module. With next at (1000, 0, 0) and an entry at (-200,
  // 0, 500), the route point is (800, 0, 500).
  v->Route.Point = Plus(next->Position, entry->Position);
  // Stores the module being left, not the one ahead, so the route stays valid until the Vorrak has
  // crossed over.
  v->Route.AIModuleIndex = own->Index;
  return true;
}

// A wander's route planned afresh: false when none is found.
bool PlanRoute(StrategyBlock* sb, VorrakStatus* v) {
  NpcNavigation_Clear(&v->Navigation);
  Npc_PlanModuleRoute(sb, &v->Route, &v->Navigation, 0);
  return v->Route.AIModuleIndex != -1;
}

// The module the Vorrak withdraws to from the threat's.
AIModule* WithdrawTarget(StrategyBlock* sb, AIModule* threat) { return NearAi_FindModuleRoute(sb, threat, 5); }

}  // namespace

int Vorrak_NearWithdraw(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  Vorrak_SetMoveAnimation(sb);
  if (!v->Target || !Vorrak_TargetModuleVisible(sb)) return 7;
  AIModule* threat = TargetAI(v);
  // The refuge is kept from frame to frame and chosen again only when the threat changes module or
  // none is held yet. Without this the Vorrak could switch between refuges while it runs.
  const bool moved = threat != v->WithdrawFromModule;
  v->WithdrawFromModule = threat;
  if (!v->TargetModule || moved) {
    v->TargetModule = WithdrawTarget(sb, v->WithdrawFromModule);
    if (!v->TargetModule) return 7;
  }
  AIModule* own = OwnAI(sb);
  AIModule* next = own ? NearAi_NextModuleToward(own, v->TargetModule, 6, 0) : nullptr;
  // No next module, or the Vorrak's own, means there is nowhere further to run, so it starts to
  // recover.
  if (!next || next == own) return 7;
  if (!Vorrak_EntryPoint(sb, next, 0)) return 0;
  return Vorrak_StepTowards(sb, v->Route.Point);
}

int Vorrak_FarWithdraw(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  v->StateTimer -= FrameTime;
  if (!v->Target || !Vorrak_TargetModuleVisible(sb)) return 7;
  // The line-of-sight test runs only on think ticks, but ahead of the timer, so losing sight can
  // end a withdrawal between two moves.
  if (v->ThinkTick && !Npc_TargetVisible(sb, v->Target)) return 7;
  if (v->StateTimer > 0) return 0;
  AIModule* own = OwnAI(sb);
  // The module to flee from is the target's, else the one last remembered, else the Vorrak's own.
  // If all are null, the player's module is tried below.
  if (AIModule* threat = TargetAI(v))
    v->WithdrawFromModule = threat;
  else if (!v->WithdrawFromModule)
    v->WithdrawFromModule = own;
  AIModule* from = v->WithdrawFromModule;
  if (!from) {
    const StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
    from = player && player->containingModule ? player->containingModule->AIModulePtr : nullptr;
  }
  // Unlike the near handler, this chooses the refuge afresh before each move, since moves are far
  // apart in time.
  v->TargetModule = WithdrawTarget(sb, from);
  if (!v->TargetModule) return 7;
  AIModule* next = own ? NearAi_NextModuleToward(own, v->TargetModule, 6, 0) : nullptr;
  v->StateTimer = RandomTimer();
  if (!next) return 7;
  Vorrak_FarMoveToModule(sb, next);
  return 0;
}

int Vorrak_StateDying(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  // A fully cloaked Vorrak starts to decloak, with its sound. The change to state 3 keeps this
  // from running again on the next frame.
  if (v->CloakState == 2) {
    v->CloakState = 3;
    v->CloakTimer = 0;
    GameSound_Start(18, "d", &sb->DynPtr->Position);
  }
  sb->DynPtr->Impulse = {0, 0, 0};
  // Only counts down; Vorrak_Update destroys the block once the timer is at or below 0.
  v->StateTimer -= FrameTime;
  return 0;
}

int Vorrak_StateRecovering(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  StopMoving(sb);
  FarPose(sb, v);
  const Fixed full = FullHealth();
  if (sb->Damage.Health > 0) {
    // Restores full health in ten times ONE_FIXED. Whole points times FrameTime is already 16.16,
    // so full is shifted down first. With 100 points and a FrameTime of 0x8000, 100 * 32768
    // divided by 10.0 gives 327680, or 5 points.
    sb->Damage.Health += Fixed_Div(Fixed(int64_t(full >> 16) * FrameTime), 10 * ONE_FIXED);
    if (sb->Damage.Health > full) sb->Damage.Health = full;
    HModel_RegenerateSections(&v->Model, 10 * ONE_FIXED);
  }
  // Healing ends at full health or as soon as the target is seen. Code 8 then puts the kit away;
  // with no swap pending, Vorrak_EnterSwapping picks the primary weapon.
  if (sb->Damage.Health < full && !(v->Target && Npc_TargetVisible(sb, v->Target))) return 0;
  return 8;
}

int Vorrak_StatePathfinding(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  const bool near = sb->DisplayPtr != nullptr;
  AIModule* own = OwnAI(sb);
  if (near) {
    Vorrak_SetMoveAnimation(sb);
    if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
    v->StateTimer -= FrameTime;
    if (v->Route.AIModuleIndex == -1) NpcNavigation_Clear(&v->Navigation);
    // A new leg is planned only when the route is missing or its module has been left; otherwise
    // the walk to the stored point goes on.
    if (v->Route.AIModuleIndex == -1 || !own || v->Route.AIModuleIndex != own->Index) {
      if (v->PathId < 0 || v->PathStep < 0) return 3;
      AIModule* step = LevelPath_StepModule(v->PathStep, v->PathId);
      if (!step) return 3;
      // Off the path, the wanted step's module becomes the goal and the Returning state walks
      // there. Entering Returning does not clear TargetModule, so the goal survives the change.
      if (step != own) {
        v->TargetModule = step;
        return 9;
      }
      // On the step's module, the path moves on first and the route then leads into the new step.
      // If no entry joins the two modules, the index is set to -1 so that a free route is planned
      // below.
      v->PathStep = LevelPath_NextStep(v->PathStep, v->PathId);
      if (!RouteInto(v, own, LevelPath_StepModule(v->PathStep, v->PathId))) v->Route.AIModuleIndex = -1;
    }
    if (v->Route.AIModuleIndex == -1 && !PlanRoute(sb, v)) return 3;
    return Vorrak_StepTowards(sb, v->Route.Point);
  }
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return 0;
  if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
  AIModule* step = v->PathId >= 0 && v->PathStep >= 0 ? LevelPath_StepModule(v->PathStep, v->PathId) : nullptr;
  if (!step) return 3;
  if (step != own) {
    v->TargetModule = step;
    return 9;
  }
  // The step advances before the move is known to succeed. If a door holds the Vorrak back, the
  // next expiry finds the step different from its own module and goes to Returning, which tries
  // for that module again.
  v->PathStep = LevelPath_NextStep(v->PathStep, v->PathId);
  if (AIModule* next = LevelPath_StepModule(v->PathStep, v->PathId)) Vorrak_FarMoveToModule(sb, next);
  v->StateTimer = RandomTimer();
  return 0;
}

int Vorrak_StateReturning(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  AIModule* own = OwnAI(sb);
  if (sb->DisplayPtr) {
    Vorrak_SetMoveAnimation(sb);
    if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
    v->StateTimer -= FrameTime;
    // Back on the module where the path was lost: code 10 resumes Pathfinding, which then advances
    // to the following step.
    if (own && own == v->TargetModule) return 10;
    if (v->Route.AIModuleIndex == -1) NpcNavigation_Clear(&v->Navigation);
    if (v->Route.AIModuleIndex == -1 || !own || v->Route.AIModuleIndex != own->Index) {
      AIModule* next = own && v->TargetModule ? NearAi_NextModuleToward(own, v->TargetModule, 7, 0) : nullptr;
      // With no entry towards the goal, any route the planner finds will do; only when that fails
      // too is the path given up.
      if (!RouteInto(v, own, next) && !PlanRoute(sb, v)) return 3;
    }
    return Vorrak_StepTowards(sb, v->Route.Point);
  }
  v->StateTimer -= FrameTime;
  if (v->StateTimer > 0) return 0;
  if (v->Target && Vorrak_TargetModuleVisible(sb)) return 1;
  if (own && own == v->TargetModule) return 10;
  AIModule* next = own && v->TargetModule ? NearAi_NextModuleToward(own, v->TargetModule, 7, 0) : nullptr;
  // When no way to the goal is known, moving along the facing keeps the far Vorrak from waiting
  // here for good.
  if (!next) next = FarNpc_ModuleAlongFacing(sb, nullptr, 0);
  if (next) Vorrak_FarMoveToModule(sb, next);
  v->StateTimer = RandomTimer();
  return 0;
}

int Vorrak_StateTaunting(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  StopMoving(sb);
  FarPose(sb, v);
  // This can end because Vorrak_EnterState cleared the loop flag when it started the taunt.
  return HModel_SequenceFinished(&v->Model) ? 1 : 0;
}

namespace {

// Runs one frame of the current state and returns the transition code for Vorrak_EnterState. Near
// means the Vorrak has a display block; several states have separate handlers for near and far.
int RunState(StrategyBlock* sb, VorrakStatus* v) {
  const bool near = sb->DisplayPtr != nullptr;
  switch (v->State) {
    case VorrakState_Wandering: return near ? NearWandering(sb, v) : FarWandering(sb, v);
    case VorrakState_Hunting: return near ? NearHunting(sb, v) : FarHunting(sb, v);
    case VorrakState_Avoidance: return near ? NearAvoidance(sb, v) : FarAvoidance(sb, v);
    case VorrakState_Withdrawing: return near ? Vorrak_NearWithdraw(sb) : Vorrak_FarWithdraw(sb);
    case VorrakState_Dying:
      // A dying Vorrak that is no longer near is removed at once instead of waiting for its timer.
      if (!near) {
        StrategyBlock_MarkDestroyed(sb);
        return 0;
      }
      return Vorrak_StateDying(sb);
    case VorrakState_Recovering: return Vorrak_StateRecovering(sb);
    case VorrakState_Swapping: {
      const int code = Vorrak_SwapWeapon(sb);
      FarPose(sb, v);
      return code;
    }
    // Weapons are used only near. A far Vorrak, or one without a weapon row, goes hunting with 5
    // instead.
    case VorrakState_Engaging: return near && v->Weapon ? v->Weapon->Engage(sb) : 5;
    case VorrakState_Attacking: {
      if (!near || !v->Weapon) return 5;
      const int code = v->Weapon->Attack(sb);
      // The attack may end this record, so the status is compared before v is read again; swapping
      // the two tests would read freed memory in that case.
      if (Vorrak_Status(sb) == v && (v->Weapon->Flags & 1)) Vorrak_AimByElevation(sb);
      return code;
    }
    case VorrakState_Pathfinding: return Vorrak_StatePathfinding(sb);
    case VorrakState_Returning: return Vorrak_StateReturning(sb);
    case VorrakState_Taunting: return Vorrak_StateTaunting(sb);
    case VorrakState_SelfDestructing: return Vorrak_StateSelfDestruct(sb);
    default: return 0;
  }
}

// The near states whose handlers end with the level aim.
bool AimsLevel(int32_t state) {
  switch (state) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 9: case 10: case 11: return true;
    default: return false;
  }
}

// Chooses by behaviour type. Type 7, the Vorrak's own, falls to the default, so Vorraks do not
// hunt one another. For types 19 and 66 the first 32-bit word of the record is read, so it must
// stay the first field there.
bool IsAcceptedTarget(const StrategyBlock* c) {
  switch (c->BehaviourType) {
    case 1:
    case 2:
    // Types 1 to 3 are targets only when the player's species is 0 or 2.
    case 3: return Kez.PlayerSpecies == 0 || Kez.PlayerSpecies == 2;
    case 4: return !Object_IsDeadOrDying(c);
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11: return true;
    case 19: return !Object_IsDeadOrDying(c) && !(c->DataPtr && *static_cast<const int32_t*>(c->DataPtr) == 2);
    case 66: {
      // A missing record reads as -1, which matches neither accepted value.
      const int32_t w = c->DataPtr ? *static_cast<const int32_t*>(c->DataPtr) : -1;
      return w == 0 || w == 2;
    }
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- helpers

int Vorrak_TargetModuleVisible(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  return v && v->Target && sb->containingModule && v->Target->containingModule &&
                 Module_InVisibilityList(sb->containingModule, v->Target->containingModule)
             ? 1
             : 0;
}

int Vorrak_TargetVisible(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  return v && v->Target && Npc_TargetVisible(sb, v->Target) ? 1 : 0;
}

int Vorrak_EntryPoint(StrategyBlock* sb, AIModule* next, int longText) {
  VorrakStatus* v = Vorrak_Status(sb);
  AIModule* own = OwnAI(sb);
  const AIModuleEntry* entry = next && own ? FarModuleLocs_FindEntry(next, own) : nullptr;
  if (!entry) {
    dx_line_log(__LINE__, "bh_vorr");
    if (longText) {
      char a[5], b[5];
      dx_strf_log("This assert is a busted adjacency!\nNo EP between %s and %s.", AIModule_Name(own, a),
                  AIModule_Name(next, b));
    } else {
      dx_strf_log("This assert is a busted adjacency!");
    }
    return 0;
  }
  // Only the point is set, not the route's module index, unlike RouteInto. The hunting and
  // withdrawing handlers call this each frame they step, so they need no index to tell when to
  // plan again.
  v->Route.Point = Plus(next->Position, entry->Position);
  return 1;
}

int Vorrak_StepTowards(StrategyBlock* sb, const Vector& point) {
  VorrakStatus* v = Vorrak_Status(sb);
  Vector direction{};
  // The order matters: steering fills the direction, the velocity uses it, and only then is the
  // way checked for an obstacle.
  NearAi_SteerToTarget(sb, &direction, &point, &v->Waypoints);
  NpcMovement_SetVelocity(sb, &direction, v->Speed);
  return NearAi_DetectObstacle(sb, &v->Avoidance) ? 4 : 0;
}

// Cloaking counts the timer down and decloaking counts it up, so reversing halfway keeps it. A
// decloak broken off at 0x4000 needs just 0x4000 to be cloaked again. A call while cloaking or
// cloaked changes nothing.
void Vorrak_StartCloak(VorrakStatus* v) {
  if (v->CloakState == 0) {
    v->CloakState = 1;
    v->CloakTimer = 0xffff;
  } else if (v->CloakState == 3) {
    v->CloakState = 1;
  }
}

// The mirror of Vorrak_StartCloak: from fully cloaked the timer starts at 0 and counts up, and a
// cloaking in progress is turned round where it stands.
void Vorrak_StartDecloak(VorrakStatus* v) {
  if (v->CloakState == 2) {
    v->CloakState = 3;
    v->CloakTimer = 0;
  } else if (v->CloakState == 1) {
    v->CloakState = 3;
  }
}

void Vorrak_UpdateCloak(StrategyBlock* sb, VorrakStatus* v) {
  if (v->CloakState == 1) {
    v->CloakTimer -= FrameTime;
    if (v->CloakTimer <= 0) {
      v->CloakTimer = 0;
      v->CloakState = 2;
    }
  } else if (v->CloakState == 3) {
    v->CloakTimer += FrameTime;
    if (v->CloakTimer >= ONE_FIXED) {
      v->CloakTimer = 0;
      v->CloakState = 0;
    }
  }
  // Decloaking, state 3, still takes this branch; the level starts to fall only once the state is
  // back to 0.
  if (v->CloakState != 0) {
    Fixed cap = ONE_FIXED;
    if (sb->DynPtr && FrameTime > 0) {
      const int64_t moved = Vector_Distance(&sb->DynPtr->Position, &sb->DynPtr->PrevPosition);
      // Four times the speed in units per ONE_FIXED of time. Moving 10 units in a FrameTime of 655
      // gives 4002 and a cap of 61534; at 16384 units or faster the cap is 0, and standing still
      // it is ONE_FIXED.
      const int64_t speed4 = (4 * moved << 16) / FrameTime;
      cap = speed4 >= ONE_FIXED ? 0 : Fixed(ONE_FIXED - speed4);
    }
    v->CloakLevel += FrameTime;
    // The level climbs gradually but drops to the cap at once, so a sudden dash shows the Vorrak
    // immediately.
    if (v->CloakLevel > cap) v->CloakLevel = cap;
  } else {
    v->CloakLevel -= FrameTime;
    if (v->CloakLevel < 0) v->CloakLevel = 0;
  }
}

StrategyBlock* Vorrak_ChooseTarget(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return nullptr;
  // Refreshes the Vorrak's own module as a side effect. It can come back null, so code that runs
  // later in the frame must not assume a module.
  sb->containingModule = FLOW(Module_FindContaining)(&sb->DynPtr->Position, sb->containingModule);
  if (!sb->containingModule) return nullptr;
  Matrix toLocal = sb->DynPtr->Orientation;
  // For a rotation matrix the transpose is the inverse, so this turns world offsets into the
  // Vorrak's own axes.
  Matrix_Transpose(&toLocal);
  StrategyBlock* best = nullptr;
  int32_t bestDistance = SearchRange;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* c = ActiveStrategyBlocks[i];
    if (c == sb || !c->DynPtr || !IsAcceptedTarget(c)) continue;
    // The offset runs from the candidate to the Vorrak, so its sign is reversed: a candidate 1000
    // straight ahead has a local z of -1000 and passes, while one behind has +1000 and is skipped
    // below.
    Vector offset = Minus(sb->DynPtr->Position, c->DynPtr->Position);
    const int32_t distance = Vector_ApproxLength(&offset);
    Vector_Rotate(&offset, &toLocal);
    // Keeps the nearest candidate; at equal distance the earlier one in the list wins. The cheap
    // tests come before the visibility test.
    if (offset.z > 0 || distance >= bestDistance || Object_IsDeadOrDying(c)) continue;
    // A candidate with a display block must be in line of sight. For one without, a module in the
    // visibility list is enough.
    const bool seen = c->DisplayPtr ? Npc_TargetVisible(sb, c) != 0
                                    : c->containingModule &&
                                          Module_InVisibilityList(sb->containingModule, c->containingModule);
    if (!seen) continue;
    best = c;
    bestDistance = distance;
  }
  return best;
}

void Vorrak_SetMoveAnimation(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return;
  HModelController* m = &v->Model;
  const int32_t moved = Vector_Distance(&sb->DynPtr->Position, &sb->DynPtr->PrevPosition);
  // The limit for standing is 50 units per ONE_FIXED of time, scaled to the frame: with a
  // FrameTime of 6554 it is 5, so a move of 4 or less stands.
  if (moved < int32_t(int64_t(FrameTime) * 50 >> 16)) {
    if (Tweening(v)) return;
    if (v->CrouchFlag) {
      if (!Playing(v, 14, 0)) HModel_TweenToSequence(m, Tween, 14, 0, -1, 1);
    } else if (!Playing(v, 13, 0)) {
      HModel_TweenToSequence(m, Tween, 13, 0, -1, 1);
      // The way out of the next obstacle turns about while it stands.
      v->Avoidance.AvoidDirection.x = -v->Avoidance.AvoidDirection.x;
      v->Avoidance.AvoidDirection.z = -v->Avoidance.AvoidDirection.z;
    }
    return;
  }
  // Distance over time, in whole units per ONE_FIXED of time. The length factor is 625 over that:
  // 625 gives 1.0, 1250 gives 0.5, so the steps quicken with the pace.
  const Fixed speed = FrameTime > 0 ? Fixed_Div(moved, FrameTime) : 0;
  const Fixed factor = speed ? Fixed_Div(625, speed) : ONE_FIXED;
  // Two limits keep the gait from flickering: walking starts below 3000 but, once playing, holds
  // until 5000. At 4000 the Vorrak keeps whichever gait it has. A model without sequence 11, 8
  // never walks.
  const bool walking = HModel_HasSequence(m, 11, 8) && speed < (Playing(v, 11, 8) ? 5000 : 3000);
  if (Tweening(v)) return;
  // Posture follows the module. CrouchFlag is set or cleared here only while moving, so a Vorrak
  // that stops in a low module stays crouched.
  if (sb->containingModule && (sb->containingModule->Flags & LowModule)) {
    v->CrouchFlag = 1;
    if (!Playing(v, 12, 0)) HModel_TweenToSequence(m, Tween, 12, 0, ONE_FIXED, 1);
  } else {
    v->CrouchFlag = 0;
    const int want = walking ? 8 : 0, other = walking ? 0 : 8;
    if (!Playing(v, 11, want)) {
      // Going from one gait to the other, the new sequence starts where the old one will be after
      // the blend, so the legs stay in step. A timer of 0xf000 plus 0x2000 wraps to 0x1000.
      if (Playing(v, 11, other))
        HModel_TweenToSequenceAt(m, Tween, 11, want, 2 * ONE_FIXED, (m->Timer + 0x2000) & 0xffff, 1);
      else
        HModel_TweenToSequence(m, Tween, 11, want, ONE_FIXED, 1);
    }
  }
  if (!Tweening(v)) HModel_ScaleSequenceLength(m, factor);
}

// Tries one far move. A closed door is asked to open and the Vorrak stays where it is; the caller
// tries again when its timer next runs out.
void Vorrak_FarMoveToModule(StrategyBlock* sb, AIModule* target) {
  if (!sb || !target) return;
  switch (FarNpc_ClassifyModuleMove(sb, target, 0)) {
    case FarMove_Open:
    case FarMove_Low:
    case FarMove_ProximityOpen:
    case FarMove_RequestOpen: FarNpc_MoveToModule(sb, target); break;
    case FarMove_ProximityClosed:
      if (StrategyBlock* door = target->Modules[0]->SBptr)
        if (auto* data = static_cast<ProximityDoorData*>(door->DataPtr)) data->Flags |= DoorFlag_FarCreatureThrough;
      break;
    case FarMove_RequestClosed: Behaviour_SendRequest(target->Modules[0]->SBptr, 1, sb); break;
    // No way through, or a lift: turning at random makes a later FarNpc_ModuleAlongFacing likely
    // to offer another module.
    case FarMove_NoEntry:
    case 3:
    case FarMove_LiftOpen:
    case FarMove_LiftClosed: FarNpc_RandomTurn(sb); break;
    default: break;
  }
}

// ---------------------------------------------------------------- transitions

void Vorrak_EnterEngaging(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  ClearForEntry(v);
  SetState(sb, v, VorrakState_Engaging, ONE_FIXED);
}

void Vorrak_EnterPathfinding(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  ClearForEntry(v);
  SetState(sb, v, VorrakState_Pathfinding, ONE_FIXED);
}

void Vorrak_EnterWandering(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  ClearForEntry(v);
  SetState(sb, v, VorrakState_Wandering, ONE_FIXED);
}

void Vorrak_EnterSwapping(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  // A swap already asked for is kept. Otherwise the primary changes to the secondary and any other
  // weapon to the primary, so the medical kit gives way to the primary.
  if (v->SwapToWeapon == VorrakWeapon_None)
    v->SwapToWeapon =
        v->Weapon && v->Weapon->Id == v->PrimaryWeapon ? v->SecondaryWeapon : v->PrimaryWeapon;
  ClearForEntry(v);
  // In this state the timer is a phase number, so it must start at exactly 0.
  SetState(sb, v, VorrakState_Swapping, 0);
  v->EngageTimer = 6 * ONE_FIXED;
  v->HasAttacked = 0;
  // Vorrak_SwapWeapon waits in phase 0 until the cloak is off; without this call a cloaked Vorrak
  // would be stuck there.
  Vorrak_StartDecloak(v);
}

// Carries out the code a state handler returned. Code 0 has no case and leaves the state as it is.
void Vorrak_EnterState(StrategyBlock* sb, int code) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v) return;
  switch (code) {
    case 1: Vorrak_EnterEngaging(sb); break;
    case 2: {
      ClearForEntry(v);
      SetState(sb, v, VorrakState_Attacking, v->Weapon ? v->Weapon->AttackInterval : ONE_FIXED);
      v->AttackPhase = 0;
      v->EngageTimer = 6 * ONE_FIXED;
      const int id = v->Weapon ? v->Weapon->Id : -1;
      // The blade and the staff choose their own attack rows; the other weapons share subtype 3 of
      // the standing or crouched type.
      if (id == VorrakWeapon_Wristblade)
        Vorrak_ChooseWristbladeAttack(sb);
      else if (id == VorrakWeapon_Staff)
        Vorrak_ChooseStaffAttack(sb);
      else
        HModel_TweenToSequence(&v->Model, Tween, Vorrak_PostureType(v, 13, 14), 3, -1, 1);
      break;
    }
    case 3:
      // A Vorrak with a path goes back to it, except from the two path states themselves: those
      // answer 3 when the path cannot be followed, and sending them back would loop.
      if (v->PathId != -1 && v->PathStep != -1 && v->State != VorrakState_Pathfinding &&
          v->State != VorrakState_Returning)
        Vorrak_EnterPathfinding(sb);
      else
        Vorrak_EnterWandering(sb);
      break;
    case 4:
      // Uses SideStep instead of ClearForEntry so that the route survives the detour.
      SideStep(sb, v);
      v->Flags &= ~VorrakFlag_LaserShown;
      v->ShotCount = 0;
      SetState(sb, v, VorrakState_Avoidance, 2 * ONE_FIXED);
      StopMoving(sb);
      break;
    case 5:
      ClearForEntry(v);
      SetState(sb, v, VorrakState_Hunting, ONE_FIXED);
      break;
    case 6:
      ClearForEntry(v);
      SetState(sb, v, VorrakState_Withdrawing, ONE_FIXED);
      // Null here makes the first near frame of the withdrawal choose a refuge.
      v->TargetModule = v->WithdrawFromModule = nullptr;
      break;
    case 7:
      ClearForEntry(v);
      // Recovery needs the kit in hand. Without it the swap comes first, and its last phase
      // returns 7 again, which then takes this branch.
      if (v->Weapon && v->Weapon->Id == VorrakWeapon_MedicalKit) {
        SetState(sb, v, VorrakState_Recovering, ONE_FIXED);
        HModel_TweenToSequence(&v->Model, Tween, Vorrak_PostureType(v, 13, 14), 3, ONE_FIXED, 1);
      } else {
        v->SwapToWeapon = VorrakWeapon_MedicalKit;
        SetState(sb, v, VorrakState_Swapping, 0);
        Vorrak_StartDecloak(v);
      }
      break;
    case 8: Vorrak_EnterSwapping(sb); break;
    case 9:
      ClearForEntry(v);
      SetState(sb, v, VorrakState_Returning, ONE_FIXED);
      break;
    case 10:
      ClearForEntry(v);
      SetState(sb, v, VorrakState_Pathfinding, ONE_FIXED);
      break;
    case 11:
      // A model without the taunt sequence engages instead, since Vorrak_StateTaunting would
      // otherwise wait on a sequence that was never started.
      if (!HModel_HasSequence(&v->Model, 13, 22)) {
        Vorrak_EnterEngaging(sb);
        break;
      }
      SideStep(sb, v);
      v->Flags &= ~VorrakFlag_LaserShown;
      v->ShotCount = 0;
      v->MayTaunt = 0;
      SetState(sb, v, VorrakState_Taunting, 2 * ONE_FIXED);
      v->EngageTimer = 6 * ONE_FIXED;
      HModel_TweenToSequence(&v->Model, Tween, 13, 22, -1, 1);
      // The taunt must play once and stop, or its state would not see the sequence finish.
      v->Model.Flags &= ~HModelFlag_LoopAfterTween;
      if (!VoicePlaying(v)) PlayVoice(sb, v, 4, (Random_Next() & 255) - 128);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- weapon swap

int Vorrak_SwapWeapon(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  StopMoving(sb);
  if (v->SwapToWeapon == VorrakWeapon_None) return 5;
  HModel_VerifyPositions(sb, &v->Model, "Vorrak Swap Weapon Start");
  const int type = Vorrak_PostureType(v, 13, 14);
  // The phases run 0, 1, 2, 3, 4. When there is no swap sequence or the swap time is 0, phase 1 or
  // 3 is skipped, so the shortest way is 0, 2, 4.
  switch (v->StateTimer) {
    case 0:
      if (v->Weapon && v->Weapon->Id == v->SwapToWeapon) return 5;
      if (v->CloakState != 0) return 0;
      if (HModel_HasSequence(&v->Model, type, 5) && v->Weapon && v->Weapon->SwapTime) {
        // The old weapon is put away by playing the swap sequence backwards, over that weapon's
        // own swap time.
        HModel_TweenToSequenceReversed(&v->Model, ONE_FIXED / 4, type, 5, v->Weapon->SwapTime, 0);
        v->Model.Flags &= ~HModelFlag_Looped;
        v->StateTimer = 1;
      } else {
        v->StateTimer = 2;
      }
      return 0;
    case 1:
      if (HModel_SequenceFinished(&v->Model)) v->StateTimer = 2;
      return 0;
    case 2: {
      const VorrakWeapon* row = VorrakWeapon_Find(v->SwapToWeapon);
      HModelSectionTemplate* tmpl = row ? Vorrak_FindHierarchy(row->ModelFile, row->Hierarchy) : nullptr;
      // Without a model the swap is dropped. Weapon has not been touched yet, so the Vorrak goes
      // on with the old one.
      if (!tmpl) {
        v->SwapToWeapon = VorrakWeapon_None;
        return 5;
      }
      v->Weapon = row;
      HModel_VerifyPositions(sb, &v->Model, "Vorrak Swap Weapon Two");
      // The deltas are taken off before the shapes change and built again afterwards for the new
      // model.
      HModel_RemoveNamedDelta(&v->Model, "HitDelta");
      HModel_RemoveNamedDelta(&v->Model, "Elevation");
      HModel_VerifyPositions(sb, &v->Model, "Vorrak Swap Weapon Two A");
      HModel_SetSequence(&v->Model, 13, 5, ONE_FIXED);
      HModel_SwapShapeSet(sb, &v->Model, tmpl, 0, 1, 0);
      HModel_VerifyPositions(sb, &v->Model, "Vorrak Swap Weapon Three");
      if (HModel_HasSequence(&v->Model, 13, 10))
        if (HModelDelta* hit = HModel_AddDeltaSequence(&v->Model, "HitDelta", 13, 10, -1))
          hit->Flags &= ~DeltaFlag_Playing;
      Vorrak_MatchElevationDelta(v);
      HModel_InvalidatePositions(&v->Model);
      // The positions were just invalidated, so the model is posed again before the next step uses
      // it.
      PROVEHMODEL_FAR(&v->Model, sb);
      // The gun and elevation pointers belonged to the old shapes and must be found again after
      // the swap.
      Vorrak_FindWeaponSections(v);
      if (HModel_HasSequence(&v->Model, type, 5) && row->SwapTime) {
        HModel_VerifyPositions(sb, &v->Model, v->CrouchFlag ? "Vorrak Swap Weapon Three A" : "Vorrak Swap Weapon Four A");
        HModel_TweenToSequence(&v->Model, ONE_FIXED / 4, type, 5, row->SwapTime, 0);
        v->Model.Flags &= ~HModelFlag_Looped;
        HModel_VerifyPositions(sb, &v->Model, v->CrouchFlag ? "Vorrak Swap Weapon Four" : "Vorrak Swap Weapon Five");
        v->StateTimer = 3;
      } else {
        HModel_VerifyPositions(sb, &v->Model, "Vorrak Swap Weapon Six");
        v->StateTimer = 4;
      }
      return 0;
    }
    case 3:
      if (HModel_SequenceFinished(&v->Model)) v->StateTimer = 4;
      return 0;
    case 4:
      v->SwapToWeapon = VorrakWeapon_None;
      // The kit leads to recovery with 7, a real weapon straight to an attack with 2.
      return v->Weapon && v->Weapon->Id == VorrakWeapon_MedicalKit ? 7 : 2;
    default: return 0;
  }
}

// ---------------------------------------------------------------- self-destruct

void Vorrak_SwapToTemplateModel(StrategyBlock* sb) {
  // Starts the self-destruct: the weapon model is replaced by the bare body and the state is set
  // directly, without passing through Vorrak_EnterState.
  VorrakStatus* v = Vorrak_Status(sb);
  HModel_FreeDeltaSequences(&v->Model);
  HModel_SetSequence(&v->Model, 14, 17, -1);
  if (HModelSectionTemplate* body = Vorrak_FindHierarchy(VorrakModelFile, "Template"))
    HModel_SwapShapeSet(sb, &v->Model, body, 0, 0, 0);
  // The bare body has no weapon, so pointers to the old weapon sections must not be left behind.
  v->GunSection = v->ElevationSection = nullptr;
  PROVEHMODEL_FAR(&v->Model, sb);
  HModel_TweenToSequence(&v->Model, Tween, 14, 17, -1, 0);
  NpcNavigation_Clear(&v->Navigation);
  NpcRoute_Clear(&v->Route);
  WaypointState_Clear(&v->Waypoints);
  v->Flags &= ~VorrakFlag_LaserShown;
  SetState(sb, v, VorrakState_SelfDestructing, 0);
  v->ShotCount = 0;
  // Phase 0 of Vorrak_StateSelfDestruct, which waits for the animation's keyframe before it starts
  // the countdown.
  v->AttackPhase = 0;
  // Posture checks and the choice of death sequence now use the crouched variants.
  v->CrouchFlag = 1;
}

int Vorrak_StateSelfDestruct(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  StopMoving(sb);
  FarPose(sb, v);
  // When the opening sequence ends, 14, 18 takes over until the blast.
  if (Playing(v, 14, 17) && HModel_SequenceFinished(&v->Model)) HModel_TweenToSequence(&v->Model, ONE_FIXED / 4, 14, 18, -1, 1);
  if (v->AttackPhase == 0) {
    // The countdown of three times ONE_FIXED starts on the keyframe flag, not on entry, so it
    // follows the animation.
    if (v->Model.KeyframeFlags & 1) {
      v->StateTimer = 3 * ONE_FIXED;
      v->AttackPhase = 1;
    }
  } else if (v->AttackPhase == 1) {
    v->StateTimer -= FrameTime;
    if (v->StateTimer <= 0) {
      v->StateTimer = 0;
      // Only asks for the blast. Vorrak_Update sets it off at the end of the frame, because it can
      // destroy this very record while the handler is still using it.
      v->Flags |= VorrakFlag_BlastDue;
      v->AttackPhase = 2;
      v->BlastFactor = ONE_FIXED;
    }
  }
  return 0;
}

void Vorrak_SelfDestructBlast() {
  StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
  if (PlayerDisplayBlock) {
    const Vector at = PlayerDisplayBlock->Position;
    GameSound_Start(85, "d", &at);
    Explosion_Make(&at, 1);
  }
  // The status bit that Vorrak_Update treats as burning on its own block.
  if (player) player->Damage.Status |= 1;
  // Damage may destroy objects or add corpses to the list: strike the
  // characters there were, each still-live one once.
  std::vector<StrategyBlock*> struck;
  std::vector<StrategyBlockName> names;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* o = ActiveStrategyBlocks[i];
    // The range includes type 7, so the Vorrak that set off the blast is struck as well and dies
    // through its own damage handler.
    if (o->BehaviourType >= 1 && o->BehaviourType <= 11) {
      struck.push_back(o);
      names.push_back(o->Name);
    }
  }
  const Vector down = {0, -ONE_FIXED, 0};
  for (size_t i = 0; i < struck.size(); ++i) {
    StrategyBlock* o = struck[i];
    // The type and name are checked again just before the blow, since an earlier one may have
    // turned this block into something else.
    if (o->BehaviourType < 1 || o->BehaviourType > 11 || !Npc_TargetNameMatches(o, names[i])) continue;
    if (o->ObjectFlags & ObFlag_DestroyedName) continue;
    FLOW(Damage_ToObject)(o, &DestroyDamageProfile, ONE_FIXED, &down);
  }
}

// ---------------------------------------------------------------- the frame

void Vorrak_Update(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr) return;
  if (!sb->containingModule) return StrategyBlock_MarkDestroyed(sb);
  // Per-frame set-up: the last waypoint route and the sight flag are cleared before the handlers
  // run.
  Waypoint_ClearLastRoute(LastWaypointRoute.Mode);
  v->Flags &= ~VorrakFlag_LaserShown;

  // The stored name is compared as well as the pointer, because a strategy block may since belong
  // to another object.
  if (v->Target && !Npc_TargetStillValid(v->Target, v->TargetName)) v->Target = nullptr;
  // ThinkTick still holds the previous frame's value here. On such a tick an engaging Vorrak
  // forgets its target about half the time, so the search below can settle on a nearer one.
  if (v->State == VorrakState_Engaging && v->ThinkTick && Random16() < 0x7fff) v->Target = nullptr;
  // A near Vorrak without a target searches every frame, a far one only on think ticks, which
  // keeps the scan of all active blocks rare.
  if (!v->Target && (sb->DisplayPtr || v->ThinkTick)) {
    if (StrategyBlock* t = Vorrak_ChooseTarget(sb)) {
      v->Target = t;
      v->TargetName = t->Name;
    }
  }

  Vorrak_UpdateCloak(sb, v);

  v->ThinkTick = 0;
  v->ThinkTimer -= FrameTime;
  if (v->Voice >= 0) GameSound_MoveTo(v->Voice, &sb->DynPtr->Position);
  if (v->ThinkTimer < 0) {
    v->ThinkTick = 1;
    // The next think tick comes 32767 to 98302 later, roughly 0.5 to 1.5 times ONE_FIXED. The
    // random part keeps Vorraks from all thinking in the same frame.
    v->ThinkTimer = Random16() + 0x7fff;
  }
  if (v->BlastFactor) sb->Damage.Health = 0;

  if (sb->Damage.Status & 1) {
    // Burning damage is scaled by FrameTime, so its rate does not depend on the frame rate.
    FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
    if (Vorrak_Status(sb) != v) return;  // burnt into a corpse
    // The fire goes out with a chance of about one half per think tick.
    if (v->ThinkTick && Random16() < 0x7fff) sb->Damage.Status &= ~1u;
  }
  // Sections regrow in all states but dying. A recovering Vorrak with health left gets a second
  // call from its handler, and so regrows faster.
  if (v->State != VorrakState_Dying) HModel_RegenerateSections(&v->Model, 10 * ONE_FIXED);

  // Taken before the handler runs, so the aim below goes by the state and nearness that were
  // actually handled.
  const int32_t state = v->State;
  const bool near = sb->DisplayPtr != nullptr;
  const int code = RunState(sb, v);
  // The handler may have ended the record; nothing below may use v in that case.
  if (Vorrak_Status(sb) != v) return;
  if (near && AimsLevel(state)) Vorrak_AimElevation(sb);
  Vorrak_EnterState(sb, code);

  // A far Vorrak standing in a proximity door's module renews the door's flag each frame.
  if (!sb->DisplayPtr && sb->containingModule && Module_DoorKind(sb->containingModule) == 1)
    if (StrategyBlock* door = sb->containingModule->SBptr)
      if (auto* data = static_cast<ProximityDoorData*>(door->DataPtr)) data->Flags |= DoorFlag_FarCreatureThrough;
  if (v->State == VorrakState_Dying && v->StateTimer <= 0) StrategyBlock_MarkDestroyed(sb);
  if (HModelDelta* hit = HModel_FindDeltaSequence(&v->Model, "HitDelta"))
    if ((hit->Flags & DeltaFlag_Playing) && HModel_DeltaFinished(hit)) hit->Flags &= ~DeltaFlag_Playing;
  if (v->Flags & VorrakFlag_BlastDue) {
    // The flag is cleared before the blast, since the blast may free this record and v must not be
    // touched afterwards.
    v->Flags &= ~VorrakFlag_BlastDue;
    Vorrak_SelfDestructBlast();
  }
}

// ---------------------------------------------------------------- damage

namespace {

// True when the amount at that index is non-zero and the other five are zero. For {0, 0, 0, 12, 0,
// 0} index 3 gives true; one more non-zero amount makes it false.
bool OnlyAmount(const DamageProfile* p, int which) {
  for (int i = 0; i < 6; ++i)
    if ((i == which) != (p->Amount[i] != 0)) return false;
  return true;
}

// Picks the hit reaction for the struck section; the first matching mask wins. The paired masks
// swap subtypes between front and back, so 8 from the front for one is 8 from behind for its
// partner.
int HitSubtype(const HModelSection* section, bool front) {
  if (!section || !section->Template) return front ? 10 : 11;
  const uint32_t f = section->Template->Flags;
  if (f & 0x1000000) return front ? 12 : 13;
  if (f & 0x410000) return front ? 8 : 9;
  if (f & 0x820000) return front ? 9 : 8;
  if (f & 0x140000) return front ? 6 : 7;
  if (f & 0x280000) return front ? 7 : 6;
  return front ? 10 : 11;
}

}  // namespace

int Vorrak_DeathWound(const DamageProfile* profile, Fixed multiplier, Fixed* blastFactor) {
  int w = 0;
  Fixed blast = 0;
  const int64_t total = DamageProfile_Total(profile);
  const uint32_t effect = profile->EffectBits & 7;
  if (effect == 1) {
    // The mask keeps the multiplier's value modulo 2.0. At 1.0 with a total of 30 the result is
    // 30, above 20, which gives wound 2.
    if (((int64_t(multiplier) & 0x1ffff) * total >> 16) > 20) w = 2, blast = -ONE_FIXED / 2;
  } else if (total < 40 && (multiplier >> 16) > 1 && FrameTime > 0 &&
             (int64_t(Fixed_Div(multiplier, FrameTime)) * total >> 16) > 500) {
    w = 2, blast = -ONE_FIXED / 4;
  }
  // Comes last so that it overrides both cases above.
  if (effect == 2 || effect == 6) w = 3, blast = -ONE_FIXED;
  if (blastFactor) *blastFactor = blast;
  return w;
}

void Vorrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                     const Vector* direction) {
  VorrakStatus* v = Vorrak_Status(sb);
  if (!v || !sb->DynPtr || !profile || v->State == VorrakState_Dying) return;
  // A far Vorrak is simply removed, with no corpse, kill count or death request.
  if (!sb->DisplayPtr) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  // A blow drops the current target, so the next frame searches again and may turn to someone
  // else.
  v->Target = nullptr;
  const Fixed full = FullHealth();
  // Alive but below an eighth of full health, the Vorrak self-destructs. With 100 points the limit
  // is 12.5. The state test keeps later hits from starting it over.
  if (v->State != VorrakState_SelfDestructing && sb->Damage.Health > 0 && sb->Damage.Health < (full >> 3)) {
    Vorrak_SwapToTemplateModel(sb);
    return;
  }
  if (sb->Damage.Health > 0) {
    // Damage made up solely of amount 5 has its own cry. A voice already playing is not
    // interrupted.
    if (!VoicePlaying(v)) PlayVoice(sb, v, OnlyAmount(profile, 5) ? 5 : 1, (Random_Next() & 255) - 128);
    HModelDelta* hit = HModel_FindDeltaSequence(&v->Model, "HitDelta");
    if (hit && !(hit->Flags & DeltaFlag_Playing)) {
      // A direction with z below 0 counts as a blow from the front, and so does a blow without a
      // direction.
      const bool front = !direction || direction->z < 0;
      const int subtype = HitSubtype(section, front);
      const int type = Vorrak_PostureType(v, 13, 14);
      // If the model lacks the sequence, the delta plays the one it already has.
      if (HModel_HasSequence(&v->Model, type, subtype)) HModel_SetDeltaSequence(hit, type, subtype, -1);
      hit->Flags |= DeltaFlag_Playing;
    }
    // A hit breaks off the healing; the Vorrak puts the kit away and arms itself.
    if (v->State == VorrakState_Recovering) Vorrak_EnterSwapping(sb);
    return;
  }
  // This profile does not kill outright: health is raised back to an eighth and the self-destruct
  // begins. Once in that state, the same profile kills.
  if (v->State != VorrakState_SelfDestructing && profile->Id == 20) {
    sb->Damage.Health = full >> 3;
    Vorrak_SwapToTemplateModel(sb);
    return;
  }
  if (Kez.PlayerSpecies != 1) LevelStats_CountKill(sb, section);
  if (v->DeathTarget) Behaviour_SendRequest(v->DeathTarget, v->DeathRequest, sb);
  // The wound level adds up. Effect bits 0x42 give 3 for effect 2 plus 1 from bits 6 and 7, and a
  // missing chest adds 2, making 6.
  int w = Vorrak_DeathWound(profile, multiplier, &v->BlastFactor);
  w += (profile->EffectBits >> 6) & 3;
  HModelSection* chest = HModel_FindSectionByName(v->Model.SectionRoot, "chest");
  if (!chest)
    w += 2;
  else if ((chest->Flags & (HSectionFlag_Hidden | HSectionFlag_CutOff)) == (HSectionFlag_Hidden | HSectionFlag_CutOff))
    w += 1;
  if (v->BlastFactor <= 0) {
    HModelSection* head = HModel_FindSectionByName(v->Model.SectionRoot, "head");
    // The death cry needs a head that is present and not hidden.
    if (head && !(head->Flags & HSectionFlag_Hidden) && !VoicePlaying(v)) PlayVoice(sb, v, 2, 0);
  }
  int mask = 0;
  // One bit for the sign of x and one for the sign of z: a direction with x 5 and z -3 gives 8 + 1
  // = 9. Without a direction the mask stays 0.
  if (direction) mask = (direction->x > 0 ? 8 : 4) + (direction->z > 0 ? 2 : 1);
  const bool fire = OnlyAmount(profile, 3);
  const uint32_t flags = section && section->Template ? section->Template->Flags & 0x3ff0002 : 0;
  const DeathSequence* row = VorrakDeath_ChooseSequence(&v->Model, Vorrak_FindHierarchy(VorrakModelFile, "Template"),
                                                        flags, flags, w, mask, fire ? 1 : 0, v->CrouchFlag, 0);
  HModel_RemoveNamedDelta(&v->Model, "Elevation");
  HModel_RemoveNamedDelta(&v->Model, "HitDelta");
  Npc_TraceDeath(sb);
  // The record goes with the corpse: the voice plays out on its own.
  if (v->Voice >= 0 && v->Voice < ACTIVE_SOUND_COUNT && ActiveSounds[v->Voice].HandleVar == &v->Voice)
    ActiveSounds[v->Voice].HandleVar = nullptr;
  v->Voice = -1;
  // Must come last: the record is gone afterwards, which callers notice by comparing Vorrak_Status
  // with the pointer they held.
  Corpse_MakeVorrak(sb, row);
}
