#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "support/dyn_world.h"
#include "kez/collision.h"
#include "kez/dynamics.h"
#include "test_support.h"
#include "win95/fail.h"

using kez_test::DynWorld;

namespace {

CollisionPolygon Quad(Vector a, Vector b, Vector c, Vector d, Vector normal) {
  CollisionPolygon p{};
  p.NumVertices = 4;
  p.Vertices[0] = a, p.Vertices[1] = b, p.Vertices[2] = c, p.Vertices[3] = d;
  p.Normal = normal;
  return p;
}

// A floor quad at height y (normal up), wide enough to pass under any box here.
CollisionPolygon Floor(int32_t y, int32_t half = 5000) {
  return Quad({-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}, {0, -65536, 0});
}

void SetBox(DynBlock* d, Vector min, Vector max) { DynBlock_SetCorners(d, min.x, max.x, min.y, max.y, min.z, max.z); }

}  // namespace

TEST(CollisionGather, ATwoSidedPolygonGivesTwoOppositeEntries) {
  DynWorld world;
  world.AddScenery(engine_test::TwoSidedQuad(1000, 1000), {0, 0, 500});
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  mover->DynPtr->Flags = 0;
  SetBox(mover->DynPtr, {-100, -200, -100}, {100, 0, 100});
  mover->DynPtr->Displacement = {0, 0, 1000};
  Dynamics_GatherSweptPolygons(mover);
  ASSERT_EQ(NumCollisionPolygons, 2);
  EXPECT_EQ(CollisionBuffer[0].Normal.z, -CollisionBuffer[1].Normal.z);
  EXPECT_NE(CollisionBuffer[0].Normal.z, 0);
  EXPECT_EQ(CollisionBuffer[1].Vertices[0].x, CollisionBuffer[0].Vertices[3].x);
  EXPECT_EQ(CollisionBuffer[0].Vertices[0].z, 500);

  // Out of reach of the sweep nothing is gathered.
  mover->DynPtr->Displacement = {0, 0, -1000};
  Dynamics_GatherSweptPolygons(mover);
  EXPECT_EQ(NumCollisionPolygons, 0);
}

TEST(CollisionGather, BufferAndBlockingListAreCapped) {
  DynWorld world;
  // 1600 two-sided quads in one place: 3200 candidate entries.
  std::vector<Vector> points;
  std::vector<engine_test::PolygonSpec> polygons;
  for (int i = 0; i < 1600; ++i) {
    const int32_t y = -i;
    const int base = (int)points.size();
    points.insert(points.end(), {{-500, y, -500}, {500, y, -500}, {500, y, 500}, {-500, y, 500}});
    polygons.push_back({PolygonType_Untextured, {base, base + 1, base + 2, base + 3}, PolyFlag_NoBackFace, 0, {}});
  }
  world.AddScenery(std::make_unique<engine_test::TestShape>(points, polygons));
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  SetBox(mover->DynPtr, {-100, -2000, -100}, {100, 0, 100});
  mover->DynPtr->Displacement = {0, 100, 0};
  Dynamics_GatherSweptPolygons(mover);
  EXPECT_EQ(NumCollisionPolygons, MaxCollisionPolygons);
  MoveDirection = {0, 65536, 0};
  EXPECT_EQ(Dynamics_FindBlockingPolygons(65536, mover), MaxBlockingPolygons);
}

TEST(CollisionTests, BoxSweepTouchingAtOneCornerAnswersZero) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  SetBox(mover->DynPtr, {-100, -200, -100}, {100, 0, 100});
  MoveDirection = {0, 65536, 0};
  // The plane x + y + z = 200 touches only corner 0 (maximum x, y and z);
  // its normal points towards the box.
  const int32_t c = 37837;  // 65536 / sqrt(3)
  CollisionPolygon p = Quad({100, 0, 100}, {300, 0, -100}, {100, 200, -100}, {}, {-c, -c, -c});
  p.NumVertices = 3;
  EXPECT_EQ(Dynamics_BoxPolygonSweep(mover, &p, 8192), 0);
  // Moving away is not approaching.
  MoveDirection = {0, -65536, 0};
  EXPECT_EQ(Dynamics_BoxPolygonSweep(mover, &p, 8192), -1);
}

TEST(CollisionTests, PolygonInBoxBoundaryAndRejection) {
  const Vector c0 = {100, 0, 100}, c7 = {-100, -200, -100};
  const CollisionPolygon onFace = Quad({100, 0, -100}, {100, 0, 100}, {100, -200, 100}, {100, -200, -100}, {65536, 0, 0});
  EXPECT_EQ(Dynamics_PolygonInBox(&onFace, &c0, &c7), 1);
  const CollisionPolygon beyond = Quad({101, 0, -100}, {101, 0, 100}, {101, -200, 100}, {101, -200, -100}, {65536, 0, 0});
  EXPECT_EQ(Dynamics_PolygonInBox(&beyond, &c0, &c7), 0);
  // A large floor through the middle of the box: no vertex or edge inside.
  const CollisionPolygon through = Floor(-100);
  EXPECT_EQ(Dynamics_PolygonInBox(&through, &c0, &c7), 1);
  // An edge crossing the box with both ends outside.
  const CollisionPolygon crossing = Quad({-500, -50, 0}, {500, -50, 0}, {500, -50, 5000}, {-500, -50, 5000}, {0, -65536, 0});
  EXPECT_EQ(Dynamics_PolygonInBox(&crossing, &c0, &c7), 1);
}

TEST(CollisionTests, ADegenerateNormalIsLoggedAndRejected) {
  kez_test::TempDir dir;
  Dx_SetUserDirectory(dir.path().c_str());
  const Vector c0 = {100, 0, 100}, c7 = {-100, -200, -100};
  CollisionPolygon p = Floor(-100);
  p.Normal = {};
  EXPECT_EQ(Dynamics_PolygonInBox(&p, &c0, &c7), 0);
  Dx_SetUserDirectory(nullptr);
  std::ifstream log(dir.path() + "/dx_error.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("POLY NORMAL IS 0 0 0"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("POLY NO OF VERTICES 4"), std::string::npos);
  EXPECT_NE(text.str().find("POLY POINT IS -5000 -100 -5000"), std::string::npos);
}

TEST(CollisionTests, SphereOnAWallSetsTheStepHeightForLowTops) {
  struct Case {
    int32_t topAboveBottom, expected;
  };
  for (Case c : {Case{300, 310}, Case{460, 77}, Case{449, 459}}) {
    DynWorld world;
    StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
    mover->DynPtr->Radius = 500;
    StepHeight = 77;
    const Vector point = {0, -500, 0};  // the sphere's bottom at y 0
    const int32_t top = -c.topAboveBottom;
    const CollisionPolygon wall = Quad({-1000, 0, 0}, {1000, 0, 0}, {1000, top, 0}, {-1000, top, 0}, {0, 0, -65536});
    EXPECT_EQ(Dynamics_SphereTouchesPolygon(mover, &wall, &point), 1);
    EXPECT_EQ(StepHeight, c.expected) << c.topAboveBottom;
  }
}

TEST(CollisionTests, PointCrossingNeedsASteepEnoughApproach) {
  const CollisionPolygon wall = Quad({-1000, 0, 0}, {1000, 0, 0}, {1000, -1000, 0}, {-1000, -1000, 0}, {0, 0, -65536});
  const Vector position = {0, -500, -1000};
  struct Case {
    int32_t dirZ;
    bool crosses;
  };
  for (Case c : {Case{499, false}, Case{500, true}, Case{65536, true}, Case{-65536, false}}) {
    MoveDirection = {0, 0, c.dirZ};
    const int32_t t = Dynamics_PointPolygonCrossing(&position, &wall, 1 << 30);
    if (c.crosses)
      EXPECT_GE(t, 0) << c.dirZ;
    else
      EXPECT_EQ(t, -1) << c.dirZ;
  }
  MoveDirection = {0, 0, 65536};
  EXPECT_EQ(Dynamics_PointPolygonCrossing(&position, &wall, 65536 * 1000), 1000);
  EXPECT_EQ(Dynamics_PointPolygonCrossing(&position, &wall, 1000), -1);
}

TEST(CollisionObjects, SkipRulesForPickupsAndThePlayer) {
  DynWorld world;
  StrategyBlock* player = world.AddPlayer({0, 0, 0});
  StrategyBlock* pickup = world.AddMover(DynTemplate_Pickup, {300, 0, 0}, 39);
  StrategyBlock* shy = world.AddMover(DynTemplate_Bouncing, {-300, 0, 150}, 20);  // has 0x100
  StrategyBlock* crate = world.AddMover(DynTemplate_Static, {-150, 0, 250}, 30);
  crate->DynPtr->Flags &= ~DynFlag_Frozen;
  for (StrategyBlock* sb : {player, pickup, shy, crate}) Dynamics_SetObjectExtents(sb);
  NumDynamicsMovers = 0;
  for (StrategyBlock* sb : {player, pickup, shy, crate}) DynamicsMovers[NumDynamicsMovers++] = sb;

  auto sources = [] {
    std::set<const StrategyBlock*> s;
    for (int i = 0; i < NumCollisionPolygons; ++i) s.insert(CollisionBuffer[i].Source->Strategy);
    return s;
  };
  player->DynPtr->Displacement = {};
  Dynamics_SetSweptBounds(player, nullptr);
  NumCollisionPolygons = 0;
  Dynamics_GatherObjectBoxes(player);
  auto seen = sources();
  EXPECT_FALSE(seen.count(pickup));
  EXPECT_FALSE(seen.count(shy));
  EXPECT_TRUE(seen.count(crate));

  shy->DynPtr->Displacement = {};
  Dynamics_SetSweptBounds(shy, nullptr);
  NumCollisionPolygons = 0;
  Dynamics_GatherObjectBoxes(shy);
  seen = sources();
  EXPECT_FALSE(seen.count(player));
  EXPECT_TRUE(seen.count(crate));

  // The bounds gatherer keeps the player off pickups too.
  NumCollisionPolygons = 0;
  Dynamics_GatherBoundsObjectBoxes(player);
  seen = sources();
  EXPECT_FALSE(seen.count(pickup));
  EXPECT_TRUE(seen.count(crate));
}

TEST(CollisionObjects, AnOrientedBoxOffersItsOwnFaceNormals) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  mover->DynPtr->Flags = 0;
  SetBox(mover->DynPtr, {-100, -100, -100}, {100, 0, 100});
  StrategyBlock* other = world.AddMover(5, {0, 0, 150});
  other->DynPtr->Flags = 0;
  other->DynPtr->Shape = DynShape_OrientedBox;
  other->DynPtr->Orientation = {0, 0, 65536, 0, 65536, 0, -65536, 0, 0};
  SetBox(other->DynPtr, {-100, -100, 120}, {100, 0, 250});
  NumDynamicsMovers = 0;
  DynamicsMovers[NumDynamicsMovers++] = other;
  DynamicsMovers[NumDynamicsMovers++] = mover;
  NumCollisionPolygons = 0;
  Dynamics_GatherBoundsObjectBoxes(mover);
  ASSERT_EQ(NumCollisionPolygons, 6);
  // Maximum z takes row 3, (-65536, 0, 0).
  EXPECT_EQ(CollisionBuffer[1].Normal.x, -65536);
  EXPECT_EQ(CollisionBuffer[2].Normal.z, 65536);
}
