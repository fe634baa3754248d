// Waypoint routing: the cheapest chain of linked boxes from the ones an NPC
// touches to the one holding its target, the steering along it, the
// weights that grow with use, and the queue that may not overrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_vectors.h"
#include "platform/debugtext.h"
#include "support/npc_world.h"
#include "win95/random.h"

namespace {

using npc_test::NpcTestWorld;
using namespace npc_vec;

// A waypoint set built in code; boxes span y from -3000 to 200 about the
// room's floor, so NPCs standing on it and targets on it both lie in them.
struct WaypointSet {
  std::vector<Waypoint> points;
  std::vector<std::vector<WaypointLink>> links;
  WaypointHeader header{};

  int Add(int32_t x, int32_t z, int32_t half = 2500, uint8_t weight = 5) {
    Waypoint w{};
    w.Centre = {x, -1000, z};
    w.MinExtent = {-half, -2000, -half};
    w.MaxExtent = {half, 1200, half};
    w.Cost = weight;
    points.push_back(w);
    links.emplace_back();
    return int(points.size()) - 1;
  }
  void Link(int a, int b, int32_t flags = 0) {
    links[size_t(a)].push_back({b, flags});
    links[size_t(b)].push_back({a, flags});
  }
  WaypointHeader* Install(NpcTestWorld& w, int room) {
    for (size_t i = 0; i < points.size(); ++i) {
      points[i].NumLinks = int32_t(links[i].size());
      points[i].Links = links[i].empty() ? nullptr : links[i].data();
    }
    header = {int32_t(points.size()), points.data()};
    w.AI(room)->Waypoints = &header;
    w.Room(room)->Waypoints = &header;
    return &header;
  }
  Waypoint* At(int i) { return &points[size_t(i)]; }
};

std::string Traced;

class Waypoints : public ::testing::Test {
 protected:
  void SetUp() override {
    w.AddRoom({0, 0, 0}, {20000, 4000, 20000});
    w.Build();
    w.AddPlayer({15000, 0, 15000});
    Waypoint_ClearLastRoute(0);
    LastWaypointRoute.Link = nullptr;
    Traced.clear();
    TracePrintHook = [](const char* text) { Traced += text; };
  }
  void TearDown() override { TracePrintHook = nullptr; }

  // A near NPC standing at the point, its extents a marine's.
  StrategyBlock* Npc(Vector at, int type = 9, void* data = nullptr) {
    StrategyBlock* sb = w.AddObject(type, at, true, data);
    DisplayBlock* d = sb->DisplayPtr;
    d->MinX = d->MinZ = -450, d->MaxX = d->MaxZ = 450;
    d->MinY = -1950, d->MaxY = 0;
    return sb;
  }
  void MoveTo(StrategyBlock* sb, Vector at) { sb->DynPtr->Position = sb->DisplayPtr->Position = at; }
  int Steer(StrategyBlock* npc, Vector target, Vector* out, WaypointState* s = nullptr) {
    return Waypoint_SteerNpc(&set.header, npc, out, &target, s ? s : &state);
  }

  NpcTestWorld w;
  WaypointSet set;
  WaypointState state{};
};

TEST_F(Waypoints, AnNpcAndItsTargetInOneBoxWalkStraightThere) {
  set.Add(0, 0);
  set.Install(w, 1);
  StrategyBlock* npc = Npc({0, 0, 0});
  Vector out{};
  ASSERT_EQ(Steer(npc, {2000, -1000, 1200}, &out), 1);
  EXPECT_NE(Traced.find("Waypoint dropout Success: start==end\n"), std::string::npos) << Traced;
  const Vector straight = Unit({2000, 0, 1200});
  EXPECT_TRUE(Vector_Equal(out, straight));
  EXPECT_EQ(LastWaypointRoute.Cost, 0);
  EXPECT_EQ(LastWaypointRoute.Start, set.At(0));
}

TEST_F(Waypoints, WithoutARouteTheNpcDropsOutWithTheLevelDirectionAndAClearedState) {
  const int a = set.Add(-5000, 0), b = set.Add(5000, 0);
  (void)a, (void)b;  // not linked
  set.Install(w, 1);
  StrategyBlock* npc = Npc({-5000, 0, 0});
  state = {set.At(0), set.At(1), nullptr, {1, 2, 3}};
  Vector out{};
  EXPECT_EQ(Steer(npc, {5000, -1000, 1000}, &out), 0);
  EXPECT_NE(Traced.find("Waypoint dropout: no continuous route!\n"), std::string::npos) << Traced;
  EXPECT_TRUE(Vector_Equal(out, Unit({10000, 0, 1000})));
  EXPECT_EQ(state.Destination, nullptr);
  EXPECT_EQ(state.CountedStart, nullptr);
  EXPECT_TRUE(IsZero(state.SteeringPoint));

  // Neither a target outside every box nor a missing viewer module leaves
  // the caller without its direction.
  Traced.clear();
  EXPECT_EQ(Steer(npc, {15000, -1000, 0}, &out), 0);
  EXPECT_NE(Traced.find("Waypoint dropout: no containing waypoints (1, 0)\n"), std::string::npos) << Traced;
  ViewerModule = nullptr;
  EXPECT_EQ(Steer(npc, {5000, -1000, 0}, &out), 0);
  EXPECT_NE(Traced.find("Waypoint dropout: no modules\n"), std::string::npos) << Traced;
  EXPECT_TRUE(Vector_Equal(out, Unit({1, 0, 0})));
}

TEST_F(Waypoints, LinksByTheirFlagsAndTheRouteMode) {
  struct Case {
    int32_t flags;
    int32_t mode;
    int found;
  } cases[] = {
      {0, 0, 1}, {0, 1, 1},                        // an ordinary link
      {WaypointLinkFlag_ModeOneOnly, 0, 0},        // climbing only
      {WaypointLinkFlag_ModeOneOnly, 1, 1},
      {WaypointLinkFlag_Disabled, 0, 0},           // never
      {WaypointLinkFlag_Disabled, 1, 0},
      {WaypointLinkFlag_Disabled | WaypointLinkFlag_ModeOneOnly, 1, 0},
      {WaypointLinkFlag_RandomPoint, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mode " << c.mode);
    WaypointSet s;
    const int f = s.Add(-5000, 0), t = s.Add(5000, 0);
    s.Link(f, t, c.flags);
    WaypointHeader* h = s.Install(w, 1);
    Waypoint_ClearLastRoute(c.mode);
    WaypointRoute r{};
    EXPECT_EQ(Waypoint_FindRoute(h, &r, s.At(f), s.At(t)), c.found);
    EXPECT_EQ(r.Start, s.At(f));
    EXPECT_EQ(r.End, s.At(t));
    EXPECT_EQ(r.Mode, c.mode);
    if (c.found) {
      EXPECT_EQ(r.Cost, 1);
      EXPECT_EQ(r.Next, s.At(t));
      ASSERT_NE(r.Link, nullptr);
      EXPECT_EQ(r.Link->Index, f);  // the target's link back to the start
    } else {
      EXPECT_EQ(r.Next, s.At(t));
      EXPECT_EQ(r.Link, nullptr);
    }
  }
}

TEST_F(Waypoints, TheCostIsOnePlusTheWeightsPassedAndTheCheaperChainWins) {
  // f - a - b - t costs 1 + 5 + 7; f - c - t, with c at 14, costs 15.
  const int f = set.Add(0, 0, 2500, 30), a = set.Add(5000, 0, 2500, 5), b = set.Add(10000, 0, 2500, 7),
            t = set.Add(15000, 0, 2500, 9), c = set.Add(7500, 6000, 2500, 14);
  set.Link(f, a), set.Link(a, b), set.Link(b, t), set.Link(f, c), set.Link(c, t);
  WaypointHeader* h = set.Install(w, 1);
  WaypointRoute r{};
  ASSERT_EQ(Waypoint_FindRoute(h, &r, set.At(f), set.At(t)), 1);
  EXPECT_EQ(r.Cost, 13);
  EXPECT_EQ(r.Start, set.At(f));
  EXPECT_EQ(r.Next, set.At(a));
  EXPECT_EQ(r.End, set.At(t));
  // One weight more on the short chain and the other is cheaper.
  set.At(c)->Cost = 11;
  ASSERT_EQ(Waypoint_FindRoute(h, &r, set.At(f), set.At(t)), 1);
  EXPECT_EQ(r.Cost, 12);
  EXPECT_EQ(r.Next, set.At(c));
}

TEST_F(Waypoints, ACountedStartThatPassesTwentyFiveLightensEveryHeavyWaypoint) {
  const int s = set.Add(0, 0, 2500, 25), t = set.Add(5000, 0, 2500, 7), x = set.Add(-10000, 0, 2500, 5),
            y = set.Add(10000, 8000, 2500, 3), z = set.Add(-10000, 8000, 2500, 26);
  set.Link(s, t);
  set.Install(w, 1);
  StrategyBlock* npc = Npc({-1000, 0, 0});
  Vector out{};
  ASSERT_EQ(Steer(npc, {6000, -1000, 0}, &out), 1);
  EXPECT_EQ(state.CountedStart, set.At(s));
  // 25 + 1 = 26 passes the limit: everything above 5 loses one.
  EXPECT_EQ(set.At(s)->Cost, 25);
  EXPECT_EQ(set.At(t)->Cost, 6);
  EXPECT_EQ(set.At(x)->Cost, 5);
  EXPECT_EQ(set.At(y)->Cost, 3);
  EXPECT_EQ(set.At(z)->Cost, 25);
  // The same start is counted once.
  ASSERT_EQ(Steer(npc, {6000, -1000, 0}, &out), 1);
  EXPECT_EQ(set.At(s)->Cost, 25);
  // A start below the limit just grows.
  set.At(s)->Cost = 9;
  state.CountedStart = nullptr;
  ASSERT_EQ(Steer(npc, {6000, -1000, 0}, &out), 1);
  EXPECT_EQ(set.At(s)->Cost, 10);
  EXPECT_EQ(set.At(t)->Cost, 6);
}

TEST_F(Waypoints, TouchingTwoItMakesForItsOwnCentreFirstTouchingOneForTheNextAtOnce) {
  // a (-6500..500) overlaps b (-2500..2500); c (1500..6500) holds the target.
  const int a = set.Add(-3000, 0, 3500), b = set.Add(0, 0), c = set.Add(4000, 0);
  set.Link(a, b), set.Link(b, c);
  set.Install(w, 1);
  const Vector target = {5000, -1000, 0};
  StrategyBlock* npc = Npc({-2000, 0, 300});
  Vector out{};
  // In a and b: b is its own waypoint (the last it touches, and the start
  // of the cheapest route), so it heads for b's centre.
  ASSERT_EQ(Steer(npc, target, &out), 1);
  EXPECT_EQ(state.Destination, set.At(b));
  EXPECT_TRUE(Vector_Equal(state.SteeringPoint, set.At(b)->Centre));
  EXPECT_TRUE(Vector_Equal(out, Unit({2000, -1000, -300})));
  // Still touching both, with b's centre inside its extents: on to c.
  MoveTo(npc, {-100, 0, 0});
  ASSERT_EQ(Steer(npc, target, &out), 1);
  EXPECT_EQ(state.Destination, set.At(c));
  EXPECT_TRUE(Vector_Equal(state.SteeringPoint, set.At(c)->Centre));
  EXPECT_GT(out.x, 60000);

  // Touching b alone, a fresh NPC makes for c at once.
  WaypointState fresh{};
  StrategyBlock* other = Npc({1000, 0, -1500});
  ASSERT_EQ(Steer(other, target, &out, &fresh), 1);
  EXPECT_EQ(fresh.Destination, set.At(c));
  EXPECT_TRUE(Vector_Equal(out, Unit({3000, -1000, 1500})));
}

TEST_F(Waypoints, ARandomPointLinkAimsInsideTheInnerThreeQuartersOfTheBox) {
  const int a = set.Add(-5000, 0), b = set.Add(5000, 0, 2000);
  set.Link(a, b, WaypointLinkFlag_RandomPoint);
  set.Install(w, 1);
  StrategyBlock* npc = Npc({-5000, 0, 0});
  const Waypoint& d = *set.At(b);
  Random_InitFromTicks(99);
  Vector lo = {INT32_MAX, INT32_MAX, INT32_MAX}, hi = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 1000; ++i) {
    WaypointState_Clear(&state);
    Vector out{};
    ASSERT_EQ(Steer(npc, {5500, -1000, 0}, &out), 1);
    ASSERT_EQ(state.Destination, set.At(b));
    const Vector& p = state.SteeringPoint;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // x and z: 5000 - 1500 up to 5000 + 1500; y: -1000 - 1500 up to -1000 + 900.
  EXPECT_GE(lo.x, d.Centre.x + d.MinExtent.x * 3 / 4);
  EXPECT_LT(hi.x, d.Centre.x + d.MaxExtent.x * 3 / 4);
  EXPECT_GE(lo.y, d.Centre.y + d.MinExtent.y * 3 / 4);
  EXPECT_LT(hi.y, d.Centre.y + d.MaxExtent.y * 3 / 4);
  EXPECT_GE(lo.z, d.Centre.z + d.MinExtent.z * 3 / 4);
  EXPECT_LT(hi.z, d.Centre.z + d.MaxExtent.z * 3 / 4);
  // Spread over the box, not stuck at its centre.
  EXPECT_LT(lo.x, d.Centre.x - 1000);
  EXPECT_GT(hi.x, d.Centre.x + 1000);

  // A box a unit high has no width to draw from in its middle three
  // quarters (a draw modulo 0): the low end.
  set.At(b)->MinExtent.y = 0;
  set.At(b)->MaxExtent.y = 1;
  set.At(b)->Centre.y = -500;
  WaypointState_Clear(&state);
  Vector out{};
  ASSERT_EQ(Steer(npc, {5500, -500, 0}, &out), 1);
  EXPECT_EQ(state.SteeringPoint.y, -500);
}

TEST_F(Waypoints, NpcsOfNeighbouringPoolIndicesTakeDifferentChainsOfEqualCost) {
  const int f = set.Add(0, 0), p = set.Add(5000, -5000), q = set.Add(5000, 5000), t = set.Add(10000, 0);
  set.Link(t, p), set.Link(t, q), set.Link(p, f), set.Link(q, f);
  set.Install(w, 1);
  // Blocks are handed out from the top of the pool: leave 0 and 1.
  while (NumActiveStrategyBlocks < MaxStrategyBlocks - 2) StrategyBlock_Take()->BehaviourType = 99;
  StrategyBlock* one = Npc({0, 0, 0});
  StrategyBlock* zero = Npc({0, 0, 0});
  ASSERT_EQ(one, StrategyBlock_PoolRecord(1));
  ASSERT_EQ(zero, StrategyBlock_PoolRecord(0));
  Vector out{};
  WaypointState s0{}, s1{};
  ASSERT_EQ(Steer(zero, {11000, -1000, 0}, &out, &s0), 1);
  const Waypoint* first = s0.Destination;
  ASSERT_EQ(Steer(one, {11000, -1000, 0}, &out, &s1), 1);
  EXPECT_TRUE(first == set.At(p) || first == set.At(q));
  EXPECT_TRUE(s1.Destination == set.At(p) || s1.Destination == set.At(q));
  EXPECT_NE(first, s1.Destination);
}

TEST_F(Waypoints, ASetWhoseSearchWouldOverrunTheQueueDropsOutAndALongChainWrapsIt) {
  // A hub holding the target with 119 spokes: its first expansion queues
  // more than the queue holds.
  const int hub = set.Add(0, 0, 1000);
  for (int i = 1; i < 120; ++i) set.Link(hub, set.Add(5000 + 100 * i, 0, 40));
  const int lone = set.Add(-10000, 0);
  set.Install(w, 1);
  StrategyBlock* npc = Npc({-10000, 0, 0});
  WaypointRoute r{};
  EXPECT_EQ(Waypoint_FindRoute(&set.header, &r, set.At(lone), set.At(hub)), 0);
  EXPECT_EQ(r.Next, set.At(hub));
  EXPECT_EQ(r.Link, nullptr);
  Vector out{};
  EXPECT_EQ(Steer(npc, {0, -1000, 0}, &out), 0);
  EXPECT_NE(Traced.find("Waypoint dropout: no continuous route!\n"), std::string::npos);

  // 120 in a row: one entry waits at a time, and the queue wraps.
  WaypointSet row;
  for (int i = 0; i < 120; ++i) row.Add(i * 100, 0, 40);
  for (int i = 0; i + 1 < 120; ++i) row.Link(i, i + 1);
  WaypointHeader* h = row.Install(w, 1);
  Traced.clear();
  ASSERT_EQ(Waypoint_FindRoute(h, &r, row.At(0), row.At(119)), 1);
  EXPECT_EQ(r.Cost, 1 + 118 * 5);
  EXPECT_EQ(r.Next, row.At(1));
  EXPECT_NE(Traced.find("Wrapping Waypoint Queue!\n"), std::string::npos);
}

TEST_F(Waypoints, ARandomPointInAModuleLiesInTheBoxThatHoldsItOrAtTheMiddleOfTheOneBelow) {
  const int a = set.Add(-5000, 0), b = set.Add(5000, 0);
  (void)a;
  set.Install(w, 1);
  Vector out{};
  const Vector inside = {4000, -500, 1000};
  EXPECT_EQ(Waypoint_RandomPointInModule(w.Room(1), &inside, &out), set.At(b));
  EXPECT_TRUE(Vector_Equal(out, inside));
  // Above the box: lowered to its vertical middle (-3000 .. 200 gives -1400).
  const Vector above = {4000, -9000, 1000};
  EXPECT_EQ(Waypoint_RandomPointInModule(w.Room(1), &above, &out), set.At(b));
  EXPECT_TRUE(Vector_Equal(out, Vector({4000, -1400, 1000})));
  const Vector outside = {0, -500, 0};
  EXPECT_EQ(Waypoint_RandomPointInModule(w.Room(1), &outside, &out), nullptr);
  w.Room(1)->Waypoints = nullptr;
  EXPECT_EQ(Waypoint_RandomPointInModule(w.Room(1), &inside, &out), nullptr);
}

TEST_F(Waypoints, TheLastRouteTellsAClimberToGoOnAndItsLinkOutlivesTheClearing) {
  const int a = set.Add(-5000, 0), b = set.Add(0, 0), c = set.Add(5000, 0);
  set.Link(a, b), set.Link(b, c, WaypointLinkFlag_ModeOneOnly);
  set.Install(w, 1);
  OzrakStatus climber{};
  climber.MayClimb = 1;
  StrategyBlock* ozrak = Npc({-5000, 0, 0}, 4, &climber);
  StrategyBlock* marine = Npc({-5000, 0, 0});
  Vector out{};
  Waypoint_ClearLastRoute(climber.MayClimb);
  ASSERT_EQ(Steer(ozrak, {5000, -1000, 0}, &out), 1);
  EXPECT_EQ(LastWaypointRoute.Cost, 6);
  EXPECT_EQ(Waypoint_CheckLastRoute(ozrak), 0);   // a waypoint to pass yet
  EXPECT_EQ(Waypoint_CheckLastRoute(marine), 1);  // no permission word
  climber.MayClimb = 0;
  EXPECT_EQ(Waypoint_CheckLastRoute(ozrak), 1);
  climber.MayClimb = 1;

  // From b the route to c is the climbing link.
  MoveTo(ozrak, {0, 0, 0});
  WaypointState_Clear(&state);
  ASSERT_EQ(Steer(ozrak, {5000, -1000, 0}, &out), 1);
  EXPECT_EQ(LastWaypointRoute.Cost, 1);
  EXPECT_EQ(Waypoint_CheckLastRoute(ozrak), 1);
  EXPECT_EQ(Waypoint_NextLinkFlagged(), 1);
  Waypoint_ClearLastRoute(0);
  EXPECT_EQ(LastWaypointRoute.Cost, 65536);
  EXPECT_EQ(Waypoint_CheckLastRoute(ozrak), 1);
  EXPECT_EQ(Waypoint_NextLinkFlagged(), 1);  // another NPC reads it still
  // A steering call clears it.
  Steer(marine, {-15000, -1000, 0}, &out);
  EXPECT_EQ(Waypoint_NextLinkFlagged(), 0);
  // The level's end takes it with the waypoints it points into.
  Waypoint_ClearLastRoute(climber.MayClimb);
  MoveTo(ozrak, {0, 0, 0});
  WaypointState_Clear(&state);
  ASSERT_EQ(Steer(ozrak, {5000, -1000, 0}, &out), 1);
  ASSERT_EQ(Waypoint_NextLinkFlagged(), 1);
  KillFarModuleLocs();
  EXPECT_EQ(LastWaypointRoute.Link, nullptr);
  EXPECT_EQ(Waypoint_NextLinkFlagged(), 0);
}

TEST_F(Waypoints, PortalSteeringAsksTheWaypointsFirst) {
  const int a = set.Add(-5000, 0), b = set.Add(5000, 0);
  set.Link(a, b);
  set.Install(w, 1);
  StrategyBlock* npc = Npc({-5000, 0, 2000});
  const Vector target = {5000, -1000, 0};
  Vector out{};
  WaypointState s{};
  EXPECT_EQ(NearAi_SteerToTarget(npc, &out, &target, &s), 1);
  EXPECT_EQ(s.Destination, set.At(b));
  // Without a state it steers by itself.
  EXPECT_EQ(NearAi_SteerToTarget(npc, &out, &target, nullptr), 0);
}

}  // namespace
