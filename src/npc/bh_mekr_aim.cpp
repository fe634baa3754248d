// The Mekrax's aiming: bearings and elevations of its target, the head,
// torso and arms turned toward it or swept, the seven aiming deltas, and
// the sight and gun lasers.
#include <cstdlib>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/hits.h"
#include "kez/los.h"
#include "kez/strategy.h"
#include "npc/bh_mekr.h"
#include "platform/frametimer.h"
#include "win95/trig_tables.h"

namespace {

// The step is cut short at the goal, so repeated calls land on it exactly: from 100 to 130 with a
// step of 50 gives 130, not 150. Turn and Sweep rely on this when they compare with ==. The path
// is linear and does not wrap round a full turn.
int32_t Towards(int32_t value, int32_t goal, int32_t step) {
  if (value < goal) return value + step < goal ? value + step : goal;
  return value - step > goal ? value - step : goal;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// An entry of AimDeltas may be null, in which case the angle still changes but no delta sequence
// plays it.
void Activate(MekraxStatus* k, int i) {
  if (k->AimDeltas[i]) k->AimDeltas[i]->Flags |= DeltaFlag_Active;
}

// One aimed part: its pan and tilt angles, their limits and its flags.
struct AimPart {
  // Indices into both AimAngles and AimDeltas, which share one order.
  int Pan, Tilt;
  // In sixteenths of an Angle unit, like AimAngles. Tilt runs equally far both ways, so one limit
  // serves for it.
  int32_t PanMin, PanMax, TiltLimit;
  uint32_t Moving;
};
// In Angle units, with 4096 to the turn, the head pans 0x4000 / 16 = 1024 either way, a quarter
// turn, and tilts 8192 / 16 = 512, an eighth.
constexpr AimPart Head = {MekraxAim_HeadPan, MekraxAim_HeadTilt, -MekraxHeadPanLimit, MekraxHeadPanLimit,
                          MekraxHeadTiltLimit, MekraxFlag_HeadServoMoving};
// The pan range is lopsided: -10016 / 16 = -626 to 14560 / 16 = 910 Angle units. The right arm's
// is its mirror image.
constexpr AimPart LeftArm = {MekraxAim_LeftArmPan, MekraxAim_LeftArmTilt, MekraxLeftPanMin, MekraxLeftPanMax,
                             MekraxArmTiltLimit, MekraxFlag_LeftServoMoving};
constexpr AimPart RightArm = {MekraxAim_RightArmPan, MekraxAim_RightArmTilt, MekraxRightPanMin, MekraxRightPanMax,
                              MekraxArmTiltLimit, MekraxFlag_RightServoMoving};

// Turns the part toward the bearing (less the torso's twist) and the
// elevation; true when both goals are reached.
bool Turn(MekraxStatus* k, const AimPart& p, int shift, int32_t bearing, int32_t elevation) {
  // A larger shift means a slower turn, since each added 1 halves the step. The step grows with
  // the frame's length, which keeps the speed independent of the frame rate.
  const int32_t step = FrameTime >> shift;
  // The part rides on the torso, so only what the twist has not yet covered is left to pan:
  // bearing 300 with a twist of 1600 (100 units) gives a goal of 200 * 16 = 3200.
  const int32_t panGoal = Mekrax_FoldAngle((bearing - k->AimAngles[MekraxAim_TorsoTwist] / 16) & 4095) * 16;
  // Tilt has the opposite sign to elevation, so looking up is a negative tilt.
  const int32_t tiltGoal = -Mekrax_FoldAngle(elevation) * 16;
  int32_t& pan = k->AimAngles[p.Pan];
  int32_t& tilt = k->AimAngles[p.Tilt];
  pan = Clamp(Towards(pan, panGoal, step), p.PanMin, p.PanMax);
  tilt = Clamp(Towards(tilt, tiltGoal, step), -p.TiltLimit, p.TiltLimit);
  Activate(k, p.Pan);
  Activate(k, p.Tilt);
  // Compared with the unclamped goals: a goal beyond a limit leaves the part resting at the limit,
  // never reached, with its servo flag set on each call. For the head, elevation 600 asks for
  // -9600 but stops at -8192.
  const bool reached = pan == panGoal && tilt == tiltGoal;
  if (!reached) k->Flags |= p.Moving;
  return reached;
}

int AimArm(StrategyBlock* sb, const AimPart& p, int shift, int32_t bearing, int32_t elevation, uint32_t sightOn,
           uint32_t sightOnTarget, uint32_t gun) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return 0;
  const bool reached = Turn(k, p, shift, bearing, elevation);
  // The arm's sight is lit only after the head's sight laser has met the target, a flag that
  // Mekrax_UpdateSightLasers sets on its own pass.
  if (k->Flags & MekraxFlag_HeadSightOnTarget) k->Flags |= sightOn;
  // A sight laser already on the target counts as aimed, even if the angles have not reached their
  // goals.
  if (!reached && !(k->Flags & sightOnTarget)) return 0;
  if (k->Target) k->Flags |= gun;
  return 1;
}

// Moves the angle back to 0; true while it moves.
bool Centre(MekraxStatus* k, int i, int32_t step) {
  // The old value decides the answer, so the call that arrives at 0 still reports movement and the
  // next one does not.
  const int32_t was = k->AimAngles[i];
  k->AimAngles[i] = Towards(was, 0, step);
  Activate(k, i);
  return was != 0;
}

// Runs the angle toward hi while the direction flag is set, toward lo while
// it is clear; the flag turns at each end.
void Sweep(MekraxStatus* k, int i, int32_t lo, int32_t hi, uint32_t direction, int32_t step) {
  // An angle that starts outside lo..hi is first brought to the nearer or farther end that the
  // flag selects, as Towards works from either side.
  int32_t& a = k->AimAngles[i];
  if (k->Flags & direction) {
    a = Towards(a, hi, step);
    if (a == hi) k->Flags &= ~direction;
  } else {
    a = Towards(a, lo, step);
    if (a == lo) k->Flags |= direction;
  }
  Activate(k, i);
}

// Falls back to the object's position when the model has no such section; callers must have
// checked DynPtr first.
Vector SectionOrigin(StrategyBlock* sb, MekraxStatus* k, const char* name) {
  if (const HModelSection* s = HModel_FindSectionByName(k->Model.SectionRoot, name)) return s->WorldPosition;
  return sb->DynPtr->Position;
}

// The ray along the section's facing: true with LosHit filled when it
// exists; the laser's source, end and on-player byte set.
bool CastLaser(StrategyBlock* sb, MekraxStatus* k, const char* name, MekraxLaser* laser, Vector* direction) {
  const HModelSection* s = HModel_FindSectionByName(k->Model.SectionRoot, name);
  if (!s) return false;
  *direction = {s->WorldOrientation.m31, s->WorldOrientation.m32, s->WorldOrientation.m33};
  // LosHit is shared by all casts, so callers must read it before the next one. If the section is
  // missing, neither the laser nor the direction is written.
  const Vector origin = s->WorldPosition;
  Los_FirstHit(direction, &origin, 0, sb->DisplayPtr);
  laser->Source = origin;
  laser->End = LosHit.Object ? LosHit.Point
                             : Vector{origin.x + direction->x / 8, origin.y + direction->y / 8, origin.z + direction->z / 8};
  // The test for an object comes first so that a miss cannot match a null PlayerDisplayBlock.
  laser->OnPlayer = LosHit.Object && LosHit.Object == PlayerDisplayBlock ? 1 : 0;
  return true;
}

}  // namespace

// Masks to one turn first, so negative input works too. 4000 becomes -96, and 1500, past the
// vertical, is mirrored to 2048 - 1500 = 548.
int32_t Mekrax_FoldAngle(int32_t a) {
  a &= 4095;
  if (a >= 3072) a -= 4096;
  if (a >= 2048) a -= 3072;
  if (a > 1024) a = 2048 - a;
  return a;
}

void Mekrax_AnglesToPoint(StrategyBlock* sb, int32_t* bearing, int32_t* elevation, const Vector* origin) {
  MekraxStatus* k = Mekrax_Status(sb);
  // The outputs are left untouched here, so callers set them to 0 beforehand.
  if (!k || !sb->DynPtr) return;
  Vector v = {k->TargetPoint.x - origin->x, k->TargetPoint.y - origin->y, k->TargetPoint.z - origin->z};
  // The transpose of a rotation is its inverse, so the offset is turned from world axes into the
  // Mekrax's own. The torso's twist is not part of this frame; Turn takes it off later.
  Matrix toLocal = sb->DynPtr->Orientation;
  Matrix_Transpose(&toLocal);
  Vector_Rotate(&v, &toLocal);
  // The three are then halved together until none exceeds 0x4000. That keeps the ratios, and so
  // the angles, nearly unchanged, while x * x + z * z stays within 2^29 and cannot overflow. For
  // instance, 40000 becomes 10000 after two halvings.
  int32_t x = v.x, u = -v.y, z = v.z;
  while (std::abs(x) > 0x4000 || std::abs(u) > 0x4000 || std::abs(z) > 0x4000) x /= 2, u /= 2, z /= 2;
  *elevation = Mekrax_FoldAngle(Angle_ArcTan(u, Fixed_Sqrt(x * x + z * z)));
  int32_t b = Angle_ArcTan(x, z) & 4095;
  // Bearings come out as -2048..2047, with 0 straight ahead, unlike elevations, which are folded.
  if (b >= 2048) b -= 4096;
  *bearing = b;
}

void Mekrax_AnglesFromSection(StrategyBlock* sb, const char* section, int32_t* bearing, int32_t* elevation) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr) return;
  const Vector origin = SectionOrigin(sb, k, section);
  Mekrax_AnglesToPoint(sb, bearing, elevation, &origin);
}

void Mekrax_AimAtTarget(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k || !sb->DynPtr) return;
  int32_t b = 0, e = 0;
  Mekrax_AnglesFromSection(sb, "neck", &b, &e);
  int32_t& twist = k->AimAngles[MekraxAim_TorsoTwist];
  const int32_t was = twist;
  // The torso moves before the head and arms so that they allow for this frame's twist. The folded
  // goal is at most 1024 * 16 = 16384, inside the limit of 19120.
  twist = Clamp(Towards(twist, Mekrax_FoldAngle(b) * 16, FrameTime >> 5), -MekraxTorsoLimit, MekraxTorsoLimit);
  Activate(k, MekraxAim_TorsoTwist);
  if (twist != was) k->Flags |= MekraxFlag_TorsoServoMoving;
  // Shift 2 against the torso's 5 lets the head turn eight times as fast, so it finds the target
  // first and pans back as the torso catches up.
  if (Mekrax_AimHead(sb, 2, b, e))
    k->Flags |= MekraxFlag_HeadOnTarget;
  else
    k->Flags &= ~MekraxFlag_HeadOnTarget;
  // The bounds are the left arm's pan limits in Angle units. Both arms engage between -626 and
  // 626, and only one beyond that. An arm that is not engaged keeps its on-target flag as it was.
  if ((k->Flags & MekraxFlag_HeadOnTarget) && b > -626 && b < 910) {
    int32_t armBearing = 0, armElevation = 0, unused = 0;
    // Pan is measured from the bicep and tilt from the forearm, hence two calls that each discard
    // one result.
    Mekrax_AnglesFromSection(sb, "left bicep", &armBearing, &unused);
    Mekrax_AnglesFromSection(sb, "left forearm", &unused, &armElevation);
    if (Mekrax_AimLeftArm(sb, 5, armBearing, armElevation))
      k->Flags |= MekraxFlag_LeftOnTarget;
    else
      k->Flags &= ~MekraxFlag_LeftOnTarget;
  }
  if ((k->Flags & MekraxFlag_HeadOnTarget) && b > -910 && b < 626) {
    int32_t armBearing = 0, armElevation = 0, unused = 0;
    Mekrax_AnglesFromSection(sb, "right bicep", &armBearing, &unused);
    Mekrax_AnglesFromSection(sb, "right forearm", &unused, &armElevation);
    if (Mekrax_AimRightArm(sb, 5, armBearing, armElevation))
      k->Flags |= MekraxFlag_RightOnTarget;
    else
      k->Flags &= ~MekraxFlag_RightOnTarget;
  }
  // Lit on every pass, since the head sight's hit is what allows the arms' sights and lets the
  // head count as aimed early.
  k->Flags |= MekraxFlag_HeadSightOn;
}

int Mekrax_AimHead(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return 0;
  const bool reached = Turn(k, Head, shift, bearing, elevation);
  // Like the arms, the head also counts as aimed while its sight laser rests on the target.
  return reached || (k->Flags & MekraxFlag_HeadSightOnTarget) ? 1 : 0;
}

int Mekrax_AimLeftArm(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation) {
  return AimArm(sb, LeftArm, shift, bearing, elevation, MekraxFlag_LeftSightOn, MekraxFlag_LeftSightOnTarget,
                MekraxFlag_LeftGunFiring);
}

int Mekrax_AimRightArm(StrategyBlock* sb, int shift, int32_t bearing, int32_t elevation) {
  // The goal lies 40 Angle units past the given bearing, and reaching it means reaching that
  // shifted goal.
  return AimArm(sb, RightArm, shift, bearing + 40, elevation, MekraxFlag_RightSightOn, MekraxFlag_RightSightOnTarget,
                MekraxFlag_RightGunFiring);
}

void Mekrax_CentreTorso(StrategyBlock* sb, int shift) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (k && Centre(k, MekraxAim_TorsoTwist, FrameTime >> shift)) k->Flags |= MekraxFlag_TorsoServoMoving;
}

void Mekrax_CentreLeftArm(StrategyBlock* sb, int shift) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  // Both calls are made before the results are combined; joined in one || expression, the tilt
  // would stand still until the pan was centred.
  const bool pan = Centre(k, MekraxAim_LeftArmPan, FrameTime >> shift);
  const bool tilt = Centre(k, MekraxAim_LeftArmTilt, FrameTime >> shift);
  if (pan || tilt) k->Flags |= MekraxFlag_LeftServoMoving;
}

void Mekrax_CentreRightArm(StrategyBlock* sb, int shift) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  const bool pan = Centre(k, MekraxAim_RightArmPan, FrameTime >> shift);
  const bool tilt = Centre(k, MekraxAim_RightArmTilt, FrameTime >> shift);
  if (pan || tilt) k->Flags |= MekraxFlag_RightServoMoving;
}

void Mekrax_SweepHeadPan(StrategyBlock* sb, int shift) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  Sweep(k, MekraxAim_HeadPan, -MekraxHeadPanLimit, MekraxHeadPanLimit, MekraxFlag_HeadPanSweep, FrameTime >> shift);
  k->Flags |= MekraxFlag_HeadServoMoving;
}

void Mekrax_SweepHeadTilt(StrategyBlock* sb, int shift) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  Sweep(k, MekraxAim_HeadTilt, -MekraxHeadTiltLimit, MekraxHeadTiltLimit, MekraxFlag_HeadTiltSweep,
        FrameTime >> shift);
  k->Flags |= MekraxFlag_HeadServoMoving;
}

void Mekrax_SweepArmsAtRoof(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  Mekrax_CentreTorso(sb, 5);
  const int32_t step = FrameTime >> 5;
  // Negative tilt is up, so the arms sweep between 512 and 1024 Angle units of elevation, from 45
  // degrees to straight up.
  Sweep(k, MekraxAim_LeftArmTilt, -0x4000, -8192, MekraxFlag_LeftTiltSweep, step);
  Sweep(k, MekraxAim_LeftArmPan, MekraxLeftPanMin, MekraxLeftPanMax, MekraxFlag_LeftPanSweep, step);
  Sweep(k, MekraxAim_RightArmTilt, -0x4000, -8192, MekraxFlag_RightTiltSweep, step);
  Sweep(k, MekraxAim_RightArmPan, MekraxRightPanMin, MekraxRightPanMax, MekraxFlag_RightPanSweep, step);
  k->Flags |= MekraxFlag_LeftServoMoving | MekraxFlag_RightServoMoving;
  // Elevation 512 gives a tilt goal of -8192, exactly the head's upper limit, so it can be
  // reached.
  Mekrax_AimHead(sb, 4, 0, 512);
  k->Flags &= ~MekraxFlag_HeadSightOn;
  // The guns are set firing without a target, which AimArm would require.
  k->Flags |= MekraxFlag_LeftGunFiring | MekraxFlag_RightGunFiring | MekraxFlag_LeftSightOn | MekraxFlag_RightSightOn;
}

// Maps the part's range onto a timer of 0..65535 with angle 0 near the middle. The final clamp is
// needed because the ends can overshoot slightly: head pan -1024 gives 32769 + 32768 = 65537.
int32_t Mekrax_AimDeltaTimer(int which, int32_t a) {
  int64_t t;
  switch (which) {
    case MekraxAim_HeadPan:
      t = 32769 - 32 * int64_t(Clamp(a, -1024, 1024));
      break;
    case MekraxAim_HeadTilt:
      t = a > 512 ? 0 : a < -512 ? 65535 : (512 - a) * 64;
      break;
    case MekraxAim_LeftArmPan:
      // Each side is scaled by its own limit, so 0 stays central in a lopsided range: 910 gives 1,
      // while -626 gives 65537, clamped to 65535.
      t = a > 0 ? 32769 - 32768 * int64_t(a < 910 ? a : 910) / 910 : 32769 - 32768 * int64_t(a > -626 ? a : -626) / 626;
      break;
    case MekraxAim_RightArmPan:
      // Here the timer rises with the angle, the reverse of the left arm: 313 gives 32767 + 16384
      // = 49151.
      t = a > 0 ? 32767 + 32768 * int64_t(a < 626 ? a : 626) / 626 : 32767 + 32768 * int64_t(a > -910 ? a : -910) / 910;
      break;
    case MekraxAim_LeftArmTilt:
    case MekraxAim_RightArmTilt:
      t = a < -1024 ? 65535 : (1024 - int64_t(a)) * 32;
      break;
    case MekraxAim_TorsoTwist:
      t = 32767 + 32768 * int64_t(Clamp(a, -1195, 1195)) / 1195;
      break;
    default:
      return 0x7fff;
  }
  return t < 0 ? 0 : t > 65535 ? 65535 : int32_t(t);
}

void Mekrax_AimDeltas(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  for (int i = 0; i < MekraxAimDeltas; ++i) {
    if (!k->AimDeltas[i]) continue;
    // Angles within the limits stay below 2048 units (the torso's largest is 19120 / 16 = 1195),
    // so the folds below pass them unchanged.
    int32_t a = k->AimAngles[i] / 16;
    if (i == MekraxAim_HeadTilt || i == MekraxAim_LeftArmTilt || i == MekraxAim_RightArmTilt) {
      if (a >= 2048) a -= 3072;
      if (a > 1024) a = 2048 - a;
    } else {
      if (a >= 3072) a -= 4096;
      if (a >= 2048) a -= 4096;
    }
    k->AimDeltas[i]->Timer = Mekrax_AimDeltaTimer(i, a);
  }
}

void Mekrax_FindAimDeltas(StrategyBlock* sb) {
  if (MekraxStatus* k = Mekrax_Status(sb))
    for (int i = 0; i < MekraxAimDeltas; ++i) k->AimDeltas[i] = HModel_FindDeltaSequence(&k->Model, MekraxAimDeltaNames[i]);
}

void Mekrax_ResetAimDeltas(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  for (int i = 0; i < MekraxAimDeltas; ++i) {
    // The parts drop out at once rather than easing back as the Centre functions do, and no servo
    // flag is raised. The delta timers keep their values until Mekrax_AimDeltas runs.
    if (k->AimDeltas[i]) k->AimDeltas[i]->Flags &= ~DeltaFlag_Active;
    k->AimAngles[i] = 0;
  }
}

void Mekrax_UpdateSightLasers(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  // Cleared before the early return, so a hit from an earlier frame cannot go on counting as aimed
  // when no laser is cast.
  k->Flags &= ~(MekraxFlag_HeadSightOnTarget | MekraxFlag_LeftSightOnTarget | MekraxFlag_RightSightOnTarget);
  if (!sb->DisplayPtr || (k->Flags & MekraxFlag_Far)) return;
  static const struct {
    const char* Section;
    uint32_t On, OnTarget;
  } sights[MekraxSightLasers] = {
      {"flash dummyZ", MekraxFlag_HeadSightOn, MekraxFlag_HeadSightOnTarget},
      {"flash dummy C", MekraxFlag_LeftSightOn, MekraxFlag_LeftSightOnTarget},
      {"flash dummy D", MekraxFlag_RightSightOn, MekraxFlag_RightSightOnTarget},
  };
  for (int i = 0; i < MekraxSightLasers; ++i) {
    MekraxLaser& laser = k->SightLasers[i];
    Vector direction;
    if (!(k->Flags & sights[i].On) || !CastLaser(sb, k, sights[i].Section, &laser, &direction)) continue;
    // Active is only ever set here; a sight skipped above keeps its earlier value.
    laser.Active = 1;
    // The check on Target matters because an object struck may have no strategy block, and null
    // would otherwise equal null.
    if (k->Target && LosHit.Object && LosHit.Object->Strategy == k->Target) k->Flags |= sights[i].OnTarget;
  }
}

void Mekrax_FireGunLasers(StrategyBlock* sb) {
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return;
  static const struct {
    const char* Section;
    // Disabled is tested against StruckSections, not Flags, so it is the arm having been struck,
    // not its servo moving, that silences the gun.
    uint32_t Firing, Disabled;
  } guns[MekraxGunLasers] = {
      {"flash dummy A", MekraxFlag_LeftGunFiring, MekraxFlag_LeftServoMoving},
      {"flash dummy B", MekraxFlag_RightGunFiring, MekraxFlag_RightServoMoving},
  };
  for (int i = 0; i < MekraxGunLasers; ++i) {
    MekraxLaser& laser = k->GunLasers[i];
    laser.Active = 0;
    // A gun arm once struck stays silent.
    if (!(k->Flags & guns[i].Firing) || (k->StruckSections & guns[i].Disabled) || !sb->DisplayPtr) continue;
    Vector direction;
    if (!CastLaser(sb, k, guns[i].Section, &laser, &direction)) continue;
    laser.Active = 1;
    // Scaled by the frame's length so that the total over time does not depend on the frame rate:
    // two frames of 1000 add up to the same 50000 as one of 2000.
    const Fixed multiplier = 25 * FrameTime;
    if (LosHit.Object) {
      // Copied because it is passed by address, and any cast made during the hit would overwrite
      // LosHit.
      const Vector point = LosHit.Point;
      BulletHit_Object(&point, LosHit.Object->Strategy, MekraxLaserAmmo, &direction, multiplier, LosHit.Section);
    }
    // The gun's own hit may have turned the Mekrax into a corpse.
    if (Mekrax_Status(sb) != k) return;
    StrategyBlock* target = k->Target;
    // A target without a display object cannot be met by the ray, so it is hit directly at its
    // position, with no section named.
    if (target && !target->DisplayPtr && target->DynPtr) {
      const Vector at = target->DynPtr->Position;
      BulletHit_Object(&at, target, MekraxLaserAmmo, &direction, multiplier, nullptr);
      // The record may be gone after this hit as well, so k must not be used for the next gun.
      if (Mekrax_Status(sb) != k) return;
    }
  }
}
