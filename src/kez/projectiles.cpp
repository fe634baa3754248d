/*
 * Builds the objects that weapons throw or shoot, and the particles of flames. Each launcher calls
 * Projectile_Make, which returns a complete object with zeroed data or nothing, and then fills in
 * the timer, motion, box, light or model of its type. For the player's shots,
 * PlayerWeapon_FireObject turns the ammo kind into a launcher; the start comes from the weapon
 * display or the camera, and the direction from the weapon, the camera or the target point. Flames
 * bypass the object path and make particles in numbers that follow the frame time.
 */
#include "kez/projectiles.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_projectile.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "engine/decals.h"
#include "kez/player.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "win95/random.h"

// Grenade_Launch raises this for a type 42 object once it exists, whoever fired it; a failed
// launch is not counted.
int LivingFlareCount;

namespace {

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};

// The third row is the object's own z axis in the world. It is of unit length, so multiplying it
// by a speed gives a velocity.
Vector Forward(const Matrix& m) { return {m.m31, m.m32, m.m33}; }

// The factor is a plain number, not a fraction: a row entry of ONE_FIXED times 70000 gives 70000.
Vector Scaled(const Vector& v, int32_t k) { return {Fixed_Mul(v.x, k), Fixed_Mul(v.y, k), Fixed_Mul(v.z, k)}; }

// A random value in low..low + span - 1, span a power of two.
int32_t RandomIn(int32_t low, int32_t span) { return low + (Random_Next() & (span - 1)); }

}  // namespace

// All or nothing: the result has its dynamics block and, if dataBytes is not 0, its data, or else
// everything taken is given back and null returned. A null orientation means identity. dataBytes
// must be the size of the structure that the caller casts DataPtr to.
StrategyBlock* Projectile_Make(int type, const Vector* position, const Matrix* orientation, int dynTemplate,
                               size_t dataBytes, int fromPlayer) {
  if (!position) return nullptr;
  DisplayBlock* block = FiredObject_Spawn(type, position);
  if (!block || !block->Strategy) return nullptr;
  StrategyBlock* sb = block->Strategy;
  DynBlock* dyn = FLOW(DynBlock_Take)(dynTemplate);
  void* data = dataBytes ? AllocMem(dataBytes) : nullptr;
  // Neither block is attached to the object yet, so both have to be given back by hand before the
  // object is destroyed.
  if (!dyn || (dataBytes && !data)) {
    if (dyn) FLOW(DynBlock_Return)(dyn);
    FreeMem(data);
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  // Launchers rely on this: they set only the fields that must not be 0, such as timers and the -1
  // in Sound.
  if (data) std::memset(data, 0, dataBytes);
  sb->DynPtr = dyn;
  sb->DataPtr = data;
  const Matrix m = orientation ? *orientation : Identity;
  // The previous position and orientation equal the current ones, so the new object starts with no
  // movement behind it.
  dyn->Position = dyn->PrevPosition = *position;
  dyn->Orientation = dyn->PrevOrientation = m;
  Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
  dyn->PrevAngles = dyn->Angles;
  // A player's shot keeps the flag as the template has it; for other shooters it is cleared so
  // that the shot can meet the player.
  if (!fromPlayer) dyn->Flags &= ~DynFlag_IgnorePlayer;
  block->Orientation = m;
  block->Angles = dyn->Angles;
  return sb;
}

namespace {

// Bouncing thrown-object spin: x and y in -4096..4092, z in -8192..8184.
void GrenadeSpin(DynBlock* dyn) {
  dyn->Spin = {(RandomIn(0, 2048) - 1024) * 4, (RandomIn(0, 2048) - 1024) * 4, (RandomIn(0, 2048) - 1024) * 8};
}

// Without a view this is the world's origin, and CameraOrientation likewise falls back to the
// identity.
Vector CameraPosition() { return Global_VDB_Ptr ? Global_VDB_Ptr->ViewPosition : Vector{}; }

// The camera's orientation in the world (the view matrix transposed).
Matrix CameraOrientation() {
  if (!Global_VDB_Ptr) return Identity;
  // Works on a copy, because the transpose is done in place and the view's own matrix must stay as
  // it is. For a pure rotation the transpose is the inverse.
  Matrix m = Global_VDB_Ptr->ViewMatrix;
  Matrix_Transpose(&m);
  return m;
}

// A quarter of the way from the camera to the point.
Vector QuarterFromCamera(const Vector& point) {
  const Vector c = CameraPosition();
  // With the camera at x 1000 and the point at 1400, the result is 1100.
  return {c.x + (point.x - c.x) / 4, c.y + (point.y - c.y) / 4, c.z + (point.z - c.z) / 4};
}

// The weapon's muzzle in the world, a quarter of the way from the camera.
Vector PlayerMuzzleStart() {
  Vector muzzle;
  // The muzzle point is relative to the weapon, so it is turned by the weapon's orientation before
  // the weapon's position is added.
  Vector_RotateInto(&HudMuzzlePoint, &HudWeaponDisplay.Orientation, &muzzle);
  Vector_Add(&HudWeaponDisplay.Position, &muzzle);
  return QuarterFromCamera(muzzle);
}

// An orientation whose forward row points from start at the player's
// target point; the camera's when they coincide.
Matrix AimAtTargetPoint(const Vector& start, Vector* direction) {
  Vector d;
  Vector_Sub(&PlayerTarget.Point, &start, &d);
  Vector_NormaliseFixed(&d);
  // A zero vector has no direction to build a matrix from, hence the camera's orientation in that
  // case.
  if (d.x == 0 && d.y == 0 && d.z == 0) {
    const Matrix m = CameraOrientation();
    *direction = Forward(m);
    return m;
  }
  *direction = d;
  Matrix m;
  Matrix_LookAlong(&d, &m);
  return m;
}

// A projectile from the weapon's muzzle along the weapon's orientation.
void LaunchFromMuzzle(StrategyBlock* (*launch)(const Vector*, const Matrix*, int)) {
  const Vector start = PlayerMuzzleStart();
  launch(&start, &HudWeaponDisplay.Orientation, 1);
}

// Null while there is no player display block, so callers test it before use.
StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

const DamageProfile* AmmoProfile(int ammo) {
  if (ammo < 0 || ammo >= NumAmmoTemplates) return nullptr;
  // A difficulty outside 0 to 3 falls back to profile 1 and is not clamped to the nearest end. A
  // bad ammo number gives null, which LaunchBolt accepts.
  const int d = Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1;
  return &AmmoTemplates[ammo].Profiles[d];
}

// Shared by the type 35 and type 70 bolts, which differ in the effect's kind and in the flag that
// ignores their own type.
StrategyBlock* LaunchBolt(int type, const Vector* position, const Matrix* orientation, int fromPlayer,
                          const DamageProfile* profile, Fixed rangeMultiplier, int sfxKind) {
  StrategyBlock* sb = Projectile_Make(type, position, orientation, 3, sizeof(BoltData), fromPlayer);
  if (!sb) return nullptr;
  auto* bolt = static_cast<BoltData*>(sb->DataPtr);
  bolt->Timer = 5 * ONE_FIXED;
  // With no profile the copy in the bolt stays all zero from Projectile_Make.
  if (profile) bolt->Profile = *profile;
  // A multiplier of ONE_FIXED gives a range of 5000, half of it 2500.
  bolt->BlastRange = Fixed_Mul(5000, rangeMultiplier);
  bolt->FromPlayer = fromPlayer;
  bolt->Sound = -1;
  DisplayBlock* block = sb->DisplayPtr;
  block->MinX = block->MinY = block->MinZ = -50;
  block->MaxX = block->MaxY = block->MaxZ = 50;
  // An effect block may not be available; the bolt then flies without one.
  if (SfxBlock* sfx = Sfx_TakeBlock()) {
    sfx->Kind = sfxKind;
    block->Sfx = sfx;
  }
  DynBlock* dyn = sb->DynPtr;
  if (type == 70) dyn->Flags |= DynFlag_IgnoreOwnType;
  // The unit row is used unscaled, which amounts to a speed of 65536, the value of ONE_FIXED.
  dyn->Velocity = Forward(dyn->Orientation);
  FLOW(Light_AddObjectEffect)(block, LightEffect_Bolt);
  GameSound_Start(0, "dp", &dyn->Position, (Random_Next() & 255) - 128);
  return sb;
}

// One flame particle d ahead of the offset point, turned by the matrix.
void EmitFlame(const Vector& base, int placeFromCamera, const Matrix& m, int kind, int32_t forwardLow,
               int32_t forwardCount, int32_t forwardStep) {
  // The distance ahead is random up to about a quarter of FrameTime, so the particles of one frame
  // spread along the jet instead of starting in one spot. At a FrameTime of 1092 it runs from 0 to
  // 272.
  const int32_t d = Fixed_Mul(FrameTime, Random_Next() & 0x3fff);
  // The sideways spread widens with distance: d of 160 gives -10 to 10, and d below 8 gives 0. The
  // test keeps the range from being taken when it would hold a single value.
  const int32_t side = d / 8 > 0 ? (Random_Next() % (d / 8 + 1)) - d / 16 : -d / 16;
  const int32_t up = d / 8 > 0 ? (Random_Next() % (d / 8 + 1)) - d / 16 : -d / 16;
  Vector offset = {side, up, d};
  Vector_Rotate(&offset, &m);
  Vector at = base;
  Vector_Add(&offset, &at);
  // Done after the offset is added, so the spread shrinks to a quarter together with the distance
  // from the camera.
  if (placeFromCamera) at = QuarterFromCamera(at);
  // The forward speed is forwardLow plus 0 to forwardCount - 1 steps: 11392, 512 and 16 give 11392
  // to 19568. The velocity is made in the weapon's frame and then turned into the world.
  Vector v = {RandomIn(-512, 1024), RandomIn(-512, 1024), forwardLow + (Random_Next() % forwardCount) * forwardStep};
  Vector_Rotate(&v, &m);
  Particle_Make(&at, &v, kind);
}

}  // namespace

// ------------------------------------------------------------------ makers

StrategyBlock* Grenade_Launch(int type, const Vector* position, const Matrix* orientation, int fromPlayer) {
  size_t bytes;
  // The size has to match the structure each type is cast to in the second switch. An unknown type
  // leaves here, before anything has been taken.
  switch (type) {
    case 27:
    case 47:
      bytes = sizeof(ProjectileData);
      break;
    case 42:
      bytes = sizeof(FlareData);
      break;
    case 44:
      bytes = sizeof(MineData);
      break;
    default:
      return nullptr;
  }
  StrategyBlock* sb = Projectile_Make(type, position, orientation, 2, bytes, fromPlayer);
  if (!sb) return nullptr;
  DynBlock* dyn = sb->DynPtr;
  dyn->Flags |= type == 27 || type == 47 ? 0x20000u : 0x20004u;
  // The throw goes into the impulse and not the velocity, unlike the rocket and the bolts of
  // LaunchBolt.
  dyn->Impulse = Scaled(Forward(dyn->Orientation), 70000);
  GrenadeSpin(dyn);
  switch (type) {
    case 42: {
      auto* flare = static_cast<FlareData*>(sb->DataPtr);
      flare->Timer = 16 * ONE_FIXED;
      // Set by hand because the zeroed data would leave 0 here, which is not the same as -1.
      flare->Sound = -1;
      flare->Flags &= ~FlareFlag_Stuck;
      FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_Grenade);
      ++LivingFlareCount;
      break;
    }
    case 44: {
      auto* mine = static_cast<MineData*>(sb->DataPtr);
      mine->Timer = 2 * ONE_FIXED;
      mine->Sound = -1;
      break;
    }
    default:
      static_cast<ProjectileData*>(sb->DataPtr)->Timer = 2 * ONE_FIXED;
      break;
  }
  return sb;
}

StrategyBlock* Rocket_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  StrategyBlock* sb = Projectile_Make(29, position, orientation, 3, sizeof(ProjectileData), fromPlayer);
  if (!sb) return nullptr;
  auto* data = static_cast<ProjectileData*>(sb->DataPtr);
  data->Timer = 5 * ONE_FIXED;
  data->Flag = fromPlayer;
  // Flies on plain velocity along its forward row, with no spin or impulse.
  sb->DynPtr->Velocity = Scaled(Forward(sb->DynPtr->Orientation), 80000);
  FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_Rocket);
  return sb;
}

StrategyBlock* EnergyBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  StrategyBlock* sb = Projectile_Make(31, position, orientation, 2, sizeof(ProjectileData), fromPlayer);
  if (!sb) return nullptr;
  auto* data = static_cast<ProjectileData*>(sb->DataPtr);
  data->Timer = 5 * ONE_FIXED;
  data->Flag = fromPlayer;
  DynBlock* dyn = sb->DynPtr;
  if (SfxBlock* sfx = Sfx_TakeBlock()) {
    sfx->Kind = 4;
    sb->DisplayPtr->Sfx = sfx;
  }
  // The motion comes from the impulse together with a gravity vector of its own along y; the
  // velocity is cleared so that nothing else adds to it.
  dyn->Velocity = {};
  dyn->Impulse = Scaled(Forward(dyn->Orientation), 32767);
  dyn->GravityDirection = {0, 80000, 0};
  FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_Bolt);
  return sb;
}

StrategyBlock* SkeeterDisc_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  StrategyBlock* sb = Projectile_Make(69, position, orientation, 3, sizeof(SkeeterDiscData), fromPlayer);
  if (!sb) return nullptr;
  auto* data = static_cast<SkeeterDiscData*>(sb->DataPtr);
  data->Timer = 5 * ONE_FIXED;
  data->Sound = -1;
  // Reading the position is fine here, since Projectile_Make has already returned null for a null
  // one.
  data->Start = *position;
  // The model lives inside the object's data, so the display block's pointer is good only as long
  // as that data is. If the hierarchy is not found, the disc still flies, without a model.
  if (HModelSectionTemplate* root = GetHierarchyByName("mdisk", "Mdisk")) {
    HModel_Attach(&data->Model, root);
    HModel_SetSequence(&data->Model, 7, 33, 2 * ONE_FIXED);
    sb->DisplayPtr->HModel = &data->Model;
  }
  sb->DynPtr->Velocity = Scaled(Forward(sb->DynPtr->Orientation), 20000);
  FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_Rocket);
  return sb;
}

StrategyBlock* PlasmaBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                                 const DamageProfile* profile, Fixed rangeMultiplier) {
  return LaunchBolt(35, position, orientation, fromPlayer, profile, rangeMultiplier, 3);
}

StrategyBlock* DiscBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                               const DamageProfile* profile, Fixed rangeMultiplier) {
  return LaunchBolt(70, position, orientation, fromPlayer, profile, rangeMultiplier, 5);
}

void Grenade_LaunchFromPlayer(int type) {
  const Vector start = PlayerMuzzleStart();
  Grenade_Launch(type, &start, &HudWeaponDisplay.Orientation, 1);
}

StrategyBlock* ImpactGrenade_Make(const Vector* position, const Matrix* orientation, int fromPlayer) {
  StrategyBlock* sb = Projectile_Make(41, position, orientation, 3, sizeof(ProjectileData), fromPlayer);
  if (!sb) return nullptr;
  auto* data = static_cast<ProjectileData*>(sb->DataPtr);
  data->Timer = 5 * ONE_FIXED;
  data->Flag = 1;
  sb->DynPtr->Velocity = Scaled(Forward(sb->DynPtr->Orientation), 100000);
  FLOW(Light_AddObjectEffect)(sb->DisplayPtr, LightEffect_Rocket);
  return sb;
}

void ImpactGrenade_Launch() {
  const Vector start = PlayerMuzzleStart();
  Vector d;
  // The line runs from the muzzle to the target point, so the shot meets the point aimed at
  // although it starts away from the view's centre. The same is done for the spear and the
  // player's plasma bolt.
  const Matrix m = AimAtTargetPoint(start, &d);
  ImpactGrenade_Make(&start, &m, 1);
}

StrategyBlock* Spear_Make(const Vector* position, const Matrix* orientation, int fromPlayer) {
  StrategyBlock* sb = Projectile_Make(32, position, orientation, 3, sizeof(SpearData), fromPlayer);
  if (!sb) return nullptr;
  auto* spear = static_cast<SpearData*>(sb->DataPtr);
  spear->Timer = 5 * ONE_FIXED;
  // A copy of the launch orientation, separate from the one in the dynamics block.
  spear->Orientation = sb->DynPtr->Orientation;
  DisplayBlock* block = sb->DisplayPtr;
  block->MinX = block->MinY = block->MinZ = -10;
  block->MaxX = block->MaxY = block->MaxZ = 10;
  sb->DynPtr->Mass = 1000;
  sb->DynPtr->Velocity = Scaled(Forward(sb->DynPtr->Orientation), 200000);
  return sb;
}

void Spear_Launch() {
  const Vector start = PlayerMuzzleStart();
  Vector d;
  const Matrix m = AimAtTargetPoint(start, &d);
  // A spear that could not be made gives no recoil.
  if (!Spear_Make(&start, &m, 1)) return;
  // The thrower recoils along the weapon's forward row.
  if (StrategyBlock* player = PlayerObject(); player && player->DynPtr) {
    // Added to the impulse already there, so other pushes on the player in the same frame are
    // kept. It follows the weapon's orientation, not the line to the target point.
    const Vector recoil = Scaled(Forward(HudWeaponDisplay.Orientation), -8000);
    Vector_Add(&recoil, &player->DynPtr->Impulse);
  }
}

void PlasmaBolt_LaunchFromPlayer(const DamageProfile* profile, Fixed rangeMultiplier) {
  // From 300 units to the left of the camera towards the target point.
  const Matrix cam = CameraOrientation();
  Vector start = CameraPosition();
  // The camera's first row is its sideways axis, so subtracting 300 times that row shifts the
  // start without moving it forward or up.
  start.x -= Fixed_Mul(cam.m11, 300);
  start.y -= Fixed_Mul(cam.m12, 300);
  start.z -= Fixed_Mul(cam.m13, 300);
  Vector d;
  const Matrix m = AimAtTargetPoint(start, &d);
  PlasmaBolt_Launch(&start, &m, 1, profile, rangeMultiplier);
}

void Spit_Launch() {
  StrategyBlock* player = PlayerObject();
  if (!player || !player->DynPtr) return;
  const DynBlock* p = player->DynPtr;
  const Matrix cam = CameraOrientation();
  for (int made = 0; made < 7; ++made) {
    // Each piece starts again from the camera's orientation, so the random turns do not add up
    // over the burst.
    Matrix turn, m = cam;
    // Both angles fall between -340 and 339, and the third stays 0.
    const Euler e = {(Random_Next() % 680) - 340, (Random_Next() % 680) - 340, 0};
    Matrix_FromEuler(&e, &turn);
    Matrix_Multiply(&m, &turn, &m);
    StrategyBlock* sb = Projectile_Make(48, &p->Position, &m, 3, sizeof(ProjectileData), 1);
    // Ends the burst; the pieces already made fly on.
    if (!sb) return;
    static_cast<ProjectileData*>(sb->DataPtr)->Timer = 5 * ONE_FIXED;
    DynBlock* dyn = sb->DynPtr;
    // All pieces start at the player's position, so they have to ignore their own type or they
    // would meet each other at once.
    dyn->Flags |= DynFlag_IgnoreOwnType | DynFlag_Gravity;
    Vector v = Scaled(Forward(m), 10000);
    // The player's velocity and impulse are added so that the spit keeps its lead over a moving
    // player: at 3000 forward, a piece aimed straight ahead leaves at 13000, still 10000 faster.
    Vector_Add(&p->Velocity, &v);
    Vector_Add(&p->Impulse, &v);
    dyn->Velocity = v;
  }
}

// Does nothing without a hand section, which gives the start position and the pose of the disc's
// model.
void Disc_Throw(StrategyBlock* target, HModelSection* hand) {
  if (!hand) return;
  const Matrix cam = CameraOrientation();
  Vector start = hand->WorldPosition;
  if (target && PlayerTarget.Distance < 1400) {
    // Too near for the arm's swing: from beside the camera.
    StrategyBlock* player = PlayerObject();
    // Falls back to the camera's axes when the player has no dynamics block. The start is then 200
    // units along the first row and 200 along the second.
    const Matrix& o = player && player->DynPtr ? player->DynPtr->Orientation : cam;
    start = CameraPosition();
    start.x += Fixed_Mul(o.m11, 200) + Fixed_Mul(o.m21, 200);
    start.y += Fixed_Mul(o.m12, 200) + Fixed_Mul(o.m22, 200);
    start.z += Fixed_Mul(o.m13, 200) + Fixed_Mul(o.m23, 200);
  }
  StrategyBlock* sb = Projectile_Make(34, &start, &cam, 3, sizeof(DiscData), 1);
  if (!sb) return;
  auto* disc = static_cast<DiscData*>(sb->DataPtr);
  disc->Sound = -1;
  // With a target the disc has ten times as long as without one.
  disc->Timer = target ? 10 * ONE_FIXED : ONE_FIXED;
  if (target) {
    // The name is stored along with the pointer; without a target both stay zero from
    // Projectile_Make.
    disc->Target = target;
    disc->TargetName = target->Name;
  }
  // The disc gets health and armour of its own, so it can be treated as an object that takes
  // damage.
  sb->Damage.Health = sb->Damage.Armour = 100 * ONE_FIXED;
  // Clears the low five bits, sets 0x80 and leaves the others as they were.
  sb->Damage.ToughnessFlags = (sb->Damage.ToughnessFlags & ~0x1Fu) | 0x80u;
  if (HModelSectionTemplate* root = GetHierarchyByName("disk", "Disk")) {
    HModel_Attach(&disc->Model, root);
    HModel_TweenToSequence(&disc->Model, ONE_FIXED / 4, 7, 33, ONE_FIXED, 1);
    sb->DisplayPtr->HModel = &disc->Model;
    if (HModelSection* piece = HModel_FindSectionByName(disc->Model.SectionRoot, "disk")) {
      // Puts the model's piece exactly where the hand section is, so that the disc takes over the
      // hand's pose, even when the object itself starts beside the camera.
      piece->WorldPosition = hand->WorldPosition;
      piece->WorldOrientation = hand->WorldOrientation;
    }
  }
  // The first flight is along the camera's view, with or without a target.
  sb->DynPtr->Velocity = Scaled(Forward(cam), 30000);
}

StrategyBlock* FlyingSection_Launch(HModelSection* section, const Matrix* orientation) {
  const Vector at = section ? section->WorldPosition : Vector{};
  const Matrix throwMatrix = orientation ? *orientation : Identity;
  // The piece keeps the section's own orientation; the matrix handed in
  // only aims the throw.
  const Matrix own = section ? section->WorldOrientation : throwMatrix;
  // Made as a fired object of the "Shell" shape, then given its own type.
  StrategyBlock* sb = Projectile_Make(27, &at, &own, 2, sizeof(FlyingSectionData), 1);
  if (!sb) return nullptr;
  // Changed only after the object exists, because the type given to Projectile_Make also chose its
  // shape.
  sb->BehaviourType = 45;
  auto* data = static_cast<FlyingSectionData*>(sb->DataPtr);
  data->Timer = ONE_FIXED;
  DisplayBlock* block = sb->DisplayPtr;
  DynBlock* dyn = sb->DynPtr;
  // The section and its children leave their model for the piece's own.
  if (section && HModel_DetachSubtree(&data->Model, section)) {
    // Reached only when the section was detached; otherwise the object is still returned, but
    // without a model.
    HModel_SetSequence(&data->Model, 0, 1, ONE_FIXED);
    block->HModel = &data->Model;
    PROVEHMODEL(block->HModel, block);
  }
  dyn->Spin = {RandomIn(-1024, 2048), RandomIn(-1024, 2048), RandomIn(-1024, 2048)};
  dyn->Velocity = {};
  Vector push = {0, -2000, 12000};
  // The push is 12000 forward and -2000 along y in the frame of the throw matrix, so it is turned
  // by that matrix and not by the piece's own orientation.
  Vector_Rotate(&push, &throwMatrix);
  dyn->Impulse = push;
  return sb;
}

// ----------------------------------------------------------------- flames

void Flame_EmitParticles(const Vector* position, const Vector* muzzleOffset, const Matrix* orientation,
                         int fromPlayer, int32_t* accumulator) {
  if (!position || !orientation) return;
  // Time left over from the last call is carried in the accumulator, which keeps the rate even at
  // any frame time. Without one, the remainder is dropped on each call.
  int32_t held = accumulator ? *accumulator : 0;
  held += FrameTime;
  Vector base = *position;
  if (muzzleOffset) Vector_Add(muzzleOffset, &base);
  // One particle for each 546 of time, about 120 a second. With 300 held and a FrameTime of 1092,
  // 1392 makes two particles and leaves 300.
  while (held >= 546) {
    held -= 546;
    EmitFlame(base, fromPlayer, *orientation, 13, 712 * 16, 512, 16);
  }
  if (accumulator) *accumulator = held;
}

void Flame_EmitRemote(const Vector* position, const Matrix* orientation) {
  // Below 547 the count would be 0: 546 * 120 is 65520, just short of 65536.
  if (!position || !orientation || FrameTime < 547) return;
  // Twice the count used for the player's own flame: a FrameTime of 1311 gives 2 from the shift
  // and so 4 particles.
  const int n = 2 * static_cast<int>((static_cast<int64_t>(FrameTime) * 120) >> 16);
  // Neither kind has a case in AffectObject, so these flames harm no object; kind 13 is the one
  // that burns.
  const int kind = DetailFeatureBits & 0x10 ? 15 : 14;
  for (int i = 0; i < n; ++i) EmitFlame(*position, 0, *orientation, kind, 712 * 16, 512, 16);
}

// The player's entry point: the kind picks the launcher, and a kind without a case fires nothing.
// Launch results are dropped, so a failed launch goes unnoticed by the caller.
void PlayerWeapon_FireObject(int kind) {
  switch (kind) {
    case 3: {
      if (FrameTime < 547) return;
      // No remainder is kept between frames, unlike in Flame_EmitParticles, so the fraction is
      // lost. The forward speed here spreads wider, from 3200 to 19568.
      const int n = static_cast<int>((static_cast<int64_t>(FrameTime) * 120) >> 16);
      Vector muzzle;
      Vector_RotateInto(&HudMuzzlePoint, &HudWeaponDisplay.Orientation, &muzzle);
      Vector_Add(&HudWeaponDisplay.Position, &muzzle);
      for (int i = 0; i < n; ++i) EmitFlame(muzzle, 1, HudWeaponDisplay.Orientation, 13, 3200, 16369, 1);
      return;
    }
    case 5:
      LaunchFromMuzzle(Rocket_Launch);
      return;
    case 6:
      // The kind of grenade loaded decides the object type; any other loaded kind launches
      // nothing.
      switch (GrenadeAmmoStore.LoadedKind) {
        case 6:
          Grenade_LaunchFromPlayer(27);
          break;
        case 9:
          Grenade_LaunchFromPlayer(42);
          break;
        case 10:
          Grenade_LaunchFromPlayer(47);
          break;
        case 11:
          Grenade_LaunchFromPlayer(44);
          break;
        default:
          break;
      }
      return;
    case 8:
      ImpactGrenade_Launch();
      return;
    case 15:
      LaunchFromMuzzle(EnergyBolt_Launch);
      return;
    case 16:
      Spear_Launch();
      return;
    case 17:
      // The profile follows the difficulty, and ONE_FIXED leaves the blast range at its full 5000.
      PlasmaBolt_LaunchFromPlayer(AmmoProfile(17), ONE_FIXED);
      return;
    case 21:
      Spit_Launch();
      return;
    case 60:
      LaunchFromMuzzle(SkeeterDisc_Launch);
      return;
    default:
      return;
  }
}
