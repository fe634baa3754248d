/*
 * Turns the HUD aim point into a world direction, finds what the player is aiming at and picks a
 * target for automatic aim. Target_PlayersTarget first has Target_AimFromScreen write
 * AimDirection, then casts along it and copies the shared LosHit result into PlayerTarget.
 * Target_AutoSelect filters the on-screen blocks by weapon, takes the nearest one in sight, leads
 * it if asked and eases AutoTargetScreenPoint towards it. Positions for automatic aim are in view
 * space, with z pointing away from the camera, and directions and screen points are 16.16 fixed
 * point.
 */
#include "kez/targeting.h"

#include <cmath>
#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/console_game.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "platform/window.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

PlayerTargetRecord PlayerTarget;
Vector AimDirection = {0, 0, ONE_FIXED};
DisplayBlock* AutoTarget;
DisplayBlock* PreviousAutoTarget;
Fixed AutoTargetScreenPoint[2];
Vector TripleSightOrigins[3];
Vector TripleSightPoints[3];
int TripleSightValid;

namespace {

constexpr int MaxCandidates = 100;
// How far the player's chest lies above the feet, standing and crouched.
constexpr int32_t ChestHeight = 1500;
constexpr int32_t CrouchedChestHeight = 800;
// Top running speed of each species (units per second).
constexpr int32_t SpeciesTopSpeed[3] = {15000, 16000, 18000};
// The lock holds while the target lies within 14/32 of the screen of its centre.
constexpr int LockWindow32nds = 14;

// The camera's axes in the world: the view matrix transposed.
Matrix CameraOrientation(const ViewDescriptorBlock* vdb) {
  // The view matrix is a rotation, so its transpose is its inverse and takes view directions back
  // to the world.
  Matrix m = vdb->ViewMatrix;
  Matrix_Transpose(&m);
  return m;
}

// The third column of the view matrix is the camera's forward axis with length 65536, so the point
// lies 128 * 65536 = 8388608 units away.
Vector FarAlongView(const ViewDescriptorBlock* vdb, const Vector& from) {
  const Matrix& v = vdb->ViewMatrix;
  return {from.x + 128 * v.m13, from.y + 128 * v.m23, from.z + 128 * v.m33};
}

bool IsLiving(const StrategyBlock* sb) { return sb->Damage.Health > 0; }

// A type 40 block stands in for another machine's object, whose own type is in Kind. Callers test
// that instead of BehaviourType.
const NetGhostData* GhostOf(const StrategyBlock* sb) {
  return sb->BehaviourType == 40 ? static_cast<const NetGhostData*>(sb->DataPtr) : nullptr;
}

// The -1 for no usable slot equals none of the weapon ids tested, so callers need no check of
// their own.
int CurrentWeapon() {
  const PlayerStatus* p = PlayerStatusPtr;
  if (!p || p->CurrentSlot < 0 || p->CurrentSlot >= NumWeaponSlots) return -1;
  return p->Slots[p->CurrentSlot].WeaponId;
}

bool IsMarineKind(int type) { return type == 9 || type == 10; }

// The world position turned into the current view.
Vector ToView(const ViewDescriptorBlock* vdb, const Vector& world) {
  Vector v;
  Vector_Sub(&world, &vdb->ViewPosition, &v);
  Vector_Rotate(&v, &vdb->ViewMatrix);
  return v;
}

// The player's speed as a fraction of its species' top speed.
Fixed PlayerSpeed() {
  const DisplayBlock* block = PlayerDisplayBlock;
  const StrategyBlock* sb = block ? block->Strategy : nullptr;
  if (!sb || !sb->DynPtr) return 0;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  // For species 0 a speed of 7500 gives 7500 / 15000, which is 32768. The result is not capped at
  // ONE_FIXED.
  return Fixed_Div(Vector_Length(&sb->DynPtr->Velocity), SpeciesTopSpeed[species]);
}

// A random angle below spread, centred on 0, grown with the player's speed.
Angle SpreadAngle(int32_t spread, Fixed speedFactor) {
  if (spread <= 0) return 0;
  // With spread 20, a remainder of 3 gives 3 - 10 = -7. At a factor of 5 * 65536 that grows to
  // -35, which the mask turns into angle 4061.
  const int64_t a = (int64_t)(Random_Next() % spread) - spread / 2;
  return (Angle)((a * speedFactor / 65536) & 4095);
}

// Yaw about the y axis comes first, then pitch about the x axis, with 64-bit products so that
// 16.16 factors do not overflow. Yaw 1024 takes (0, 0, 65536) to (65536, 0, 0). Positive pitch
// moves a forward vector towards negative y, which is up.
void Turn(Vector* v, Angle yaw, Angle pitch) {
  const int64_t cy = CosineTable[yaw & 4095], sy = SineTable[yaw & 4095];
  const int64_t cp = CosineTable[pitch & 4095], sp = SineTable[pitch & 4095];
  const int64_t x = v->x, y = v->y, z = v->z;
  const int64_t x1 = (x * cy + z * sy) >> 16, z1 = (z * cy - x * sy) >> 16;
  v->x = (int32_t)x1;
  v->y = (int32_t)((y * cp - z1 * sp) >> 16);
  v->z = (int32_t)((y * sp + z1 * cp) >> 16);
}

// The ray from origin along the aim direction: what it struck, or a far point.
Vector CastAim(const ViewDescriptorBlock* vdb, const Vector& origin) {
  Los_FirstHit(&AimDirection, &origin, 0, PlayerDisplayBlock);
  return LosHit.Object ? LosHit.Point : FarAlongView(vdb, origin);
}

}  // namespace

// Only the pointers are dropped; AutoTargetScreenPoint stays, so the next easing starts from where
// it was.
void Target_ClearAutoTarget() { AutoTarget = PreviousAutoTarget = nullptr; }

// Builds a view vector through the HUD aim point, adds weapon spread and turns it into the world.
// HudAimPoint is in 16.16 pixels, so Width * 32768 is the screen centre. With width 640 and
// ProjectionX 320, pixel 480 lies 160 from the centre and gives x = 32768, half of z. The 3/4 on y
// is the inverse of the 4/3 in Target_AutoSelect. Without a view, AimDirection keeps its last
// value.
void Target_AimFromScreen(const WeaponTemplate* weapon, WeaponSlot* slot) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return;
  const int32_t px = vdb->ProjectionX > 0 ? vdb->ProjectionX : 1, py = vdb->ProjectionY > 0 ? vdb->ProjectionY : 1;
  Vector view{(int32_t)(((int64_t)HudAimPoint[0] - ScreenGeometry.Width * 32768LL) / px),
              (int32_t)(((int64_t)HudAimPoint[1] - ScreenGeometry.Height * 32768LL) / py * 3 / 4), ONE_FIXED};

  const int id = slot ? slot->WeaponId : -1;
  if (weapon && slot && (!(weapon->Flags & WeaponFlag_AnimatedHud) || id == 7)) {
    const bool firing = slot->State == 1 || (id == 24 && slot->State == 4);
    if (!firing) {
      // Recoil falls back to 0 from either side without crossing it. With FrameTime 6554 the step
      // is 30, so a recoil of 50 goes to 20 and then to 0.
      const int32_t step = (int32_t)((int64_t)FrameTime * 300 / 65536);
      if (slot->Recoil > 0)
        slot->Recoil = slot->Recoil > step ? slot->Recoil - step : 0;
      else if (slot->Recoil < 0)
        slot->Recoil = slot->Recoil < -step ? slot->Recoil + step : 0;
    } else if ((weapon->Flags & WeaponFlag_AutomaticPrimary) || id == 24) {
      if (weapon->RecoilMask > 0) slot->Recoil = (Random_Next() % weapon->RecoilMask) - weapon->RecoilBase;
      // Outside a burst the aim stays exact, except for weapon 24, which scatters whenever it
      // fires.
      if (WeaponBurstCount > 0 || id == 24) {
        // The factor is 1 when standing still and 5 at top speed.
        const Fixed factor = 4 * PlayerSpeed() + ONE_FIXED;
        const Angle yaw = SpreadAngle(weapon->JitterX, factor);
        const Angle pitch = SpreadAngle(weapon->JitterY, factor);
        Turn(&view, yaw, pitch);
      }
    }
  }
  const Matrix camera = CameraOrientation(vdb);
  Vector_RotateInto(&view, &camera, &AimDirection);
  // The vector has z = ONE_FIXED plus the sideways parts and is therefore too long; the ray casts
  // take a unit direction.
  Vector_NormaliseFixed(&AimDirection);
}

void Target_PlayersTarget(WeaponSlot* slot) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return;
  const int id = slot ? slot->WeaponId : -1;
  // An id outside the table leaves the template null, and Target_AimFromScreen then aims without
  // recoil or spread.
  const WeaponTemplate* weapon = id >= 0 && id < NumWeaponTemplates ? &WeaponTemplates[id] : nullptr;
  Target_AimFromScreen(weapon, slot);

  const Vector camera = vdb->ViewPosition;
  Los_FirstHit(&AimDirection, &camera, 0, PlayerDisplayBlock);
  // LosHit is shared by every cast, so the result must be copied before the triple sight casts
  // below replace it.
  PlayerTarget.Object = LosHit.Object;
  PlayerTarget.Distance = LosHit.Distance;
  PlayerTarget.Section = LosHit.Section;
  // A section is kept only if it belongs to the model of the object struck, so Object and Section
  // cannot disagree.
  if (PlayerTarget.Section && (!LosHit.Object || PlayerTarget.Section->Controller != LosHit.Object->HModel))
    PlayerTarget.Section = nullptr;
  if (LosHit.Object) {
    PlayerTarget.Point = LosHit.Point;
  } else {
    PlayerTarget.Point = FarAlongView(vdb, camera);
    PlayerTarget.Section = nullptr;
  }
  if (DebugFlags & DebugFlag_TargetPosition)
    DebugText_Print("Target Position: %d %d %d\n", PlayerTarget.Point.x, PlayerTarget.Point.y, PlayerTarget.Point.z);
  if (Kez.NetworkMode) NetMsg_AddAimPoint(&PlayerTarget.Point, &AimDirection, PlayerTarget.Object);

  // Cleared on each call that has a view, so the triple sight points count only while species 1
  // holds weapon 13 or 14.
  TripleSightValid = 0;
  if (Kez.PlayerSpecies == 1 && (id == 13 || id == 14)) {
    // A triangle in camera space with one corner up and two down, each about 50 units from the
    // centre. The three rays share AimDirection and so run parallel.
    static constexpr Vector Offsets[3] = {{0, -50, 0}, {43, 25, 0}, {-43, 25, 0}};
    const Matrix orientation = CameraOrientation(vdb);
    for (int i = 0; i < 3; ++i) {
      Vector origin;
      Vector_RotateInto(&Offsets[i], &orientation, &origin);
      Vector_Add(&camera, &origin);
      TripleSightOrigins[i] = origin;
      TripleSightPoints[i] = CastAim(vdb, origin);
    }
    TripleSightValid = 1;
  }
}

HModelSection* Target_ChestOrRoot(HModelController* model) {
  HModelSection* chest = HModel_FindSectionByName(model->SectionRoot, "chest");
  return chest ? chest : model->SectionRoot;
}

// Gives a world position: the chest or root section for a model, the block's position for other
// objects, and for the player's own block a point at chest height. A dead player gives the camera
// position, and with no view either, out is left as it was.
void Target_PointOfDisplayBlock(DisplayBlock* block, Vector* out) {
  if (block->HModel && block->HModel->SectionRoot) {
    PROVEHMODEL(block->HModel, block);
    *out = Target_ChestOrRoot(block->HModel)->WorldPosition;
    return;
  }
  if (block != PlayerDisplayBlock) {
    *out = block->Position;
    return;
  }
  if (!Player_IsAlive()) {
    if (Global_VDB_Ptr) *out = Global_VDB_Ptr->ViewPosition;
    return;
  }
  const int32_t up = PlayerStatusPtr && PlayerStatusPtr->Crouched ? CrouchedChestHeight : ChestHeight;
  // The second row of the orientation is the body's down axis, so subtracting it moves up from the
  // feet even when the body is tilted. Upright and standing, y becomes smaller by 1500.
  const Matrix& m = block->Orientation;
  *out = {block->Position.x - (int32_t)((int64_t)up * m.m21 / 65536),
          block->Position.y - (int32_t)((int64_t)up * m.m22 / 65536),
          block->Position.z - (int32_t)((int64_t)up * m.m23 / 65536)};
}

void Target_PointOfStrategyBlock(const StrategyBlock* sb, Vector* out) {
  // With no block, or one with neither display nor dynamics, out is not written, so the caller has
  // to give it a value beforehand.
  if (!sb) return;
  if (sb->DisplayPtr) {
    Target_PointOfDisplayBlock(sb->DisplayPtr, out);
  } else if (sb->DynPtr) {
    *out = sb->DynPtr->Position;
    out->y -= 500;
  }
}

// Unlike the two functions above, this one answers in view space, which lets the caller test z for
// being in front of the camera and project the point directly.
void Target_PointOfObjectForAim(const DisplayBlock* block, Vector* out) {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) {
    *out = block->ViewPosition;
    return;
  }
  if (HModelController* model = block->HModel; model && model->SectionRoot) {
    const StrategyBlock* sb = block->Strategy;
    int type = sb ? sb->BehaviourType : 0;
    // A ghost is aimed at like the object it represents, so its Kind replaces type 40 in the tests
    // below.
    if (const NetGhostData* ghost = sb ? GhostOf(sb) : nullptr) type = ghost->Kind;
    const bool players = type >= 1 && type <= 3 && Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2;
    const bool creature = type == 4 || type == 7 || type == 9;
    const HModelSection* section = players || creature ? Target_ChestOrRoot(model) : model->SectionRoot;
    // Without a valid section position the block's own position is used further down.
    if (section->Flags & HSectionFlag_PositionValid) {
      *out = ToView(vdb, section->WorldPosition);
      return;
    }
  }
  *out = ToView(vdb, block->Position);
}

// Returns nonzero if the current weapon may lock on to the object. The special cases for weapons
// 2, 14 and 15 come first, because the general test after them would accept targets these must
// refuse.
int Target_ValidForWeapon(const StrategyBlock* sb) {
  if (!sb) return 0;
  const int weapon = CurrentWeapon();
  const NetGhostData* ghost = GhostOf(sb);
  const int type = sb->BehaviourType;
  if (weapon == 2 && Kez.NetworkMode && NetGame.NoTeamDamage && (NetGame.GameType == 1 || NetGame.GameType == 4)) {
    if (type == 9 || (ghost && ghost->Kind == GhostKind_Marine)) return 0;
  }
  if (weapon == 14 || weapon == 15) {
    // Here the vision mode decides which kinds can be locked, and any mode other than 3 to 5 locks
    // nothing. Marine kinds are split by blood kind: kind 3 shows up in mode 4, the others in mode
    // 3.
    const int remote = ghost ? ghost->Kind : -1;
    switch (VisionMode) {
      case 3:
        return (IsMarineKind(type) && IsLiving(sb) && Object_BloodKind(sb) != 3) || remote == 1 || remote == 9;
      case 4:
        return ((type == 4 || type == 8) && IsLiving(sb)) ||
               (IsMarineKind(type) && IsLiving(sb) && Object_BloodKind(sb) == 3) || remote == 3 || remote == 4;
      case 5:
        return (type == 7 && IsLiving(sb)) || remote == 2 ||
               (remote == 7 && NetGame.GameType != 1 && NetGame.GameType != 2 && NetGame.GameType != 4);
    }
    return 0;
  }
  if (type >= 4 && type <= 11) return IsLiving(sb);
  // Ghosts are judged by kind alone, without a health test.
  if (!ghost) return 0;
  switch (ghost->Kind) {
    case 1: case 2: case 3: case 4: case 27: case 29: case 33: case 34: case 42: case 43: case 47: case 69:
      return 1;
    // Kind 44 counts only while it is moving, that is, when its position differs from the previous
    // one.
    case 44: {
      const DynBlock* d = sb->DynPtr;
      return d && (d->Position.x != d->PrevPosition.x || d->Position.y != d->PrevPosition.y ||
                   d->Position.z != d->PrevPosition.z);
    }
  }
  return 0;
}

// Finds the direction in which a shot keeps level with a moving target. The shot's sideways speed
// is matched to the target's, and what remains of its unit length goes forward. For a target
// straight ahead moving at 600 across a shot of speed 1000, the sideways part is 0.6 and the
// forward part sqrt(1 - 0.36) = 0.8. When it returns 0, out is untouched.
int Projectile_InterceptDirection(const Vector* from, const Vector* target, const Vector* velocity, int32_t speed,
                                  Vector* out) {
  Vector d;
  Vector_Sub(target, from, &d);
  if ((d.x == 0 && d.y == 0 && d.z == 0) || speed <= 0) return 0;
  Vector_NormaliseFixed(&d);
  // Either choice is perpendicular to d. Picking by the size of x and y avoids a vector close to
  // zero, which could not be normalised.
  Vector c = std::abs(d.x) > 30000 || std::abs(d.y) > 30000 ? Vector{-d.y, d.x, 0} : Vector{-d.z, 0, d.x};
  Vector_NormaliseFixed(&c);
  Vector e;
  Vector_Cross(&d, &c, &e);
  const int32_t along = Vector_Dot(velocity, &d);
  if (std::abs(along) >= speed) return 0;
  const int64_t sc = Fixed_Div(Vector_Dot(velocity, &c), speed), se = Fixed_Div(Vector_Dot(velocity, &e), speed);
  // This is 1 minus the squared sideways parts, scaled by 2^32. Below 0, the target moves sideways
  // faster than the shot can.
  const int64_t rest = 65536LL * 65536 - sc * sc - se * se;
  if (rest < 0) return 0;
  const int64_t forward = (int64_t)std::llround(std::sqrt((double)rest));
  Vector r{(int32_t)((forward * d.x + sc * c.x + se * e.x) / 65536),
           (int32_t)((forward * d.y + sc * c.y + se * e.y) / 65536),
           (int32_t)((forward * d.z + sc * c.z + se * e.z) / 65536)};
  Vector_NormaliseFixed(&r);
  *out = r;
  return 1;
}

// Updates AutoTarget and its screen point, and returns the target held before the call, not the
// new one. A rate of 0 or less makes the point jump, and a leadSpeed of 0 aims without lead.
DisplayBlock* Target_AutoSelect(int32_t rate, int32_t leadSpeed) {
  DisplayBlock* const previous = AutoTarget;
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  DisplayBlock* chosen = nullptr;
  Vector aim{0, 0, 0};
  if (vdb && !AutoGunMode) {
    DisplayBlock* candidates[MaxCandidates];
    int count = 0;
    for (int i = 0; i < NumOnScreenBlocks && count < MaxCandidates; ++i) {
      DisplayBlock* block = OnScreenBlocks[i];
      const StrategyBlock* sb = block ? block->Strategy : nullptr;
      if (!sb || !sb->DynPtr || block == PlayerDisplayBlock) continue;
      Vector p;
      Target_PointOfObjectForAim(block, &p);
      if (p.z > 0 && Target_ValidForWeapon(sb)) candidates[count++] = block;
    }
    const Vector player = PlayerDisplayBlock ? PlayerDisplayBlock->Position : vdb->ViewPosition;
    while (count > 0) {
      int best = -1;
      // Candidates at 1000000 units or more are never picked; if only such ones remain, best stays
      // -1 and the search ends.
      int32_t nearest = 1000000;
      for (int i = 0; i < count; ++i) {
        const int32_t d = Vector_Distance(&candidates[i]->Position, &player);
        if (d < nearest) nearest = d, best = i;
      }
      if (best < 0) break;
      DisplayBlock* block = candidates[best];
      // The sight test runs only on the nearest candidate left, so the first success is the
      // nearest visible target. A hidden one is replaced by the last entry, which is fine as each
      // round scans the whole array.
      if (Los_PointSeesObject(block, PlayerDisplayBlock, &vdb->ViewPosition)) {
        chosen = block;
        break;
      }
      candidates[best] = candidates[--count];
    }
    if (chosen) {
      Target_PointOfObjectForAim(chosen, &aim);
      const StrategyBlock* sb = chosen->Strategy;
      const Vector& velocity = sb->DynPtr->Velocity;
      if (leadSpeed && (velocity.x || velocity.y || velocity.z)) {
        Vector viewVelocity;
        // A velocity is only rotated into view space, not moved by the camera position, and the
        // shot's origin there is (0, 0, 0).
        Vector_RotateInto(&velocity, &vdb->ViewMatrix, &viewVelocity);
        const Vector origin{0, 0, 0};
        Vector lead;
        // This replaces a position with a unit direction, which works because the projection below
        // uses only the ratios x / z and y / z.
        if (Projectile_InterceptDirection(&origin, &aim, &viewVelocity, leadSpeed, &lead)) aim = lead;
      }
    }
  }

  const Fixed cx = ScreenGeometry.Width * 32768, cy = ScreenGeometry.Height * 32768;
  Fixed goal[2] = {cx, cy};
  DisplayBlock* locked = nullptr;
  if (chosen && aim.z > 0) {
    // An aim of x 100 at z 400 with ProjectionX 320 lies 80 pixels off centre. At width 640 the
    // window reaches 280 pixels, so it locks.
    const int64_t ox = (int64_t)aim.x * vdb->ProjectionX * 65536 / aim.z;
    const int64_t oy = 4LL * aim.y * vdb->ProjectionY * 65536 / (3LL * aim.z);
    const int64_t wx = (int64_t)ScreenGeometry.Width * LockWindow32nds * 65536 / 32;
    const int64_t wy = (int64_t)ScreenGeometry.Height * LockWindow32nds * 65536 / 32;
    // A target outside the window is not locked, and the goal stays at the screen centre, to which
    // the point then returns.
    if (std::llabs(ox) < wx && std::llabs(oy) < wy) {
      goal[0] = (Fixed)(cx + ox);
      goal[1] = (Fixed)(cy + oy);
      locked = chosen;
    }
  }

  if (rate > 0) {
    // The share of the remaining way covered this frame, capped at 1 so that a long frame cannot
    // overshoot. Rate 5 with FrameTime 3277 gives about a quarter, or 20 of 80 pixels.
    const int64_t w = std::min<int64_t>((int64_t)rate * FrameTime, ONE_FIXED);
    for (int axis = 0; axis < 2; ++axis) {
      const int64_t step = ((int64_t)goal[axis] - AutoTargetScreenPoint[axis]) * w / 65536;
      // Steps of up to a quarter pixel go straight to the goal; otherwise the shrinking steps
      // would approach it without a clean end.
      if (std::llabs(step) <= 0x4000)
        AutoTargetScreenPoint[axis] = goal[axis];
      else
        AutoTargetScreenPoint[axis] += (Fixed)step;
    }
  } else {
    AutoTargetScreenPoint[0] = goal[0];
    AutoTargetScreenPoint[1] = goal[1];
  }
  PreviousAutoTarget = previous;
  AutoTarget = locked;
  return previous;
}
