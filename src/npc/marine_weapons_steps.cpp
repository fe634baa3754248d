/*
 * Shared steps from which the human NPCs' firing functions build a frame. Status is the gate: most
 * of the others use the status, its weapon row and the dynamics block unchecked, so a caller tests
 * Status and DynPtr first. Aim writes the fire point that Turn then reads, so they run in that
 * order. Sound and Flash can be called every frame, since they move what already exists. BurstEnd
 * and TauntCheck turn the state of the burst and target into a result code.
 */
#include "npc/marine_weapons_steps.h"

#include "engine/dblocks.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "npc/npc_access.h"
#include "npc/npc_common.h"
#include "npc/squad.h"

namespace MarineStep {

MarineStatus* Status(StrategyBlock* sb) {
  // The type is tested before the cast because other behaviours keep different data behind
  // DataPtr.
  MarineStatus* m = sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10)
                        ? static_cast<MarineStatus*>(sb->DataPtr)
                        : nullptr;
  return m && m->Weapon ? m : nullptr;
}

Vector Offset(const Vector& from, const Vector& to) { return {to.x - from.x, to.y - from.y, to.z - from.z}; }

int32_t DistanceTo(StrategyBlock* sb, StrategyBlock* target) {
  // Missing dynamics give 0, which callers read as very near: BurstEnd then starts a new burst.
  if (!sb || !sb->DynPtr || !target || !target->DynPtr) return 0;
  const Vector v = Offset(sb->DynPtr->Position, target->DynPtr->Position);
  return Vector_ApproxLength(&v);
}

HModelController* ModelOf(StrategyBlock* sb) {
  if (sb && sb->DisplayPtr && sb->DisplayPtr->HModel) return sb->DisplayPtr->HModel;
  return Npc_Model(sb);
}

Vector MuzzlePosition(StrategyBlock* sb, const MarineStatus* m) {
  return m->MuzzleSection ? m->MuzzleSection->WorldPosition : sb->DynPtr->Position;
}

Matrix MuzzleOrientation(StrategyBlock* sb, const MarineStatus* m) {
  return m->MuzzleSection ? m->MuzzleSection->WorldOrientation : sb->DynPtr->Orientation;
}

const DamageProfile* AmmoProfile(int ammo) {
  if (ammo < 0 || ammo >= NumAmmoTemplates) return nullptr;
  // Difficulty is held to the four profiles, 0 to 3, so -1 reads row 0 and 5 reads row 3.
  return &AmmoTemplates[ammo].Profiles[Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty];
}

void Stand(StrategyBlock* sb, MarineStatus* m) {
  m->Model.Flags |= HModelFlag_Playing;
  sb->DynPtr->Velocity = {};
}

void Aim(StrategyBlock* sb, MarineStatus* m) {
  if (!m->Target) return;
  Npc_TargetPointOf(m->Target, &m->FirePoint);
  const Matrix& o = sb->DynPtr->Orientation;
  const int32_t side = m->Weapon->SideOffset;
  // The first row of the orientation is the body's sideways axis. With an unrotated body and an
  // offset of 100, only x changes, going down by 100.
  m->FirePoint.x -= Fixed_Mul(side, o.m11);
  m->FirePoint.y -= Fixed_Mul(side, o.m12);
  m->FirePoint.z -= Fixed_Mul(side, o.m13);
  if (Squad.Suspicion == 0) MarineSquad_AlertAtPoint(2, &m->FirePoint);
}

bool Turn(StrategyBlock* sb, MarineStatus* m) {
  Vector dir = Offset(sb->DynPtr->Position, m->FirePoint);
  dir.y = 0;
  return Npc_TurnToFace(sb, &dir, 4096, nullptr) != 0;
}

bool Flinching(MarineStatus* m) {
  HModelDelta* hit = HModel_FindDeltaSequence(&m->Model, "HitDelta");
  return hit && (hit->Flags & DeltaFlag_Playing) && !HModel_DeltaFinished(hit);
}

bool Tweening(const MarineStatus* m) { return (m->Model.Flags & HModelFlag_Tweening) != 0; }

void Sound(StrategyBlock* sb, MarineStatus* m) {
  const Vector& at = sb->DynPtr->Position;
  // -1 means no loop is held. Sound number 802 is skipped, so a row whose loop is 802 keeps -1 and
  // plays its start sound on every call.
  if (m->WeaponSound != -1) {
    GameSound_MoveTo(m->WeaponSound, &at);
    return;
  }
  if (m->Weapon->StartSound != 802) GameSound_Start(m->Weapon->StartSound, "d", &at);
  if (m->Weapon->LoopSound != 802) GameSound_Start(m->Weapon->LoopSound, "del", &at, &m->WeaponSound);
}

void Flash(StrategyBlock* sb, MarineStatus* m) {
  if (m->MuzzleFlash)
    Marine_MoveMuzzleFlash(sb);
  else
    Marine_CreateMuzzleFlash(sb);
}

void StopAndForget(StrategyBlock* sb, MarineStatus* m) {
  Marine_RemoveMuzzleFlash(sb);
  m->LastRoundHit = 0;
  m->StruckSection = nullptr;
}

void LoseCourage(MarineStatus* m, Fixed amount) {
  if (m->Android) return;
  // Stops at 0: taking 5000 from 3000 leaves 0.
  m->Courage = m->Courage > amount ? m->Courage - amount : 0;
}

int32_t BurstEnd(StrategyBlock* sb, MarineStatus* m, Kind kind) {
  const bool far = m->Target && DistanceTo(sb, m->Target) >= 3000;
  // An android with a pistol keeps firing at any range. Having no target counts as near.
  if (far && (kind != Pistol || !m->Android)) {
    if (kind == Automatic) Marine_RemoveMuzzleFlash(sb);
    return MarineResult_BurstEnd;
  }
  m->StateTimer = m->Weapon->BurstTime;
  m->BurstRounds = 0;
  if (m->Target) Npc_TargetPointOf(m->Target, &m->FirePoint);
  if (kind != Other) LoseCourage(m, 8192);
  return kind == Automatic ? MarineResult_NewBurst : MarineResult_None;
}

int32_t TauntCheck(StrategyBlock* sb, MarineStatus* m, Kind kind) {
  if (!m->Target || !Object_IsDeadOrDying(m->Target)) return 0;
  if (kind == Automatic) {
    if (m->BurstRounds < m->Weapon->BurstMinimum || !Marine_ShouldRetreat(sb)) return 0;
  } else if (kind == Pistol) {
    const bool military = (m->Weapon->Flags & MarineWeaponFlag_Military) != 0;
    // A military pistol that has put exactly one round into the target skips the retreat test.
    if (!(military && m->RoundsAtTarget == 1) && !Marine_ShouldRetreat(sb)) return 0;
  }
  // Another target in sight cancels the taunt, and nothing has been reset by then.
  if (Marine_ChooseTarget(sb)) return 0;
  StopAndForget(sb, m);
  return MarineResult_Taunt;
}

}  // namespace MarineStep
