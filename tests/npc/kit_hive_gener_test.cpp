// The kit's hive in play with its generators and clutchers: the level's
// hive figures, and four minutes of frames in which the generators keep
// Ozraks coming only where nobody looks and within both limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/PVisible.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais.h"
#include "npc/bh_clutch.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "support/kit_hive_fixture.h"
#include "test_support.h"

namespace {

using namespace kit_hive;

// Drives a real level's hive through a hand-built frame loop and checks what its generators
// produce. SetUp builds the modules, models, objects and visibility once, Frame() then advances
// the shared globals by one step, and the tests read the results straight from the active strategy
// blocks. Both tests tell the two generators apart by their flags: the one with none runs on the
// hive's figures, the other on its own rate and limit. TearDown puts the frame time and species
// back, since these globals outlive a test.
constexpr int FramesPerSecond = 30;

class KitHiveGenerators : public npc_test::KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this test
    // the steps below would run on a level that failed to load.
    if (HasFatalFailure()) return;
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    Dynamics_Reset();
    Flow.MakeModuleObject = MakeModuleObject;
    ASSERT_TRUE(KitLevel_LoadOzrakModels());
    ASSERT_TRUE(KitLevel_LoadClutcherModel());
    // Playing the Ozrak: nothing hunts the player, nothing leaps at it.
    Kez.PlayerSpecies = 2;
    player_ = KitTemple_MakeObjects();
    ASSERT_NE(player_, nullptr);
    ObjectVisibility_InitAll();
    FrameTime = UnscaledFrameTime = ONE_FIXED / FramesPerSecond;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    FreeAllHierarchyStores();
    FrameTime = UnscaledFrameTime = 4096;
    Kez.PlayerSpecies = 0;
    KitHiveTest::TearDown();
  }

  // One step of play, in a fixed order: visibility and the NPC counts are refreshed before the
  // hive and the behaviours run, and blocks marked for destruction are removed before the dynamics
  // move what is left.
  static void Frame() {
    ++FrameCounter;
    RouteSearchNumber = 0;
    UpdateModuleVisibility();
    UpdatePheromoneSystem();
    CountNpcsPerAIModule();
    Hive_UpdateAndReport();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    Dynamics_UpdateAll();
  }
  // Gives a snapshot of raw pointers. The Ozrak list is taken anew after each frame, because
  // removal in Frame() can change the active blocks.
  static std::vector<StrategyBlock*> OfType(int type) {
    std::vector<StrategyBlock*> out;
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == type) out.push_back(ActiveStrategyBlocks[i]);
    return out;
  }
  static const GeneratorStatus* G(const StrategyBlock* sb) { return static_cast<const GeneratorStatus*>(sb->DataPtr); }

  StrategyBlock* player_ = nullptr;
};

TEST_F(KitHiveGenerators, TheLevelGivesTheHiveItsFiguresTwoGeneratorsAndTwoClutchers) {
  EXPECT_EQ(Hive.NpcLimit, HiveNpcLimit);
  EXPECT_EQ(Hive.SpawnRate, HiveSpawnRate);
  EXPECT_EQ(Hive.RateIncrease, HiveRateIncrease);
  EXPECT_EQ(Hive.Period, HivePeriod * ONE_FIXED);
  EXPECT_EQ(Hive.GeneratorCount, 2);
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(Hive.MakesOzrakKind[kind], 1) << kind;
  const std::vector<StrategyBlock*> generators = OfType(21);
  ASSERT_EQ(generators.size(), 2u);
  for (const StrategyBlock* sb : generators) {
    const bool own = G(sb)->Flags != 0;
    EXPECT_EQ(sb->containingModule, Kit(own ? HiveGenerator2Room : HiveGenerator1Room));
    EXPECT_EQ(G(sb)->TotalWeight, 7);
    // The generator without flags has no figures of its own to compare, so only its room and total
    // weight are checked.
    if (!own) continue;
    EXPECT_EQ(G(sb)->Flags, GeneratorFlag_OwnRate | GeneratorFlag_OwnLimit);
    EXPECT_EQ(G(sb)->OwnRate, HiveGenerator2Rate);
    EXPECT_EQ(G(sb)->OwnNpcLimit, HiveGenerator2Limit);
  }
  const std::vector<StrategyBlock*> clutchers = OfType(6);
  ASSERT_EQ(clutchers.size(), 2u);
  int dormant = 0;
  for (StrategyBlock* sb : clutchers) {
    EXPECT_EQ(Module_FindContaining(&sb->DynPtr->Position, nullptr), Kit(Lair));
    dormant += static_cast<const ClutcherStatus*>(sb->DataPtr)->State == ClutcherState_Dormant;
  }
  EXPECT_EQ(dormant, 1);
}

TEST_F(KitHiveGenerators, OzraksComeOnlyWhereNobodyLooksAndWithinBothLimits) {
  const std::vector<StrategyBlock*> generators = OfType(21);
  ASSERT_EQ(generators.size(), 2u);
  StrategyBlock* hiveRate = G(generators[0])->Flags ? generators[1] : generators[0];
  StrategyBlock* own = hiveRate == generators[0] ? generators[1] : generators[0];
  const Vector arena = PlayerDisplayBlock->Position;
  const Vector inside = {LairX, -600, DuctZ};
  // Frames 3000 and 3900: the player spends thirty seconds inside, then goes back to where he
  // began.
  const int stepIn = 100 * FramesPerSecond, stepOut = 130 * FramesPerSecond;

  struct Spawn {
    int frame;
    int32_t rate;  // the hive's when it came
  };
  std::map<std::string, bool> seen;
  std::vector<Spawn> hiveRateSpawns;
  int first = 0, spawnsWhileInside = 0, mostAlive = 0, mostOwn = 0;
  for (int frame = 1; frame <= 240 * FramesPerSecond; ++frame) {
    if (frame == stepIn || frame == stepOut) {
      const Vector at = frame == stepIn ? inside : arena;
      // The display block, the dynamics position and the previous position move together, so no
      // travel is left between the old place and the new one.
      PlayerDisplayBlock->Position = player_->DynPtr->Position = player_->DynPtr->PrevPosition = at;
    }
    const int32_t rate = Hive.SpawnRate;
    Frame();
    int alive = 0, ownAlive = 0;
    for (StrategyBlock* sb : OfType(4)) {
      // Ozraks whose eighth name byte is zero are left out of both counts; the maker of the others
      // is dereferenced below without a null test.
      if (sb->Name.bytes[7] == 0) continue;
      ++alive;
      const StrategyBlock* maker = static_cast<const OzrakStatus*>(sb->DataPtr)->Generator;
      ownAlive += maker == own;
      // The explicit length keeps zero bytes within the name as part of the key.
      const std::string name(sb->Name.bytes, 8);
      if (seen[name]) continue;
      // The lookup above has already inserted the entry, so seen.size() counts this Ozrak too: the
      // first is sent to LairX - 5600, the second to LairX - 5200.
      seen[name] = true;
      if (!first) first = frame;
      EXPECT_EQ(Module_VisibilityByte(maker->containingModule), 0) << "frame " << frame;
      // Nothing hunts an Ozrak player: the new one is sent on to the lair,
      // so that only the limits, never crowding, keep the count down.
      sb->DynPtr->Position = sb->DynPtr->PrevPosition = {LairX - 6000 + 400 * int32_t(seen.size()), -100, 2000};
      sb->containingModule = Kit(Lair);
      if (maker == hiveRate) {
        hiveRateSpawns.push_back({frame, rate});
        spawnsWhileInside += frame >= stepIn && frame < stepOut;
      }
    }
    ASSERT_LE(alive, HiveNpcLimit) << "frame " << frame;
    ASSERT_LE(ownAlive, HiveGenerator2Limit) << "frame " << frame;
    mostAlive = std::max(mostAlive, alive);
    mostOwn = std::max(mostOwn, ownAlive);
    // Shows that the player's new place does bring the generator's room into view; otherwise a
    // count of no spawns while he is inside would prove nothing.
    if (frame == stepIn + FramesPerSecond) EXPECT_NE(Module_VisibilityByte(hiveRate->containingModule), 0);
  }
  // Both limits were reached and held.
  EXPECT_EQ(mostAlive, HiveNpcLimit);
  EXPECT_EQ(mostOwn, HiveGenerator2Limit);
  EXPECT_GE(first, FramesPerSecond);
  EXPECT_LE(first, FramesPerSecond + 2);
  EXPECT_EQ(spawnsWhileInside, 0);
  ASSERT_GE(hiveRateSpawns.size(), 3u);
  // Each interval is drawn at a spawn for the rate of that moment; an
  // interval that ended unseen-blocked or crowded out only adds more.
  for (size_t i = 1; i < hiveRateSpawns.size(); ++i) {
    // With a rate of 6, for example, the nominal gap is 1800 / 6 * 2 = 600 frames, so the least
    // allowed is 600 * 7 / 8 - 1 = 524 and the first gap may be at most 676.
    const Spawn& a = hiveRateSpawns[i - 1];
    const int nominal = 60 * FramesPerSecond / a.rate * 2;
    const int gap = hiveRateSpawns[i].frame - a.frame;
    EXPECT_GE(gap, nominal * 7 / 8 - 1) << i;
    if (i == 1) EXPECT_LE(gap, nominal * 9 / 8 + 1);
  }
}

}  // namespace
