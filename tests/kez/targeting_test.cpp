// Targeting and aim.
#include "kez/targeting.h"

#include <gtest/gtest.h>

#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/hud.h"
#include "kez/player.h"
#include "kez/weapons.h"
#include "platform/window.h"
#include "support/dyn_world.h"

#include <memory>
#include <vector>
#include "fixed_values.h"

namespace {

using kez_test::Identity;

// A 640x480 screen seen from the origin along +z.
class TargetingTest : public ::testing::Test {
 protected:
  // Screen geometry is saved because it outlives the test; the aim point is in 16.16 pixels, so
  // 320 << 16 by 240 << 16 is the screen's centre and aims straight along +z.
  void SetUp() override {
    saved_ = ScreenGeometry;
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    view_.ViewMatrix = Identity;
    view_.ProjectionX = 320;
    view_.ProjectionY = 240;
    Global_VDB_Ptr = &view_;
    HudAimPoint[0] = 320 << 16;
    HudAimPoint[1] = 240 << 16;
    Target_ClearAutoTarget();
    AutoTargetScreenPoint[0] = AutoTargetScreenPoint[1] = 0;
  }
  void TearDown() override {
    Global_VDB_Ptr = nullptr;
    ScreenGeometry = saved_;
    HudAimPoint[0] = HudAimPoint[1] = 0;
    Target_ClearAutoTarget();
    // The on-screen list may still point at this test's display blocks, so its count is cleared.
    NumOnScreenBlocks = 0;
  }

  // A creature with a box to be seen by, its centre at (x, 0, z).
  StrategyBlock* AddCreature(int32_t x, int32_t z) {
    StrategyBlock* sb = world_.AddMover(8, {x, 200, z}, 4);
    // shapes_ owns the shape, since the display block only points at its header.
    shapes_.push_back(kez_test::SolidBlock(-200, 200, -400, -200, 200));
    DisplayBlock* block = sb->DisplayPtr;
    block->ShapeIndex = shapes_.back()->PlaceInShapeList();
    block->ShapeHeader = shapes_.back()->header();
    block->Orientation = Identity;
    block->Radius = 400;
    sb->Damage.Health = 100 * ONE_FIXED;
    return sb;
  }

  kez_test::DynWorld world_;
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes_;
  ViewDescriptorBlock view_{};
  ScreenGeometryBlock saved_{};
};

// The point lies 80 pixels right of centre, and 80 / 320 is 0.25, or 16384 in 16.16. The vector's
// length is about 67553, so normalising gives 15895 and 63579. The ratio x / z survives
// normalising and is checked on its own.
TEST_F(TargetingTest, TheAimPointGivesTheDirectionBeforeNormalising) {
  HudAimPoint[0] = 400 << 16;
  HudAimPoint[1] = 240 << 16;
  Target_AimFromScreen(nullptr, nullptr);
  // (16384, 0, 65536) normalised.
  EXPECT_NEAR(AimDirection.x, 15895, 2);
  EXPECT_EQ(AimDirection.y, 0);
  EXPECT_NEAR(AimDirection.z, 63579, 2);
  EXPECT_NEAR((double)AimDirection.x / AimDirection.z, 0.25, 0.0005);
  // Down the screen: three quarters of the vertical scale.
  HudAimPoint[0] = 320 << 16;
  // 80 pixels down is a third of 240, and three quarters of that is again 0.25.
  HudAimPoint[1] = 320 << 16;
  Target_AimFromScreen(nullptr, nullptr);
  EXPECT_NEAR((double)AimDirection.y / AimDirection.z, 0.25, 0.0005);
}

TEST_F(TargetingTest, NothingStruckGivesTheFarPointAndNoSection) {
  WeaponSlot slot{};
  slot.WeaponId = 0;
  Target_PlayersTarget(&slot);
  EXPECT_EQ(PlayerTarget.Object, nullptr);
  EXPECT_EQ(PlayerTarget.Section, nullptr);
  EXPECT_EQ(PlayerTarget.Point.x, 0);
  // With nothing in the way the point lies 128 * 65536 units straight ahead.
  EXPECT_EQ(PlayerTarget.Point.z, 128 * 65536);
  EXPECT_EQ(TripleSightValid, 0);

  // The wall's near face is at z 5000 and the ray starts at the origin along +z, so depth and
  // distance agree.
  DisplayBlock* wall = world_.AddScenery(kez_test::SolidBlock(-2000, 2000, -4000, 5000, 6000), {0, 2000, 0});
  Target_PlayersTarget(&slot);
  EXPECT_EQ(PlayerTarget.Object, wall);
  EXPECT_EQ(PlayerTarget.Point.z, 5000);
  EXPECT_EQ(PlayerTarget.Distance, 5000);
}

// A target crossing at 1000 against a projectile speed of 2000 needs a sideways share of one half:
// 32768 in x, and cos 30 degrees, 56756, in z. The target's range of 10000 does not enter into it.
TEST_F(TargetingTest, InterceptionLeadsASidewaysTargetAndNeverOneOnTheLineAtOrAboveTheSpeed) {
  const Vector from{0, 0, 0}, target{0, 0, 10000};
  Vector out{1, 2, 3};
  const Vector sideways{1000, 0, 0};
  ASSERT_EQ(Projectile_InterceptDirection(&from, &target, &sideways, 2000, &out), 1);
  EXPECT_NEAR(out.x, 32768, 1);
  EXPECT_EQ(out.y, 0);
  EXPECT_NEAR(out.z, 56756, 1);
  // Motion along the line of fire at 2000 or more is refused whether it recedes or approaches, and
  // out keeps its earlier value.
  for (const Vector& v : {Vector{0, 0, 2000}, Vector{0, 0, -2000}, Vector{0, 0, 3000}}) {
    out = {1, 2, 3};
    EXPECT_EQ(Projectile_InterceptDirection(&from, &target, &v, 2000, &out), 0) << v.z;
    EXPECT_EQ(out.x, 1);
  }
  // Coinciding points give no direction to aim in, so the answer is 0 as well.
  EXPECT_EQ(Projectile_InterceptDirection(&from, &from, &sideways, 2000, &out), 0);
}

// Up is negative y: the point is 1500 above the player's origin standing and 800 crouched.
TEST_F(TargetingTest, ThePlayersAimPointIsAtTheChestStandingOrCrouched) {
  StrategyBlock* player = world_.AddPlayer({0, 0, 0});
  world_.Status.Status = 1;  // alive
  player->DisplayPtr->Orientation = Identity;
  Vector p;
  Target_PointOfDisplayBlock(player->DisplayPtr, &p);
  EXPECT_EQ(p.y, -1500);
  world_.Status.Crouched = 1;
  Target_PointOfDisplayBlock(player->DisplayPtr, &p);
  EXPECT_EQ(p.y, -800);
  // Dead: the camera.
  world_.Status.Status = 0;
  view_.ViewPosition = {7, 8, 9};
  Target_PointOfDisplayBlock(player->DisplayPtr, &p);
  EXPECT_EQ(p.z, 9);

  // A far object: its position raised by 500; one without dynamics: nothing.
  StrategyBlock* far = world_.AddMover(8, {100, 200, 300});
  // Without a display block the point comes from the dynamics position: 200 - 500 = -300.
  far->DisplayPtr = nullptr;
  Target_PointOfStrategyBlock(far, &p);
  EXPECT_EQ(p.y, -300);
  far->DynPtr = nullptr;
  p = {1, 1, 1};
  Target_PointOfStrategyBlock(far, &p);
  EXPECT_EQ(p.y, 1);
}

TEST_F(TargetingTest, TheLockHoldsOnlyWithinFourteenThirtySecondsOfTheScreen) {
  world_.AddPlayer({0, 0, 0});
  world_.Status.CurrentSlot = 0;
  world_.Status.Slots[0].WeaponId = 2;
  struct Case {
    int32_t x;  // at depth 10000: offset = x x 320 / 10000 pixels
    bool locked;
  } cases[] = {{0, true}, {8740, true}, {8750, false}, {-8750, false}};
  // Fourteen thirty-seconds of 640 pixels is 280. An x of 8740 lands 279.68 pixels off centre and
  // locks; 8750 lands on exactly 280 and does not, so the limit itself is outside.
  for (const Case& c : cases) {
    StrategyBlock* npc = AddCreature(c.x, 10000);
    NumOnScreenBlocks = 1;
    OnScreenBlocks[0] = npc->DisplayPtr;
    Target_AutoSelect(0, 0);
    EXPECT_EQ(AutoTarget == npc->DisplayPtr, c.locked) << c.x;
    // Without a lock the marker rests at the centre. The product is taken in 64 bits because 8740
    // * 320 * 65536 overflows 32.
    const int32_t expected = c.locked ? (320 << 16) + (int32_t)((int64_t)c.x * 320 * 65536 / 10000) : 320 << 16;
    EXPECT_NEAR(AutoTargetScreenPoint[0], expected, 1) << c.x;
    // The call answers last frame's lock.
    EXPECT_EQ(Target_AutoSelect(0, 0), AutoTarget) << c.x;
    StrategyBlock_Destroy(npc);
  }
  // The targeting-off switch: no lock at all.
  StrategyBlock* npc = AddCreature(0, 10000);
  // NumOnScreenBlocks is still 1 from the loop, so only the entry needs replacing.
  OnScreenBlocks[0] = npc->DisplayPtr;
  AutoGunMode = 1;
  Target_AutoSelect(0, 0);
  EXPECT_EQ(AutoTarget, nullptr);
  AutoGunMode = 0;
  // A dead creature is no target.
  npc->Damage.Health = 0;
  Target_AutoSelect(0, 0);
  EXPECT_EQ(AutoTarget, nullptr);
}

}  // namespace
