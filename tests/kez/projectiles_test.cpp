// Projectile makers, their per-frame behaviours and their save blocks.
#include "kez/projectiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_projectile.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/bh_inanimate.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/inventory.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/win95/levelnames.h"
#include "net/netmsg_block.h"
#include "platform/frametimer.h"
#include "support/dyn_world.h"
#include "support/model_fixture.h"
#include "win95/random.h"
#include "fixed_values.h"

namespace {

using kez_test::DamageCalls;

using kez_test::Identity;

// Filled by the light hook that SetUp installs, in call order, as pairs of display block and
// effect kind. It sits at file level because the hook lambda captures nothing.
std::vector<std::pair<DisplayBlock*, int>> LightEffects;

// Decodes through SaveReader, limited to the four bytes at the offset. It knows nothing of the
// buffer's length, so the caller has to make sure that at + 4 bytes exist.
int32_t I32At(const uint8_t* p, int at) { return SaveReader(p + at, 4).I32(); }

// A world with the player at the origin looking down +z, the weapon at the
// camera, and fired objects given real display blocks.
class Projectiles : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.ViewMatrix = Identity;
    Global_VDB_Ptr = &view_;
    // Passes a failed allocation on as null, which the test of full display pools depends on.
    // Apart from the position, the block keeps whatever DisplayBlock_Alloc gave it.
    Flow.MakeModuleObject = [](Module* d) -> DisplayBlock* {
      DisplayBlock* b = DisplayBlock_Alloc();
      if (b) b->Position = d->WorldPosition;
      return b;
    };
    Flow.ObjectTemplate_SetShapeByName = [](MapBlock*, const char*) {};
    LightEffects.clear();
    Flow.Light_AddObjectEffect = [](DisplayBlock* b, int kind) { LightEffects.push_back({b, kind}); };
    BehaviourTable_Reset();
    Kez.Difficulty = 1;
    // Times are 16.16 seconds, so 4096 is a sixteenth of a second and sixteen frames take exactly
    // 65536 off a timer. Many expected timer values below are a start value less one such frame.
    FrameTime = 4096;
    LivingFlareCount = 0;
    player_ = world_.AddPlayer({0, 0, 0});
    HudWeaponDisplay = {};
    HudWeaponDisplay.Orientation = Identity;
    HudMuzzlePoint = {0, 0, 400};
    PlayerTarget = {};
    // A fixed seed makes the random spins and spit directions repeat from run to run.
    Random_InitFromTicks(7);
  }
  // Runs after the test body's local variables are gone. The load buffer is reset because Load
  // points it at a vector owned by the test, and the view pointer because it refers to a member of
  // this fixture.
  void TearDown() override {
    StrategyBlock_DestroyAll();
    Global_VDB_Ptr = nullptr;
    HudMuzzlePoint = {};
    SaveBuffer_Empty();
    SaveLoad_SetBuffer(nullptr, 0);
  }

  // The newest object, or null.
  static StrategyBlock* Newest() {
    // Relies on new objects being added at the end of the active list, so ask for it straight
    // after the launch that is meant.
    return NumActiveStrategyBlocks ? ActiveStrategyBlocks[NumActiveStrategyBlocks - 1] : nullptr;
  }

  // One frame of the object with the given contact.
  void Touch(StrategyBlock* sb, StrategyBlock* obstacle, Vector normal = {0, 0, -65536}) {
    // The report lives in the fixture, not on the stack, and is hung on the dynamics block for one
    // frame. A null obstacle stands for scenery. The default normal points along -z, straight
    // against something flying down +z.
    report_ = {obstacle, normal, sb->DynPtr->Position, nullptr};
    sb->DynPtr->Reports = &report_;
    Behaviour_RunFrame(sb);
    // Unhooks the report so that a later plain Behaviour_RunFrame sees no contact. The check
    // covers a behaviour that gave up its dynamics block during the frame.
    if (sb->DynPtr) sb->DynPtr->Reports = nullptr;
  }

  // An object that ends is marked here and stays in memory, so tests can still read its data after
  // the frame that ended it.
  static bool Ending(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

  kez_test::DynWorld world_;
  ViewDescriptorBlock view_{};
  StrategyBlock* player_ = nullptr;
  CollisionReport report_{};
};

// ------------------------------------------------------------------ makers

TEST_F(Projectiles, EachMakerSetsItsTimerFlagsMotionAndLight) {
  // One row per maker. A projectile starts with either a velocity or an impulse, and the other is
  // expected to be 0 along z. The flags column lists bits that must be present; extra bits pass,
  // and a row with 0 asks for nothing.
  struct Case {
    int type;
    Fixed timer;
    uint32_t flags;  // dynamics bits that must be set
    Vector velocity, impulse;
    int light;  // -1 none
  };
  const Case cases[] = {
      {27, 2 * 65536, 0x20000, {}, {0, 0, 70000}, -1},
      {47, 2 * 65536, 0x20000, {}, {0, 0, 70000}, -1},
      {42, 16 * 65536, 0x20004, {}, {0, 0, 70000}, LightEffect_Grenade},
      {44, 2 * 65536, 0x20004, {}, {0, 0, 70000}, -1},
      {29, 5 * 65536, 0, {0, 0, 80000}, {}, LightEffect_Rocket},
      {31, 5 * 65536, 0, {}, {0, 0, 32767}, LightEffect_Bolt},
      {69, 5 * 65536, 0, {0, 0, 20000}, {}, LightEffect_Rocket},
      {35, 5 * 65536, 0, {0, 0, 65536}, {}, LightEffect_Bolt},
      {70, 5 * 65536, DynFlag_IgnoreOwnType, {0, 0, 65536}, {}, LightEffect_Bolt},
  };
  const Vector at = {100, -50, 300};
  const DamageProfile profile = {{7, 0, 0, 0, 0, 0}, 0, 17};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Cleared per row, so the two passes below must leave exactly two effects for a lit projectile
    // and none for a row with -1.
    LightEffects.clear();
    for (int fromPlayer : {0, 1}) {
      StrategyBlock* sb = nullptr;
      switch (c.type) {
        case 29: sb = Rocket_Launch(&at, &Identity, fromPlayer); break;
        case 31: sb = EnergyBolt_Launch(&at, &Identity, fromPlayer); break;
        case 69: sb = SkeeterDisc_Launch(&at, &Identity, fromPlayer); break;
        case 35: sb = PlasmaBolt_Launch(&at, &Identity, fromPlayer, &profile, 2 * 65536); break;
        case 70: sb = DiscBolt_Launch(&at, &Identity, fromPlayer, &profile, 65536); break;
        default: sb = Grenade_Launch(c.type, &at, &Identity, fromPlayer); break;
      }
      ASSERT_NE(sb, nullptr);
      EXPECT_EQ(sb->BehaviourType, c.type);
      // Reads the timer without knowing the data type, which works because the timer is the first
      // member of each of these data structs. Moving it would break this cast and the same one in
      // the save tests.
      EXPECT_EQ(*static_cast<Fixed*>(sb->DataPtr), c.timer);
      const DynBlock* d = sb->DynPtr;
      EXPECT_EQ(d->Flags & c.flags, c.flags);
      // A projectile fired by the player must ignore the player, or it could strike him as it
      // leaves. One fired by anyone else must not carry the bit.
      EXPECT_EQ((d->Flags & DynFlag_IgnorePlayer) != 0, fromPlayer != 0);
      EXPECT_EQ(d->Position.z, 300);
      EXPECT_EQ(d->PrevPosition.x, 100);
      EXPECT_EQ(d->Velocity.z, c.velocity.z);
      EXPECT_EQ(d->Impulse.z, c.impulse.z);
      // The spin is random, so the test checks limits, not values: the lower one on x and the
      // upper one on z.
      if (c.type == 27) {
        EXPECT_GE(d->Spin.x, -4096);
        EXPECT_LE(d->Spin.z, 8184);
      }
      if (c.type == 35) {
        // The blast range grows with the last launch argument: 2.0 gives 10000 here, and 1.0 gives
        // the 5000 expected in the save test.
        EXPECT_EQ(static_cast<BoltData*>(sb->DataPtr)->BlastRange, 10000);
      }
      if (c.type == 70) {
        EXPECT_EQ(static_cast<BoltData*>(sb->DataPtr)->Profile.Id, 17);
      }
      if (c.type == 31) {
        EXPECT_EQ(d->GravityDirection.y, 80000);
      }
    }
    if (c.light < 0) {
      EXPECT_TRUE(LightEffects.empty());
    } else {
      ASSERT_EQ(LightEffects.size(), 2u);
      EXPECT_EQ(LightEffects[0].second, c.light);
    }
  }
  // The row of type 42 was launched twice and no frame has run since, so both flares still count
  // as living.
  EXPECT_EQ(LivingFlareCount, 2);
}

// A thrown bottle keeps its own orientation; the matrix it is thrown with
// only aims its push.
TEST_F(Projectiles, AFlyingSectionKeepsItsOwnOrientationAndIsPushedAlongTheThrow) {
  kez_test::ModelTemplates model(kez_test::WalkingLegs());
  kez_test::AttachedModel live(model.root());
  HModelSection* shin = live.Section("Lshin");
  ASSERT_NE(shin, nullptr);
  shin->WorldPosition = {100, -500, 200};
  // The section lies turned a quarter about z; the throw is turned a quarter about y.
  const Matrix own = {0, 65536, 0, -65536, 0, 0, 0, 0, 65536};
  // The two matrices differ on purpose. If the launch mixed them up, the orientation checks or the
  // push checks would fail.
  const Matrix thrown = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
  shin->WorldOrientation = own;
  StrategyBlock* sb = FlyingSection_Launch(shin, &thrown);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(sb->BehaviourType, 45);
  EXPECT_EQ(std::memcmp(&sb->DynPtr->Orientation, &own, sizeof own), 0);
  EXPECT_EQ(std::memcmp(&sb->DisplayPtr->Orientation, &own, sizeof own), 0);
  // The throw's quarter turn about y carries the forward 12000 wholly onto the x axis and leaves y
  // at -2000. Turned by the section's own matrix instead, the push would keep 12000 along z.
  Vector push = {0, -2000, 12000};
  Vector_Rotate(&push, &thrown);
  EXPECT_EQ(sb->DynPtr->Impulse.x, push.x);
  EXPECT_EQ(sb->DynPtr->Impulse.y, push.y);
  EXPECT_EQ(sb->DynPtr->Impulse.z, push.z);
  // Guards the expectation itself: an unturned push has x = 0, so a rotation that did nothing
  // would be noticed.
  EXPECT_NE(push.x, 0);
  // Done by hand because TearDown would destroy the object only after the model and its templates,
  // which are locals here, have gone.
  StrategyBlock_Destroy(sb);
}

// Camera and weapon both sit at (0, -1000, 0). A quarter of the muzzle offset (400, 0, 800) is
// (100, 0, 200), so the rocket must start at (100, -1000, 200).
TEST_F(Projectiles, PlayerWeaponsStartAQuarterOfTheWayToTheMuzzle) {
  view_.ViewPosition = {0, -1000, 0};
  HudWeaponDisplay.Position = {0, -1000, 0};
  HudMuzzlePoint = {400, 0, 800};
  PlayerWeapon_FireObject(5);
  StrategyBlock* rocket = Newest();
  ASSERT_EQ(rocket->BehaviourType, 29);
  EXPECT_EQ(rocket->DynPtr->Position.x, 100);
  EXPECT_EQ(rocket->DynPtr->Position.y, -1000);
  EXPECT_EQ(rocket->DynPtr->Position.z, 200);
  EXPECT_NE(rocket->DynPtr->Flags & DynFlag_IgnorePlayer, 0u);

  // Firing kind 6 launches whatever the grenade store has loaded, so the weapon kind stays the
  // same while LoadedKind picks the projectile type.
  for (auto [kind, type] : {std::pair{6, 27}, {9, 42}, {10, 47}, {11, 44}}) {
    GrenadeAmmoStore.LoadedKind = kind;
    PlayerWeapon_FireObject(6);
    EXPECT_EQ(Newest()->BehaviourType, type);
  }
  const int before = NumActiveStrategyBlocks;
  PlayerWeapon_FireObject(4);  // not a projectile kind
  EXPECT_EQ(NumActiveStrategyBlocks, before);
}

// Muzzle and target both lie on the z axis, so the whole speed must appear in z and nothing in x.
// The thrower gets an impulse the opposite way, -8000 along z.
TEST_F(Projectiles, ASpearFliesAtTheTargetPointAndPushesTheThrowerBack) {
  PlayerTarget.Point = {0, 0, 50000};
  Spear_Launch();
  StrategyBlock* spear = Newest();
  ASSERT_EQ(spear->BehaviourType, 32);
  EXPECT_EQ(spear->DynPtr->Mass, 1000);
  EXPECT_EQ(spear->DynPtr->Velocity.z, 200000);
  EXPECT_EQ(spear->DynPtr->Velocity.x, 0);
  EXPECT_EQ(static_cast<SpearData*>(spear->DataPtr)->Timer, 5 * 65536);
  // The stubbed module maker sets just a position, so this extent has to come from the spear's own
  // set-up.
  EXPECT_EQ(spear->DisplayPtr->MaxX, 10);
  EXPECT_EQ(player_->DynPtr->Impulse.z, -8000);
}

// The limit is a target distance of 1400, exclusive. At 1399 the disc starts at x 200, beside the
// camera at x 0; at 1400 it starts from the hand at x 300.
TEST_F(Projectiles, ADiscStartsBesideTheCameraOnlyForANearTarget) {
  view_.ViewPosition = {0, -1000, 0};
  HModelSection hand{};
  hand.WorldPosition = {300, -900, 100};
  StrategyBlock* target = world_.AddMover(8, {0, 0, 5000}, 9);
  for (auto [distance, x] : {std::pair{1399, 200}, {1400, 300}}) {
    PlayerTarget.Distance = distance;
    Disc_Throw(target, &hand);
    StrategyBlock* disc = Newest();
    ASSERT_EQ(disc->BehaviourType, 34);
    EXPECT_EQ(disc->DynPtr->Position.x, x) << distance;
    auto* data = static_cast<DiscData*>(disc->DataPtr);
    EXPECT_EQ(data->Timer, 10 * 65536);
    EXPECT_EQ(data->Target, target);
    EXPECT_EQ(data->Sound, -1);
    EXPECT_EQ(disc->Damage.Health, 100 * 65536);
    // The mask leaves bits 0x20 and 0x40 out of the comparison. Of the rest, 0x80 must be set and
    // the five low bits clear.
    EXPECT_EQ(disc->Damage.ToughnessFlags & 0x9F, 0x80u);
    EXPECT_EQ(disc->DynPtr->Velocity.z, 30000);
  }
  Disc_Throw(nullptr, &hand);
  // Without a target the timer starts at one second, not ten. That second is the free flight
  // before the disc turns for the player.
  EXPECT_EQ(static_cast<DiscData*>(Newest()->DataPtr)->Timer, 65536);
}

TEST_F(Projectiles, FullPoolsMakeNothingAndLeakNothing) {
  const Vector at = {};
  // 1000 objects.
  while (StrategyBlock_Take()) {
  }
  // Counted once the object pool is empty. A launch that took a display or dynamics block before
  // finding that out has to hand it back, and Spit_Launch returns nothing, so these counts are the
  // only way to tell.
  const int blocks = NumActiveDisplayBlocks, free = DynBlock_FreeCount();
  EXPECT_EQ(Rocket_Launch(&at, &Identity, 1), nullptr);
  Spit_Launch();
  EXPECT_EQ(NumActiveDisplayBlocks, blocks);
  EXPECT_EQ(DynBlock_FreeCount(), free);
  StrategyBlock_DestroyAll();
  // Destroying everything took the player too, so player_ must be set again before the next phases
  // use or count him.
  player_ = world_.AddPlayer({0, 0, 0});

  // 750 display blocks.
  std::vector<DisplayBlock*> taken;
  while (DisplayBlock* b = DisplayBlock_Alloc()) taken.push_back(b);
  const int objects = NumActiveStrategyBlocks;
  EXPECT_EQ(Grenade_Launch(27, &at, &Identity, 1), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, objects);
  // The display blocks go back first, so that the next launch fails for want of a dynamics block
  // and not for the same reason as before.
  for (DisplayBlock* b : taken) DisplayBlock_Free(b);

  // No dynamics block left: the half-made object goes again.
  std::vector<DynBlock*> dyn;
  while (DynBlock* d = DynBlock_Take(3)) dyn.push_back(d);
  EXPECT_EQ(EnergyBolt_Launch(&at, &Identity, 1), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, objects);
  // The player is the one object left and owns one display block, so equal counts mean that the
  // failed bolt kept neither an object nor a display block.
  EXPECT_EQ(NumActiveDisplayBlocks, objects);
  // The pool is shared by the whole program, so blocks taken here must be returned for the tests
  // that follow.
  for (DynBlock* d : dyn) DynBlock_Return(d);
}

TEST_F(Projectiles, ASpitVolleyMakesSevenOrWhatThePoolsAllow) {
  // Gives the volley something to inherit: each spit's speed is its own 10000 plus the player's
  // motion.
  player_->DynPtr->Velocity = {0, 0, 1000};
  Spit_Launch();
  EXPECT_EQ(NumActiveStrategyBlocks, 1 + 7);
  StrategyBlock* spit = Newest();
  EXPECT_EQ(spit->BehaviourType, 48);
  EXPECT_NE(spit->DynPtr->Flags & (DynFlag_IgnoreOwnType | DynFlag_Gravity), 0u);
  // Forward at 10000 turned by up to about 30 degrees each way, plus the player's 1000.
  EXPECT_GT(spit->DynPtr->Velocity.z, 7000 + 1000);
  // A turn can only shorten the forward part, so the unturned shot is the upper limit. Two turns
  // of 30 degrees leave about 10000 x 0.866 x 0.866 = 7500, which stays above the lower limit of
  // 7000.
  EXPECT_LE(spit->DynPtr->Velocity.z, 10000 + 1000);

  while (NumActiveStrategyBlocks < MaxStrategyBlocks - 3) StrategyBlock_Take();
  // Three places are left, so the volley makes three spits and stops. A partial volley is kept,
  // not undone.
  Spit_Launch();
  EXPECT_EQ(NumActiveStrategyBlocks, MaxStrategyBlocks);
}

TEST_F(Projectiles, FlameParticlesComeOnePer546AndTheRestIsCarried) {
  const Vector at = {0, 0, 0};
  int32_t carried = 0;
  const int before = NumActiveParticles;
  // 3 x 546 + 545 = 2183 gives three particles and leaves 545. One more time unit makes 546, which
  // is a fourth particle with nothing over. Carrying the rest keeps the rate at about 120 a second
  // whatever the frame length.
  FrameTime = 3 * 546 + 545;
  Flame_EmitParticles(&at, nullptr, &Identity, 0, &carried);
  EXPECT_EQ(NumActiveParticles - before, 3);
  EXPECT_EQ(carried, 545);
  FrameTime = 1;
  Flame_EmitParticles(&at, nullptr, &Identity, 0, &carried);
  EXPECT_EQ(NumActiveParticles - before, 4);
  EXPECT_EQ(carried, 0);
  EXPECT_EQ(Particles[NumActiveParticles - 1].Kind, 13);
}

// --------------------------------------------------------------- behaviours

TEST_F(Projectiles, AGrenadeBouncesOffCiviliansAndMekraxButGoesOffOnFighters) {
  // Three frames take 3 x 4096 off a two-second timer at most, so a grenade that ends in this test
  // does so because of the contact, not its timer.
  const Vector at = {0, 0, 5000};
  for (auto [type, goesOff] : {std::pair{10, false}, {8, false}, {9, true}, {4, true}, {7, true}, {1, true}}) {
    SCOPED_TRACE(type);
    StrategyBlock* grenade = Grenade_Launch(27, &at, &Identity, 0);
    StrategyBlock* other = type == 1 ? player_ : world_.AddMover(8, {0, 0, 5500}, type);
    auto* data = static_cast<ProjectileData*>(grenade->DataPtr);
    Touch(grenade, other);
    EXPECT_EQ(Ending(grenade), goesOff);
    if (!goesOff) {
      EXPECT_EQ(data->Flag, 1);  // the bounce sound has played for this contact
      Touch(grenade, other);
      EXPECT_EQ(data->Flag, 1);
      // A frame without contact clears the flag, so the next bounce can sound again. While contact
      // lasts it stays set, which prevents the sound from repeating each frame.
      Behaviour_RunFrame(grenade);
      EXPECT_EQ(data->Flag, 0);
    }
  }
}

TEST_F(Projectiles, AGrenadeBlastStrikesAtFullStrengthAndSparesTheGrenade) {
  const Vector at = {0, 0, 5000};
  StrategyBlock* grenade = Grenade_Launch(27, &at, &Identity, 0);
  StrategyBlock* near = world_.AddMover(8, {0, 0, 8000}, 10);
  // Moves the player far out of the blast, leaving the mover 3000 away as the one object to be
  // struck. A single damage call then also proves that the grenade did not damage itself.
  player_->DynPtr->Position = {0, 0, -100000};
  // A timer of 0 sets the grenade off in the next frame without any contact.
  static_cast<ProjectileData*>(grenade->DataPtr)->Timer = 0;
  Behaviour_RunFrame(grenade);
  EXPECT_TRUE(Ending(grenade));
  ASSERT_EQ(DamageCalls.size(), 1u);
  EXPECT_EQ(DamageCalls[0].Object, near);
  EXPECT_EQ(DamageCalls[0].Multiplier, 65536);  // ammunition row 6 has no falloff
}

TEST_F(Projectiles, ADiscWithoutTargetFliesFreeForASecondThenHomes) {
  HModelSection hand{};
  hand.WorldPosition = {0, 0, 1000};
  Disc_Throw(nullptr, &hand);
  StrategyBlock* disc = Newest();
  auto* data = static_cast<DiscData*>(disc->DataPtr);
  // Fifteen frames use 15 x 4096 = 61440 of the 65536, leaving 4096, so the disc must still be
  // without a target.
  for (int frame = 0; frame < 15; ++frame) Behaviour_RunFrame(disc);
  EXPECT_EQ(data->Target, nullptr);
  Behaviour_RunFrame(disc);  // the timer reaches 0
  EXPECT_EQ(data->Target, player_);
  EXPECT_EQ(data->Timer, 10 * 65536);
  // Homing on the player ends once the timer is below -10 s.
  data->Timer = -10 * 65536;
  // The limit is compared with the timer as it stood when the frame began. If the frame's 4096
  // were taken off first, a timer of exactly -10 s would already end the disc.
  Behaviour_RunFrame(disc);
  EXPECT_FALSE(Ending(disc));
  data->Timer = -10 * 65536 - 1;
  Behaviour_RunFrame(disc);
  EXPECT_TRUE(Ending(disc));
}

TEST_F(Projectiles, ADiscThatStrikesItsTargetTurnsHomeAtOnce) {
  HModelSection hand{};
  StrategyBlock* target = world_.AddMover(8, {0, 0, 2000}, 8);
  target->Damage.Health = 100 * 65536;
  // The disc refers to its target by name as well as by pointer, and the name is what its save
  // block stores, so the target needs one of its own before the throw.
  StrategyBlock_NewName(target);
  PlayerTarget.Distance = 2000;
  Disc_Throw(target, &hand);
  StrategyBlock* disc = Newest();
  auto* data = static_cast<DiscData*>(disc->DataPtr);
  Touch(disc, target);
  ASSERT_EQ(DamageCalls.size(), 1u);
  EXPECT_EQ(DamageCalls[0].Object, target);
  EXPECT_EQ(DamageCalls[0].Profile.Id, AmmoTemplates[18].Profiles[1].Id);
  EXPECT_EQ(data->Target, player_);
  // The hit resets the timer to ten seconds and the same frame then takes its 4096 off, so the
  // turn for home happens within the frame of contact.
  EXPECT_EQ(data->Timer, 10 * 65536 - 4096);
  // A disc that went on ignoring the player would pass through the very object it is now homing
  // on.
  EXPECT_EQ(disc->DynPtr->Flags & DynFlag_IgnorePlayer, 0u);
}

TEST_F(Projectiles, ADiscSticksOnASteepHitOrAfterTenBounces) {
  HModelSection hand{};
  hand.WorldPosition = {0, 0, 1000};
  // 46341 / 65536 is just over 0.7071, the cosine of 45 degrees, so a hit nearer to the normal
  // than that sticks at once. Otherwise the bounce count decides: 10 still bounces and 11 sticks.
  struct Case {
    Fixed cosine;
    int bounces;
    bool sticks;
  };
  for (const Case& c : {Case{-46341, 0, true}, Case{-46340, 0, false}, Case{0, 10, false}, Case{0, 11, true}}) {
    SCOPED_TRACE(c.cosine + c.bounces);
    Disc_Throw(player_, &hand);
    StrategyBlock* disc = Newest();
    auto* data = static_cast<DiscData*>(disc->DataPtr);
    data->Bounces = c.bounces;
    // The disc flies along +z; a normal with that z component gives the cosine.
    const int32_t y = Fixed_Sqrt(static_cast<int32_t>((65536LL * 65536 - 1LL * c.cosine * c.cosine) >> 16)) << 8;
    CollisionReport r = {nullptr, {0, -y, c.cosine}, disc->DynPtr->Position, nullptr};
    // Called directly, so nothing but the scenery rule can change the disc's state or its bounce
    // count.
    Disc_HitScenery(disc, &r);
    EXPECT_EQ((data->State & DiscState_Stuck) != 0, c.sticks);
    if (!c.sticks) {
      EXPECT_EQ(data->Bounces, c.bounces + 1);
    }
  }
}

// A disc at rest becomes the disc pickup, lying as its blade lay.
TEST_F(Projectiles, ADiscAtRestBecomesAPickupWhereItsBladeLies) {
  HModelSection hand{};
  Disc_Throw(player_, &hand);
  StrategyBlock* disc = Newest();
  auto* data = static_cast<DiscData*>(disc->DataPtr);
  kez_test::ModelTemplates templates({{"Disk", -1, {}}, {"disk", 0, {}}});
  // The model given by the throw must be let go before the test's own sections are attached in its
  // place.
  HModel_Release(&data->Model);
  ASSERT_NE(HModel_Attach(&data->Model, templates.root()), nullptr);
  HModelSection* blade = HModel_FindSectionByName(data->Model.SectionRoot, "disk");
  ASSERT_NE(blade, nullptr);
  const Vector at = {300, -40, 2500};
  const Matrix lying = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
  blade->WorldPosition = at;
  blade->WorldOrientation = lying;
  blade->ShapeIndex = 5;
  data->Sound = -1;
  DynBlock* dyn = disc->DynPtr;
  // Motion is set on purpose, in velocity and impulse, so the later check can prove that the
  // pickup was brought to rest.
  dyn->Velocity = {0, 0, 5000};
  dyn->Impulse = {0, 100, 0};

  // The same object changes its type from 34 to 39 and gets new data. From here on the disc data
  // pointer taken above no longer describes it and must not be used.
  Disc_MakePickup(disc);
  EXPECT_EQ(disc->BehaviourType, 39);
  const auto* pickup = static_cast<const InanimateData*>(disc->DataPtr);
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->Kind, 3);
  EXPECT_EQ(pickup->Subtype, 18);
  EXPECT_EQ(pickup->Indestructible, 1);
  EXPECT_EQ(pickup->FromDisc, 1);
  EXPECT_EQ(pickup->RespawnTimer, 0);
  EXPECT_EQ(std::memcmp(&dyn->Position, &at, sizeof(Vector)), 0);
  EXPECT_EQ(std::memcmp(&dyn->Orientation, &lying, sizeof(Matrix)), 0);
  // Matrix and angles describe the same pose, so both have to be updated together. Angles left
  // over from the flight would turn the pickup as soon as something rebuilt its matrix from them.
  Euler angles;
  Matrix_ToEuler(&lying, &angles);
  EXPECT_EQ(std::memcmp(&dyn->Angles, &angles, sizeof angles), 0);
  EXPECT_EQ(dyn->Velocity.z | dyn->Impulse.y, 0);
  EXPECT_EQ(disc->ShapeIndex, 5);
  if (disc->DisplayPtr) {
    // The pickup is drawn from a single shape, the blade's, so the display block must no longer
    // refer to the disc's section model.
    EXPECT_EQ(disc->DisplayPtr->HModel, nullptr);
    EXPECT_EQ(disc->DisplayPtr->ShapeIndex, 5);
  }
}

TEST_F(Projectiles, DiscSteeringTurnsByAStepTheShorterWayAndSnapsWithinOne) {
  // Angles run to 4096 a turn. From 3000 the way up to 4096 is shorter, giving 3256; from 500 the
  // way down is, giving 244. From 4000 the goal is 96 away across the wrap, less than one step, so
  // the yaw becomes exactly 0. An exact half turn, from 2048, goes upwards.
  struct Case {
    Angle from;
    Vector target;
    int shift;
    Angle yaw;
  };
  // Target straight ahead along +z is yaw 0; along +x is 1024.
  const Case cases[] = {
      {2048, {0, 0, 5000}, 4, 2048 + 256}, {2048, {0, 0, 5000}, 2, 2048 + 1024}, {100, {0, 0, 5000}, 4, 0},
      {4000, {0, 0, 5000}, 4, 0},          {3000, {0, 0, 5000}, 4, 3256},        {500, {0, 0, 5000}, 4, 244},
      {0, {5000, 0, 0}, 4, 256},
  };
  // The step is the frame time shifted right: 4096 >> 4 = 256 and 4096 >> 2 = 1024. The expected
  // yaws hold for this frame time alone.
  FrameTime = 4096;
  for (const Case& c : cases) {
    DynBlock dyn{};
    dyn.Angles.y = c.from;
    const Vector at = {};
    Disc_SteerTowards(&at, &c.target, &dyn, c.shift);
    EXPECT_EQ(dyn.Angles.y, c.yaw) << c.from << " shift " << c.shift;
  }
}

TEST_F(Projectiles, ReflectingAZeroVelocityAnswersZeroAndKeepsTheDirection) {
  DynBlock dyn{};
  dyn.Angles = {10, 20, 30};
  const Vector still = {}, normal = {0, 0, -65536};
  // A zero velocity has no direction to normalise or reflect, so the answer is 0 and the angles
  // stay as they were.
  EXPECT_EQ(Projectile_ReflectOffSurface(&still, &normal, &dyn), 0);
  EXPECT_EQ(dyn.Angles.y, 20);
  const Vector ahead = {0, 0, 30000};
  // The answer is the cosine between the flight direction and the normal. Flying straight into the
  // surface gives -1.0, that is -65536.
  EXPECT_EQ(Projectile_ReflectOffSurface(&ahead, &normal, &dyn), -65536);
}

TEST_F(Projectiles, AMineBeepsFasterAsItsTimeRunsOutAndACharacterSetsItOff) {
  const Vector at = {0, 0, 0};
  StrategyBlock* mine = Grenade_Launch(44, &at, &Identity, 0);
  auto* data = static_cast<MineData*>(mine->DataPtr);
  // Landing freezes the mine and replaces its two-second flight timer with twenty seconds, from
  // which the same frame is already taken off.
  Touch(mine, nullptr, {0, -65536, 0});
  ASSERT_NE(mine->DynPtr->Flags & DynFlag_Frozen, 0u);
  ASSERT_EQ(data->Timer, 20 * 65536 - 4096);
  // Out of reach, so that he does not cut the timer short while the beep rate is sampled.
  player_->DynPtr->Position = {0, 0, 100000};  // far away

  // Measures how much one frame adds to the beep accumulator at a given time left. Both fields are
  // set first, so the samples do not depend on each other.
  auto accumulated = [&](Fixed timer) {
    data->Timer = timer;
    data->Accumulator = 0;
    Behaviour_RunFrame(mine);
    return data->Accumulator;
  };
  // A larger step per frame means more frequent beeps. The order is tested, not the amounts.
  const int32_t early = accumulated(19 * 65536), middle = accumulated(10 * 65536), late = accumulated(2 * 65536);
  EXPECT_LT(early, middle);
  EXPECT_LT(middle, late);

  data->Timer = 10 * 65536;
  StrategyBlock* marine = world_.AddMover(8, {3999, 0, 0}, 9);
  Behaviour_RunFrame(mine);
  // The marine at 3999 cuts ten seconds to a quarter: 16384 less this frame's 4096 is 12288. Two
  // more frames leave 4096 and the third reaches 0, which is when the mine must go off.
  EXPECT_EQ(data->Timer, 65536 / 4 - 4096);
  for (int frame = 0; frame < 2; ++frame) Behaviour_RunFrame(mine);
  EXPECT_FALSE(Ending(mine));
  Behaviour_RunFrame(mine);
  EXPECT_TRUE(Ending(mine));
  EXPECT_FALSE(DamageCalls.empty());
  EXPECT_EQ(DamageCalls[0].Object, marine);

  // 4000 away is out of reach.
  StrategyBlock* other = Grenade_Launch(44, &at, &Identity, 0);
  Touch(other, nullptr, {0, -65536, 0});
  // The reach is exclusive, so one unit further than before the timer keeps running down from
  // twenty seconds.
  marine->DynPtr->Position = {4000, 0, 0};
  Behaviour_RunFrame(other);
  EXPECT_GT(static_cast<MineData*>(other->DataPtr)->Timer, 65536);
}

TEST_F(Projectiles, ASkeeterDiscFiresOnlyAfterItsFirstSecondAndEndsThatFrame) {
  kez_test::SectionSpec section;
  section.name = "Mdisk";
  kez_test::ModelTemplates model({section});
  const Vector at = {0, 0, 0};
  StrategyBlock* skeeter = SkeeterDisc_Launch(&at, &Identity, 1);
  auto* data = static_cast<SkeeterDiscData*>(skeeter->DataPtr);
  HModel_Attach(&data->Model, model.root());
  StrategyBlock* vorrak = world_.AddMover(8, {0, 0, 3000}, 7);
  vorrak->Damage.Health = 100 * 65536;
  const int before = NumActiveStrategyBlocks;
  // The disc starts with five seconds, so 4.0 means that its first second has just passed. It
  // fires strictly below that value, and the timer is tested before the frame is taken off, which
  // is why the first of the two frames does nothing.
  data->Timer = 4 * 65536;
  Behaviour_RunFrame(skeeter);
  EXPECT_EQ(NumActiveStrategyBlocks, before);
  EXPECT_FALSE(Ending(skeeter));
  Behaviour_RunFrame(skeeter);  // now below 4.0 s: a bolt at the marine
  // One target within view of the disc yields one bolt, and the disc is spent in the same frame.
  EXPECT_EQ(NumActiveStrategyBlocks, before + 1);
  EXPECT_EQ(Newest()->BehaviourType, 70);
  EXPECT_TRUE(Ending(skeeter));
  StrategyBlock_Destroy(skeeter);  // before its model's templates go
}

TEST_F(Projectiles, AFlaresLightFadesWithItsTimer) {
  InitialiseLightBlocks();
  // The recording stub makes no lights. This test reads a real light's brightness, so the engine's
  // own function is put back after its light blocks have been initialised.
  Flow.Light_AddObjectEffect = Light_AddObjectEffect;
  const Vector at = {0, 0, 0};
  StrategyBlock* flare = Grenade_Launch(42, &at, &Identity, 0);
  ASSERT_GT(flare->DisplayPtr->NumLights, 0);
  auto* data = static_cast<FlareData*>(flare->DataPtr);
  for (Fixed timer : {16 * 65536, 8 * 65536, 65536}) {
    data->Timer = timer;
    Behaviour_RunFrame(flare);
    const Fixed b = flare->DisplayPtr->Lights[0]->Brightness;
    // Brightness is the remaining share of sixteen seconds times a flickering level between 229377
    // and 262144, plus 1. With eight seconds left the share is a half, so the result lies between
    // 114689 and 131073.
    EXPECT_GE(b, Fixed_Mul(262144 - 32767, timer / 16) + 1) << timer;
    EXPECT_LE(b, Fixed_Mul(262144, timer / 16) + 1) << timer;
  }
  data->Timer = 0;
  Behaviour_RunFrame(flare);
  EXPECT_TRUE(Ending(flare));
  // The count drops in the frame that ends the flare, not later when the object is destroyed.
  EXPECT_EQ(LivingFlareCount, 0);
}

// A flare the water surface caught floats on it and no longer sticks to
// what it touches; one out of water sticks.
TEST_F(Projectiles, AFlareInWaterFloatsInsteadOfSticking) {
  constexpr uint32_t FloatingOnWater = 0x4000;
  // No level of its own: the water lies at height 0 whatever ran before.
  CurrentLevelName[0] = '\0';
  for (bool inWater : {true, false}) {
    SCOPED_TRACE(inWater);
    const Vector at = {400, -700, 900};
    StrategyBlock* flare = Grenade_Launch(42, &at, &Identity, 0);
    ASSERT_NE(flare, nullptr);
    ASSERT_NE(flare->DisplayPtr, nullptr);
    auto* data = static_cast<FlareData*>(flare->DataPtr);
    // Sets the floating state by hand instead of flying the flare into water: gravity off,
    // floating bit on. Both passes then get the same contact, so this line alone explains the
    // different outcomes.
    if (inWater) flare->DynPtr->Flags = (flare->DynPtr->Flags & ~DynFlag_Gravity) | FloatingOnWater;
    Touch(flare, nullptr, {0, -65536, 0});
    EXPECT_EQ((data->Flags & FlareFlag_Stuck) != 0, !inWater);
    EXPECT_EQ((flare->DynPtr->Flags & DynFlag_Frozen) != 0, !inWater);
    // Afloat it rides the surface: the ripples' height over the level's
    // water height (0 here).
    if (inWater) {
      // The flare started at y -700 and is brought to the surface in a single frame, while its x
      // and z stay where they were.
      EXPECT_EQ(flare->DynPtr->Position.y, Ripple_HeightAt(at.x, at.z));
    }
    EXPECT_FALSE(Ending(flare));
    StrategyBlock_Destroy(flare);
  }
  // These flares were destroyed directly and did not run out by their timers, so the count is put
  // back by hand for whatever runs next.
  LivingFlareCount = 0;
}

// -------------------------------------------------------------- save blocks

class ProjectileSaves : public Projectiles {
 protected:
  void SetUp() override {
    Projectiles::SetUp();
    SaveBuffer_Empty();
  }
  // The saved bytes, the world emptied, then the bytes loaded again.
  std::vector<uint8_t> SaveAndClear(StrategyBlock* sb) {
    // The bytes are copied out because the save buffer is shared and the next save overwrites it.
    // Only sb is destroyed, so its pointer is dead afterwards, while the player and any target
    // stay for the load to find.
    SaveBuffer_Empty();
    Behaviour_Functions(sb->BehaviourType).Save(sb);
    std::vector<uint8_t> bytes(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
    StrategyBlock_Destroy(sb);
    return bytes;
  }
  // The loader reads from the caller's vector, so that must outlive the call. The block is found
  // by its kind, 2, and its size comes from the second word. Refusal shows as an unchanged object
  // count and gives null.
  StrategyBlock* Load(const std::vector<uint8_t>& bytes) {
    const int before = NumActiveStrategyBlocks;
    SaveLoad_SetBuffer(bytes.data(), bytes.size());
    const uint8_t* block = SaveBlock_TakeNext(2);
    if (!block) return nullptr;
    SaveSlot_LoadObject(block, I32At(block, 4));
    return NumActiveStrategyBlocks > before ? Newest() : nullptr;
  }
};

TEST_F(ProjectileSaves, EachWriterPutsItsFieldsAtTheirOffsets) {
  const Vector at = {11, 22, 33};
  StrategyBlock* grenade = Grenade_Launch(27, &at, &Identity, 0);
  static_cast<ProjectileData*>(grenade->DataPtr)->Flag = 1;
  const DamageProfile profile = {{1, 2, 3, 4, 5, 6}, 0x123, 17};
  StrategyBlock* bolt = PlasmaBolt_Launch(&at, &Identity, 1, &profile, 65536);
  StrategyBlock* spear = Spear_Make(&at, &Identity, 0);
  auto* s = static_cast<SpearData*>(spear->DataPtr);
  s->TipOffset = {5, 6, 7};
  s->Impaled = 1;
  // The extra bit 0x100 shows that a writer does not copy the flags blindly: the words expected at
  // 84 and 88 are both 1.
  s->Flags = SpearFlag_Stuck | 0x100;
  HModelSection hand{};
  hand.WorldPosition = at;
  StrategyBlock* target = world_.AddMover(8, {0, 0, 5000}, 9);
  StrategyBlock_NewName(target);
  // Far enough for the disc to start from the hand. It therefore shares x = 11 with the others, as
  // the common position check below needs.
  PlayerTarget.Distance = 5000;
  Disc_Throw(target, &hand);
  StrategyBlock* disc = Newest();
  static_cast<DiscData*>(disc->DataPtr)->Bounces = 3;

  struct Case {
    StrategyBlock* sb;
    int32_t size;
    int dynAt;
    std::vector<std::pair<int, int32_t>> words;
  };
  // The first 20 bytes hold kind, size, type and name; a type's own fields follow up to the
  // dynamics copy, which fills the last 336 bytes, as in 32 + 336 = 368. In the bolt row
  // 0x00020001 is the first two damage values, 1 and 2, as 16-bit halves with the lower one first.
  const Case cases[] = {
      {grenade, 368, 32, {{20, 2 * 65536}, {24, 1}, {28, 0}}},
      {bolt, 392, 56, {{20, 5 * 65536}, {24, 1}, {28, 0x00020001}, {40, 0x123}, {44, 17}, {48, 5000}}},
      {spear, 432, 96, {{20, 5 * 65536}, {24, 65536}, {60, 5}, {68, 7}, {84, 1}, {88, 1}, {92, 0}}},
      {disc, 416, 80, {{20, 10 * 65536}, {28, 3}, {56, disc->Integrity}, {60, 100 * 65536}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sb->BehaviourType);
    SaveBuffer_Empty();
    Behaviour_Functions(c.sb->BehaviourType).Save(c.sb);
    const uint8_t* b = SaveBuffer_Data();
    ASSERT_GE(SaveBuffer_Used(), static_cast<size_t>(c.size));
    EXPECT_EQ(I32At(b, 0), 2);
    EXPECT_EQ(I32At(b, 4), c.size);
    EXPECT_EQ(I32At(b, 8), c.sb->BehaviourType);
    EXPECT_EQ(std::memcmp(b + 12, c.sb->Name.bytes, 8), 0);
    for (auto [at, value] : c.words) EXPECT_EQ(I32At(b, at), value) << "offset " << at;
    // The dynamics copy: position at +96, the contact list at +168 as 0.
    EXPECT_EQ(I32At(b, c.dynAt + 96), 11);
    EXPECT_EQ(I32At(b, c.dynAt + 168), 0);
  }
  // The target is written as its eight-byte name, since a pointer would mean nothing in a later
  // session. It is saved again because the buffer is reused for each case above.
  SaveBuffer_Empty();
  Behaviour_Functions(disc->BehaviourType).Save(disc);
  EXPECT_EQ(std::memcmp(SaveBuffer_Data() + 48, target->Name.bytes, 8), 0);
}

TEST_F(ProjectileSaves, StuckSpearsFlyingDiscsAndStuckMinesComeBackByteForByte) {
  const Vector at = {1000, -200, 3000};
  StrategyBlock* spear = Spear_Make(&at, &Identity, 0);
  Touch(spear, nullptr);
  ASSERT_NE(static_cast<SpearData*>(spear->DataPtr)->Flags & SpearFlag_Stuck, 0u);

  StrategyBlock* mine = Grenade_Launch(44, &at, &Identity, 0);
  Touch(mine, nullptr, {0, -65536, 0});

  StrategyBlock* target = world_.AddMover(8, {0, 0, 9000}, 9);
  target->Damage.Health = 100 * 65536;
  StrategyBlock_NewName(target);
  HModelSection hand{};
  hand.WorldPosition = at;
  PlayerTarget.Distance = 9000;
  Disc_Throw(target, &hand);
  StrategyBlock* disc = Newest();
  Behaviour_RunFrame(disc);

  for (StrategyBlock* sb : {spear, mine, disc}) {
    SCOPED_TRACE(sb->BehaviourType);
    // Name, timer and position are copied now because SaveAndClear destroys the object. Saving the
    // loaded object again and comparing all bytes then catches a field that was written but not
    // restored, even one not checked by name.
    const StrategyBlockName name = sb->Name;
    const Fixed timer = *static_cast<Fixed*>(sb->DataPtr);
    const Vector was = sb->DynPtr->Position;
    const std::vector<uint8_t> saved = SaveAndClear(sb);
    StrategyBlock* back = Load(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back->Name.bytes, name.bytes, 8), 0);
    EXPECT_EQ(*static_cast<Fixed*>(back->DataPtr), timer);
    EXPECT_EQ(back->DynPtr->Position.z, was.z);
    EXPECT_EQ(back->DynPtr->Position.x, was.x);
    SaveBuffer_Empty();
    Behaviour_Functions(back->BehaviourType).Save(back);
    ASSERT_EQ(SaveBuffer_Used(), saved.size());
    EXPECT_EQ(std::memcmp(SaveBuffer_Data(), saved.data(), saved.size()), 0);
    if (back->BehaviourType == 34) {
      // The saved name leads back to the same live mover, which was not destroyed with the disc.
      EXPECT_EQ(static_cast<DiscData*>(back->DataPtr)->Target, target);
    }
    // It carries on where it was.
    Behaviour_RunFrame(back);
    EXPECT_LT(*static_cast<Fixed*>(back->DataPtr), timer);
  }
}

TEST_F(ProjectileSaves, ADiscWhoseTargetIsGoneFliesFreeThenHomes) {
  StrategyBlock* target = world_.AddMover(8, {0, 0, 9000}, 9);
  target->Damage.Health = 100 * 65536;
  StrategyBlock_NewName(target);
  HModelSection hand{};
  PlayerTarget.Distance = 9000;
  Disc_Throw(target, &hand);
  StrategyBlock* disc = Newest();
  // One frame's worth of time, so that the first frame after loading already brings the timer to 0
  // and sends the disc to the player.
  static_cast<DiscData*>(disc->DataPtr)->Timer = 4096;
  const std::vector<uint8_t> saved = SaveAndClear(disc);
  // Destroyed after saving and before loading, so the name in the block matches no object and the
  // target must come back as null.
  StrategyBlock_Destroy(target);
  StrategyBlock* back = Load(saved);
  ASSERT_NE(back, nullptr);
  auto* data = static_cast<DiscData*>(back->DataPtr);
  EXPECT_EQ(data->Target, nullptr);
  Behaviour_RunFrame(back);
  EXPECT_EQ(data->Target, player_);
}

TEST_F(ProjectileSaves, UnsavedKindsWrongSizesAndBadDynamicsLeaveNothing) {
  const Vector at = {};
  for (int type : {33, 36, 43, 48}) EXPECT_EQ(Behaviour_Functions(type).Save, nullptr) << type;

  StrategyBlock* rocket = Rocket_Launch(&at, &Identity, 0);
  std::vector<uint8_t> saved = SaveAndClear(rocket);
  const int objects = NumActiveStrategyBlocks, blocks = NumActiveDisplayBlocks, dyn = DynBlock_FreeCount();

  std::vector<uint8_t> wrongSize = saved;
  // The size word and the real length are changed together, so the block is consistent in itself
  // and has to be refused because 364 is not this type's size.
  SaveWriter(wrongSize.data() + 4, 4).I32(364);
  wrongSize.resize(364);
  EXPECT_EQ(Load(wrongSize), nullptr);

  std::vector<uint8_t> badShape = saved;
  SaveWriter(badShape.data() + 32 + 204, 4).I32(9);  // the collision shape, 0..4
  EXPECT_EQ(Load(badShape), nullptr);
  // Neither refused block may leave anything behind: objects, display blocks and dynamics blocks
  // must all be back at the counts taken before the first load.
  EXPECT_EQ(NumActiveStrategyBlocks, objects);
  EXPECT_EQ(NumActiveDisplayBlocks, blocks);
  EXPECT_EQ(DynBlock_FreeCount(), dyn);

  // Pointer bytes in the copy restore no pointer.
  std::vector<uint8_t> pointer = saved;
  // Loading the dynamics bytes as they are would leave this number in the contact list, and the
  // next frame would follow it as a pointer.
  SaveWriter(pointer.data() + 32 + 168, 8).I32(0x12345678);
  StrategyBlock* back = Load(pointer);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DynPtr->Reports, nullptr);
}

}  // namespace

// ------------------------------------------------------- network game

// A host's network game: its projectiles tell the other machines what
// becomes of them.
class NetworkProjectiles : public Projectiles {
 protected:
  // The base set-up comes first. The network layer is then reset before the state is filled in,
  // since a reset afterwards could wipe it. The local id matches the first slot, which makes this
  // machine a player in its own game.
  void SetUp() override {
    Projectiles::SetUp();
    Multiplayer_ResetLayer();
    Kez.NetworkMode = 1;
    LocalDPID = 1;
    NetGame.State = 2;
    NetGame.Slots[0].DPID = 1;
  }
  void TearDown() override {
    // The network game is switched off before the base class destroys the remaining objects, so
    // that their removal runs as in a single-player game.
    Kez.NetworkMode = 0;
    LocalDPID = DPID_None;
    Multiplayer_ResetLayer();
    Projectiles::TearDown();
  }
  // The reliable block's messages of that type.
  static std::vector<const uint8_t*> Sent(int type) {
    // Walks the block from behind its header, message by message, using each one's size to find
    // the next. A negative size means the rest cannot be read, so the walk stops there. The
    // pointers lead into the block itself and hold only until it is next changed.
    std::vector<const uint8_t*> found;
    for (int at = NetBlockHeaderBytes; at < ReliableBlock.Used;) {
      const int n = NetMsg_Size(ReliableBlock.Bytes + at, ReliableBlock.Used - at);
      if (n < 0) break;
      if (ReliableBlock.Bytes[at] == type) found.push_back(ReliableBlock.Bytes + at);
      at += n;
    }
    return found;
  }
};

TEST_F(NetworkProjectiles, ARocketsEndSendsItsRemovalOnce) {
  const Vector at = {0, 0, 0};
  StrategyBlock* rocket = Rocket_Launch(&at, &Identity, 1);
  ASSERT_NE(rocket, nullptr);
  StrategyBlock* vorrak = world_.AddMover(8, {0, 0, 3000}, 7);
  vorrak->Damage.Health = 100 * 65536;
  Touch(rocket, vorrak);
  ASSERT_TRUE(Ending(rocket));
  const auto removed = Sent(NetMsg_ObjectRemoved);
  ASSERT_EQ(removed.size(), 1u);
  // The object's network id follows the one-byte message type, so it starts at offset 1.
  EXPECT_EQ(SaveReader(removed[0] + 1, 4).I32(), NetMsg_ObjectId(rocket));
}

TEST_F(NetworkProjectiles, AFiringSkeeterDiscSendsItsSound) {
  kez_test::SectionSpec section;
  section.name = "Mdisk";
  kez_test::ModelTemplates model({section});
  const Vector at = {0, 0, 0};
  StrategyBlock* skeeter = SkeeterDisc_Launch(&at, &Identity, 1);
  auto* data = static_cast<SkeeterDiscData*>(skeeter->DataPtr);
  HModel_Attach(&data->Model, model.root());
  world_.AddMover(8, {0, 0, 3000}, 7)->Damage.Health = 100 * 65536;
  // Just below 4.0 s, so the disc fires in the very next frame and a single run is enough.
  data->Timer = 4 * 65536 - 1;
  Behaviour_RunFrame(skeeter);
  ASSERT_TRUE(Ending(skeeter));
  const auto sounds = Sent(NetMsg_Sound);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(SaveReader(sounds[0] + 1, 4).I32(), 186);
  // Firing also ends the disc, so the same frame must send one sound and one removal.
  EXPECT_EQ(Sent(NetMsg_ObjectRemoved).size(), 1u);
  StrategyBlock_Destroy(skeeter);  // before its model's templates go
}
