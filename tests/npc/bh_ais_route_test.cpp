// Near routing: the breadth-first searches over the AI modules and their
// shared queue, the retreat search, the wandering and unvisited choices,
// the level paths, and steering across a floor polygon.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "npc/bh_ais_route.h"
#include "npc/pheromone.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"
#include "win95/fail.h"

using npc_test::NpcTestWorld;
using npc_test::ShapeParts;

namespace {

// The chain's room of an AI module the search answered, 0 for none.
int RoomOf(const AIModule* ai) { return ai ? ai->Index : 0; }

TEST(NearRouteSearch, ATargetIsFoundUpToOneStepPastTheDepthLimit) {
  NpcTestWorld w;
  w.BuildChain(10);
  struct Case {
    int depth, target, expected;
  };
  // From room 1: the answer is the first step, room 2, or none.
  const Case cases[] = {{4, 1, 1}, {4, 2, 2}, {4, 3, 2}, {4, 6, 2}, {4, 7, 0},
                        {5, 1, 1}, {5, 2, 2}, {5, 7, 2}, {5, 8, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(c.target), c.depth, 0, 0)), c.expected)
        << "depth " << c.depth << " target " << c.target;
    EXPECT_EQ(RoomOf(NearAi_NextModuleToward(w.AI(1), w.AI(c.target), c.depth, 0)), c.expected);
  }
  // From the middle the first step leads the right way.
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(5), w.AI(2), 4, 0, 0)), 4);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(5), w.AI(9), 4, 0, 0)), 6);
  EXPECT_EQ(NearAi_RouteToward(nullptr, w.AI(2), 4, 0, 0), nullptr);
}

TEST(NearRouteSearch, LockedAndShutDoorsAreNeverEnteredAndOpenOnesAre) {
  struct Case {
    int type;
    int32_t state;
    bool locked;
    bool passes;
  };
  const Case cases[] = {{12, 3, true, false}, {12, 2, true, false}, {12, 3, false, true},
                        {13, 3, false, false}, {13, 2, false, true}, {14, 3, false, false}, {14, 2, false, true}};
  for (const Case& c : cases) {
    NpcTestWorld w;
    w.BuildChain(3);
    w.AddDoor(2, c.type, c.state, c.locked);
    // Through the door's room, and into it.
    EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 0, 0)), c.passes ? 2 : 0) << c.type << " " << c.state;
    EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(2), 4, 0, 0)), c.passes ? 2 : 0) << c.type << " " << c.state;
  }
}

TEST(NearRouteSearch, TheVisibilityFlagRefusesAModuleThatCannotSeeTheStart) {
  NpcTestWorld w;
  for (int i = 0; i < 3; ++i) w.AddRoom({0, 0, i * 6000});
  w.Connect(1, 2), w.Connect(2, 3);
  w.Sees(1, 2), w.Sees(2, 1), w.Sees(2, 3), w.Sees(3, 2);
  w.Build();
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 1, 0)), 0);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 0, 0)), 2);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(2), 4, 1, 0)), 2);
}

TEST(NearRouteSearch, AnOzrakOnlyPassageIsTakenOnlyWhenAllowed) {
  NpcTestWorld w;
  for (int i = 0; i < 3; ++i) w.AddRoom({0, 0, i * 6000});
  w.Connect(1, 2), w.Connect(2, 3, true);
  w.Build();
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 0, 0)), 0);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 0, 1)), 2);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(3), w.AI(2), 4, 0, 0)), 0);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(3), w.AI(2), 4, 0, 1)), 2);
}

TEST(NearRouteSearch, EachSearchOfAFrameStartsWithNothingMarked) {
  NpcTestWorld w;
  w.BuildChain(6);
  const int before = RouteSearchNumber;
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(5), 4, 0, 0)), 2);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(5), 4, 0, 0)), 2);
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(6), w.AI(1), 4, 0, 0)), 5);
  EXPECT_EQ(RouteSearchNumber, before + 3);
  // The frame tick starts the numbers again; the frame counter tells the
  // marks of the last frame apart.
  ++FrameCounter;
  RouteSearchNumber = 0;
  EXPECT_EQ(RoomOf(NearAi_RouteToward(w.AI(1), w.AI(5), 4, 0, 0)), 2);
}

// Room 1 with 150 neighbours; the target room beyond the last of them.
struct Hub {
  static constexpr int Spokes = 150;
  NpcTestWorld w;
  int target = 0;
  Hub() {
    w.AddRoom({0, 0, 0});
    for (int i = 0; i < Spokes; ++i) w.AddRoom({(i + 1) * 6000, 0, 6000});
    target = w.AddRoom({Spokes * 6000, 0, 12000});
    for (int i = 0; i < Spokes; ++i) w.Connect(1, 2 + i);
    w.Connect(Spokes + 1, target);
    w.Build();
  }
};

std::string DxLogAfter(const std::function<void()>& run) {
  kez_test::TempDir dir;
  Dx_SetUserDirectory(dir.path().c_str());
  run();
  Dx_SetUserDirectory(nullptr);
  return kez_test::ReadFile(dir / "dx_error.log");
}

TEST(NearRouteSearch, TheQueueHoldsEveryModuleSoAHubOfAHundredAndFiftyDoesNotOverrunIt) {
  Hub hub;
  EXPECT_EQ(NearAi_RouteQueueSize(), NumAIModules + 2);
  AIModule* found = nullptr;
  const std::string log = DxLogAfter([&] { found = NearAi_RouteToward(hub.w.AI(1), hub.w.AI(hub.target), 4, 0, 0); });
  EXPECT_EQ(RoomOf(found), Hub::Spokes + 1);
  EXPECT_EQ(log.find("Oh, no."), std::string::npos) << log;

  // A queue of the old hundred entries overruns, and says so.
  const int modules = NumAIModules;
  NumAIModules = 98;
  NearAi_InitRouteQueue();
  NumAIModules = modules;
  ASSERT_EQ(NearAi_RouteQueueSize(), 100);
  static std::string traced;
  traced.clear();
  TracePrintHook = [](const char* text) { traced += text; };
  const std::string overrun = DxLogAfter([&] { NearAi_RouteToward(hub.w.AI(1), hub.w.AI(hub.target), 4, 0, 0); });
  TracePrintHook = nullptr;
  EXPECT_NE(traced.find("Wrapping Nearlink Queue!\n"), std::string::npos);
  EXPECT_NE(overrun.find("Oh, no.  NearLinkQueue screwed.  NL_Queue_End="), std::string::npos) << overrun;
  EXPECT_NE(overrun.find("bh_ais"), std::string::npos) << overrun;
}

TEST(NearRouteSearch, NoQueueMeansNoRoute) {
  NpcTestWorld w;
  w.BuildChain(3);
  NearAi_FreeRouteQueue();
  EXPECT_EQ(NearAi_RouteToward(w.AI(1), w.AI(3), 4, 0, 0), nullptr);
  EXPECT_EQ(NearAi_RouteToward(w.AI(1), w.AI(1), 4, 0, 0), w.AI(1));
}

// ------------------------------------------------------------------ retreat

TEST(NearRetreat, AnNpcWithinReachOfTheThreatGetsAModuleFiveStepsOnAndOneFartherNone) {
  struct Case {
    int npcRoom;
    int expected;
  };
  // The threat in room 1 of a chain of 14. Six steps away the search from
  // the threat still meets the NPC; away from it the first module five
  // steps on (room 12 from room 7) answers its first neighbour.
  for (const Case& c : {Case{7, 11}, Case{8, 0}, Case{3, 7}, Case{1, 5}}) {
    NpcTestWorld w;
    w.BuildChain(14);
    StrategyBlock* npc = w.AddObject(9, {0, -100, (c.npcRoom - 1) * 6000}, false);
    ASSERT_EQ(npc->containingModule, w.Room(c.npcRoom));
    EXPECT_EQ(RoomOf(NearAi_FindModuleRoute(npc, w.AI(1), 5)), c.expected) << "NPC in room " << c.npcRoom;
    EXPECT_EQ(NearAi_FindModuleRoute(npc, nullptr, 5), nullptr);
  }
}

// ------------------------------------------------------------------ choices

// Room 1 with neighbours 2 (+x), 3 (-x) and 4 (+z), all in view; the NPC
// in the middle of room 1.
struct Crossroads {
  NpcTestWorld w{4321};
  StrategyBlock* npc = nullptr;
  NpcNavigation nav{};
  explicit Crossroads(bool ozrakOnlyTwo = false) {
    w.AddRoom({0, 0, 0});
    w.AddRoom({6000, 0, 0});
    w.AddRoom({-6000, 0, 0});
    w.AddRoom({0, 0, 6000});
    w.Connect(1, 2, ozrakOnlyTwo), w.Connect(1, 3), w.Connect(1, 4);
    w.Build();
    for (int r : {2, 3, 4}) w.SetVisibility(r, ModuleVis_Active);
    npc = w.AddObject(9, {0, 0, 0}, true);
  }
  // Which neighbour the route heads for: its entry point lies half-way there.
  int Plan(int ozrakOnlyAllowed = 0) {
    NpcRoute route{};
    Npc_PlanModuleRoute(npc, &route, &nav, ozrakOnlyAllowed);
    if (route.AIModuleIndex == -1) return 0;
    EXPECT_EQ(route.AIModuleIndex, 1);
    return route.Point.x > 0 ? 2 : route.Point.x < 0 ? 3 : 4;
  }
  std::map<int, int> Draws(int n) {
    std::map<int, int> count;
    for (int i = 0; i < n; ++i) ++count[Plan()];
    return count;
  }
};

TEST(NearWanderChoice, WithAHeadingTheNeighbourBehindIsNeverDrawnAndTheOthersEquallyOften) {
  Crossroads x;
  x.nav.LastSteeringDirection = {65536, 0, 0};
  std::map<int, int> count = x.Draws(1000);
  EXPECT_EQ(count[3], 0);
  EXPECT_EQ(count[0], 0);
  EXPECT_NEAR(count[2], 500, 70);
  EXPECT_NEAR(count[4], 500, 70);
  // Heading -x, room 2 is behind; without a heading all three come up.
  x.nav.LastSteeringDirection = {-65536, 0, 0};
  count = x.Draws(1000);
  EXPECT_EQ(count[2], 0);
  EXPECT_NEAR(count[3], 500, 70);
  x.nav.LastSteeringDirection = {};
  count = x.Draws(1500);
  for (int r : {2, 3, 4}) EXPECT_NEAR(count[r], 500, 80) << r;
}

TEST(NearWanderChoice, ALoneCandidateIsTakenEvenBehind) {
  Crossroads x;
  x.nav.LastSteeringDirection = {65536, 0, 0};
  x.w.SetVisibility(2, ModuleVis_Inactive);
  x.w.SetVisibility(4, ModuleVis_Inactive);
  EXPECT_EQ(x.Plan(), 3);
  x.w.SetVisibility(3, ModuleVis_Inactive);
  NpcRoute route{5, {1, 2, 3}};
  Npc_PlanModuleRoute(x.npc, &route, &x.nav, 0);
  EXPECT_EQ(route.AIModuleIndex, -1);
  EXPECT_TRUE(Vector_Equal(route.Point, {0, 0, 0}));
}

TEST(NearWanderChoice, LowUnseenLeftOutAndOzrakOnlyNeighboursAreNeverChosen) {
  struct Case {
    const char* what;
    void (*apply)(Crossroads&);
    bool ozrakOnly;
    int allowed;
    bool twoComesUp;
  };
  const Case cases[] = {
      {"low", [](Crossroads& x) { x.w.Room(2)->Flags |= Module_Low; }, false, 0, false},
      {"unseen", [](Crossroads& x) { x.w.SetVisibility(2, ModuleVis_Inactive); }, false, 0, false},
      {"left out", [](Crossroads& x) { x.nav.LeftOutModule = x.w.AI(2); }, false, 0, false},
      {"Ozrak-only", [](Crossroads&) {}, true, 0, false},
      {"Ozrak-only, allowed", [](Crossroads&) {}, true, 1, true},
  };
  for (const Case& c : cases) {
    Crossroads x(c.ozrakOnly);
    c.apply(x);
    int twos = 0;
    for (int i = 0; i < 100; ++i) twos += x.Plan(c.allowed) == 2;
    EXPECT_EQ(twos > 0, c.twoComesUp) << c.what << ": " << twos;
  }
}

TEST(NearUnvisitedChoice, TheOldestTrailWinsAndTiesGoToTheEntryMostAlongTheHeading) {
  struct Case {
    uint32_t trail2, trail3, trail4;
    Vector heading;
    int expected;
  };
  const Case cases[] = {
      {5, 3, 7, {65536, 0, 0}, 3},
      {3, 3, 7, {65536, 0, 0}, 2},
      {3, 3, 7, {-65536, 0, 0}, 3},
      {9, 4, 4, {0, 0, 65536}, 4},
      // No heading: every dot is the lowest, the first of equals stays.
      {9, 4, 4, {0, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    Crossroads x;
    InitPheromoneSystem();
    Pheromones.PlayerTrail[0][2] = c.trail2, Pheromones.PlayerTrail[0][3] = c.trail3;
    Pheromones.PlayerTrail[0][4] = c.trail4;
    x.nav.LastSteeringDirection = c.heading;
    EXPECT_EQ(RoomOf(NearAi_ChooseUnvisitedModule(x.npc, &x.nav)), c.expected)
        << c.trail2 << " " << c.trail3 << " " << c.trail4 << " heading " << c.heading.x << "," << c.heading.z;
  }
}

// ------------------------------------------------------------------- paths

TEST(LevelPaths, StepsWrapAndAPathWithoutStepsOrOutsideTheTableHasNone) {
  NpcTestWorld w;
  w.BuildChain(6);
  AIModule* steps[3] = {w.AI(1), w.AI(2), w.AI(3)};
  AIPath paths[2] = {{3, steps}, {0, nullptr}};
  AIPaths = paths;
  NumAIPaths = 2;
  EXPECT_EQ(LevelPath_NextStep(0, 0), 1);
  EXPECT_EQ(LevelPath_NextStep(2, 0), 0);
  EXPECT_EQ(LevelPath_StepModule(2, 0), w.AI(3));
  EXPECT_EQ(LevelPath_StepModule(3, 0), nullptr);
  EXPECT_EQ(LevelPath_StepModule(-1, 0), nullptr);
  for (int path : {-1, 1, 2}) {
    EXPECT_EQ(LevelPath_NextStep(0, path), -1) << path;
    EXPECT_EQ(LevelPath_StepModule(0, path), nullptr) << path;
    EXPECT_EQ(LevelPath_NearestStep(path, w.Room(1)), -1) << path;
  }
  EXPECT_EQ(LevelPath_NearestStep(0, w.Room(2)), 1);
  // Off the path: the step whose AI module lies nearest.
  EXPECT_EQ(LevelPath_NearestStep(0, w.Room(6)), 2);
  EXPECT_EQ(LevelPath_NearestStep(0, nullptr), 0);
  AIPaths = nullptr;
  NumAIPaths = 0;
  EXPECT_EQ(LevelPath_NextStep(0, 0), -1);
}

// ---------------------------------------------------------------- steering

TEST(NearSteering, ASegmentAlongAnOpeningsEdgeNeverCrossesIt) {
  // A triangle floor whose base is split in two at x -500 (the room's
  // middle lies on that base), open all round: the segment from the
  // middle to a target beyond the base's line runs along the base. Taking
  // it for a crossing would send the NPC to the base's right half, away
  // from the target; it goes left.
  NpcTestWorld w;
  const int room = w.AddRoomShape(
      {0, 0, 0}, ShapeParts().Polygon({{2000, 0, 0}, {0, 0, 3000}, {-2000, 0, 0}, {-500, 0, 0}}).Make(),
      {-2000, -3000, 0}, {2000, 0, 3000});
  const int other = w.AddRoom({0, 0, 20000});
  w.Build();
  ViewerModule = w.Room(other);
  StrategyBlock* npc = w.AddObject(9, {0, 0, 1000}, true);
  ASSERT_EQ(npc->containingModule, w.Room(room));
  ASSERT_EQ(Module_FindFloorPolygon(&npc->DynPtr->Position, w.Room(room)), 0);
  testing::internal::CaptureStdout();
  const Vector target = {-6000, 0, 0};
  Vector out{};
  EXPECT_EQ(NearAi_SteerToTarget(npc, &out, &target, nullptr), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_LT(out.x, 0) << out.x << " " << out.z;
  EXPECT_EQ(printed.find("DEBUG THIS"), std::string::npos) << printed;
}

TEST(NearSteering, AFloorPolygonIsFoundUnderAPointAndNoneOutsideItsRoom) {
  NpcTestWorld w;
  const int room = w.AddRoomShape({1000, 0, 1000},
                                  ShapeParts().Ceiling(-2000, 2000, -2000, 2000, -3000).Floor(-2000, 0, -2000, 2000)
                                      .Floor(0, 2000, -2000, 2000, -500).Make(),
                                  {-2000, -3000, -2000}, {2000, 0, 2000});
  w.Build();
  struct Case {
    Vector at;
    int polygon;
  };
  for (const Case& c : {Case{{0, 0, 1000}, 1}, Case{{1500, -500, 1000}, 2}, Case{{5000, 0, 0}, -1}}) {
    EXPECT_EQ(Module_FindFloorPolygon(&c.at, w.Room(room)), c.polygon) << c.at.x;
    EXPECT_EQ(FloorPolygon.NumVertices, c.polygon < 0 ? 0 : 4);
  }
  const Vector origin = {0, 0, 0};
  EXPECT_EQ(Module_FindFloorPolygon(&origin, nullptr), -1);
}

}  // namespace
