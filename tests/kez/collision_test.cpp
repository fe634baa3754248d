#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "support/dyn_world.h"
#include "kez/collision.h"
#include "kez/dynamics.h"
#include "kez/dynamics_grid.h"
#include "platform/frametimer.h"
#include "test_support.h"
#include "win95/fail.h"

using kez_test::DynWorld;

namespace {

CollisionPolygon PolygonQuad(Vector a, Vector b, Vector c, Vector d, Vector normal) {
  CollisionPolygon p{};
  p.NumVertices = 4;
  p.Vertices[0] = a, p.Vertices[1] = b, p.Vertices[2] = c, p.Vertices[3] = d;
  p.Normal = normal;
  return p;
}

// A floor quad at height y (normal up), wide enough to pass under any box here.
CollisionPolygon Floor(int32_t y, int32_t half = 5000) {
  return PolygonQuad({-half, y, -half}, {half, y, -half}, {half, y, half}, {-half, y, half}, {0, -65536, 0});
}

void SetBox(DynBlock* d, Vector min, Vector max) { DynBlock_SetCorners(d, min.x, max.x, min.y, max.y, min.z, max.z); }

bool SamePolygon(const CollisionPolygon& a, const CollisionPolygon& b) {
  auto same = [](const Vector& u, const Vector& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  if (a.NumVertices != b.NumVertices || a.Source != b.Source || !same(a.Normal, b.Normal)) return false;
  for (int k = 0; k < a.NumVertices; ++k)
    if (!same(a.Vertices[k], b.Vertices[k])) return false;
  return true;
}

// 1600 two-sided quads stacked a unit apart, 1000 across: 3200 candidate
// entries. Every fifth leans when asked.
std::unique_ptr<engine_test::TestShape> StackOfQuads(bool leaning) {
  std::vector<Vector> points;
  std::vector<engine_test::PolygonSpec> polygons;
  for (int i = 0; i < 1600; ++i) {
    const int32_t y = -i, lean = leaning && i % 5 == 0 ? 300 : 0;
    const int base = (int)points.size();
    points.insert(points.end(), {{-500, y, -500}, {500, y - lean, -500}, {500, y - lean, 500}, {-500, y, 500}});
    polygons.push_back({PolygonType_Untextured, {base, base + 1, base + 2, base + 3}, PolyFlag_NoBackFace, 0, {}});
  }
  return std::make_unique<engine_test::TestShape>(points, polygons);
}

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
  world.AddScenery(StackOfQuads(false));
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  SetBox(mover->DynPtr, {-100, -2000, -100}, {100, 0, 100});
  mover->DynPtr->Displacement = {0, 100, 0};
  Dynamics_GatherSweptPolygons(mover);
  EXPECT_EQ(NumCollisionPolygons, MaxCollisionPolygons);
  MoveDirection = {0, 65536, 0};
  EXPECT_EQ(Dynamics_FindBlockingPolygons(65536, mover), MaxBlockingPolygons);
}

// The passes' gather keeps, in order, the polygons of the full gather that
// face the move or whose normal is off the axes, and those it leaves out
// still count against the cap.
TEST(CollisionGather, ThePassesGatherKeepsWhatCanFaceTheMoveWithinTheCap) {
  DynWorld world;
  world.AddScenery(StackOfQuads(true));
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  mover->DynPtr->Flags = DynFlag_SceneryOnly;
  SetBox(mover->DynPtr, {-100, -2000, -100}, {100, 0, 100});
  mover->DynPtr->Displacement = {0, 100, 0};
  Dynamics_GatherSweptPolygons(mover);
  ASSERT_EQ(NumCollisionPolygons, MaxCollisionPolygons);
  std::vector<CollisionPolygon> expected;
  for (int i = 0; i < NumCollisionPolygons; ++i) {
    const Vector& n = CollisionBuffer[i].Normal;
    if (n.x != 0 || n.z != 0 || n.y < 0) expected.push_back(CollisionBuffer[i]);
  }
  ASSERT_LT(expected.size(), 2000u);
  Collision_GatherForPasses(mover);
  ASSERT_EQ(NumCollisionPolygons, (int)expected.size());
  for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(SamePolygon(CollisionBuffer[k], expected[k])) << k;
}

TEST(CollisionTests, BoxSweepTouchingAtOneCornerAnswersZero) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  SetBox(mover->DynPtr, {-100, -200, -100}, {100, 0, 100});
  MoveDirection = {0, 65536, 0};
  // The plane x + y + z = 200 touches only corner 0 (maximum x, y and z);
  // its normal points towards the box.
  const int32_t c = 37837;  // 65536 / sqrt(3)
  CollisionPolygon p = PolygonQuad({100, 0, 100}, {300, 0, -100}, {100, 200, -100}, {}, {-c, -c, -c});
  p.NumVertices = 3;
  EXPECT_EQ(Dynamics_BoxPolygonSweep(mover, &p, 8192), 0);
  // Moving away is not approaching.
  MoveDirection = {0, -65536, 0};
  EXPECT_EQ(Dynamics_BoxPolygonSweep(mover, &p, 8192), -1);
}

TEST(CollisionTests, PolygonInBoxBoundaryAndRejection) {
  const Vector c0 = {100, 0, 100}, c7 = {-100, -200, -100};
  const CollisionPolygon onFace = PolygonQuad({100, 0, -100}, {100, 0, 100}, {100, -200, 100}, {100, -200, -100}, {65536, 0, 0});
  EXPECT_EQ(Dynamics_PolygonInBox(&onFace, &c0, &c7), 1);
  const CollisionPolygon beyond = PolygonQuad({101, 0, -100}, {101, 0, 100}, {101, -200, 100}, {101, -200, -100}, {65536, 0, 0});
  EXPECT_EQ(Dynamics_PolygonInBox(&beyond, &c0, &c7), 0);
  // A large floor through the middle of the box: no vertex or edge inside.
  const CollisionPolygon through = Floor(-100);
  EXPECT_EQ(Dynamics_PolygonInBox(&through, &c0, &c7), 1);
  // An edge crossing the box with both ends outside.
  const CollisionPolygon crossing = PolygonQuad({-500, -50, 0}, {500, -50, 0}, {500, -50, 5000}, {-500, -50, 5000}, {0, -65536, 0});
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
    const CollisionPolygon wall = PolygonQuad({-1000, 0, 0}, {1000, 0, 0}, {1000, top, 0}, {-1000, top, 0}, {0, 0, -65536});
    EXPECT_EQ(Dynamics_SphereTouchesPolygon(mover, &wall, &point), 1);
    EXPECT_EQ(StepHeight, c.expected) << c.topAboveBottom;
  }
}

TEST(CollisionTests, PointCrossingNeedsASteepEnoughApproach) {
  const CollisionPolygon wall = PolygonQuad({-1000, 0, 0}, {1000, 0, 0}, {1000, -1000, 0}, {-1000, -1000, 0}, {0, 0, -65536});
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

namespace {

// What the movers' gathers put in the buffer, in order.
std::vector<CollisionPolygon> GatherAll(StrategyBlock* mover) {
  std::vector<CollisionPolygon> out;
  Dynamics_GatherSweptPolygons(mover);
  Dynamics_GatherObjectBoxes(mover);
  out.assign(CollisionBuffer, CollisionBuffer + NumCollisionPolygons);
  Dynamics_GatherBoundsPolygons(mover);
  Dynamics_GatherBoundsObjectBoxes(mover);
  out.insert(out.end(), CollisionBuffer, CollisionBuffer + NumCollisionPolygons);
  const Vector& p = mover->DynPtr->Position;
  Dynamics_GatherBoxPolygons(p.x - 700, p.y - 700, p.z - 700, p.x + 700, p.y + 700, p.z + 700);
  out.insert(out.end(), CollisionBuffer, CollisionBuffer + NumCollisionPolygons);
  return out;
}

// Panels standing about a module away from the origin: hidden ones, hidden
// ones that still stop movers, two-sided ones and triangles among them.
std::unique_ptr<engine_test::TestShape> Panels(std::mt19937& random) {
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  std::vector<Vector> points;
  std::vector<engine_test::PolygonSpec> polygons;
  const int32_t flags[] = {0, PolyFlag_Hidden, PolyFlag_Hidden | PolyFlag_HiddenSolid, PolyFlag_NoBackFace};
  for (int i = 0; i < 120; ++i) {
    const int32_t x = pick(-5000, 5000), y = pick(-3000, 0), z = pick(-5000, 5000), w = pick(50, 800);
    const int base = (int)points.size();
    points.insert(points.end(), {{x - w, y, z}, {x + w, y, z}, {x + w, y - w, z}, {x - w, y - w, z}});
    std::vector<int32_t> corners = {base, base + 1, base + 2, base + 3};
    if (i % 5 == 0) corners.pop_back();
    polygons.push_back({PolygonType_Untextured, corners, flags[i % 4], 0, {}});
  }
  return std::make_unique<engine_test::TestShape>(points, polygons);
}

// A room crowded with 300 movers of all kinds, prepared for a frame.
void FillWithMovers(DynWorld& world, std::mt19937& random) {
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  world.AddScenery(engine_test::BoxRoom(5000, 6000, 5000));
  world.AddScenery(Panels(random), {300, -200, 700});
  world.AddPlayer({0, 0, 0});
  for (int i = 0; i < 300; ++i) {
    // Mostly small boxes crowded round the origin, some too big for the
    // grid's cells, a few far out on the negative side.
    const int32_t half = i % 37 == 0 ? 4000 : pick(10, 700);
    const int32_t spread = i % 11 == 0 ? 60000 : 6000;
    const int behaviour = i % 5 == 0 ? 23 : i % 3 == 0 ? 30 : 0;
    StrategyBlock* sb = world.AddMover(i % 7 == 0 ? DynTemplate_Pickup : DynTemplate_Npc,
                                       {pick(-spread, spread), pick(-3000, 3000), pick(-spread, spread)}, behaviour,
                                       half);
    DynBlock* d = sb->DynPtr;
    if (i % 4 == 0) d->Flags |= DynFlag_IgnoreOwnType;
    if (i % 9 == 0) d->Flags |= DynFlag_IgnorePlayer;
    if (i % 6 == 0) d->Flags |= DynFlag_PassHidden;
    if (i % 13 == 0) sb->DisplayPtr->Flags |= DBFlag_NotDrawn;
    d->Velocity = {pick(-60000, 60000), pick(-60000, 60000), pick(-60000, 60000)};
  }
  FrameTime = 4096;
  Dynamics_PrepareFrame();
}

}  // namespace

// The frame's grid, solid list and kept module polygons only save time:
// every mover gathers the same polygons in the same order as by the full
// walks, also after movers jump across cells and crowd into cells that had
// no room kept for them.
TEST(CollisionFrame, GathersMatchTheFullWalkInsideAFrame) {
  DynWorld world;
  std::mt19937 random(25);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  FillWithMovers(world, random);
  ASSERT_GT(NumDynamicsMovers, 250);

  for (int round = 0; round < 4; ++round) {
    Collision_BeginFrame();
    std::vector<std::vector<CollisionPolygon>> fast;
    for (int i = 0; i < NumDynamicsMovers; ++i) fast.push_back(GatherAll(DynamicsMovers[i]));
    Collision_EndFrame();
    size_t gathered = 0;
    for (int i = 0; i < NumDynamicsMovers; ++i) {
      const std::vector<CollisionPolygon> full = GatherAll(DynamicsMovers[i]);
      gathered += full.size();
      ASSERT_EQ(fast[i].size(), full.size()) << "round " << round << " mover " << i;
      for (size_t k = 0; k < full.size(); ++k)
        ASSERT_TRUE(SamePolygon(fast[i][k], full[k])) << "round " << round << " mover " << i << " entry " << k;
    }
    EXPECT_GT(gathered, (size_t)NumDynamicsMovers * 12);  // the scene is crowded enough to show a miss

    // A third of the movers jump, most into another cell; the grid hears
    // of each jump as the frame's moves would tell it.
    auto jump = [](int i, const Vector& by) {
      DynBlock* d = DynamicsMovers[i]->DynPtr;
      Vector_Add(&by, &d->Position);
      for (Vector& c : d->Corners) Vector_Add(&by, &c);
      MoverGrid_Update(i);
    };
    Collision_BeginFrame();
    for (int i = round % 3; i < NumDynamicsMovers; i += 3)
      jump(i, {pick(-5000, 5000), pick(-2500, 2500), pick(-5000, 5000)});
    // A tenth crowd onto one spot.
    for (int i = round; i < NumDynamicsMovers; i += 10) {
      const Vector& at = DynamicsMovers[i]->DynPtr->Position;
      jump(i, {pick(-300, 300) + 2000 - at.x, pick(-100, 100) - at.y, pick(-300, 300) - 1000 - at.z});
    }
    std::vector<std::vector<CollisionPolygon>> moved;
    for (int i = 0; i < NumDynamicsMovers; ++i) moved.push_back(GatherAll(DynamicsMovers[i]));
    Collision_EndFrame();
    for (int i = 0; i < NumDynamicsMovers; ++i) {
      const std::vector<CollisionPolygon> full = GatherAll(DynamicsMovers[i]);
      ASSERT_EQ(moved[i].size(), full.size()) << "after jumps, round " << round << " mover " << i;
      for (size_t k = 0; k < full.size(); ++k)
        ASSERT_TRUE(SamePolygon(moved[i][k], full[k])) << "after jumps, round " << round << " mover " << i;
    }
  }
}

// Inside a pass the search for blocking polygons looks only at those within
// the pass's reach; it finds the same list as the search over the whole
// buffer, at every fraction up to the pass's and beyond it.
TEST(CollisionFrame, APassFindsWhatTheWholeBufferGives) {
  DynWorld world;
  std::mt19937 random(118);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  FillWithMovers(world, random);
  auto blocking = [] { return std::vector<CollisionPolygon>(BlockingPolygons, BlockingPolygons + NumBlockingPolygons); };
  int blocked = 0, searches = 0;
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    StrategyBlock* mover = DynamicsMovers[i];
    DynBlock* d = mover->DynPtr;
    if (d->Remaining == 0) continue;
    Dynamics_GatherSweptPolygons(mover);
    Dynamics_GatherObjectBoxes(mover);
    MoveDirection = d->Displacement;
    Vector_NormaliseFixed(&MoveDirection);
    const Fixed reach = i % 4 == 0 ? 65536 : pick(1, 65536);
    for (Fixed fraction : {reach, 0, reach / 2, pick(0, reach), pick(0, reach), reach + 1, 65536}) {
      const int count = Dynamics_FindBlockingPolygons(fraction, mover);
      const std::vector<CollisionPolygon> whole = blocking();
      Collision_BeginPass(mover, reach);
      EXPECT_EQ(Dynamics_IsBlocked(fraction, mover), count > 0);
      ASSERT_EQ(Dynamics_FindBlockingPolygons(fraction, mover), count) << "mover " << i << " at " << fraction;
      Collision_EndPass();
      for (int k = 0; k < count; ++k) ASSERT_TRUE(SamePolygon(BlockingPolygons[k], whole[k])) << "mover " << i;
      blocked += count > 0;
      ++searches;
    }
  }
  EXPECT_GT(blocked, searches / 10);  // enough contacts to show a miss
  EXPECT_LT(blocked, searches);
}

// Inside a frame the passes' gather notes what a pass wants of each box
// face as it stores it; the pass then finds what the exact search over
// the same buffer finds.
TEST(CollisionFrame, APassAfterThePassesGatherFindsWhatTheExactSearchFinds) {
  DynWorld world;
  std::mt19937 random(117);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  FillWithMovers(world, random);
  Collision_BeginFrame();
  int blocked = 0, searches = 0;
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    StrategyBlock* mover = DynamicsMovers[i];
    DynBlock* d = mover->DynPtr;
    if (d->Remaining == 0) continue;
    Collision_GatherForPasses(mover);
    MoveDirection = d->Displacement;
    Vector_NormaliseFixed(&MoveDirection);
    const Fixed reach = pick(1, 65536);
    for (Fixed fraction : {reach, pick(0, reach)}) {
      Collision_BeginPass(mover, reach);
      const int count = Dynamics_FindBlockingPolygons(fraction, mover);
      Collision_EndPass();
      int exact = 0;
      for (int k = 0; k < NumCollisionPolygons && exact < MaxBlockingPolygons; ++k) {
        const CollisionPolygon& p = CollisionBuffer[k];
        if (Vector_Dot(&MoveDirection, &p.Normal) >= 0) continue;
        Vector c0 = d->Corners[0], c7 = d->Corners[7];
        const Vector delta = {Fixed_Mul(d->Displacement.x, fraction), Fixed_Mul(d->Displacement.y, fraction),
                              Fixed_Mul(d->Displacement.z, fraction)};
        Vector_Add(&delta, &c0);
        Vector_Add(&delta, &c7);
        if (!Dynamics_PolygonInBox(&p, &c0, &c7)) continue;
        ASSERT_LT(exact, count) << "mover " << i;
        ASSERT_TRUE(SamePolygon(BlockingPolygons[exact], p)) << "mover " << i;
        ++exact;
      }
      ASSERT_EQ(exact, count) << "mover " << i;
      blocked += count > 0;
      ++searches;
    }
  }
  Collision_EndFrame();
  EXPECT_GT(blocked, searches / 10);
  EXPECT_LT(blocked, searches);
}

TEST(CollisionFrame, TheGridAnswersOnlyInsideAFrame) {
  DynWorld world;
  world.AddMover(DynTemplate_Npc, {0, 0, 0}, 0, 100);
  FrameTime = 4096;
  Dynamics_PrepareFrame();
  int out[MaxDynBlocks];
  const CollisionBounds near = {-50, 50, -50, 50, -50, 50};
  EXPECT_EQ(MoverGrid_Query(near, out), -1);
  Collision_BeginFrame();
  ASSERT_EQ(MoverGrid_Query(near, out), 1);
  EXPECT_EQ(out[0], 0);
  const CollisionBounds inverted = {50, -50, -50, 50, -50, 50};
  EXPECT_EQ(MoverGrid_Query(inverted, out), -1);  // left to the full walk
  Collision_EndFrame();
  EXPECT_EQ(MoverGrid_Query(near, out), -1);
}

// Inside a pass a rectangle square to the axes meets a box by their
// extents; on a lattice that puts the box touching, across and wholly
// inside the rectangle, flat and of no thickness, for every start and
// winding of the rectangle and each axis, that agrees with the exact test.
TEST(CollisionFrame, ASquareRectangleMeetsBoxesAsTheExactTestSays) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(DynTemplate_Npc, {0, 0, 0});
  DynBlock* d = mover->DynPtr;
  d->Displacement = {};
  // In-plane corners of the rectangle (u, w) and the box lattice.
  struct Rect {
    int32_t u0, u1, w0, w1;
  };
  const Rect rects[] = {{0, 4, 0, 4}, {0, 4, 2, 2}, {1, 1, 1, 1}};
  const int32_t lattice[] = {-1, 0, 1, 3, 4, 5};
  auto at = [](int axis, int32_t plane, int32_t u, int32_t w) {
    // The plane's axis, then the other two in order.
    const int32_t c[3] = {axis == 0 ? plane : u, axis == 1 ? plane : axis == 0 ? u : w, axis == 2 ? plane : w};
    return Vector{c[0], c[1], c[2]};
  };
  int agreed = 0, met = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {1, -1})
      for (const Rect& r : rects)
        for (int start : {0, 1})
          for (bool reverse : {false, true}) {
            const Vector ring[4] = {at(axis, 2, r.u0, r.w0), at(axis, 2, r.u1, r.w0), at(axis, 2, r.u1, r.w1),
                                    at(axis, 2, r.u0, r.w1)};
            CollisionPolygon p{};
            p.NumVertices = 4;
            for (int k = 0; k < 4; ++k) p.Vertices[k] = ring[(start + (reverse ? 4 - k : k)) % 4];
            p.Normal = at(axis, 65536 * sign, 0, 0);
            for (int32_t x0 : lattice)
              for (int32_t x1 : lattice)
                for (int32_t y0 : lattice)
                  for (int32_t y1 : lattice)
                    for (int32_t z0 : lattice)
                      for (int32_t z1 : lattice) {
                        if (x0 > x1 || y0 > y1 || z0 > z1) continue;
                        SetBox(d, {x0, y0, z0}, {x1, y1, z1});
                        CollisionBuffer[0] = p;
                        NumCollisionPolygons = 1;
                        MoveDirection = {-p.Normal.x, -p.Normal.y, -p.Normal.z};
                        const int exact = Dynamics_PolygonInBox(&p, &d->Corners[0], &d->Corners[7]);
                        Collision_BeginPass(mover, 0);
                        const bool found = Dynamics_IsBlocked(0, mover);
                        Collision_EndPass();
                        ASSERT_EQ(found, exact == 1) << "axis " << axis << " box " << x0 << ".." << x1 << ", "
                                                     << y0 << ".." << y1 << ", " << z0 << ".." << z1;
                        ++agreed;
                        met += exact;
                      }
          }
  EXPECT_GT(met, agreed / 10);
  EXPECT_LT(met, agreed);
}

// A mover that gathers again over the same bounds inside a frame sees a
// box that has come near it since its last gather, and no longer sees one
// that has left.
TEST(CollisionFrame, AGatherAgainSeesBoxesThatMovedSince) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(DynTemplate_Npc, {0, 0, 0}, 0, 100);
  StrategyBlock* comer = world.AddMover(DynTemplate_Npc, {3000, 0, 0}, 0, 100);
  FrameTime = 4096;
  Dynamics_PrepareFrame();
  Collision_BeginFrame();
  int index = -1;
  for (int i = 0; i < NumDynamicsMovers; ++i)
    if (DynamicsMovers[i] == comer) index = i;
  ASSERT_GE(index, 0);
  auto objectFaces = [mover] {
    NumCollisionPolygons = 0;  // the object adders append
    Dynamics_GatherBoundsObjectBoxes(mover);
    return NumCollisionPolygons;
  };
  auto moveComer = [comer, index](int32_t dx) {
    DynBlock* d = comer->DynPtr;
    d->Position.x += dx;
    for (Vector& c : d->Corners) c.x += dx;
    MoverGrid_Update(index);
  };
  EXPECT_EQ(objectFaces(), 0);
  moveComer(-2750);  // now 250 away: within the bounds
  EXPECT_GT(objectFaces(), 0);
  moveComer(2750);
  EXPECT_EQ(objectFaces(), 0);
  Collision_EndFrame();
}

namespace {

struct Seen {
  std::vector<CollisionPolygon> Polygons;
  size_t AnswerAt = SIZE_MAX;  // answers true on this polygon
};

bool Collect(const CollisionPolygon& p, void* context) {
  Seen& seen = *(Seen*)context;
  seen.Polygons.push_back(p);
  return seen.Polygons.size() == seen.AnswerAt;
}

// The polygon's extents meet the bounds.
bool Reaches(const CollisionPolygon& p, const CollisionBounds& b) {
  int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (int k = 0; k < p.NumVertices; ++k) {
    const int32_t c[3] = {p.Vertices[k].x, p.Vertices[k].y, p.Vertices[k].z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  return lo[0] <= b.MaxX && hi[0] >= b.MinX && lo[1] <= b.MaxY && hi[1] >= b.MinY && lo[2] <= b.MaxZ &&
         hi[2] >= b.MinZ;
}

// What the gather around the mover keeps that reaches into the bounds, in order.
std::vector<CollisionPolygon> AroundWithin(StrategyBlock* mover, const CollisionBounds& reach) {
  Dynamics_GatherBoundsPolygons(mover);
  Dynamics_GatherBoundsObjectBoxes(mover);
  std::vector<CollisionPolygon> out;
  for (int i = 0; i < NumCollisionPolygons; ++i)
    if (Reaches(CollisionBuffer[i], reach)) out.push_back(CollisionBuffer[i]);
  return out;
}

}  // namespace

// A visit around a mover shows what the gather around it keeps within the
// reach, in the same order, stores nothing, and stops once answered.
TEST(CollisionFrame, AVisitAroundShowsTheGathersPolygonsWithinReach) {
  DynWorld world;
  std::mt19937 random(7);
  FillWithMovers(world, random);
  Collision_BeginFrame();
  size_t shown = 0;
  for (int i = 0; i < NumDynamicsMovers; ++i) {
    StrategyBlock* mover = DynamicsMovers[i];
    const DynBlock* d = mover->DynPtr;
    // The box and a slab beneath it, as the searches after a contact ask.
    const CollisionBounds reaches[] = {
        {d->Corners[7].x, d->Corners[0].x, d->Corners[7].y, d->Corners[0].y, d->Corners[7].z, d->Corners[0].z},
        {d->Corners[7].x, d->Corners[0].x, d->Corners[0].y - 1, d->Corners[0].y + 16, d->Corners[7].z,
         d->Corners[0].z}};
    for (const CollisionBounds& reach : reaches) {
      const std::vector<CollisionPolygon> expected = AroundWithin(mover, reach);
      Seen seen;
      EXPECT_FALSE(Collision_VisitAround(mover, reach, Collect, &seen));
      EXPECT_EQ(NumCollisionPolygons, 0);
      ASSERT_EQ(seen.Polygons.size(), expected.size()) << "mover " << i;
      for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(SamePolygon(seen.Polygons[k], expected[k])) << i;
      shown += expected.size();
      if (expected.size() < 2) continue;
      Seen stopped;
      stopped.AnswerAt = 2;
      EXPECT_TRUE(Collision_VisitAround(mover, reach, Collect, &stopped));
      EXPECT_EQ(stopped.Polygons.size(), 2u);
    }
  }
  Collision_EndFrame();
  EXPECT_GT(shown, (size_t)NumDynamicsMovers);
}

// The polygons a visit shows stop where the buffer's cap would stop the
// gather.
TEST(CollisionGather, AVisitAroundStopsAtTheBuffersCap) {
  DynWorld world;
  world.AddScenery(StackOfQuads(false));
  StrategyBlock* mover = world.AddMover(5, {0, 0, 0});
  SetBox(mover->DynPtr, {-100, -2000, -100}, {100, 0, 100});
  const CollisionBounds everywhere = {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
  const std::vector<CollisionPolygon> expected = AroundWithin(mover, everywhere);
  ASSERT_EQ(expected.size(), (size_t)MaxCollisionPolygons);
  Seen seen;
  Collision_VisitAround(mover, everywhere, Collect, &seen);
  ASSERT_EQ(seen.Polygons.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) ASSERT_TRUE(SamePolygon(seen.Polygons[k], expected[k])) << k;
}

// The grid's bound is never below what its query answers, also after
// movers are entered again, and it says whether every box follows the
// corner rule.
TEST(CollisionFrame, TheGridsBoundCoversItsAnswers) {
  DynWorld world;
  std::mt19937 random(3);
  auto pick = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  FillWithMovers(world, random);
  CollisionBounds b{};
  EXPECT_EQ(MoverGrid_Bound(b), -1);
  Collision_BeginFrame();
  EXPECT_TRUE(MoverGrid_AllRuleCorners());
  int out[MaxDynBlocks];
  for (int round = 0; round < 400; ++round) {
    if (round % 4 == 0) {
      const int i = pick(0, NumDynamicsMovers - 1);
      DynBlock* d = DynamicsMovers[i]->DynPtr;
      const Vector by = {pick(-3000, 3000), pick(-300, 300), pick(-3000, 3000)};
      Vector_Add(&by, &d->Position);
      for (Vector& c : d->Corners) Vector_Add(&by, &c);
      MoverGrid_Update(i);
    }
    const int32_t x = pick(-8000, 8000), y = pick(-4000, 4000), z = pick(-8000, 8000);
    const int32_t w = pick(0, round % 10 == 0 ? 20000 : 900), h = pick(0, 900);
    b = {x - w, x + w, y - h, y + h, z - w, z + w};
    const int found = MoverGrid_Query(b, out);
    ASSERT_GE(found, 0);
    EXPECT_GE(MoverGrid_Bound(b), found) << round;
  }
  DynBlock* d = DynamicsMovers[0]->DynPtr;
  d->Corners[3].x += 40;
  MoverGrid_Update(0);
  EXPECT_FALSE(MoverGrid_AllRuleCorners());
  d->Corners[3].x -= 40;
  MoverGrid_Update(0);
  EXPECT_TRUE(MoverGrid_AllRuleCorners());
  Collision_EndFrame();
  EXPECT_FALSE(MoverGrid_AllRuleCorners());
}

// A box whose corners break the rule may reach past its corners 7 and 0:
// the visit still shows its faces that poke into the reach.
TEST(CollisionFrame, AVisitSeesFacesThatPokeOutOfTheirBoxsBounds) {
  DynWorld world;
  StrategyBlock* mover = world.AddMover(DynTemplate_Npc, {0, 0, 0}, 0, 100);
  StrategyBlock* other = world.AddMover(DynTemplate_Npc, {300, 0, 0}, 0, 100);
  FrameTime = 4096;
  Dynamics_PrepareFrame();
  SetBox(mover->DynPtr, {-100, -200, -100}, {100, 0, 100});
  // Within the gather's bounds, beyond the reach of the grid's answer for the box.
  SetBox(other->DynPtr, {200, -200, -100}, {400, 0, 100});
  other->DynPtr->Corners[4].x = 50;  // the low-x face leans into the mover's box
  Collision_BeginFrame();
  const DynBlock* d = mover->DynPtr;
  const CollisionBounds box = {d->Corners[7].x, d->Corners[0].x, d->Corners[7].y,
                               d->Corners[0].y, d->Corners[7].z, d->Corners[0].z};
  // The visit first, so that it asks the grid itself.
  Seen seen;
  Collision_VisitAround(mover, box, Collect, &seen);
  const std::vector<CollisionPolygon> expected = AroundWithin(mover, box);
  Collision_EndFrame();
  // The leaning face and the two others that share the moved corner.
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(seen.Polygons.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_TRUE(SamePolygon(seen.Polygons[k], expected[k]));
}
