// The network autopilot's setting and its reading of where a player stands
// in the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "engine/dblocks.h"
#include "kez/hmodel.h"
#include "net/ghosts.h"
#include "platform/net_autopilot.h"

namespace net_autopilot_test {

TEST(NetAutopilot, TheSettingNamesDuelOrFaceAndAnythingElseIsOff) {
  struct Case {
    const char* value;  // null: unset
    NetAutopilotMode mode;
  };
  const Case cases[] = {{nullptr, NetAutopilotMode::Off},
                        {"duel", NetAutopilotMode::Duel},
                        {"face", NetAutopilotMode::Face},
                        {"Duel", NetAutopilotMode::Off},
                        {"", NetAutopilotMode::Off}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("KEZ_NET_AUTOPILOT", c.value, 1);
    else
      unsetenv("KEZ_NET_AUTOPILOT");
    NetAutopilot_LoadFromEnvironment();
    EXPECT_EQ(NetAutopilot_Mode(), c.mode);
    EXPECT_TRUE(NetAutopilot_Sighted().empty());
  }
  unsetenv("KEZ_NET_AUTOPILOT");
  NetAutopilot_Use(NetAutopilotMode::Off);
}

TEST(NetAutopilot, AViewPointsAngleIsSignedRightOfTheViewsAxis) {
  struct Case {
    int x, z;
    double degrees;
  };
  const Case cases[] = {{0, 1000, 0.0}, {1000, 1000, 45.0}, {-1000, 1000, -45.0}, {87, 1000, 4.97},
                        {1000, 0, 90.0}, {0, -1000, 180.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
    EXPECT_NEAR(NetAutopilot_ViewAngle(c.x, c.z), c.degrees, 0.01);
  }
}

// View space's y runs down, so a point above the axis has negative y; a
// point off to the side is measured over its distance across.
TEST(NetAutopilot, AViewPointsElevationIsUpAboveTheViewsLevel) {
  struct Case {
    int x, y, z;
    double degrees;
  };
  const Case cases[] = {{0, 0, 1000, 0.0},    {0, -1000, 1000, 45.0},   {0, 1000, 1000, -45.0},
                        {1000, -1000, 0, 45.0}, {600, -1000, 800, 45.0}, {0, -87, 1000, 4.97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
    EXPECT_NEAR(NetAutopilot_ViewElevation(c.x, c.y, c.z), c.degrees, 0.01);
  }
}

// Eight players on one start, facing one way, must all leave it in
// different directions.
TEST(NetAutopilot, EightDpidsStepAsideEightWays) {
  std::set<std::pair<int, int>> ways;
  for (int dpid = 1; dpid <= 8; ++dpid) {
    int slots[2];
    NetAutopilot_StepAsideSlots(dpid, slots);
    ASSERT_GE(slots[0], 0) << dpid;
    ways.insert({std::min(slots[0], slots[1]), std::max(slots[0], slots[1])});
  }
  EXPECT_EQ(ways.size(), 8u);
  int ninth[2], first[2];
  NetAutopilot_StepAsideSlots(9, ninth);
  NetAutopilot_StepAsideSlots(1, first);
  EXPECT_EQ(ninth[0], first[0]);
  EXPECT_EQ(ninth[1], first[1]);
}

// The kit's figures stand with their pelvis at the ghost's feet, so the
// aim goes where the chest was drawn, not a fixed height above the feet;
// a ghost moved since its model was positioned carries the chest along.
TEST(NetAutopilot, AGhostIsAimedAtWhereItsChestWasDrawn) {
  HModelSectionTemplate pelvisTemplate{}, chestTemplate{};
  pelvisTemplate.SectionName = const_cast<char*>("pelvis");
  chestTemplate.SectionName = const_cast<char*>("chest");
  HModelSection pelvis{}, chest{};
  pelvis.Template = &pelvisTemplate;
  chest.Template = &chestTemplate;
  pelvis.FirstChild = &chest;
  chest.Parent = &pelvis;
  HModelController model{};
  model.SectionRoot = &pelvis;
  model.FrameStamp = -1;
  DisplayBlock ghost{};
  ghost.Position = {1000, -50, 2000};
  ghost.HModel = &model;
  Vector aim{};
  EXPECT_FALSE(NetAutopilot_DrawnAimPoint(&ghost, &aim)) << "never positioned";

  // Positioned at (1000, 0, 2000), the chest 240 up and 30 forward; the
  // ghost has since moved 500 along x and 50 up.
  model.FrameStamp = 7;
  model.LastPosition = {1000, 0, 2000};
  pelvis.WorldPosition = model.LastPosition;
  chest.WorldPosition = {1000, -240, 2030};
  pelvis.Flags = HSectionFlag_PositionValid;
  ghost.Position = {1500, -50, 2000};
  EXPECT_FALSE(NetAutopilot_DrawnAimPoint(&ghost, &aim)) << "the chest's position not valid";
  chest.Flags = HSectionFlag_PositionValid;
  ASSERT_TRUE(NetAutopilot_DrawnAimPoint(&ghost, &aim));
  EXPECT_EQ(aim.x, 1500);
  EXPECT_EQ(aim.y, -290);
  EXPECT_EQ(aim.z, 2030);

  // A model without a chest is aimed at its root.
  chestTemplate.SectionName = const_cast<char*>("torso");
  ASSERT_TRUE(NetAutopilot_DrawnAimPoint(&ghost, &aim));
  EXPECT_EQ(aim.y, -50);
}

// Which ghosts show that their owner's player stood in the level: the
// player's own ghost and the corpse it became, not its other objects nor a
// creature's corpse.
TEST(NetAutopilot, APlayersGhostOrItsCorpseShowsThePlayer) {
  struct Case {
    const char* what;
    int kind, objectId, former;
    bool player;
  };
  const Case cases[] = {
      {"a marine", GhostKind_Marine, -1, 0, true},
      {"an Ozrak", GhostKind_Ozrak, -1, 0, true},
      {"a marine's corpse", GhostKind_Corpse, 42, GhostKind_Marine, true},
      {"a Vorrak's corpse", GhostKind_Corpse, 42, GhostKind_Vorrak, true},
      {"a creature's corpse", GhostKind_Corpse, 42, GhostKind_Creature, false},
      {"a creature", GhostKind_Creature, 7, 0, false},
      {"a player kind that is not the player", GhostKind_Marine, 7, 0, false},
      {"a rocket", 29, 7, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetGhostData g{};
    g.Kind = c.kind;
    g.ObjectId = c.objectId;
    g.SubKind2 = c.former;
    EXPECT_EQ(NetAutopilot_ShowsAPlayer(g), c.player);
  }
}

// Duel fires only once it has had the ghost of every player in the slots
// but its own: a player killed before a slow loader entered never reaches
// that loader as a ghost.
TEST(NetAutopilot, DuelFiresOnlyOnceItHasMetEveryOtherPlayer) {
  struct Case {
    const char* what;
    int slots[8];
    std::vector<int> met;
    bool everyone;
  };
  const Case cases[] = {
      {"all seven met", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 6, 4, 5, 3, 7, 1}, true},
      {"the host not met", {1, 2, 3, 4, 5, 6, 7, 8}, {8, 6, 4, 5, 3, 7}, false},
      {"nobody met", {1, 2, 3, 4, 5, 6, 7, 8}, {}, false},
      {"empty slots ask nothing", {1, 0, 2, 0, 0, 0, 0, 0}, {1}, true},
      {"alone", {2, 0, 0, 0, 0, 0, 0, 0}, {}, true},
      {"a ghost of a player who left counts for nobody", {1, 2, 0, 0, 0, 0, 0, 0}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NetAutopilot_MetEveryone(2, c.slots, c.met), c.everyone);
  }
}

// The nearest ghost in clear sight is chosen, the first of equals, and every
// owner not yet seen whose sight is clear joins the seen in the level's
// order; a sight is asked of no ghost whose answer could change neither.
TEST(NetAutopilot, TheNearestClearGhostIsChosenAndTheUnseenAreAskedOnly) {
  struct Case {
    const char* what;
    std::vector<NetAutopilotCandidate> candidates;
    std::vector<bool> clear;
    std::vector<int> seenBefore;
    int best;
    std::vector<int> seenAfter;
    std::vector<size_t> asked;  // in the order asked
  };
  const Case cases[] = {
      {"none", {}, {}, {4}, -1, {4}, {}},
      {"the nearest clear, nearer ones hidden",
       {{1, 900}, {2, 100}, {3, 400}, {4, 2500}},
       {true, false, true, true},
       {1, 2, 3, 4},
       2,
       {1, 2, 3, 4},
       {1, 2}},
      {"equals: the first in the level", {{5, 400}, {6, 400}}, {true, true}, {5, 6}, 0, {5, 6}, {0}},
      {"equals, the first hidden", {{5, 400}, {6, 400}}, {false, true}, {5, 6}, 1, {5, 6}, {0, 1}},
      {"the unseen beyond the nearest are still asked, and join in the level's order",
       {{7, 2500}, {3, 100}, {8, 1600}, {9, 900}},
       {true, true, false, true},
       {3},
       1,
       {3, 7, 9},
       {1, 0, 2, 3}},
      {"all hidden", {{1, 100}, {2, 200}}, {false, false}, {}, -1, {}, {0, 1}},
      {"an owner met twice joins once", {{2, 300}, {2, 100}}, {true, true}, {}, 1, {2}, {1, 0}},
      {"an owner hidden in one place and clear in another", {{2, 100}, {2, 300}}, {false, true}, {}, 1, {2}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> seen = c.seenBefore;
    std::vector<size_t> asked;
    const int best = NetAutopilot_NearestClear(
        c.candidates,
        [&](size_t i) {
          asked.push_back(i);
          return bool(c.clear[i]);
        },
        seen);
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(seen, c.seenAfter);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(NetAutopilot, NothingIsPressedOutsideANetworkGame) {
  NetAutopilot_Use(NetAutopilotMode::Duel);
  int shot = 0;
  NetAutopilot_Pump(&shot);
  EXPECT_EQ(shot, 0);
  EXPECT_TRUE(NetAutopilot_Seen().empty());
  NetAutopilot_Use(NetAutopilotMode::Off);
}

}  // namespace net_autopilot_test
