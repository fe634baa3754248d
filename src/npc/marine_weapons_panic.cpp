// Panic fire (the frightened NPC sprays without aiming its body), the
// unarmed civilian's panic, and the elevation of the aim.
#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/projectiles.h"
#include "kez/scream.h"
#include "kez/strategy.h"
#include "npc/marine_weapons.h"
#include "npc/marine_weapons_steps.h"
#include "npc/npc_common.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace MarineStep;

namespace {

constexpr int StandingType = 7;
constexpr Fixed MinigunFullSpin = 0x140000;
constexpr int GrenadeBehaviour = 27;

// Integer square root, rounded down, built one binary digit at a time from the largest power of
// four not above v. For 10 the bit starts at 4: r becomes 4 and v 6, then at bit 1 v still covers
// 5 and r ends as 3. Zero and negative input give 0.
int64_t Isqrt(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = 0, bit = int64_t(1) << 62;
  while (bit > v) bit >>= 2;
  while (bit) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return r;
}

Vector GunOrigin(StrategyBlock* sb, const MarineStatus* m) {
  return m->GunSection ? m->GunSection->WorldPosition : sb->DynPtr->Position;
}

// Blends only when the wanted pose is not already playing. PlayBand comes here every frame, and a
// fresh tween each time would keep restarting the blend, during which PanicFire holds its shots.
void StopSequenceTween(MarineStatus* m, int subtype) {
  if (m->Model.SequenceType == StandingType && m->Model.SequenceSubtype == subtype) return;
  HModel_TweenToSequence(&m->Model, 8192, StandingType, subtype, ONE_FIXED, 1);
}

// The panic band's standing sequence, falling to a band the model has.
void PlayBand(StrategyBlock* sb, MarineStatus* m, bool automatic) {
  if (!m->Target) return;
  Vector aim;
  Npc_TargetPointOf(m->Target, &aim);
  const Vector from = GunOrigin(sb, m);
  // -1 matches no band, so a model coming from another sequence type gets the default thresholds.
  const int32_t playing = m->Model.SequenceType == StandingType ? m->Model.SequenceSubtype : -1;
  int32_t subtype = Marine_PanicBand(automatic, Marine_Elevation(&from, &aim), playing);
  if (!HModel_HasSequence(&m->Model, StandingType, subtype)) {
    if (automatic) {
      // Highest band first. Marine_PanicBand gives only these five for automatic fire, so the
      // first loop always ends; a band added there must be added here too. The second loop walks
      // toward 34, which is taken even if the model lacks it: a missing 43 gives 42, or 52 if 42
      // is missing as well.
      static const int32_t Order[] = {44, 43, 42, 52, 34};
      int i = 0;
      while (Order[i] != subtype) ++i;
      while (i < 4 && !HModel_HasSequence(&m->Model, StandingType, Order[i])) ++i;
      subtype = Order[i];
    } else {
      subtype = 34;
    }
  }
  StopSequenceTween(m, subtype);
}

// Rounds due this frame sprayed from the muzzle.
void SprayRounds(StrategyBlock* sb, MarineStatus* m) {
  m->StateTimer -= FrameTime;
  const int32_t due = Marine_RoundsDue(sb);
  if (due <= 0) return;
  const Vector origin = MuzzlePosition(sb, m);
  const Matrix gun = MuzzleOrientation(sb, m);
  // The third row of the muzzle's matrix is its forward axis, so the rounds go where the gun
  // points and not at the fire point.
  const Vector facing = {gun.m31, gun.m32, gun.m33};
  NpcWeapon_FireRay(sb, &origin, &facing, m->Weapon->Ammo, due, 1);
}

// Ends the panic with the last fire point kept as the place to suspect, marked as not coming from
// the squad.
int32_t CalmDown(StrategyBlock* sb, MarineStatus* m) {
  StopAndForget(sb, m);
  m->SuspectPoint = m->FirePoint;
  m->Suspicion = 120 * ONE_FIXED;
  m->SuspicionFromSquad = 0;
  return MarineResult_LostSight;
}

enum class Panic { Automatic, Flamer, Launcher, Minigun, Pistol, Shotgun };

// One frame of panic for an armed NPC: pose, clip test, target, squad alert, blend test, shot,
// then the retreat test. Each early return skips the later steps, so an empty clip leaves before
// the squad is alerted and a blending model does not fire.
int32_t PanicFire(StrategyBlock* sb, Panic kind) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  Stand(sb, m);
  PlayBand(sb, m, kind == Panic::Automatic);
  // A negative clip counts as empty for the flamer alone; the other kinds leave only at exactly 0.
  if (m->Clip == 0 || (kind == Panic::Flamer && m->Clip <= 0)) {
    const bool military = (m->Weapon->Flags & MarineWeaponFlag_Military) != 0;
    if (kind == Panic::Flamer && military && Marine_ShouldRetreat(sb)) return MarineResult_ChangeWeapon;
    if (kind == Panic::Minigun && Marine_ShouldRetreat(sb)) return MarineResult_ChangeWeapon;
    return MarineResult_PanicReload;
  }
  if (m->Target) {
    Npc_TargetPointOf(m->Target, &m->FirePoint);
    Vector dir = Offset(sb->DynPtr->Position, m->FirePoint);
    // Height is dropped because the body only turns; the pose band carries the elevation.
    dir.y = 0;
    // Once it faces what it fears it sprays at the last point it saw.
    if (Npc_TurnToFace(sb, &dir, 4096, nullptr) && Marine_TargetVisible(sb)) m->Target = nullptr;
  } else if (m->DecisionTick && !Marine_ShouldRetreat(sb) &&
             (kind != Panic::Minigun || m->BurstRounds >= m->Weapon->BurstMinimum)) {
    // Reached only when the call began without a target, so the fire point still holds the last
    // spot aimed at. The minigun must also have fired its minimum burst.
    return CalmDown(sb, m);
  }
  if (Squad.Suspicion == 0) {
    if (m->Target)
      MarineSquad_AlertAtPoint(2, &m->FirePoint);
    else
      MarineSquad_AlertAtPoint(1, &sb->DynPtr->Position);
  }
  // The muzzle moves between poses during a blend, so the flash is taken away and no shot leaves
  // until it ends.
  if (Tweening(m)) {
    Marine_RemoveMuzzleFlash(sb);
    return MarineResult_None;
  }
  // Keyframe markers time the shots of the pistol, shotgun and launcher; the other kinds fire
  // without them.
  const uint32_t markers = m->Model.KeyframeFlags;
  switch (kind) {
    case Panic::Automatic:
      Flash(sb, m);
      Sound(sb, m);
      SprayRounds(sb, m);
      break;
    case Panic::Flamer:
      Sound(sb, m);
      m->StateTimer -= FrameTime;
      Marine_StartFlameEmitter(sb);
      if (sb->DisplayPtr) FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_MuzzleFlash);
      // The flamer's clip counts time, not rounds. It loses FrameTime a call and is held at 0,
      // which the next call treats as empty.
      m->Clip = m->Clip > FrameTime ? m->Clip - FrameTime : 0;
      break;
    case Panic::Minigun:
      // Full spin is 1310720, or 10240 units of FrameTime from rest. With a FrameTime of 1024 each
      // call adds 131072, and the tenth call is the first to fire.
      m->Spin += 128 * FrameTime;
      if (m->Spin > MinigunFullSpin - 1) {
        m->Spin = MinigunFullSpin;
        Marine_FireHitscan(sb);
      }
      break;
    case Panic::Pistol:
      if ((markers & 2) && m->Clip > 0) {
        Flash(sb, m);
        Sound(sb, m);
        --m->Clip;
        const Vector origin = MuzzlePosition(sb, m);
        const Matrix gun = MuzzleOrientation(sb, m);
        const Vector facing = {gun.m31, gun.m32, gun.m33};
        NpcWeapon_FireRay(sb, &origin, &facing, m->Weapon->Ammo, 1, 1);
      }
      break;
    case Panic::Shotgun:
      // Each marker bit is a shot of its own: two set in the same frame fire twice and take two
      // from the clip.
      for (uint32_t bit : {2u, 4u, 8u}) {
        if (!(markers & bit) || m->Clip <= 0) continue;
        Flash(sb, m);
        Sound(sb, m);
        --m->Clip;
        const Vector origin = MuzzlePosition(sb, m);
        const Matrix gun = MuzzleOrientation(sb, m);
        // Directions in the muzzle's own space, 400 forward and up to 100 to either side, about 14
        // degrees. All five pellets together cost one from the clip.
        static const Vector Pellets[] = {{0, 0, 400}, {100, 0, 400}, {-100, 0, 400}, {50, 0, 400}, {-50, 0, 400}};
        for (Vector dir : Pellets) {
          Vector_Rotate(&dir, &gun);
          NpcWeapon_FireRay(sb, &origin, &dir, m->Weapon->Ammo, 1, 0);
        }
      }
      break;
    case Panic::Launcher:
      // DistanceTo gives 0 for a target without dynamics, which reads as too close for any minimum
      // range above 0.
      if (m->Target && DistanceTo(sb, m->Target) < m->Weapon->MinimumRange && !Marine_ShouldRetreat(sb))
        return MarineResult_ChangeWeapon;
      for (uint32_t bit : {2u, 4u, 8u, 16u}) {
        if (!(markers & bit) || m->Clip <= 0) continue;
        Flash(sb, m);
        Sound(sb, m);
        --m->Clip;
        const Vector origin = MuzzlePosition(sb, m);
        const Matrix gun = MuzzleOrientation(sb, m);
        Grenade_Launch(GrenadeBehaviour, &origin, &gun, 0);
      }
      break;
  }
  if (m->DecisionTick && (kind != Panic::Minigun || m->BurstRounds > 24) && Marine_ShouldRetreat(sb) &&
      Marine_ShouldRetreat(sb)) {
    StopAndForget(sb, m);
    return MarineResult_Retreat;
  }
  return MarineResult_None;
}

bool Cowering(const MarineStatus* m) {
  return m->Model.SequenceType == StandingType && (m->Model.SequenceSubtype == 48 || m->Model.SequenceSubtype == 49);
}

bool Gesturing(const MarineStatus* m) {
  const int32_t s = m->Model.SequenceSubtype;
  return m->Model.SequenceType == StandingType && (s == 34 || s == 42 || s == 44);
}

// About one time in three gives 44. The rest split again, so 42 comes up about two times in nine
// and 34 four in nine.
void PlayPanicGesture(MarineStatus* m) {
  int32_t subtype = 44;
  if ((Random_Next() & 0xffff) > 21844) subtype = (Random_Next() & 0xffff) < 21845 ? 42 : 34;
  HModel_TweenToSequence(&m->Model, ONE_FIXED / 2, StandingType, subtype, ONE_FIXED, 1);
}

void PlayCowerSequence(MarineStatus* m) {
  const int32_t subtype = (Random_Next() & 0xffff) > 32766 ? 49 : 48;
  HModel_TweenToSequence(&m->Model, ONE_FIXED / 2, StandingType, subtype, ONE_FIXED, 1);
}

void GestureOrCower(StrategyBlock* sb, MarineStatus* m) {
  if (Marine_ShouldRetreat(sb))
    PlayPanicGesture(m);
  else
    PlayCowerSequence(m);
}

}  // namespace

// ---------------------------------------------------------------- elevation

int32_t Marine_Elevation(const Vector* origin, const Vector* point) {
  // Widened to 64 bits first, since the difference of two distant 32-bit coordinates could
  // overflow.
  int64_t dx = int64_t(point->x) - origin->x, dy = int64_t(point->y) - origin->y, dz = int64_t(point->z) - origin->z;
  // Halving all three together keeps the angle, but for rounding, while the numbers shrink:
  // 0x10000 up and 0x8000 across become 0x4000 and 0x2000.
  while (std::llabs(dx) > 0x4000 || std::llabs(dy) > 0x4000 || std::llabs(dz) > 0x4000) {
    dx /= 2;
    dy /= 2;
    dz /= 2;
  }
  const int32_t across = static_cast<int32_t>(Isqrt(dx * dx + dz * dz));
  // y grows downward: a point above has a smaller y.
  int32_t e = Angle_ArcTan(static_cast<int32_t>(-dy), across) & 4095;
  // A full turn is 4096. The upper half becomes negative, so 3584 turns into -512, an eighth of a
  // turn below level; the result is then held between straight down at -1024 and straight up at
  // 1024.
  if (e > 2048) e -= 4096;
  if (e > 1024) e = 1024;
  if (e < -1024) e = -1024;
  return e;
}

// Turns an elevation into a place on the delta's timer, with straight up at 0. 512 gives 16384,
// level gives 32768, and -1024 gives 65536, which is held to 0xFFFF.
int32_t Marine_ElevationTimer(int32_t elevation) {
  const int32_t t = (1024 - elevation) * 32;
  return t >= 65536 ? 0xFFFF : t < 0 ? 0 : t;
}

// The band already playing has a lower floor than the one needed to enter it, so a target near an
// edge does not flip the pose back and forth. At elevation 750 a model in 44 stays there, its
// floor being 730, while one in 43 needs more than 768 to rise.
int32_t Marine_PanicBand(bool automatic, int32_t e, int32_t playing) {
  if (automatic) {
    int32_t t[4];
    switch (playing) {
      case 44: t[0] = 730, t[1] = 490, t[2] = 220, t[3] = 70; break;
      case 43: t[0] = 768, t[1] = 490, t[2] = 220, t[3] = 70; break;
      case 42: t[0] = 768, t[1] = 512, t[2] = 220, t[3] = 70; break;
      case 52: t[0] = 768, t[1] = 512, t[2] = 256, t[3] = 70; break;
      default: t[0] = 768, t[1] = 512, t[2] = 256, t[3] = 90; break;
    }
    return e > t[0] ? 44 : e > t[1] ? 43 : e > t[2] ? 42 : e > t[3] ? 52 : 34;
  }
  // The same margin with three bands: elevation 100 keeps a model in 42, whose floor is 90, but
  // does not lift one out of 34, which needs more than 128.
  const int32_t high = playing == 44 ? 724 : 768;
  const int32_t low = playing == 44 || playing == 42 ? 90 : 128;
  return e > high ? 44 : e > low ? 42 : 34;
}

namespace {

// The "Elevation" delta's sequence for the pose.
HModelDelta* ChooseElevationSequence(MarineStatus* m) {
  if (!(m->Weapon->Flags & MarineWeaponFlag_Elevation)) return nullptr;
  HModelDelta* d = HModel_FindDeltaSequence(&m->Model, "Elevation");
  if (!d) return nullptr;
  const int type = m->Crouched ? 8 : 7;
  const int subtype = m->Crouched ? 4 : m->FirePose ? 41 : 4;
  // Set only when the pose changes, so the sequence is not set afresh on every call.
  if (d->Type != type || d->Subtype != subtype) HModel_SetDeltaSequence(d, type, subtype, ONE_FIXED);
  return d;
}

}  // namespace

void Marine_SetElevationDelta(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  // 0x7FFF is the middle of the timer's range, the level aim.
  if (HModelDelta* d = ChooseElevationSequence(m)) d->Timer = 0x7FFF;
}

void Marine_AimElevation(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return;
  HModelDelta* d = ChooseElevationSequence(m);
  if (!d) return;
  const int32_t id = m->Weapon->Id;
  // These four weapon rows hold the gun level while firing with the phase flag set, wherever the
  // fire point is.
  if ((id == 4 || id == 6 || id == 12 || id == 13) && m->State == MarineState_Firing && m->PhaseFlag) {
    d->Timer = 0x7FFF;
    return;
  }
  const Vector from = GunOrigin(sb, m);
  d->Timer = Marine_ElevationTimer(Marine_Elevation(&from, &m->FirePoint));
}

// --------------------------------------------------------------- panic fire

int32_t MarineWeapon_PanicFireAutomatic(StrategyBlock* sb) { return PanicFire(sb, Panic::Automatic); }
int32_t MarineWeapon_PanicFireFlamer(StrategyBlock* sb) { return PanicFire(sb, Panic::Flamer); }
int32_t MarineWeapon_PanicFireGrenadeLauncher(StrategyBlock* sb) { return PanicFire(sb, Panic::Launcher); }
int32_t MarineWeapon_PanicFireMinigun(StrategyBlock* sb) { return PanicFire(sb, Panic::Minigun); }
int32_t MarineWeapon_PanicFirePistol(StrategyBlock* sb) { return PanicFire(sb, Panic::Pistol); }
int32_t MarineWeapon_PanicFireShotgun(StrategyBlock* sb) { return PanicFire(sb, Panic::Shotgun); }

int32_t MarineWeapon_NoPanicFire(StrategyBlock* sb) {
  if (sb && sb->DynPtr) sb->DynPtr->Velocity = {};
  return MarineResult_LostSight;
}

// PhaseFlag splits this into two stages. At 0 the NPC changes between gestures and cowering; at 1
// it waits for the cowering blend to end and leaves with Retreat on a decision tick. Without a
// target it can also calm down, which returns before the later steps.
int32_t MarineWeapon_PanicUnarmed(StrategyBlock* sb) {
  MarineStatus* m = Status(sb);
  if (!m || !sb->DynPtr) return MarineResult_None;
  Stand(sb, m);
  const bool tick = m->DecisionTick != 0;
  if (!m->PhaseFlag) {
    if (m->Model.SequenceType != StandingType) {
      GestureOrCower(sb, m);
    } else if (Gesturing(m)) {
      if (tick && (Random_Next() & 0xffff) < 13107 && !Marine_ShouldRetreat(sb) && !Marine_ShouldRetreat(sb))
        PlayCowerSequence(m);
      m->WantedFace = 2;
    } else if (!Cowering(m)) {
      GestureOrCower(sb, m);
    } else if (tick) {
      StrategyBlock* threat = Marine_ChooseTarget(sb);
      // No threat reads as 100000, past the 3000 limit, and so counts as far away.
      const int32_t b = threat ? DistanceTo(sb, threat) : 100000;
      if (Marine_ShouldRetreat(sb) && b >= 3000) {
        PlayPanicGesture(m);
      } else if (b < 3000) {
        LoseCourage(m, 5000);
        PlayPanicGesture(m);
      } else if (!Marine_ShouldRetreat(sb)) {
        m->WantedFace = 1;
      }
    }
  }
  if (m->Target) {
    Npc_TargetPointOf(m->Target, &m->FirePoint);
  } else {
    if (m->Courage == 0) m->Courage = 5000;
    if (tick && !Marine_ShouldRetreat(sb)) {
      // Calming passes through the cowering pose: a gesturing NPC cowers on one decision tick and
      // can calm down only on a later one.
      if (Cowering(m)) return CalmDown(sb, m);
      PlayCowerSequence(m);
      return MarineResult_None;
    }
  }
  // A negative handle means no voice is playing, so cries do not overlap. The cry needs face 2 or
  // 5.
  if (tick && m->Voice < 0) {
    if (m->Face == 2 || m->Face == 5) {
      if (!m->Android) Voice_PlayMarine(m->VoiceBank, 8, m->VoicePitch, &m->Voice, &sb->DynPtr->Position);
    } else if (Marine_ShouldRetreat(sb)) {
      m->WantedFace = 2;
    }
  }
  if (Squad.Suspicion == 0) {
    if (m->Target)
      MarineSquad_AlertAtPoint(2, &m->FirePoint);
    else
      MarineSquad_AlertAtPoint(1, &sb->DynPtr->Position);
  }
  if (m->PhaseFlag) return tick && !Tweening(m) ? MarineResult_Retreat : MarineResult_None;
  if (!Tweening(m)) {
    m->StateTimer -= FrameTime;
    // A chance of one in five, 13107 values out of 65536, on a decision tick.
    if (tick && (Random_Next() & 0xffff) <= 13106 && !(Marine_ShouldRetreat(sb) && Marine_ShouldRetreat(sb))) {
      StopAndForget(sb, m);
      if (m->Voice >= 0) GameSound_Halt(m->Voice);
      m->Voice = -1;
      if (Cowering(m)) return MarineResult_Retreat;
      PlayCowerSequence(m);
      // Sends later calls to the waiting stage, so the retreat comes after the cowering blend and
      // not in the middle of it.
      m->PhaseFlag = 1;
      LoseCourage(m, 5000);
    }
  }
  return MarineResult_None;
}
