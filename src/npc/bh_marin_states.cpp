// The human NPC's states: what entering each sets up, and the near and far
// handlers whose answers the mission turns into the next state.
#include "npc/bh_marin_states.h"

#include "engine/dblocks.h"
#include "engine/module.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/bh_projectile.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/los.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_far.h"
#include "npc/bh_marin_damage.h"
#include "npc/bh_marin_senses.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/fail.h"
#include "win95/random.h"

using namespace npc_vec;

namespace {

constexpr Fixed Tween = ONE_FIXED / 8;
constexpr int32_t TurnRate = 4096;
constexpr Fixed AlarmSuspicion = 10 * ONE_FIXED;
constexpr int32_t PostRadius = 1500;
constexpr int32_t SuspectReach = 2100;
constexpr int32_t LookWall = 2000;
constexpr Fixed TowardTarget = 55000;

MarineStatus* Status(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

int32_t Random16() { return Random_Next() & 0xffff; }
Fixed RandomDelay() { return Fixed(((Random_Next() & 7) | 8) << 13); }
Fixed FarDelay() { return Fixed(((Random_Next() & 7) | 0x18) << 12); }

AIModule* OwnAI(const StrategyBlock* sb) { return sb->containingModule ? sb->containingModule->AIModulePtr : nullptr; }

AIModule* ModuleAIOf(StrategyBlock* t) {
  if (!t) return nullptr;
  if (t->containingModule) return t->containingModule->AIModulePtr;
  if (!t->DynPtr) return nullptr;
  const Module* m = FLOW(Module_FindContaining)(&t->DynPtr->Position, nullptr);
  return m ? m->AIModulePtr : nullptr;
}

AIModule* PointAI(const Vector& p) {
  const Module* m = FLOW(Module_FindContaining)(&p, nullptr);
  return m ? m->AIModulePtr : nullptr;
}

// Distance with the height difference counted a quarter.
int32_t FlatDistance(const Vector& a, const Vector& b) {
  const Vector d = {a.x - b.x, (a.y - b.y) / 4, a.z - b.z};
  const Vector zero{};
  return Vector_Distance(&d, &zero);
}


void StopMoving(StrategyBlock* sb) {
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
}

void FarPose(StrategyBlock* sb, MarineStatus* m) {
  if (!sb->DisplayPtr) PROVEHMODEL_FAR(&m->Model, sb);
}

bool TurnToward(StrategyBlock* sb, const Vector& point, int32_t rate) {
  Vector d = Minus(point, sb->DynPtr->Position);
  d.y = 0;
  if (d.x == 0 && d.z == 0) return true;
  return Npc_TurnToFace(sb, &d, rate, nullptr) != 0;
}

void HaltWeaponSound(StrategyBlock* sb, MarineStatus* m) {
  Marine_RemoveMuzzleFlash(sb);
  if (m->WeaponSound >= 0) {
    GameSound_Halt(m->WeaponSound);
    m->WeaponSound = -1;
  }
}

void SetState(StrategyBlock* sb, MarineStatus* m, int32_t state) {
  m->PreviousState = m->State;
  m->State = state;
  m->FacingStep = 0;
  Npc_TraceState(sb, state);
}

void Play(StrategyBlock* sb, int type, int subtype, Fixed length = ONE_FIXED, Fixed tween = Tween) {
  Marine_PlaySequence(sb, type, subtype, length, tween);
}

// The entry point into next from the NPC's AI module; without it the
// adjacency is reported and the route cleared.
bool EntryPoint(StrategyBlock* sb, MarineStatus* m, AIModule* next, bool names) {
  AIModule* own = OwnAI(sb);
  const AIModuleEntry* entry = next && own ? FarModuleLocs_FindEntry(next, own) : nullptr;
  if (!entry) {
    dx_line_log(__LINE__, "bh_marin_states");
    if (names) {
      char a[5], b[5];
      dx_strf_log("This assert is a busted adjacency!\nNo EP between %s and %s.", AIModule_Name(own, a),
                  AIModule_Name(next, b));
    } else {
      dx_strf_log("This assert is a busted adjacency!");
    }
    NpcRoute_Clear(&m->Route);
    return false;
  }
  m->Route.Point = Plus(next->Position, entry->Position);
  return true;
}

int32_t WalkingStep(StrategyBlock* sb, MarineStatus* m, const Vector& point) {
  Vector direction{};
  NearAi_SteerToTarget(sb, &direction, &point, &m->Waypoints);
  NpcMovement_SetVelocity(sb, &direction, m->Speed);
  return NearAi_DetectObstacle(sb, &m->Avoidance) ? MarineResult_Avoid : 0;
}

bool RespondCheck(StrategyBlock* sb, const MarineStatus* m) {
  if (!Squad.AlertZone || m->Mission == MarineMission_LocalGuard || m->Mission == MarineMission_Noncombatant)
    return false;
  if (Squad.AlertZone == OwnAI(sb) || Squad.ResponseLevel <= 0) return false;
  return FarNpc_FollowMarineAlert(sb) != nullptr;
}

bool FarRespondCheck(StrategyBlock* sb, const MarineStatus* m) {
  if (!RespondCheck(sb, m)) return false;
  --Squad.ResponseLevel;
  return true;
}

void FarHop(StrategyBlock* sb, MarineStatus* m, AIModule* next) {
  Marine_FarMoveToModule(sb, next);
  m->FarDestination = next;
  m->StateTimer = FarDelay();
}

// Wait and sentry: a wall close ahead turns the NPC to look the other way.
void LookCheck(StrategyBlock* sb, MarineStatus* m) {
  HModelSection* head = HModel_FindSectionByName(m->Model.SectionRoot, "head");
  const Vector origin = head ? head->WorldPosition : sb->DynPtr->Position;
  const Matrix& o = sb->DynPtr->Orientation;
  const Vector facing = {o.m31, o.m32, o.m33};
  Los_FirstHit(&facing, &origin, 0, sb->DisplayPtr);
  if (!LosHit.Object || LosHit.Distance >= LookWall) return;
  if (!LosHit.Object->Strategy || Object_IsScenery(LosHit.Object->Strategy)) {
    const Vector& p = sb->DynPtr->Position;
    m->SuspectPoint = {2 * p.x - m->SuspectPoint.x, 2 * p.y - m->SuspectPoint.y, 2 * p.z - m->SuspectPoint.z};
  }
}

void RunDownSuspicion(MarineStatus* m) {
  m->Suspicion -= FrameTime;
  if (m->Suspicion <= 0) {
    m->Suspicion = 0;
    if (m->State == MarineState_Wait || m->State == MarineState_Sentry) m->FacingStep = 0;
  }
}

void FacingStep(StrategyBlock* sb, MarineStatus* m, int32_t rate) {
  if (m->FacingStep == 0)
    Marine_GuardPointTarget(sb, &m->Route.Point);
  else if (TurnToward(sb, m->Route.Point, rate) && rate > TurnRate)
    m->FacingStep = 2;
}

// A stale route toward the home AI module is planned again: false when the
// NPC has nowhere to go.
bool RouteHome(StrategyBlock* sb, MarineStatus* m) {
  AIModule* own = OwnAI(sb);
  if (m->Route.AIModuleIndex != -1 && own && m->Route.AIModuleIndex == own->Index) return true;
  AIModule* next = own && m->HomeAIModule ? NearAi_NextModuleToward(own, m->HomeAIModule, 7, 0) : nullptr;
  if (next && next != own && FarModuleLocs_FindEntry(next, own)) {
    EntryPoint(sb, m, next, false);
    m->Route.AIModuleIndex = own->Index;
    return true;
  }
  NpcNavigation_Clear(&m->Navigation);
  m->Navigation.LeftOutModule = own;
  Npc_PlanModuleRoute(sb, &m->Route, &m->Navigation, 0);
  return m->Route.AIModuleIndex != -1;
}

// The retreat's goal: away from the target's AI module, else its own (in
// cheat mode 3 the player's).
void RetreatGoal(StrategyBlock* sb, MarineStatus* m) {
  AIModule* goal = m->RetreatGoal;
  if (m->Target && Marine_CheckTargetAndSuspicion(sb)) {
    goal = ModuleAIOf(m->Target);
  } else if (!goal) {
    StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr;
    goal = ActiveCheatMode == 3 && player ? ModuleAIOf(player) : OwnAI(sb);
  }
  if (goal != m->RetreatGoal) {
    m->RetreatGoal = goal;
    m->FarDestination = goal ? NearAi_FindModuleRoute(sb, goal, 5) : nullptr;
  }
}

void EnterCommon(StrategyBlock* sb, MarineStatus* m, int32_t state, Fixed timer) {
  SetState(sb, m, state);
  m->BurstRounds = 0;
  m->StateTimer = timer;
}

void ClearRouting(MarineStatus* m) {
  NpcNavigation_Clear(&m->Navigation);
  WaypointState_Clear(&m->Waypoints);
}

// The model changed to a row's hierarchy; the weapon sections found again.
void TakeRow(StrategyBlock* sb, MarineStatus* m, int32_t rowId, bool fullClip) {
  const MarineWeapon* row = MarineWeapon_Find(rowId);
  if (!row) return;
  for (const char* delta : {"sprintheaddelta", "Minigun", "HitDelta"}) HModel_RemoveNamedDelta(&m->Model, delta);
  if (HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy))
    HModel_SwapShapeSet(sb, &m->Model, root, 0, 1, 0);
  m->Weapon = row;
  if (fullClip) m->Clip = row->ClipSize;
  m->MuzzleSection = row->MuzzleSection ? HModel_FindSectionByName(m->Model.SectionRoot, row->MuzzleSection) : nullptr;
  m->GunSection = row->GunSection ? HModel_FindSectionByName(m->Model.SectionRoot, row->GunSection) : nullptr;
}

void AddHitDelta(MarineStatus* m) {
  if (!HModel_HasSequence(&m->Model, 7, 16)) return;
  if (HModelDelta* hit = HModel_AddDeltaSequence(&m->Model, "HitDelta", 7, 16, 0x4000))
    hit->Flags &= ~DeltaFlag_Playing;
}

void GetWeapon(StrategyBlock* sb, int32_t row, bool face) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_GetWeapon, RandomDelay());
  m->PhaseFlag = 0;
  TakeRow(sb, m, row, true);
  if (face) m->WantedFace = 1;
  HaltWeaponSound(sb, m);
  Play(sb, 7, 47);
  AddHitDelta(m);
  HModel_InvalidatePositions(&m->Model);
  m->Model.Flags &= ~0x20u;
}

// Firing and panic firing set their burst up alike.
void StartBurst(StrategyBlock* sb, MarineStatus* m) {
  m->BurstRounds = 0;
  if (m->Weapon && m->Weapon->Id != 7) m->LastRoundHit = 0;
  if (m->Weapon && (m->Weapon->Id == 1 || m->Weapon->Id == 8)) m->Spin = 0;
  m->StruckSection = nullptr;
  m->StateTimer = m->Weapon ? m->Weapon->BurstTime : 0;
  if (m->Target) Npc_TargetPointOf(m->Target, &m->FirePoint);
}

}  // namespace

// --------------------------------------------------------------------- entries

void Marine_EnterWait(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Wait, RandomDelay());
  m->PhaseFlag = 0;
  m->WantedFace = 0;
  if (sb->DynPtr) Marine_StandStill(sb);
  if (sb->DynPtr) Marine_GuardPointTarget(sb, &m->Route.Point);
}

void Marine_EnterWander(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Wander, RandomDelay());
  ClearRouting(m);
  NpcRoute_Clear(&m->Route);
  m->WantedFace = 0;
  Marine_UpdateMoveAnimation(sb);
}

void Marine_EnterRetreat(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Retreat, RandomDelay());
  ClearRouting(m);
  m->RetreatGoal = nullptr;
  if (Random16() > 32766) {
    m->WantedFace = 1;
  } else {
    m->WantedFace = 2;
    Marine_PlayVoice(sb, 1);
  }
}

void Marine_EnterSentry(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Sentry, ONE_FIXED);
  m->WantedFace = 0;
  if (sb->DynPtr) Marine_StandStill(sb);
  if (sb->DynPtr) Marine_GuardPointTarget(sb, &m->Route.Point);
}

void Marine_EnterApproach(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Approach, RandomDelay());
  ClearRouting(m);
  m->WantedFace = 0;
  Marine_UpdateMoveAnimation(sb);
  m->FarDestination = nullptr;
}

void Marine_EnterFiring(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  SetState(sb, m, MarineState_Firing);
  StartBurst(sb, m);
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  bool crouch = false;
  if (!m->Android && sb->DynPtr) {
    int32_t odds = 20000, below = 0;
    if (m->Target && m->Target->DynPtr) {
      const Vector& t = m->Target->DynPtr->Position;
      if (Vector_Distance(&t, &sb->DynPtr->Position) < 6000) odds = 30000;
      if (t.y - sb->DynPtr->Position.y > 3000) below = 20000;
    }
    crouch = Random16() < odds + below;
  }
  m->Crouched = crouch ? 1 : 0;
  m->FirePose = 0;
  if (!crouch && HModel_HasSequence(&m->Model, 7, 40)) {
    const int32_t bar = m->Courage / 2 + (m->Mission == MarineMission_Guard ? 0x7FFF : 0);
    m->FirePose = bar < (Random_Next() & 0x1ffff) ? 1 : 0;
  }
  const int32_t row = m->Weapon ? m->Weapon->Id : 0;
  if (crouch)
    Play(sb, 8, 3);
  else if (m->FirePose)
    Play(sb, 7, 40);
  else if (row == 17)
    Play(sb, 7, 0);
  else
    Play(sb, 7, 3);
  m->WantedFace = row != 0 || m->FirePose || crouch ? 1 : 7;
  m->Model.Flags |= 0x40;
  if (row == 4) {
    m->PhaseFlag = 1;
    m->Model.Flags &= ~(0x4u | 0x20u);
    if (sb->DynPtr) m->FirePoint.y -= Vector_Distance(&m->FirePoint, &sb->DynPtr->Position) / 8;
  } else if (row == 6 || row == 12 || row == 13) {
    m->Model.Flags &= ~(0x4u | 0x20u);
    m->PhaseFlag = 1;
  }
}

void Marine_EnterAvoidance(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Avoidance, 2 * ONE_FIXED);
  ClearRouting(m);
  Npc_ChooseSideStep(sb, &m->Navigation.SideStepDirection, m->SideStepFlags);
  Marine_UpdateMoveAnimation(sb);
}

void Marine_EnterResponding(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Responding, RandomDelay());
  NpcNavigation_Clear(&m->Navigation);
  if (Squad.ResponseLevel > 0) --Squad.ResponseLevel;
  m->WantedFace = 0;
  m->Suspicion = AlarmSuspicion;
  m->SuspectPoint = Squad.AlertZone ? Squad.AlertZone->Position : Squad.SuspectPoint;
  m->SavedSuspicion = 0;
  m->SuspicionFromSquad = 1;
  Marine_UpdateMoveAnimation(sb);
}

void Marine_EnterReturning(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Returning, RandomDelay());
  ClearRouting(m);
  m->FarDestination = nullptr;
  m->WantedFace = 0;
  Marine_UpdateMoveAnimation(sb);
}

void Marine_EnterPathfinding(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Pathfinding, RandomDelay());
  ClearRouting(m);
  m->FarDestination = nullptr;
  m->WantedFace = 0;
  Marine_UpdateMoveAnimation(sb);
}

void Marine_EnterTaunt(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  if (!HModel_HasSequence(&m->Model, 7, 31)) {
    Marine_EnterWait(sb);
    return;
  }
  EnterCommon(sb, m, MarineState_Taunt, RandomDelay());
  m->PhaseFlag = 0;
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  Play(sb, 7, 31);
  if (Random16() < 0x7FFF) m->WantedFace = 6;
  Marine_PlayVoice(sb, 12);
}

void Marine_EnterPanicFiring(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  const int32_t row = m->Weapon ? m->Weapon->Id : -1;
  if (row == 3 || row == 18) {
    Marine_EnterGetWeapon(sb);
    return;
  }
  if (row == 10) {
    if (m->Target)
      Marine_EnterFiring(sb);
    else
      Marine_EnterWait(sb);
    return;
  }
  if (!HModel_HasSequence(&m->Model, 7, 34)) {
    Marine_EnterRetreat(sb);
    m->Suspicion = 120 * ONE_FIXED;
    return;
  }
  SetState(sb, m, MarineState_PanicFiring);
  m->PhaseFlag = 0;
  StartBurst(sb, m);
  if (Random16() > 32766) {
    m->WantedFace = 1;
  } else {
    m->WantedFace = 2;
    Marine_PlayVoice(sb, row == 9 ? 1 : 0);
  }
}

void Marine_EnterReload(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Reloading, RandomDelay());
  m->PhaseFlag = 0;
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  HaltWeaponSound(sb, m);
  m->WantedFace = 1;
  Play(sb, 7, m->Weapon ? m->Weapon->ReloadSubtype : 0, ONE_FIXED);
}

void Marine_EnterPumpAction(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  SetState(sb, m, MarineState_PumpAction);
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  HaltWeaponSound(sb, m);
  m->WantedFace = 1;
  if (m->Crouched)
    Play(sb, 8, 14, ONE_FIXED, 2048);
  else
    Play(sb, 7, 46, ONE_FIXED, 2048);
}

void Marine_EnterGetWeapon(StrategyBlock* sb) { GetWeapon(sb, 11, true); }

void Marine_EnterGetWeaponFromHit(StrategyBlock* sb) { GetWeapon(sb, 14, false); }

void Marine_EnterWaitFromHit(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_Wait, RandomDelay());
  m->PhaseFlag = 0;
  TakeRow(sb, m, 13, false);
  HaltWeaponSound(sb, m);
  Play(sb, 7, 0);
  m->Model.Flags &= ~0x20u;
}

void Marine_EnterPanicReload(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  EnterCommon(sb, m, MarineState_PanicReloading, RandomDelay());
  m->PhaseFlag = 0;
  HModel_RemoveNamedDelta(&m->Model, "sprintheaddelta");
  if (Random16() > 32766) {
    m->WantedFace = 1;
  } else {
    m->WantedFace = 2;
    Marine_PlayVoice(sb, m->Weapon && m->Weapon->Id == 9 ? 1 : 0);
  }
  HaltWeaponSound(sb, m);
  if (HModel_HasSequence(&m->Model, 7, 53))
    Play(sb, 7, 53);
  else
    Play(sb, 7, m->Weapon ? m->Weapon->ReloadSubtype : 0);
}

// --------------------------------------------------------------- near handlers

int32_t Marine_NearWait(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  StopMoving(sb);
  if (Marine_CheckTargetAndSuspicion(sb)) return Random16() < 0x7FFF ? MarineResult_Approach : MarineResult_Fire;
  if (m->Suspicion) {
    if (FlatDistance(m->SuspectPoint, sb->DynPtr->Position) > SuspectReach) {
      m->Suspicion = AlarmSuspicion;
      return MarineResult_Approach;
    }
    const bool burning = sb->Damage.Status & 1;
    if (burning || TurnToward(sb, m->SuspectPoint, TurnRate)) LookCheck(sb, m);
    m->FacingStep = 0;
  }
  Marine_StandStill(sb);
  if (RespondCheck(sb, m)) return MarineResult_Respond;
  m->StateTimer -= FrameTime;
  if (m->StateTimer <= 0) {
    if (Random16() < 2048) return MarineResult_Wander;
    m->StateTimer = RandomDelay();
  } else if (!m->Suspicion) {
    FacingStep(sb, m, TurnRate);
  }
  return 0;
}

int32_t Marine_NearWander(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  if (Marine_CheckTargetAndSuspicion(sb) || m->Suspicion) return MarineResult_Approach;
  if (RespondCheck(sb, m)) return MarineResult_Respond;
  m->StateTimer -= FrameTime;
  if (m->StateTimer <= 0) {
    m->StateTimer = RandomDelay();
    if (Random16() < 8192) return MarineResult_Wait;
  }
  AIModule* own = OwnAI(sb);
  if (m->Route.AIModuleIndex == -2) {
    if (Vector_Distance(&m->Route.Point, &sb->DynPtr->Position) < 2000) {
      m->Route.AIModuleIndex = -1;
      m->Navigation.LeftOutModule = nullptr;
    }
  } else {
    if (m->Route.AIModuleIndex == -1 || !own || m->Route.AIModuleIndex != own->Index) {
      NpcNavigation_Clear(&m->Navigation);
      m->Navigation.LeftOutModule = own;
      Npc_PlanModuleRoute(sb, &m->Route, &m->Navigation, 0);
    }
    if (m->Route.AIModuleIndex == -1) {
      FarNpc_RandomPointInModule(sb, &m->Route.Point);
      m->Route.AIModuleIndex = -2;
    }
  }
  return WalkingStep(sb, m, m->Route.Point);
}

int32_t Marine_NearRetreat(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  RetreatGoal(sb, m);
  AIModule* own = OwnAI(sb);
  AIModule* next = own && m->FarDestination ? NearAi_NextModuleToward(own, m->FarDestination, 6, 0) : nullptr;
  if (!next || next == own) return m->Target ? MarineResult_PanicFire : MarineResult_Wait;
  if (!EntryPoint(sb, m, next, false)) return 0;
  Vector direction{};
  NearAi_SteerToTarget(sb, &direction, &m->Route.Point, &m->Waypoints);
  if (m->Target && m->Target->DynPtr) {
    const Vector toTarget = Unit(Minus(m->Target->DynPtr->Position, sb->DynPtr->Position));
    const Vector steer = Unit(direction);
    if (Vector_Dot(&toTarget, &steer) > TowardTarget) return MarineResult_PanicFire;
  }
  NpcMovement_SetVelocity(sb, &direction, m->Speed);
  Marine_UpdateMoveAnimation(sb);
  if (m->DecisionTick && m->Voice < 0 && m->Weapon && !m->Weapon->Fire && (m->Face == 2 || m->Face == 5))
    Marine_PlayVoice(sb, 1);
  return NearAi_DetectObstacle(sb, &m->Avoidance) ? MarineResult_Avoid : 0;
}

int32_t Marine_NearSentry(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  AIModule* own = OwnAI(sb);
  const bool atPost = FlatDistance(m->StartPosition, sb->DynPtr->Position) <= PostRadius &&
                      (!m->HomeAIModule || own == m->HomeAIModule);
  if (atPost) {
    StopMoving(sb);
    Marine_StandStill(sb);
    const bool seen = Marine_CheckTargetAndSuspicion(sb);
    if (seen || m->Suspicion) {
      bool turned;
      if (seen) {
        Npc_TargetPointOf(m->Target, &m->FirePoint);
        turned = TurnToward(sb, m->FirePoint, TurnRate);
      } else {
        turned = TurnToward(sb, m->SuspectPoint, TurnRate);
        if (turned) LookCheck(sb, m);
        m->FacingStep = 0;
      }
      if (!turned) return 0;
      if (seen) {
        const int32_t range = m->Weapon && m->Weapon->MaximumRange >= 0 ? m->Weapon->MaximumRange : INT32_MAX;
        if (m->Target->DynPtr && Vector_Distance(&m->Target->DynPtr->Position, &sb->DynPtr->Position) <= range)
          return MarineResult_Fire;
      }
      return 0;
    }
    FacingStep(sb, m, TurnRate);
    return 0;
  }
  if (!m->HomeAIModule) return 0;
  Marine_UpdateMoveAnimation(sb);
  if (own == m->HomeAIModule) return WalkingStep(sb, m, m->StartPosition);
  if (!RouteHome(sb, m)) return 0;
  return WalkingStep(sb, m, m->Route.Point);
}

int32_t Marine_NearApproach(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  const bool seen = Marine_CheckTargetAndSuspicion(sb);
  if (seen) {
    const int32_t d = m->Target->DynPtr ? Vector_Distance(&m->Target->DynPtr->Position, &sb->DynPtr->Position) : 0;
    if (m->Weapon && d < m->Weapon->FiringRange) return MarineResult_Fire;
    m->StateTimer -= FrameTime;
    if (m->StateTimer < 1) {
      const int32_t range = m->Weapon && m->Weapon->MaximumRange >= 0 ? m->Weapon->MaximumRange : INT32_MAX;
      if (Marine_TargetVisible(sb) && d <= range) return MarineResult_Fire;
      m->StateTimer = RandomDelay();
    }
  } else if (!m->Suspicion) {
    return MarineResult_Wait;
  }
  AIModule* own = OwnAI(sb);
  Vector point = m->Route.Point;
  if (!m->FarDestination || m->FarDestination == own) {
    AIModule* goal = m->Target ? ModuleAIOf(m->Target) : PointAI(m->SuspectPoint);
    AIModule* next = own && goal ? NearAi_NextModuleToward(own, goal, 7, 0) : nullptr;
    if (next && next == own) {
      if (m->Target) {
        Npc_TargetPointViaModules(sb, m->Target, &point, nullptr, 0);
      } else if (FlatDistance(m->SuspectPoint, sb->DynPtr->Position) <= SuspectReach) {
        m->Suspicion = AlarmSuspicion;
        return m->Mission == MarineMission_Pathfinder ? MarineResult_Return : MarineResult_Wait;
      } else {
        point = m->SuspectPoint;
      }
    } else if (!next) {
      RunDownSuspicion(m);
      return 0;
    } else {
      if (!EntryPoint(sb, m, next, true)) return 0;
      point = m->Route.Point;
    }
  }
  return WalkingStep(sb, m, point);
}

int32_t Marine_NearResponding(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  AIModule* own = OwnAI(sb);
  if (Squad.AlertZone && own == Squad.AlertZone) {
    Squad.AlertPriority = 0;
    return MarineResult_Approach;
  }
  AIModule* next = FarNpc_FollowMarineAlert(sb);
  if (next == own) return MarineResult_Approach;
  if (!next) return MarineResult_Wait;
  if (!EntryPoint(sb, m, next, false)) return 0;
  return WalkingStep(sb, m, m->Route.Point);
}

int32_t Marine_NearReturning(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  m->StateTimer -= FrameTime;
  if (OwnAI(sb) == m->HomeAIModule) return MarineResult_Wait;
  if (!RouteHome(sb, m)) return MarineResult_Wander;
  return WalkingStep(sb, m, m->Route.Point);
}

int32_t Marine_NearPathfinding(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  AIModule* own = OwnAI(sb);
  if (m->Suspicion) {
    const Module* at = FLOW(Module_FindContaining)(&m->SuspectPoint, nullptr);
    if (at && sb->containingModule && Module_InVisibilityList(sb->containingModule, at))
      return Marine_ShouldRetreat(sb) ? MarineResult_Wait : MarineResult_Approach;
  }
  m->StateTimer -= FrameTime;
  if (m->Route.AIModuleIndex == -1 || !own || m->Route.AIModuleIndex != own->Index) {
    AIModule* step = m->PathId >= 0 && m->PathStep >= 0 ? LevelPath_StepModule(m->PathStep, m->PathId) : nullptr;
    if (!step) return MarineResult_Wander;
    if (step != own) {
      m->HomeAIModule = step;
      return MarineResult_Return;
    }
    m->PathStep = LevelPath_NextStep(m->PathStep, m->PathId);
    AIModule* next = LevelPath_StepModule(m->PathStep, m->PathId);
    if (next) {
      // A path through two modules that do not meet: reported, and no step
      // toward an entry that is not there.
      if (!EntryPoint(sb, m, next, false)) return 0;
      m->Route.AIModuleIndex = own->Index;
    }
  }
  if (m->Route.AIModuleIndex == -1) {
    NpcNavigation_Clear(&m->Navigation);
    m->Navigation.LeftOutModule = own;
    Npc_PlanModuleRoute(sb, &m->Route, &m->Navigation, 0);
    if (m->Route.AIModuleIndex == -1) return MarineResult_Wander;
  }
  return WalkingStep(sb, m, m->Route.Point);
}

int32_t Marine_NearAvoidance(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  Marine_UpdateMoveAnimation(sb);
  NpcMovement_SetVelocity(sb, &m->Avoidance.AvoidDirection, m->Speed);
  if (NearAi_AvoidObstacle(sb, &m->Avoidance) == Avoidance_Going) return 0;
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  switch (m->PreviousState) {
    case MarineState_Retreat: return MarineResult_Flee;
    case MarineState_Sentry: return MarineResult_Wait;
    case MarineState_Approach: return MarineResult_Approach;
    case MarineState_Responding: return MarineResult_Respond;
    case MarineState_Returning: return MarineResult_Return;
    default: return MarineResult_Wander;
  }
}

int32_t Marine_NearAcidAvoidance(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= FrameTime;
  if (m->StateTimer < 0) return MarineResult_Approach;
  Marine_UpdateMoveAnimation(sb);
  return WalkingStep(sb, m, m->Route.Point);
}

// ------------------------------------------------------- near and far alike

int32_t Marine_TauntOrGetWeapon(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  StopMoving(sb);
  FarPose(sb, m);
  return HModel_SequenceFinished(&m->Model) ? MarineResult_Wait : 0;
}

namespace {

// The reload's keyframe markers act on the clip section: hide, drop, show.
void ClipMarkers(StrategyBlock* sb, MarineStatus* m, bool panic) {
  const MarineWeapon* row = m->Weapon;
  if (!row || !row->ClipSection) return;
  HModelSection* clip = HModel_FindSectionByName(m->Model.SectionRoot, row->ClipSection);
  if (!clip) return;
  const uint32_t k = m->Model.KeyframeFlags;
  if (k & 0x4) clip->Flags |= 0x4 | 0x8;
  if ((k & 0x1) && sb->DynPtr) {
    uint32_t detached = 0;
    Debris_FragmentHierarchy(sb, clip, &clip->WorldPosition, &clip->WorldOrientation, &detached, 0);
  }
  if (k & 0x2) {
    clip->Flags &= ~(0x4u | 0x8u);
    if (row->Id == 3 || (!panic && row->Id == 18)) {
      if (HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy))
        HModel_SwapShapeSet(sb, &m->Model, root, 0, 1, 0);
      m->MuzzleSection =
          row->MuzzleSection ? HModel_FindSectionByName(m->Model.SectionRoot, row->MuzzleSection) : nullptr;
      m->GunSection = row->GunSection ? HModel_FindSectionByName(m->Model.SectionRoot, row->GunSection) : nullptr;
    }
  }
}

int32_t Reload(StrategyBlock* sb, bool panic) {
  MarineStatus* m = Status(sb);
  StopMoving(sb);
  FarPose(sb, m);
  ClipMarkers(sb, m, panic);
  if (panic && m->DecisionTick && m->Voice < 0) {
    if (m->Face != 2 && m->Face != 5) {
      Marine_PlayVoice(sb, 1);
      Marine_SetHurtFace(sb);
    }
    Marine_PlayVoice(sb, m->Weapon && m->Weapon->Id == 9 ? 1 : 0);
  }
  if (!HModel_SequenceFinished(&m->Model)) return 0;
  if (m->Weapon) m->Clip = m->Weapon->ClipSize;
  return MarineResult_Approach;
}

}  // namespace

int32_t Marine_Reload(StrategyBlock* sb) { return Reload(sb, false); }
int32_t Marine_PanicReload(StrategyBlock* sb) { return Reload(sb, true); }

int32_t Marine_PumpAction(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  StopMoving(sb);
  FarPose(sb, m);
  if (!HModel_SequenceFinished(&m->Model)) return 0;
  if (!m->Target) return MarineResult_Wait;
  if (m->StateTimer > 0) return MarineResult_Fire;
  if (m->Target->DynPtr && Vector_Distance(&m->Target->DynPtr->Position, &sb->DynPtr->Position) >= 3000)
    return m->Android ? MarineResult_Fire : MarineResult_Approach;
  m->StateTimer = m->Weapon ? m->Weapon->BurstTime : 0;
  m->BurstRounds = 0;
  Npc_TargetPointOf(m->Target, &m->FirePoint);
  return MarineResult_Fire;
}

int32_t Marine_StateDying(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Flags |= 2;
    sb->DisplayPtr->Flags2 = m->StateTimer / 2;
  }
  m->StateTimer -= FrameTime;
  if (m->Model.KeyframeFlags && m->Weapon && m->Weapon->TemplateHierarchy)
    if (HModelSectionTemplate* root = GetHierarchyByName(m->Weapon->ModelFile, m->Weapon->TemplateHierarchy))
      HModel_RemoveMissingSections(sb, &m->Model, root, 1);
  return 0;
}

// ---------------------------------------------------------------- far handlers

namespace {

void FarFacing(StrategyBlock* sb, MarineStatus* m) {
  if (m->Suspicion) {
    TurnToward(sb, m->SuspectPoint, TurnRate);
    m->FacingStep = 0;
  }
  if (m->FacingStep == 1) {
    if (TurnToward(sb, m->Route.Point, 65536)) m->FacingStep = 2;
  } else if (m->FacingStep == 0) {
    Marine_GuardPointTarget(sb, &m->Route.Point);
  }
}

}  // namespace

int32_t Marine_FarWait(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  FarFacing(sb, m);
  if (m->Mission == MarineMission_WanderWhenNear || m->Mission == MarineMission_Guard) return 0;
  if (FarRespondCheck(sb, m)) return MarineResult_Respond;
  m->StateTimer -= FrameTime;
  if (m->StateTimer <= 0) {
    if (Random16() < 2048) return MarineResult_Wander;
    m->StateTimer = RandomDelay();
  }
  return 0;
}

int32_t Marine_FarWander(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= FrameTime;
  if (m->StateTimer > 0) return 0;
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  if (FarRespondCheck(sb, m)) return MarineResult_Respond;
  if (Random16() < 2048) return MarineResult_Wait;
  if (AIModule* next = FarNpc_ModuleAlongFacing(sb, OwnAI(sb), 0)) FarHop(sb, m, next);
  m->StateTimer = FarDelay();
  return 0;
}

int32_t Marine_FarApproach(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Wander;
  const int32_t lost = m->Mission == MarineMission_Pathfinder ? MarineResult_Return : MarineResult_Wait;
  if (m->Target->containingModule && sb->containingModule &&
      Module_InVisibilityList(sb->containingModule, m->Target->containingModule))
    return MarineResult_Fire;
  AIModule* goal = ModuleAIOf(m->Target);
  if (!goal) return lost;
  AIModule* own = OwnAI(sb);
  AIModule* next = own ? NearAi_NextModuleToward(own, goal, 7, 0) : nullptr;
  if (!next) return lost;
  FarHop(sb, m, next);
  return 0;
}

int32_t Marine_FarRetreat(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= 2 * FrameTime;
  if (m->StateTimer > 0) return 0;
  RetreatGoal(sb, m);
  AIModule* own = OwnAI(sb);
  AIModule* next = own && m->FarDestination ? NearAi_NextModuleToward(own, m->FarDestination, 6, 0) : nullptr;
  if (!next) return MarineResult_Wait;
  Marine_FarMoveToModule(sb, next);
  m->FarDestination = next;
  m->StateTimer = FarDelay();
  return 0;
}

int32_t Marine_FarResponding(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= FrameTime;
  if (m->StateTimer > 0) return 0;
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  AIModule* own = OwnAI(sb);
  AIModule* next = FarNpc_FollowMarineAlert(sb);
  if (!next) return MarineResult_Wait;
  if (next == own) {
    if (own == Squad.AlertZone) Squad.AlertPriority = 0;
    return MarineResult_Wait;
  }
  FarHop(sb, m, next);
  return 0;
}

int32_t Marine_FarReturning(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  m->StateTimer -= FrameTime;
  if (m->StateTimer > 0) return 0;
  if (Marine_CheckTargetAndSuspicion(sb)) return MarineResult_Approach;
  AIModule* own = OwnAI(sb);
  if (own == m->HomeAIModule) return MarineResult_Wait;
  AIModule* next = own && m->HomeAIModule ? NearAi_NextModuleToward(own, m->HomeAIModule, 7, 0) : nullptr;
  if (!next) next = FarNpc_ModuleAlongFacing(sb, own, 0);
  if (AIModule_IsValid(next)) {
    FarHop(sb, m, next);
    return 0;
  }
  if (m->Mission != MarineMission_Noncombatant) m->Mission = MarineMission_Wander;
  return MarineResult_Wait;
}

int32_t Marine_FarGuard(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  AIModule* own = OwnAI(sb);
  if (!m->HomeAIModule || own == m->HomeAIModule) {
    if (FlatDistance(m->StartPosition, sb->DynPtr->Position) > PostRadius) {
      sb->DynPtr->Position = sb->DynPtr->PrevPosition = m->StartPosition;
      if (Module* at = FLOW(Module_FindContaining)(&m->StartPosition, sb->containingModule))
        sb->containingModule = at;
    }
    FarFacing(sb, m);
    return 0;
  }
  m->StateTimer -= FrameTime;
  if (m->StateTimer > 0) return 0;
  AIModule* next = own ? NearAi_NextModuleToward(own, m->HomeAIModule, 7, 0) : nullptr;
  if (!next) next = FarNpc_ModuleAlongFacing(sb, own, 0);
  if (next) Marine_FarMoveToModule(sb, next);
  m->StateTimer = FarDelay();
  return 0;
}

int32_t Marine_FarAvoidance(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  NearAi_ResetAvoidance(sb, &m->Avoidance);
  switch (m->PreviousState) {
    case MarineState_Retreat: return MarineResult_Flee;
    case MarineState_Approach: return MarineResult_Approach;
    case MarineState_Responding: return MarineResult_Respond;
    case MarineState_Returning: return MarineResult_Return;
    default: return MarineResult_Wander;
  }
}

int32_t Marine_FarFiring(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  HaltWeaponSound(sb, m);
  return MarineResult_Wait;
}

// ---------------------------------------------------------------- far moves

void Marine_FarMoveToModule(StrategyBlock* sb, AIModule* module) {
  if (!sb || !module) return;
  switch (FarNpc_ClassifyModuleMove(sb, module, 0)) {
    case FarMove_NoEntry:
    case 3:
    case FarMove_LiftClosed: FarNpc_RandomTurn(sb); break;
    case FarMove_ProximityClosed:
      if (StrategyBlock* door = module->Modules ? module->Modules[0]->SBptr : nullptr)
        if (auto* data = static_cast<ProximityDoorData*>(door->DataPtr)) data->Flags |= DoorFlag_FarCreatureThrough;
      break;
    case FarMove_RequestClosed:
      if (module->Modules) Behaviour_SendRequest(module->Modules[0]->SBptr, 1, sb);
      break;
    default: FarNpc_MoveToModule(sb, module); break;
  }
}

void Marine_GuardPointTarget(StrategyBlock* sb, Vector* out) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->containingModule || !out) return;
  AIModule* own = OwnAI(sb);
  bool set = false;
  if (m->Suspicion) {
    *out = m->SuspectPoint;
    set = true;
    AIModule* there = PointAI(m->SuspectPoint);
    if (there && there != own && own &&
        !(sb->DisplayPtr && Vector_Distance(&m->SuspectPoint, &sb->DynPtr->Position) <= NearAiRayRange &&
          Los_PointSeesObjectNoSkip(sb->DisplayPtr, &m->SuspectPoint))) {
      AIModule* next = NearAi_NextModuleToward(own, there, 7, 0);
      const AIModuleEntry* entry = next && next != own ? FarModuleLocs_FindEntry(next, own) : nullptr;
      if (entry) *out = Plus(next->Position, entry->Position);
    }
  } else {
    m->FacingStep = 0;
    if (m->Mission == MarineMission_Guard) {
      *out = m->GuardFacingPoint;
      set = true;
    } else if (own && own->Adjacency) {
      AIModule* choice = nullptr;
      const AIModuleEntry* chosen = nullptr;
      uint32_t k = 0;
      for (AIModule** n = own->Adjacency; *n; ++n) {
        const Module* master = (*n)->Modules ? (*n)->Modules[0] : nullptr;
        if (master && (master->Flags & Module_Low)) continue;
        const AIModuleEntry* entry = FarModuleLocs_FindEntry(*n, own);
        if (!entry || (entry->Flags & AIModuleEntry_OzrakOnly)) continue;
        ++k;
        if (Random_Next() % k == 0) choice = *n, chosen = entry;
      }
      if (choice) {
        *out = Plus(choice->Position, chosen->Position);
        set = true;
      }
    }
  }
  if (set) m->FacingStep = 1;
}
