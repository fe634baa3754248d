// Steering and the marine's look at the ground on the kit's hive, through
// the real loader: NPCs head for the doorway through which their target
// lies, and a marine on the lair's ledge takes its edge for a wall.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "npc/bh_ais_avoid.h"
#include "npc/bh_ais_route.h"
#include "support/kit_hive_fixture.h"
#include "support/npc_world.h"

namespace {

using namespace kit_hive;
using npc_test::MakeTestObject;

class KitHiveSteering : public npc_test::KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    if (HasFatalFailure()) return;
    DynBlock_InitPool();
    for (int k = 0; k < ModuleCount; ++k) MakeModuleObject(Kit(k));
    ViewerModule = Kit(Arena);
  }
  void TearDown() override {
    PlayerDisplayBlock = nullptr;
    ViewerModule = nullptr;
    KitHiveTest::TearDown();
  }
  // The unit direction the steering gives an NPC at `at` toward target.
  static Vector Steer(Vector at, Vector target, int room = -1) {
    StrategyBlock* npc = MakeTestObject(4, at, true);
    EXPECT_NE(npc->containingModule, nullptr);
    if (room >= 0) {
      EXPECT_EQ(npc->containingModule, Kit(room));
    }
    Vector out{};
    EXPECT_EQ(NearAi_SteerToTarget(npc, &out, &target, nullptr), 0);
    return out;
  }
  static Vector Level(Vector from, Vector to) {
    Vector d = {to.x - from.x, 0, to.z - from.z};
    Vector_NormaliseFixed(&d);
    return d;
  }
};

void ExpectNear(const Vector& got, const Vector& expected, const char* what) {
  EXPECT_NEAR(got.x, expected.x, 2) << what;
  EXPECT_EQ(got.y, 0) << what;
  EXPECT_NEAR(got.z, expected.z, 2) << what;
}

TEST_F(KitHiveSteering, ATargetOnTheNpcsOwnFloorIsWalkedToStraight) {
  const Vector at = {LairX - 2000, 0, 2000}, target = {LairX + 3000, -500, -1000};
  const Vector got = Steer(at, target);
  EXPECT_TRUE(Vector_Equal(got, Level(at, target))) << got.x << " " << got.z;
}

TEST_F(KitHiveSteering, ATargetInTheNextCorridorIsReachedThroughTheMiddleOfTheDoorwayEdge) {
  // The corridor's +x floor edge, 50 beyond its middle.
  const int middle = CorridorX(2);
  const Vector doorway = {middle + CorridorLength / 2 + 50, 0, 0};
  const Vector target = {CorridorX(3) + 1000, 0, 800};
  // From the middle of the floor, straight at it.
  ExpectNear(Steer({middle, 0, 0}, target), {ONE_FIXED, 0, 0}, "from the middle");
  // Off the middle, leaning toward it as much as the doorway already lies that way.
  const Vector at = {middle - 1000, 0, 600};
  const double dx = doorway.x - at.x, dz = doorway.z - at.z, ux = middle - at.x, uz = -at.z;
  const double dl = std::hypot(dx, dz), ul = std::hypot(ux, uz);
  const double k = (dx * ux + dz * uz) / (dl * ul);
  const double bx = dx / dl + ux / ul * k, bz = dz / dl + uz / ul * k, bl = std::hypot(bx, bz);
  ExpectNear(Steer(at, target), {int32_t(std::lround(bx / bl * ONE_FIXED)), 0, int32_t(std::lround(bz / bl * ONE_FIXED))},
             "off the middle");
}

TEST_F(KitHiveSteering, SomeRoomsAndThePlayersFloorKeepThePlainDirection) {
  struct Case {
    const char* what;
    Vector at, target;
    bool playerBeside;
    bool viewerKnown;
    int room;
  };
  const Case cases[] = {
      // The gallery takes no portal steering.
      {"gallery", {GalleryX + 1000, 0, 1000}, {ArenaX + 2000, 0, 3000}, false, true, Gallery},
      // The door's floor is 200 deep.
      {"door", {ArenaSize / 2 + 50, 0, 500}, {CorridorX(1), 0, 800}, false, true, HiveDoor},
      {"player on the floor", {CorridorX(2), 0, 0}, {CorridorX(3) + 1000, 0, 800}, true, true, Corridor3},
      {"no viewer", {CorridorX(2), 0, 0}, {CorridorX(3) + 1000, 0, 800}, false, false, Corridor3},
  };
  for (const Case& c : cases) {
    if (c.playerBeside) {
      PlayerDisplayBlock = DisplayBlock_Alloc();
      PlayerDisplayBlock->Position = {c.at.x + 500, 0, c.at.z - 300};
      ViewerModule = Kit(Corridor3);
    }
    if (!c.viewerKnown) ViewerModule = nullptr;
    ExpectNear(Steer(c.at, c.target, c.room), Level(c.at, c.target), c.what);
    PlayerDisplayBlock = nullptr;
    ViewerModule = Kit(Arena);
  }
}

TEST_F(KitHiveSteering, AMarineOnTheLedgeTakesItsDropForAWall) {
  struct Case {
    const char* what;
    Vector at;
    int32_t facing;  // +1 along +x, -1 along -x
    int detected;
  };
  constexpr int ledgeMiddleZ = (LedgeZ0 + LedgeZ1) / 2;
  const Case cases[] = {
      {"on the ledge toward its drop", {LairX + LedgeX0 + 500, -LedgeHeight, ledgeMiddleZ}, -1, 1},
      {"on the ledge away from it", {LairX + LedgeX0 + 500, -LedgeHeight, ledgeMiddleZ}, 1, 0},
      {"on the floor", {LairX - 2000, 0, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    StrategyBlock* marine = MakeTestObject(9, c.at, true);
    DynBlock* d = marine->DynPtr;
    d->Orientation = {0, 0, -c.facing * ONE_FIXED, 0, ONE_FIXED, 0, c.facing * ONE_FIXED, 0, 0};
    d->Velocity = {c.facing * 4000, 0, 0};
    d->Reports = nullptr;
    NpcAvoidance avoidance{};
    EXPECT_EQ(NearAi_DetectObstacle(marine, &avoidance), c.detected) << c.what;
    EXPECT_EQ(avoidance.Phase, c.detected) << c.what;
    if (c.detected) {
      EXPECT_EQ(avoidance.Obstacle, nullptr) << c.what;
      EXPECT_EQ(avoidance.DistanceToGo, 3000) << c.what;
      EXPECT_EQ(avoidance.ContactNormal.x, -c.facing * ONE_FIXED) << c.what;
    }
  }
}

}  // namespace
