/*
 * Runs the stationary gun of behaviour type 19: it picks a target, turns towards it, fires bursts
 * by tracing rounds from the muzzle, and handles burning, death and saving. The game reaches it
 * through the function table at the end. Each update drops stale targets, moves pan and tilt
 * according to the state, writes them into two animation deltas, poses the model and then fires
 * from the posed muzzle, so that order matters. In the shared SentryGunStatus, FireTimer links
 * aiming to firing, sound and animation, and the idle flag holds fire while the gun is far.
 */
#include "kez/bh_sentry.h"

#include <cstdlib>
#include <utility>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_hazard.h"
#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hits.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/los.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/win95/hierstores.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

enum : int {
  NoAmmoSound = 69,
  FiringSoundIndex = 83,
  FiringEndSound = 84,
  SwitchOffSound = 142,
  TurningSoundIndex = 170,
  DeathSound = 180,
};
// Pan and tilt count sixteenths of an Angle unit, and 4096 Angle units make a full turn. So 0x2000
// is 512 units or 45 degrees, and 0x4000 is 1024 units or 90 degrees.
constexpr int32_t SweepLimit = 0x2000;
constexpr int32_t PanLimit = 0x4000;
constexpr int32_t TiltLimit = 0x2000;
constexpr int32_t SearchRange = 65536;
constexpr int32_t TurningSoundRange = 32000;
constexpr Fixed BurstRounds = 0xf0000;  // 15 rounds
constexpr Angle Spread = 56;            // 5 degrees
constexpr Fixed DeathFade = 0x80000;    // 8 s
constexpr int32_t SentryMass = 10000;

// The cast holds just for type 19, so any other block answers null. DataPtr itself may still be
// null, so callers test the result.
SentryGunStatus* StatusOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 19 ? static_cast<SentryGunStatus*>(sb->DataPtr) : nullptr;
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

// A handle of -1 means no sound. Resetting the caller's handle here makes a second call do
// nothing.
void Halt(int32_t& handle) {
  if (handle != -1) GameSound_Halt(handle);
  handle = -1;
}

// The slot's sound number is compared too, since the handle alone does not tell which sound the
// slot holds.
bool Playing(int32_t handle, int index) {
  return handle >= 0 && handle < ACTIVE_SOUND_COUNT && ActiveSounds[handle].SoundIndex == index;
}

// Moves value towards goal by at most step.
int32_t Towards(int32_t value, int32_t goal, int32_t step) {
  // Comparing with the goal prevents overshoot: from 100 towards 120 by 50 answers 120, not 150.
  if (value < goal) return value + step < goal ? value + step : goal;
  return value - step > goal ? value - step : goal;
}

int32_t Clamp(int32_t v, int32_t limit) { return v < -limit ? -limit : v > limit ? limit : v; }

// An Angle folded into -1024..1024 the way the gun's heading is.
int32_t FoldHeading(int32_t a) {
  // The mask brings negative angles into 0..4095 first. Then 4000 becomes -96, and 1500 becomes
  // 2048 - 1500 = 548.
  a &= 4095;
  if (a >= 3072) a -= 4096;
  if (a >= 2048) a -= 3072;
  if (a > 1024) a = 2048 - a;
  return a;
}

void RemoveFlash(SentryGunStatus* d) {
  MuzzleFlash_Destroy(d->MuzzleFlash);
  d->MuzzleFlash = nullptr;
}

// The firing sound becomes the looping sound given, unless it already is.
void LoopFiringSound(SentryGunStatus* d, int index, const Vector& at, bool ranged) {
  // SentryGun_Fire calls this every frame, so a loop already running is left alone instead of
  // restarting. When the gun runs dry, the other loop takes over the same handle.
  if (Playing(d->FiringSound, index)) return;
  Halt(d->FiringSound);
  if (ranged) {
    SoundPositionRecord record{};
    record.Position = at;
    record.InnerRange = 20000;
    record.OuterRange = 40000;
    GameSound_Start(index, "nel", &record, &d->FiringSound);
  } else {
    GameSound_Start(index, "del", &at, &d->FiringSound);
  }
}

bool ReachedFrom(const Module* gunModule, const Module* other) {
  return other && (other == gunModule || Module_InVisibilityList(gunModule, other));
}

void RefreshTargetPoint(SentryGunStatus* d) {
  if (d->Target)
    Target_PointOfStrategyBlock(d->Target, &d->TargetPoint);
  else
    d->TargetPoint = {0, 0, 0};
}

// The loop does not stop at a match, so the last object to pass the tests wins, not the nearest.
// The name is kept beside the pointer so that later frames can check the target and a load can
// find it again.
void ChooseTarget(StrategyBlock* sb, SentryGunStatus* d) {
  StrategyBlock* chosen = nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* other = ActiveStrategyBlocks[i];
    if (other == sb || !other->DynPtr || !SentryGun_IsValidTarget(other)) continue;
    Vector v = {other->DynPtr->Position.x - sb->DynPtr->Position.x, other->DynPtr->Position.y - sb->DynPtr->Position.y,
                other->DynPtr->Position.z - sb->DynPtr->Position.z};
    // Distance comes before the visibility and module checks, so distant objects are skipped
    // without those calls.
    if (Vector_ApproxLength(&v) >= SearchRange) continue;
    if (!Npc_TargetVisible(sb, other) || Object_IsDeadOrDying(other)) continue;
    if (!ReachedFrom(sb->containingModule, other->containingModule)) continue;
    chosen = other;
  }
  d->Target = chosen;
  if (chosen) d->TargetName = chosen->Name;
}

void Burn(StrategyBlock* sb, SentryGunStatus* d) {
  d->BurnCheck = 0;
  d->BurnTimer -= FrameTime;
  if (d->BurnTimer < 0) {
    d->BurnCheck = 1;
    d->BurnTimer = 0x7fff + (Random_Next() & 0xffff);
  }
  if (!(sb->Damage.Status & 1)) return;
  FLOW(Damage_ToObject)(sb, &BurningDamageProfile, FrameTime, nullptr);
  if (d->BurnCheck && (Random_Next() & 0xffff) < 0x7fff) sb->Damage.Status &= ~1u;
}

// A quarter of FrameTime is 0x4000 per second, so one pass from -0x2000 to 0x2000 takes a second.
// Reaching a limit pins the pan there and flips the direction flag.
void Sweep(SentryGunStatus* d) {
  const int32_t step = FrameTime >> 2;
  if (d->Flags & SentryFlag_SweepPositive) {
    d->Pan += step;
    if (d->Pan >= SweepLimit) d->Pan = SweepLimit, d->Flags &= ~SentryFlag_SweepPositive;
  } else {
    d->Pan -= step;
    if (d->Pan <= -SweepLimit) d->Pan = -SweepLimit, d->Flags |= SentryFlag_SweepPositive;
  }
  d->Tilt = Towards(d->Tilt, 0, step);
}

// Uses Moved, so it must run after the update has compared the delta timers. The loop starts once
// and is halted when the gun stops turning or dies, or when the player is gone or out of range.
void TurningSound(StrategyBlock* sb, SentryGunStatus* d) {
  const StrategyBlock* player = PlayerObject();
  const Vector& at = sb->DynPtr->Position;
  const bool inReach = player && player->DynPtr && Vector_Distance(&player->DynPtr->Position, &at) < TurningSoundRange;
  if (!d->Moved || d->State == SentryGun_Dead || !inReach) return Halt(d->TurningSound);
  if (d->TurningSound != -1) return;
  SoundPositionRecord record{};
  record.Position = at;
  record.InnerRange = 0;
  record.OuterRange = TurningSoundRange;
  GameSound_Start(TurningSoundIndex, "nel", &record, &d->TurningSound);
}

void ShowSequence(SentryGunStatus* d) {
  HModelController* m = &d->Model;
  // The current sequence is checked first, because a new tween each frame would keep restarting
  // the animation.
  if (d->FireTimer == 0) {
    if (m->SequenceType != SentrySequenceType || m->SequenceSubtype != SentryIdleSequence)
      HModel_TweenToSequence(m, 0x2000, SentrySequenceType, SentryIdleSequence, ONE_FIXED, 1);
  } else if (m->SequenceType != SentrySequenceType || m->SequenceSubtype != SentryFireSequence) {
    HModel_TweenToSequence(m, 0x2000, SentrySequenceType, SentryFireSequence, ONE_FIXED / 4, 1);
  }
}

// A dead gun matches neither branch, so no request revives it. Repeating a request changes nothing
// and plays no second sound.
void Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d) return;
  if (Request_On(request) && d->State == SentryGun_Off) {
    d->State = SentryGun_Active;
  } else if (!Request_On(request) && d->State == SentryGun_Active) {
    d->State = SentryGun_Off;
    if (sb->DynPtr) GameSound_Start(SwitchOffSound, "d", &sb->DynPtr->Position);
  }
}

// The damage details are dropped because death is judged from the block's health alone, which must
// already be lowered when this is called.
void Damaged(StrategyBlock* sb, const DamageProfile*, Fixed, uint32_t, HModelSection*, const Vector*, const Vector*,
             DisplayBlock*) {
  SentryGun_OnDamage(sb);
}

// Setup stores just the name of the death target. Until this has found the block, a dying gun has
// nothing to send its request to.
void ResolveTargets(StrategyBlock* sb) {
  if (SentryGunStatus* d = StatusOf(sb))
    d->DeathTarget = StrategyBlockName_IsZero(d->DeathTargetName) ? nullptr : StrategyBlock_FindByName(d->DeathTargetName);
}

void Destroy(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d) return;
  Halt(d->FiringSound);
  Halt(d->TurningSound);
  RemoveFlash(d);
  // The display block points at the model inside this gun's data, so it is unhooked before the
  // model is released.
  if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
  HModel_Release(&d->Model);
}

}  // namespace

// Maps -90..90 degrees of pan onto an animation time of 0..0xffff, with straight ahead at 0x7fff.
// A pan of 0x2000 gives 512, and 512 / 2048 in fixed point is 0x4000, so the timer is 0xbfff.
int32_t SentryGun_PanTimer(int32_t pan) {
  int32_t a = pan >> 4;
  if (a >= 0xc00) a -= 0x1000;
  if (a >= 0x800) a -= 0x1000;
  a = Clamp(a, 1024);
  int32_t timer = 0x7fff + Fixed_Div(a, 2048);
  return timer < 0 ? 0 : timer > 0xffff ? 0xffff : timer;
}

// Level answers 0x8000. A tilt of 0x2000 gives 512, then (1024 - 512) << 5 = 0x4000, and so
// 0xc000; -0x2000 gives 0x4000. The gun's 45 degree limits therefore use the middle half of the
// animation.
int32_t SentryGun_TiltTimer(int32_t tilt) {
  int32_t a = tilt >> 4;
  if (a >= 0xc00) a -= 0x1000;
  if (a >= 0x800) a -= 0xc00;
  if (a > 1024) a = 2048 - a;
  int32_t h = a > 1024 ? 0 : a < -1024 ? 0xffff : (1024 - a) << 5;
  if (h == 0x10000) h = 0xffff;
  return 0x10000 - h;
}

// Accepts points on the negative z side whose y lies within -z of 300; x is not tested. With z at
// -600, a y of 800 passes (500 < 600); with z at -400 it does not. The 64-bit arithmetic keeps
// extreme coordinates from overflowing.
int SentryGun_InViewCone(const Vector* v) { return v->z < 0 && std::abs(int64_t(v->y) - 300) < -int64_t(v->z); }

// An object without a display block is refused whatever its type. Types 1 to 3 count just for
// player species 1 and 2, and type 66 just in states 0 to 2.
int SentryGun_IsValidTarget(const StrategyBlock* o) {
  if (!o || !o->DisplayPtr) return 0;
  const int t = o->BehaviourType;
  if (t >= 1 && t <= 3) return Kez.PlayerSpecies == 1 || Kez.PlayerSpecies == 2;
  if ((t >= 4 && t <= 7) || t == 11) return !Object_IsDeadOrDying(o);
  if (t == 8 || t == 40) return 1;
  if (t == 66) {
    const auto* p = static_cast<const PheromoneSourceStatus*>(o->DataPtr);
    return p && p->State >= 0 && p->State <= 2;
  }
  return 0;
}

void* SentryGun_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const SentryGunTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  // In a network game the model is passed as null, which makes setup destroy the block.
  return SentryGun_Setup(sb, t, Kez.NetworkMode == 0 ? GetHierarchyByName("sentry", "gun") : nullptr);
}

void* SentryGun_Setup(StrategyBlock* sb, const SentryGunTemplate* t, HModelSectionTemplate* model) {
  // A gun of a network game, or one missing a part, is not made at all.
  auto fail = [sb]() -> void* {
    StrategyBlock_Destroy(sb);
    return nullptr;
  };
  // Every failure here destroys the strategy block itself, so after a null result the caller must
  // not use sb.
  if (Kez.NetworkMode != 0 || !model) return fail();
  sb->ShapeIndex = t->Zero;
  sb->Name = t->Name;
  DynBlock* dyn = FLOW(DynBlock_Take)(DynTemplate_Npc);
  if (!dyn) return fail();
  sb->DynPtr = dyn;
  dyn->Position = dyn->PrevPosition = t->Position;
  dyn->Angles = dyn->PrevAngles = t->Orientation;
  Matrix_FromEuler(&t->Orientation, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
  dyn->Mass = SentryMass;
  sb->NearFarManaged = 1;
  sb->containingModule = FLOW(Module_FindContaining)(&dyn->Position, nullptr);
  if (!sb->containingModule) return fail();
  auto* d = static_cast<SentryGunStatus*>(AllocMem(sizeof(SentryGunStatus)));
  if (!d) {
    AllocationFailed = 1;
    return fail();
  }
  *d = SentryGunStatus{};
  if (const ToughnessRecord* r = Toughness_FindById(SentryGunToughnessId)) {
    sb->Damage.Health = r->Health * ONE_FIXED;
    sb->Damage.Armour = r->Armour * ONE_FIXED;
    sb->Damage.ToughnessFlags = r->ToughnessFlags;
  }
  d->State = t->Dormant ? SentryGun_Off : SentryGun_Active;
  // A new gun starts idle and cannot fire until SentryGun_MakeNear has given it a display block.
  d->Flags = SentryFlag_Idle;
  d->FiringSound = d->TurningSound = -1;
  d->Ammunition = t->Rounds;
  d->DeathTargetName = t->DeathTargetName;
  d->DeathRequest = t->DeathRequest;
  sb->DataPtr = d;
  HModel_Attach(&d->Model, model);
  HModel_SetSequence(&d->Model, SentrySequenceType, SentryIdleSequence, ONE_FIXED);
  d->TiltDelta = HModel_AddDeltaSequence(&d->Model, "GunTilt", SentrySequenceType, SentryTiltDelta, ONE_FIXED);
  d->PanDelta = HModel_AddDeltaSequence(&d->Model, "GunPan", SentrySequenceType, SentryPanDelta, ONE_FIXED);
  // The deltas must not play by themselves: their timers serve as positions, written from pan and
  // tilt each frame. 0x7fff is about the middle, so the gun starts facing ahead.
  for (HModelDelta* delta : {d->TiltDelta, d->PanDelta})
    if (delta) delta->Timer = 0x7fff, delta->Flags &= ~(DeltaFlag_Looped | DeltaFlag_Playing);
  return d;
}

// Looks the deltas up again by name, so an update or a load does not depend on pointers kept from
// before.
void SentryGun_FindGunDeltas(StrategyBlock* sb) {
  if (SentryGunStatus* d = StatusOf(sb)) {
    d->PanDelta = HModel_FindDeltaSequence(&d->Model, "GunPan");
    d->TiltDelta = HModel_FindDeltaSequence(&d->Model, "GunTilt");
  }
}

// Turns by at most FrameTime >> shift and answers true when both axes stand exactly on the wanted
// values. Folded headings stay within the pan limit, but an elevation beyond 45 degrees is cut off
// by the tilt clamp and so never counts as on target.
bool SentryGun_Track(StrategyBlock* sb, int shift, int32_t heading, int32_t elevation) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d) return false;
  const int32_t step = FrameTime >> shift;
  int32_t h = heading & 4095;
  if (h >= 3072) h -= 4096;
  h = h < 2048 ? h : h - 3072;
  if (h > 1024) h = 2048 - h;
  const int32_t wantedPan = h * 16;
  // Tilt runs opposite to elevation, hence the minus sign: an elevation of 100 wants a tilt of
  // -1600.
  const int32_t wantedTilt = -FoldHeading(elevation) * 16;
  d->Pan = Clamp(Towards(d->Pan, wantedPan, step), PanLimit);
  d->Tilt = Clamp(Towards(d->Tilt, wantedTilt, step), TiltLimit);
  return d->Pan == wantedPan && d->Tilt == wantedTilt;
}

void SentryGun_AimAtTarget(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d || !sb->DynPtr) return;
  HModelSection* gun = HModel_FindSectionByName(d->Model.SectionRoot, "gun");
  const Vector& from = gun ? gun->WorldPosition : sb->DynPtr->Position;
  Vector v = {d->TargetPoint.x - from.x, d->TargetPoint.y - from.y, d->TargetPoint.z - from.z};
  // The transpose of the gun's orientation takes the world offset into the gun's own axes, where
  // pan and tilt are measured.
  Matrix toGun = sb->DynPtr->Orientation;
  Matrix_Transpose(&toGun);
  Vector_Rotate(&v, &toGun);
  while (std::abs(v.x) > 0x4000 || std::abs(v.y) > 0x4000 || std::abs(v.z) > 0x4000) v = {v.x / 2, v.y / 2, v.z / 2};
  // The halving above leaves each component within 0x4000, so the sum of two squares is at most
  // 2^29 and fits 32 bits. Halving all three together keeps the direction: (40000, 0, 10000)
  // becomes (10000, 0, 2500).
  int32_t elevation = Angle_ArcTan(-v.y, Fixed_Sqrt(v.z * v.z + v.x * v.x));
  int32_t heading = Angle_ArcTan(v.x, v.z);
  if (elevation >= 3072) elevation -= 4096;
  if (elevation >= 2048) elevation -= 3072;
  if (elevation > 1024) elevation = 2048 - elevation;
  if (heading >= 3072) heading -= 4096;
  if (heading >= 2048) heading -= 4096;
  // OnTarget still holds the previous frame's answer here, so it must be copied before tracking
  // overwrites it.
  d->Flags = (d->Flags & ~uint32_t(SentryFlag_WasOnTarget)) | ((d->Flags & SentryFlag_OnTarget) ? 0x20u : 0u);
  if (!SentryGun_Track(sb, 2, heading, elevation)) {
    d->Flags &= ~SentryFlag_OnTarget;
    return;
  }
  d->Flags |= SentryFlag_OnTarget;
  if (!(d->Flags & SentryFlag_WasOnTarget)) d->AcquireDelay = 0;
  if (d->AcquireDelay > 0) {
    d->FireTimer = 0;
    d->AcquireDelay -= FrameTime;
  } else if (d->FireTimer == 0) {
    // Arms half a second of fire. The update counts it down and this sets it again while the aim
    // holds, so fire is continuous and runs on briefly after the aim is lost.
    d->FireTimer = 0x8000;
  }
}

void SentryGun_Fire(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d || !sb->DynPtr) return;
  HModelSection* flash = HModel_FindSectionByName(d->Model.SectionRoot, "flash dummy");
  if (d->FireTimer == 0 || !flash || (d->Flags & SentryFlag_Idle)) return RemoveFlash(d);
  const Vector& at = sb->DynPtr->Position;
  // Rounds come at 30 a second, with fractions carried over. At a FrameTime of 3276 the
  // accumulator reaches 98280, 196560 and 294840, or 1, 2 and 4 whole rounds, so 1, 1 and 2 are
  // fired. The cap holds a long frame to one burst.
  d->BurstAccumulator += 30 * FrameTime;
  if (d->BurstAccumulator > BurstRounds) d->BurstAccumulator = BurstRounds;
  const int32_t due = (d->BurstAccumulator >> 16) - d->Shots;
  // Returns before the burst can reset, so the round stays due and the empty sound goes on until
  // FireTimer runs out.
  if (due > 0 && d->Ammunition <= 0) {
    LoopFiringSound(d, NoAmmoSound, at, false);
    return RemoveFlash(d);
  }
  const int32_t rounds = due > 0 ? (due < d->Ammunition ? due : d->Ammunition) : 0;
  d->Ammunition -= rounds;
  d->Shots += rounds;
  // Shots and accumulator must be cleared together, or the next burst's count of due rounds would
  // be wrong. Dropping the target makes the next update choose afresh after each burst.
  if (d->BurstAccumulator >= BurstRounds) {
    d->Shots = 0;
    d->BurstAccumulator = 0;
    d->Target = nullptr;
  }
  const Vector origin = flash->WorldPosition;
  for (int i = 0; i < rounds; ++i) {
    // For non-negative random numbers the remainder is 0..112, so each angle falls within -56..56.
    const Euler e = {(Random_Next() % (2 * Spread + 1)) - Spread, (Random_Next() % (2 * Spread + 1)) - Spread, 0};
    Matrix spread;
    Matrix_FromEuler(&e, &spread);
    Vector direction = {flash->WorldOrientation.m31, flash->WorldOrientation.m32, flash->WorldOrientation.m33};
    Vector_Rotate(&direction, &spread);
    Los_FirstHit(&direction, &origin, 0, sb->DisplayPtr);
    if (!LosHit.Object) continue;
    StrategyBlock* struck = LosHit.Object->Strategy;
    // A round that meets one of these kinds stops there without effect, but has already been taken
    // from the ammunition.
    if (struck && struck->BehaviourType == 39) {
      const auto* item = static_cast<const InanimateData*>(struck->DataPtr);
      const int k = item ? item->Kind : -1;
      if (k == 2 || k == 3 || k == 4 || k == 5 || k == 15) continue;  // pickups are not shot up
    }
    const Vector point = LosHit.Point;
    BulletHit_Object(&point, struck, SentryGunAmmunition, &direction, ONE_FIXED, LosHit.Section);
  }
  if (d->MuzzleFlash)
    MuzzleFlash_Move(d->MuzzleFlash, &flash->WorldPosition, &flash->WorldOrientation);
  else
    d->MuzzleFlash = MuzzleFlash_Create(&flash->WorldPosition, &flash->WorldOrientation, 1);
  LoopFiringSound(d, FiringSoundIndex, at, true);
}

void SentryGun_Update(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d || !sb->DynPtr) return;
  if (!sb->containingModule) return StrategyBlock_MarkDestroyed(sb);
  SentryGun_FindGunDeltas(sb);
  sb->DynPtr->Velocity = sb->DynPtr->Impulse = {0, 0, 0};

  // The stored name is checked before the pointer is followed, since the target may have been
  // removed since the last frame.
  if (d->Target && (!Npc_TargetStillValid(d->Target, d->TargetName) || !d->Target->DisplayPtr ||
                    !SentryGun_IsValidTarget(d->Target)))
    d->Target = nullptr;
  d->FireTimer = d->FireTimer > FrameTime ? d->FireTimer - FrameTime : 0;
  if (d->Target) {
    // A target lost from sight is dropped now, but a new one is not sought until the next update.
    if (!Npc_TargetVisible(sb, d->Target)) d->Target = nullptr;
    RefreshTargetPoint(d);
  } else if (sb->DisplayPtr) {
    ChooseTarget(sb, d);
    RefreshTargetPoint(d);
  }
  Burn(sb, d);

  const int32_t step = FrameTime >> 2;
  switch (d->State) {
    case SentryGun_Dead:
      // A dead gun tilts at half the usual speed, taking a second from level to the limit.
      d->Tilt = d->Tilt + (FrameTime >> 3) < TiltLimit ? d->Tilt + (FrameTime >> 3) : TiltLimit;
      if (sb->DisplayPtr) {
        sb->DisplayPtr->Flags |= 2;
        sb->DisplayPtr->Flags2 = d->DeathTimer / 2;
        // DeathTimer / 2 falls below ONE_FIXED when two of the eight seconds are left.
        if (d->DeathTimer / 2 < ONE_FIXED) d->Model.Flags |= HModelFlag_NoBleeding;
      }
      d->DeathTimer -= FrameTime;
      break;
    case SentryGun_Active:
      if (d->Target)
        SentryGun_AimAtTarget(sb);
      else
        Sweep(d);
      break;
    case SentryGun_Off:
      d->Pan = Clamp(Towards(d->Pan, 0, step), SweepLimit);
      d->Tilt = Clamp(Towards(d->Tilt, 0, step), SweepLimit);
      d->Target = nullptr;
      break;
    default:
      break;
  }
  if (d->State == SentryGun_Dead && d->DeathTimer <= 0) StrategyBlock_MarkDestroyed(sb);

  // Moved is worked out from the timers, not from pan and tilt, so a change too small to alter a
  // timer makes no turning sound.
  d->Moved = 0;
  for (auto [delta, timer] : {std::pair{d->PanDelta, SentryGun_PanTimer(d->Pan)},
                              std::pair{d->TiltDelta, SentryGun_TiltTimer(d->Tilt)}}) {
    if (!delta) continue;
    if (delta->Timer != timer) d->Moved = 1;
    delta->Timer = timer;
    delta->Flags |= DeltaFlag_Active;
  }
  TurningSound(sb, d);

  if (d->State == SentryGun_Dead) d->FireTimer = 0;
  // Posing comes after the delta timers are set and before SentryGun_Fire reads the muzzle's world
  // position, so that shots follow this frame's aim.
  PROVEHMODEL_FAR(&d->Model, sb);
  if (d->Flags & SentryFlag_Idle) d->FireTimer = 0;
  SentryGun_Fire(sb);
  if (d->FireTimer == 0 && d->FiringSound != -1) {
    // The closing sound belongs to the firing loop; if the handle holds the empty sound, it is
    // halted without one.
    if (Playing(d->FiringSound, FiringSoundIndex)) GameSound_Start(FiringEndSound, "d", &sb->DynPtr->Position);
    Halt(d->FiringSound);
  }
  ShowSequence(d);
  if (d->FiringSound != -1) GameSound_MoveTo(d->FiringSound, &sb->DynPtr->Position);
}

void SentryGun_OnDamage(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  // The state test makes death happen once, however often a dead gun is hit.
  if (!d || sb->Damage.Health > 0 || d->State == SentryGun_Dead) return;
  if (sb->DynPtr) GameSound_Start(DeathSound, "d", &sb->DynPtr->Position);
  d->Flags &= ~(0x4u | SentryFlag_WasOnTarget);
  d->DeathTimer = DeathFade;
  // The state changes before the death request goes out, so a request that leads back to this gun
  // finds it dead and is ignored.
  d->State = SentryGun_Dead;
  FLOW(HModel_ZeroRandomHealth)(d->Model.SectionRoot, 0x8000);
  Behaviour_SendRequest(d->DeathTarget, d->DeathRequest, nullptr);
  // With the handle cleared here, the next update does not play the closing sound.
  Halt(d->FiringSound);
}

void SentryGun_MakeNear(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d || !sb->DynPtr || sb->DisplayPtr) return;
  sb->DynPtr->Velocity = {0, 0, 0};
  Object_MakeDisplayBlock(sb);
  // If no display block could be made, the idle flag stays set and the gun holds its fire.
  if (!sb->DisplayPtr) return;
  sb->DisplayPtr->HModel = &d->Model;
  PROVEHMODEL(&d->Model, sb->DisplayPtr);
  d->Flags &= ~SentryFlag_Idle;
}

void SentryGun_MakeFar(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  if (!d) return;
  if (sb->DisplayPtr) {
    // The model belongs to the gun's data and outlives the display block, so it is detached before
    // the block is freed.
    sb->DisplayPtr->HModel = nullptr;
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  }
  RemoveFlash(d);
  // A dead gun keeps its countdown while far, so it is still removed on time.
  if (d->State != SentryGun_Dead) d->DeathTimer = 0;
  if (sb->DynPtr) sb->DynPtr->Velocity = {0, 0, 0};
  d->Flags |= SentryFlag_Idle;
}

// SentryGun_Load reads the fields in exactly this order, followed by the model block and the two
// sounds, so any change must be made in both. The target is saved by name because a pointer means
// nothing in a later session.
void SentryGun_Save(StrategyBlock* sb) {
  SentryGunStatus* d = StatusOf(sb);
  uint8_t* out = d && sb->DynPtr ? SaveBlock_Reserve(SentryGunSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, SentryGunSaveBytes);
  StrategySaveHeader_Write(w, sb, SentryGunSaveBytes);
  w.I32(d->State);
  w.I32(d->DeathTimer);
  w.Vec(d->TargetPoint);
  for (int32_t v : {d->Pan, d->Tilt, d->BurnCheck, d->BurnTimer, d->Ammunition, d->Shots, d->BurstAccumulator,
                    d->FireTimer, d->Moved, d->AcquireDelay})
    w.I32(v);
  w.U32(d->Flags & 0x3f);
  w.Raw(d->TargetName.bytes, sizeof d->TargetName.bytes);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&d->Model);
  GameSound_SaveAttached(&d->FiringSound);
  GameSound_SaveAttached(&d->TurningSound);
}

void SentryGun_Load(const uint8_t* block) {
  SaveReader r(block, SentryGunSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, SentryGunSaveBytes, 19);
  if (!sb || !sb->DynPtr) return;
  // Values are read into copies, and the live gun is not touched until all checks pass, so a
  // rejected block leaves it as it was. Starting from the current status keeps pointers that are
  // not saved, such as the death target.
  SentryGunStatus s = *static_cast<SentryGunStatus*>(sb->DataPtr);
  s.State = r.I32();
  s.DeathTimer = r.I32();
  s.TargetPoint = r.Vec();
  for (int32_t* v : {&s.Pan, &s.Tilt, &s.BurnCheck, &s.BurnTimer, &s.Ammunition, &s.Shots, &s.BurstAccumulator,
                     &s.FireTimer, &s.Moved, &s.AcquireDelay})
    *v = r.I32();
  s.Flags = r.U32() & 0x3f;
  r.Raw(s.TargetName.bytes, sizeof s.TargetName.bytes);
  StrategyBlock damage = {};
  ObjectDamage_Read(r, &damage);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  // A gun turned or set beyond what it can do is not from one of our saves.
  if (s.State < SentryGun_Dead || s.State > SentryGun_Off || std::abs(int64_t(s.Pan)) > PanLimit ||
      std::abs(int64_t(s.Tilt)) > TiltLimit)
    return;
  auto* d = static_cast<SentryGunStatus*>(sb->DataPtr);
  Halt(d->FiringSound);
  Halt(d->TurningSound);
  *d = s;
  d->Target = StrategyBlockName_IsZero(d->TargetName) ? nullptr : StrategyBlock_FindByName(d->TargetName);
  sb->Integrity = damage.Integrity;
  sb->Damage = damage.Damage;
  // The collision report pointer belongs to the running game, so the live one replaces whatever
  // the image holds.
  image.Reports = sb->DynPtr->Reports;
  *sb->DynPtr = image;
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &d->Model);
  SentryGun_FindGunDeltas(sb);
  GameSound_LoadAttached(&d->FiringSound);
  GameSound_LoadAttached(&d->TurningSound);
}

const BehaviourFunctions SentryGunBehaviour = {
    .Init = SentryGun_Init,
    .Frame = SentryGun_Update,
    .Request = Request,
    .MakeNear = SentryGun_MakeNear,
    .MakeFar = SentryGun_MakeFar,
    .Damage = Damaged,
    .Destroy = Destroy,
    .Save = SentryGun_Save,
    .Load = SentryGun_Load,
    .ResolveTargets = ResolveTargets,
};
