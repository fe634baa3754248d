// The single-shot, launcher, flame and throwing rows' firing functions, the
// flame emitters and the NPC's own muzzle flash.
#include <cstring>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/hmodel_surgery.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "npc/marine_weapons.h"
#include "npc/marine_weapons_steps.h"
#include "npc/npc_common.h"
#include "platform/frametimer.h"
#include "win95/random.h"

using namespace MarineStep;

namespace {

constexpr int GrenadeBehaviour = 27;

// The shotgun's five pellets in the muzzle's frame, ended by a row whose
// third value is not positive.
const Vector Pellets[] = {{0, 0, 400}, {100, 0, 400}, {-100, 0, 400}, {50, 0, 400}, {-50, 0, 400}, {0, 0, 0}};

// The sequence now playing, from its start.
void RestartSequence(MarineStatus* m) {
  // Setting the same type, subtype and length again takes the sequence back to its start; Playing
  // is then set so that one which had stopped runs again.
  HModel_SetSequence(&m->Model, m->Model.SequenceType, m->Model.SequenceSubtype, m->Model.SequenceLength);
  m->Model.Flags |= HModelFlag_Playing;
}

bool SequenceDone(const MarineStatus* m) {
  // A sequence that is not playing counts as done, so a stopped model does not keep its weapon
  // waiting for an end that cannot come.
  return !(m->Model.Flags & HModelFlag_Playing) || HModel_SequenceFinished(&m->Model);
}

// Without a mask, any keyframe marker will do.
bool PassedMarker(const MarineStatus* m, uint32_t bits = ~0u) { return (m->Model.KeyframeFlags & bits) != 0; }

Vector Forward(const Matrix& o) { return {o.m31, o.m32, o.m33}; }

// A target nearer than the row's minimum range: change weapon, or flee
// when two courage rolls say so.
int32_t TooNear(StrategyBlock* sb) {
  // The second call is made only after the first has said yes, so both must agree before the NPC
  // flees; a no from either means a change of weapon.
  if (Marine_ShouldRetreat(sb) && Marine_ShouldRetreat(sb)) return MarineResult_Retreat;
  return MarineResult_ChangeWeapon;
}

bool VisibleTarget(StrategyBlock* sb, MarineStatus* m) { return m->Target && Marine_TargetVisible(sb); }

// One aimed round of a pistol: rolled, then applied or spread.
void PistolRound(StrategyBlock* sb, MarineStatus* m) {
  // The clip is lowered without a test here, because PistolReady has already turned an empty one
  // away.
  --m->Clip;
  ++m->RoundsAtTarget;
  Flash(sb, m);
  Sound(sb, m);
  StrategyBlock* t = m->Target;
  const int32_t aim = Marine_AimValue(sb);
  const Vector origin = MuzzlePosition(sb, m);
  const Matrix gun = MuzzleOrientation(sb, m);
  const Vector facing = Forward(gun);
  const int ammo = m->Weapon->Ammo;
  if (!t) {
    NpcWeapon_FireRay(sb, &origin, &facing, ammo, 1, 1);
    return;
  }
  // The last round is passed as a miss, so a pistol does not get the 8192 bonus that automatic
  // bursts build on.
  if (!Marine_RoundHits(aim, 0, Random_Next() & 0xffff)) {
    NpcWeapon_SpreadAim(sb, t, &origin, &gun, ammo, 1);
    return;
  }
  HModelSection* section = Object_PickHitSection(t, sb);
  // A hit whose line of fire is blocked ends here: the round is spent, but it is neither applied
  // nor spread.
  if (!NpcWeapon_LineOfFireClear(sb, t, &origin, &facing, ammo, 1, DistanceTo(sb, t))) return;
  const DamageProfile* profile = AmmoProfile(ammo);
  if (!profile) return;
  HModelController* model = ModelOf(t);
  // Without a section or a model the damage goes to the target as a whole.
  if (section && model) {
    Vector local;
    Object_WorldToLocal(t, &section->WorldPosition, &local);
    Damage_ToSection(model, t, profile, ONE_FIXED, section, &facing, &local, 0);
  } else {
    FLOW(Damage_ToObject)(t, profile, ONE_FIXED, &facing);
  }
}

void FirePellets(StrategyBlock* sb, MarineStatus* m) {
  const Vector origin = MuzzlePosition(sb, m);
  const Matrix gun = MuzzleOrientation(sb, m);
  for (const Vector* p = Pellets; p->z > 0; ++p) {
    // The rotation works in place, so it is given a copy and the table keeps its values. A pellet
    // of {100, 0, 400} leaves about 14 degrees to the side of the muzzle's forward axis, one of
    // {50, 0, 400} about 7.
    Vector dir = *p;
    Vector_Rotate(&dir, &gun);
    // Each pellet is a ray of its own with no hit roll, so neither skill nor distance enters
    // through Marine_AimValue.
    NpcWeapon_FireRay(sb, &origin, &dir, m->Weapon->Ammo, 1, 0);
  }
}

HModelSection* Section(MarineStatus* m, const char* name) {
  return HModel_FindSectionByName(m->Model.SectionRoot, name);
}

}  // namespace

// ------------------------------------------------------------ muzzle flash

void Marine_CreateMuzzleFlash(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  // A flash that is already there is kept, so repeated calls do not create a second one and lose
  // the first.
  if (!m || !sb->DynPtr || m->MuzzleFlash) return;
  const Vector at = MuzzlePosition(sb, m);
  const Matrix o = MuzzleOrientation(sb, m);
  m->MuzzleFlash = MuzzleFlash_Create(&at, &o, m->Weapon->FlashKind);
}

void Marine_MoveMuzzleFlash(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr || !m->MuzzleFlash) return;
  const Vector at = MuzzlePosition(sb, m);
  const Matrix o = MuzzleOrientation(sb, m);
  MuzzleFlash_Move(m->MuzzleFlash, &at, &o);
}

void Marine_RemoveMuzzleFlash(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  if (m->MuzzleFlash) {
    MuzzleFlash_Destroy(m->MuzzleFlash);
    // The pointer is cleared so that the flash is not destroyed twice and Marine_CreateMuzzleFlash
    // can make a new one.
    m->MuzzleFlash = nullptr;
  }
  // A handle of -1 means that no sound is running. The end sound therefore plays once, when a
  // running sound is stopped, although the firing functions may call this on many frames in a row.
  if (m->WeaponSound != -1) {
    GameSound_Halt(m->WeaponSound);
    m->WeaponSound = -1;
    if (m->Weapon->EndSound != 802 && sb->DynPtr) GameSound_Start(m->Weapon->EndSound, "d", &sb->DynPtr->Position);
  }
}

// ------------------------------------------------------------------- flame

void MarineWeapon_EmitFlame(HModelSection* section, int32_t* counter) {
  if (!section) return;
  // The counter belongs to the caller, who must keep it from one frame to the next.
  Flame_EmitParticles(&section->WorldPosition, nullptr, &section->WorldOrientation, 0, counter);
}

void Marine_StartFlameEmitter(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  // A living flamer keeps the emitter's counter in Spin, the field in which the minigun keeps its
  // wind-up.
  if (m) MarineWeapon_EmitFlame(m->MuzzleSection, &m->Spin);
}

// Fuel burns while the flame runs; result 0 while the burst lasts.
int32_t RunFlame(StrategyBlock* sb, MarineStatus* m) {
  Sound(sb, m);
  m->StateTimer -= FrameTime;
  Marine_StartFlameEmitter(sb);
  if (sb->DisplayPtr) FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_MuzzleFlash);
  // Fuel stops at zero and cannot go negative. The flame thrower's burst lasts 262144, four
  // seconds, but its full clip of 196608 only three, so MarineWeapon_FireFlamer asks for a reload
  // before such a burst is over.
  m->Clip = m->Clip > FrameTime ? m->Clip - FrameTime : 0;
  return MarineResult_None;
}

int32_t MarineWeapon_FireFlamer(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  Stand(sb, m);
  if (!VisibleTarget(sb, m)) {
    StopAndForget(sb, m);
    return MarineResult_LostSight;
  }
  Aim(sb, m);
  const int32_t range = m->Weapon->MaximumRange;
  // A negative maximum means no limit. A target out of range skips the flame and falls through to
  // the burst's end.
  if (range < 0 || DistanceTo(sb, m->Target) <= range) {
    const bool faced = Turn(sb, m) && !Flinching(m);
    if (!faced || Tweening(m)) {
      // The sound is halted directly and not through Marine_RemoveMuzzleFlash, so a pause to turn
      // does not play the end sound.
      if (m->WeaponSound != -1) GameSound_Halt(m->WeaponSound);
      m->WeaponSound = -1;
      return MarineResult_None;
    }
    // Fuel is looked at only once the NPC faces its target, so an empty flamer still turns before
    // it reloads.
    if (m->Clip <= 0) return MarineResult_Reload;
    RunFlame(sb, m);
    if (m->StateTimer > 0) return MarineResult_None;
  }
  StopAndForget(sb, m);
  return MarineResult_BurstEnd;
}

// ------------------------------------------------------------------ pistols

namespace {

// The pistols' opening steps: a visible target and a round in the clip,
// aimed and turned to. Answers whether the NPC faces it; *result holds
// the handler result when it is not to go on.
bool PistolReady(StrategyBlock* sb, MarineStatus* m, bool* faced, int32_t* result) {
  Stand(sb, m);
  if (!VisibleTarget(sb, m)) {
    StopAndForget(sb, m);
    *result = MarineResult_LostSight;
    return false;
  }
  if (m->Clip == 0) {
    Marine_RemoveMuzzleFlash(sb);
    *result = MarineResult_Reload;
    return false;
  }
  Aim(sb, m);
  *faced = Turn(sb, m) && !Flinching(m) && !Tweening(m);
  // The timer runs whether or not the NPC faces the target, so a burst also ends for one that
  // cannot turn in time.
  m->StateTimer -= FrameTime;
  return true;
}

// After a pistol's frame: reload on an empty clip, else the burst's end
// once its time is up.
int32_t PistolAfterShot(StrategyBlock* sb, MarineStatus* m, Kind kind) {
  // The empty clip is tested first, so a last round fired as the time runs out leads to a reload
  // and not to BurstEnd.
  if (m->Clip == 0) {
    Marine_RemoveMuzzleFlash(sb);
    return MarineResult_Reload;
  }
  if (m->StateTimer > 0) return MarineResult_None;
  return BurstEnd(sb, m, kind);
}

}  // namespace

int32_t MarineWeapon_FirePistol(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  bool faced = false;
  int32_t result = MarineResult_None;
  if (!PistolReady(sb, m, &faced, &result)) return result;
  // The animation sets the pace: a round goes out when the sequence has ended or passed a marker.
  // On the frames between, the else branch takes the flash away.
  if (faced && (SequenceDone(m) || PassedMarker(m))) {
    RestartSequence(m);
    PistolRound(sb, m);
    if (int32_t taunt = TauntCheck(sb, m, Pistol)) return taunt;
  } else {
    Marine_RemoveMuzzleFlash(sb);
  }
  return PistolAfterShot(sb, m, Pistol);
}

int32_t MarineWeapon_FireTwoPistols(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  bool faced = false;
  int32_t result = MarineResult_None;
  if (!PistolReady(sb, m, &faced, &result)) return result;
  // BurstRounds serves as a mark that the burst's one round has gone; while it is 1, later frames
  // only remove the flash and run down the timer.
  if (faced && m->BurstRounds == 0) {
    m->BurstRounds = 1;
    // The hands take turns.
    const bool left = m->MuzzleSection && m->MuzzleSection->Template && m->MuzzleSection->Template->SectionName &&
                      std::strcmp(m->MuzzleSection->Template->SectionName, "dum flash") == 0;
    // Any section other than "dum flash", or none at all, leads to "dum flash". If the model lacks
    // the section sought, the present one stays in use.
    if (HModelSection* next = Section(m, left ? "dum L flash" : "dum flash")) {
      // The old flash must go before the hands change, since Marine_CreateMuzzleFlash would keep
      // it at the other hand.
      Marine_RemoveMuzzleFlash(sb);
      m->MuzzleSection = next;
    }
    PistolRound(sb, m);
    if (int32_t taunt = TauntCheck(sb, m, Pistol)) return taunt;
  } else {
    Marine_RemoveMuzzleFlash(sb);
  }
  return PistolAfterShot(sb, m, Other);
}

// ---------------------------------------------------- shotguns, launchers

namespace {

// The pump-action rows: the shot at the start of the firing sequence,
// result 12 once it has played out.
int32_t PumpAction(StrategyBlock* sb, MarineStatus* m, bool launcher) {
  Stand(sb, m);
  if (!VisibleTarget(sb, m)) {
    StopAndForget(sb, m);
    return MarineResult_LostSight;
  }
  // PhaseFlag asks for the sequence to be started afresh, which has to wait until the tween into
  // it is over.
  if (m->PhaseFlag) {
    if (Tweening(m)) return MarineResult_None;
    RestartSequence(m);
    m->PhaseFlag = 0;
  }
  // BurstRounds is 1 from the shot until its sequence has played out. This comes before the clip
  // test, so the last round is pumped too before the reload is asked for.
  if (m->BurstRounds) {
    Marine_RemoveMuzzleFlash(sb);
    if (!SequenceDone(m)) return MarineResult_None;
    m->BurstRounds = 0;
    return MarineResult_Pump;
  }
  if (m->Clip == 0) return MarineResult_Reload;
  Aim(sb, m);
  if (launcher) {
    if (DistanceTo(sb, m->Target) < m->Weapon->MinimumRange) return TooNear(sb);
    const Vector to = Offset(sb->DynPtr->Position, m->FirePoint);
    // The fire point is shifted by an eighth of the distance to give the grenade an arc: for a
    // target 16000 away its y drops by 2000. The shift belongs between Aim and Turn, so that the
    // NPC turns with the corrected point.
    m->FirePoint.y -= Vector_ApproxLength(&to) / 8;
  }
  if (!Turn(sb, m) || Flinching(m) || Tweening(m)) return MarineResult_None;
  // The sequence restarts with the shot, so the SequenceDone test on later frames measures this
  // shot's own run.
  RestartSequence(m);
  Flash(sb, m);
  Sound(sb, m);
  if (launcher) {
    const Vector at = MuzzlePosition(sb, m);
    const Matrix o = MuzzleOrientation(sb, m);
    Grenade_Launch(GrenadeBehaviour, &at, &o, 0);
  } else {
    FirePellets(sb, m);
  }
  --m->Clip;
  ++m->RoundsAtTarget;
  m->BurstRounds = 1;
  return MarineResult_None;
}

// The one-per-burst launchers: on the burst's first frame the NPC aims and
// launches; the rest of the burst it waits.
template <typename Launch>
int32_t OnePerBurst(StrategyBlock* sb, MarineStatus* m, Launch launch) {
  Stand(sb, m);
  // The first frame is known by a timer still equal to BurstTime. The early returns below leave
  // the timer alone, so a launcher that is not yet facing tries again on the next frame; lowering
  // it sooner would lose the shot.
  if (m->StateTimer == m->Weapon->BurstTime) {
    if (!VisibleTarget(sb, m)) {
      StopAndForget(sb, m);
      return MarineResult_LostSight;
    }
    Aim(sb, m);
    if (!Turn(sb, m) || Flinching(m) || Tweening(m)) {
      StopAndForget(sb, m);
      return MarineResult_None;
    }
    if (DistanceTo(sb, m->Target) < m->Weapon->MinimumRange) return TooNear(sb);
    Flash(sb, m);
    Sound(sb, m);
    if (HModelSection* tube = Section(m, "dum flash")) launch(tube);
    --m->Clip;
    ++m->RoundsAtTarget;
  } else {
    // From the second frame on the flash is gone, so it shows for the launch frame alone.
    Marine_RemoveMuzzleFlash(sb);
  }
  m->StateTimer -= FrameTime;
  if (m->StateTimer > 0) return MarineResult_None;
  return BurstEnd(sb, m, Other);
}

}  // namespace

int32_t MarineWeapon_FireShotgun(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  return m && sb->DynPtr ? PumpAction(sb, m, false) : MarineResult_None;
}

int32_t MarineWeapon_FireGrenadeLauncher(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  return m && sb->DynPtr ? PumpAction(sb, m, true) : MarineResult_None;
}

int32_t MarineWeapon_FireRamok(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  return OnePerBurst(sb, m, [](HModelSection* tube) {
    Rocket_Launch(&tube->WorldPosition, &tube->WorldOrientation, 0);
  });
}

// The disc winds up for the burst's time after the NPC has faced its
// target, and leaves when the timer has run out.
int32_t MarineWeapon_FireSkeeter(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  Stand(sb, m);
  // The test also runs during the wind-up, ahead of the timer, so no disc leaves on an empty clip.
  if (m->Clip == 0) return MarineResult_Reload;
  if (m->StateTimer == m->Weapon->BurstTime) {
    if (!VisibleTarget(sb, m)) {
      StopAndForget(sb, m);
      return MarineResult_LostSight;
    }
    Aim(sb, m);
    const bool faced = Turn(sb, m);
    // The range is tested before the facing, so a target that is too near is answered even while
    // the NPC is still turning.
    if (DistanceTo(sb, m->Target) < m->Weapon->MinimumRange) return TooNear(sb);
    if (!faced) return MarineResult_None;
    RestartSequence(m);
    if (m->WeaponSound != -1) GameSound_Halt(m->WeaponSound);
    m->WeaponSound = -1;
    // The handle goes to WeaponSound, through which later frames move the sound along with the NPC
    // and Marine_RemoveMuzzleFlash ends it.
    GameSound_Start(m->Weapon->StartSound, "de", &sb->DynPtr->Position, &m->WeaponSound);
    // Moving the timer off BurstTime is what starts the wind-up: the row's 53248 is about 0.81
    // seconds.
    m->StateTimer -= FrameTime;
    return MarineResult_None;
  }
  if (m->StateTimer > 0) {
    // Sight is no longer tested once the wind-up has begun: the NPC follows a target it still has,
    // and the disc leaves either way.
    if (m->Target) {
      Aim(sb, m);
      Turn(sb, m);
    }
    Flash(sb, m);
    if (m->WeaponSound != -1) GameSound_MoveTo(m->WeaponSound, &sb->DynPtr->Position);
    m->StateTimer -= FrameTime;
    return MarineResult_None;
  }
  // This also halts the wind-up sound and plays the row's end sound just before the launch.
  Marine_RemoveMuzzleFlash(sb);
  if (HModelSection* tube = Section(m, "dum flash")) SkeeterDisc_Launch(&tube->WorldPosition, &tube->WorldOrientation, 0);
  --m->Clip;
  ++m->RoundsAtTarget;
  return BurstEnd(sb, m, Other);
}

// ------------------------------------------------------------------ bottle

int32_t MarineWeapon_ThrowMolotov(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  Stand(sb, m);
  // The timer stays at BurstTime until Turn succeeds, so the throw starts over on each frame spent
  // turning and is seen from its beginning once the NPC faces the right way.
  if (m->StateTimer == m->Weapon->BurstTime) RestartSequence(m);
  if (m->Target) {
    if (!Marine_TargetVisible(sb)) {
      StopAndForget(sb, m);
      return MarineResult_LostSight;
    }
    Aim(sb, m);
  }
  if (!Turn(sb, m)) {
    StopAndForget(sb, m);
    return MarineResult_None;
  }
  Sound(sb, m);
  m->StateTimer -= FrameTime;
  HModelSection* bottle = m->MuzzleSection;
  // The bottle leaves at the sequence's keyframe marker and not when the timer runs out, so the
  // release matches the arm's movement.
  if (!bottle || !PassedMarker(m)) return MarineResult_None;
  FlyingSection_Launch(bottle, &sb->DynPtr->Orientation);
  // The bottle is no longer in the hand, so the NPC must not go on using it as its muzzle.
  m->MuzzleSection = nullptr;
  m->Mission = MarineMission_Noncombatant;
  // The delta is removed before the shapes are swapped and added again afterwards, so that it is
  // built on the new hierarchy.
  HModel_RemoveNamedDelta(&m->Model, "HitDelta");
  // The row is used without a null test, so id 9 has to stay in the table.
  const MarineWeapon* unarmed = MarineWeapon_Find(9);
  if (HModelSectionTemplate* root = GetHierarchyByName(unarmed->ModelFile, unarmed->Hierarchy))
    HModel_SwapShapeSet(sb, &m->Model, root, 0, 1, 0);
  m->Weapon = unarmed;
  m->GunSection = nullptr;
  // The unarmed row's clip size is -1, a clip that is not counted.
  m->Clip = unarmed->ClipSize;
  if (HModel_HasSequence(&m->Model, 7, 16))
    if (HModelDelta* hit = HModel_AddDeltaSequence(&m->Model, "HitDelta", 7, 16, 0x4000))
      hit->Flags &= ~DeltaFlag_Playing;
  return MarineResult_Retreat;
}
