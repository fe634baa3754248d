// Pheromone fields: the player trail, the Ozrak-readable scent and the
// marine alert spread one AI module a frame, decay, and count NPCs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_door.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "npc/pheromone.h"
#include "support/npc_world.h"
#include "win95/mem.h"

using npc_test::NpcTestWorld;

namespace {

// Three rooms in a row, 6000 apart along z, joined 1 to 2 and 2 to 3 and numbered from 1. A field
// from room 1 can reach room 3 only by way of room 2.
class PheromoneChain : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) w.AddRoom({0, 0, i * 6000});
    w.Connect(1, 2);
    w.Connect(2, 3, ozrakOnlyBC_);
    w.Build();
    InitPheromoneSystem();
  }
  void TearDown() override { PlayerTraceEnabled = 0; }
  std::vector<uint32_t> Trail() {
    return {Pheromone_PlayerTrail(w.AI(1)), Pheromone_PlayerTrail(w.AI(2)), Pheromone_PlayerTrail(w.AI(3))};
  }
  NpcTestWorld w;
  bool ozrakOnlyBC_ = false;
};

// Sets the flag in the constructor because gtest constructs the fixture before it calls SetUp,
// which reads the flag when joining rooms 2 and 3.
class PheromoneOzrakOnlyChain : public PheromoneChain {
 protected:
  PheromoneOzrakOnlyChain() { ozrakOnlyBC_ = true; }
};

TEST_F(PheromoneChain, TheTrailRisesWhereThePlayerStandsAndReachesEachNeighbourAFrameLater) {
  npc_test::LogCapture log;
  PlayerTraceEnabled = 1;
  StrategyBlock* player = w.AddPlayer({0, -100, 0});
  // Trail values of modules 1, 2 and 3 after each frame, from a resting value of 1. The player's
  // module gains one a frame; by the fourth, 6, 4, 2, each module is two below its neighbour
  // nearer the player.
  const std::vector<std::vector<uint32_t>> frames = {{3, 1, 1}, {4, 2, 1}, {5, 3, 1}, {6, 4, 2}};
  for (const auto& expected : frames) {
    UpdatePheromoneSystem();
    EXPECT_EQ(Trail(), expected);
  }
  EXPECT_EQ(ViewerModule, w.Room(1));
  // A line when the player's AI module changes, not every frame.
  player->DisplayPtr->Position = {0, -100, 6000};
  // Two updates in the new module must add a single line. It says trail 7, one above the highest
  // value so far, 6.
  UpdatePheromoneSystem();
  UpdatePheromoneSystem();
  EXPECT_EQ(log.Starting("AI:"),
            (std::vector<std::string>{"AI: player in AI module 1 trail 3", "AI: player in AI module 2 trail 7"}));
}

TEST_F(PheromoneChain, ADeadPlayerLeavesNoTrail) {
  w.AddPlayer({0, -100, 0});
  w.Status.Status &= ~PlayerStatus_Alive;
  for (int f = 0; f < 4; ++f) UpdatePheromoneSystem();
  EXPECT_EQ(Trail(), (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(PheromoneChain, AShutDoorKeepsTheFieldsOutWhileWhatIsInsideDecays) {
  w.AddPlayer({0, -100, 0});
  StrategyBlock* door = w.AddDoor(3, 13, DoorState_Open);
  // The door stays open at first so that both fields have something in room 3 that can decay once
  // it shuts.
  for (int f = 0; f < 6; ++f) {
    UpdatePheromoneSystem();
    AddOzrakReadablePheromones(w.AI(3));
  }
  // Sets the state directly, so the door counts as shut from the next update without having to
  // move.
  static_cast<LiftDoorData*>(door->DataPtr)->State = DoorState_Closed;
  const uint32_t trail = Pheromone_PlayerTrail(w.AI(3));
  uint32_t scent = Pheromone_OzrakReadable(w.AI(3));
  EXPECT_GT(trail, 1u);
  EXPECT_GT(scent, 0u);
  for (int f = 0; f < 40; ++f) {
    UpdatePheromoneSystem();
    AddOzrakReadablePheromones(w.AI(2));  // scent next door never gets in
    // Checked on each frame, since a leak that decayed again before the end would not show in the
    // final value.
    EXPECT_LE(Pheromone_OzrakReadable(w.AI(3)), scent);
    scent = Pheromone_OzrakReadable(w.AI(3));
  }
  EXPECT_EQ(scent, 0u);
  EXPECT_LE(Pheromone_PlayerTrail(w.AI(3)), trail);  // never fresher while shut
  EXPECT_GT(Pheromone_PlayerTrail(w.AI(1)), trail);
}

// Both fields start from room 2 on the same frames, so the difference in room 3 comes from the
// passage alone. Room 1 shows that the alert does spread through an ordinary one.
TEST_F(PheromoneOzrakOnlyChain, TheAlertNeverCrossesAnOzrakOnlyPassageButTheScentDoes) {
  for (int f = 0; f < 10; ++f) {
    UpdatePheromoneSystem();
    AddMarineAlertPheromones(w.AI(2));
    AddOzrakReadablePheromones(w.AI(2));
  }
  EXPECT_GT(Pheromone_MarineAlert(w.AI(1)), 0u);
  EXPECT_EQ(Pheromone_MarineAlert(w.AI(3)), 0u);
  EXPECT_GT(Pheromone_OzrakReadable(w.AI(3)), 0u);
}

// After 600 fed frames the scent is 600; 600 more at half a unit each leave 300, and another 600
// leave 0. The figures hold for this order within a frame: update, reading, then feeding.
TEST(Pheromones, ALoneSourceGainsOneAFrameAndLosesHalfAFrameWhenItStops) {
  NpcTestWorld w;
  w.AddRoom({0, 0, 0});
  w.Build();
  InitPheromoneSystem();
  for (int frame = 1; frame <= 1800; ++frame) {
    UpdatePheromoneSystem();
    if (frame == 600) EXPECT_EQ(Pheromone_OzrakReadable(w.AI(1)), 600u);
    if (frame == 1200) EXPECT_EQ(Pheromone_OzrakReadable(w.AI(1)), 300u);
    if (frame <= 600) AddOzrakReadablePheromones(w.AI(1));
  }
  EXPECT_EQ(Pheromone_OzrakReadable(w.AI(1)), 0u);
}

// The count wraps at 256: 256 Ozraks in module 1 read as 0, not as 255. In module 2 the three
// marines count and the Vorrak does not.
TEST(Pheromones, OzraksAndMarinesAreCountedInAByte) {
  NpcTestWorld w;
  w.BuildChain(2);
  InitPheromoneSystem();
  for (int i = 0; i < 256; ++i) w.AddObject(4, {0, -100, 0}, false);
  for (int i = 0; i < 3; ++i) w.AddObject(9, {0, -100, 6000}, false);
  w.AddObject(7, {0, -100, 6000}, false);  // a Vorrak is not counted
  CountNpcsPerAIModule();
  EXPECT_EQ(Pheromone_NpcCount(w.AI(1)), 0);
  EXPECT_EQ(Pheromone_NpcCount(w.AI(2)), 3);
}

// After a set-up that could not have every array, nothing reads or writes
// the missing ones.
TEST(Pheromones, WithAnArrayMissingTheFieldsAreLeftAlone) {
  NpcTestWorld w;
  w.BuildChain(2);
  w.AddPlayer({0, -100, 0});
  InitPheromoneSystem();
  FreeMem(Pheromones.NpcCount);
  // The null pointer is what marks the array as missing. Left as it was, it would point at freed
  // memory, and the clean-up below would meet it again.
  Pheromones.NpcCount = nullptr;
  UpdatePheromoneSystem();
  CountNpcsPerAIModule();
  AddOzrakReadablePheromones(w.AI(1));
  AddMarineAlertPheromones(w.AI(1));
  // The trail stays at its resting 1 although a live player stands in module 1, so the update did
  // nothing at all, not merely skip the counts.
  EXPECT_EQ(Pheromones.PlayerTrail[0][1], 1u);
  EXPECT_EQ(Pheromones.OzrakReadable[1][1], 0u);
  EXPECT_EQ(Pheromone_NpcCount(w.AI(1)), 0);
  CleanUpPheromoneSystem();
  EXPECT_EQ(Pheromones.PlayerTrail[0], nullptr);
}

}  // namespace
