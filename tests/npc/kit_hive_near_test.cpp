// Ozraks in the kit's hive in play, under the real dynamics at 30 frames a
// second: the arena's Ozrak finds the marine standing in the arena, comes
// for him and claws him; a generated hunter follows his trail far from the
// lair, turns near on coming into sight and reaches him.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/module.h"
#include "kez/hmodel_draw.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "support/npc_objects.h"
#include "win95/mem.h"
#include "support/kit_hive_fixture.h"

namespace {

using namespace kit_hive;

class KitHiveNear : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override { ASSERT_TRUE(KitLevel_LoadOzrakModels()); }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  // A game frame, then what drawing the view does to the creatures'
  // models: their sequences run on, passing the keyframes that strike.
  static void FrameAndDraw() {
    Frame();
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (StrategyBlock* sb = ActiveStrategyBlocks[i]; sb->BehaviourType == 4 && sb->DisplayPtr)
        PROVEHMODEL(&static_cast<OzrakStatus*>(sb->DataPtr)->Model, sb->DisplayPtr);
  }
};

TEST_F(KitHiveNear, TheArenaOzrakComesForTheMarineAndClawsHim) {
  StrategyBlock* sb = Creature("arena_ozrak");
  ASSERT_NE(sb, nullptr);
  // The player's own frame, which finds its module, is not run here.
  player_->containingModule = Module_FindContaining(&player_->DynPtr->Position, nullptr);
  ASSERT_EQ(player_->containingModule, Kit(Arena));
  const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
  const Fixed health = PlayerStatusPtr->Health;
  // The states it went through, each once in a row.
  std::vector<int32_t> states = {o->State};
  int frames = 0;
  for (const int limit = 20 * 30; frames < limit && PlayerStatusPtr->Health == health; ++frames) {
    FrameAndDraw();
    ASSERT_EQ(sb->BehaviourType, 4);
    if (o->State != states.back()) states.push_back(o->State);
  }
  EXPECT_LT(PlayerStatusPtr->Health, health) << "after " << frames << " frames, the Ozrak at "
                                             << sb->DynPtr->Position.x << " " << sb->DynPtr->Position.z << " states "
                                             << ::testing::PrintToString(states);
  EXPECT_NE(sb->DisplayPtr, nullptr);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], OzrakState_Waiting);
  EXPECT_EQ(states[1], OzrakState_Approaching);
  EXPECT_EQ(states.back(), OzrakState_Attacking);
}

TEST_F(KitHiveNear, AGeneratedHunterFollowsTheTrailFromTheLairAndReachesTheMarine) {
  // The level's own creatures out of the way.
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
    if (ActiveStrategyBlocks[i]->BehaviourType == 4) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
  player_->containingModule = Module_FindContaining(&player_->DynPtr->Position, nullptr);
  ASSERT_EQ(player_->containingModule, Kit(Arena));
  auto* g = static_cast<GeneratorStatus*>(AllocMem(sizeof(GeneratorStatus)));
  *g = GeneratorStatus{};
  g->Position = {LairX + 4000, 0, 4000};
  StrategyBlock* generator = npc_test::MakeTestObject(21, g->Position, false, g);
  ASSERT_NE(generator, nullptr);
  const int before = NumActiveStrategyBlocks;
  Generator_CreateOzrak(generator, OzrakKind_Ozrak);
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  StrategyBlock* sb = ActiveStrategyBlocks[before];
  ASSERT_EQ(sb->containingModule, Kit(Lair));
  ASSERT_EQ(sb->DisplayPtr, nullptr);
  const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
  ASSERT_EQ(o->State, OzrakState_Hunting);
  const Fixed health = PlayerStatusPtr->Health;
  // The rooms it went through far, and the first it was near in.
  std::string far = Kit(Lair)->NameText, firstNear;
  int frames = 0;
  for (const int limit = 90 * 30; frames < limit && PlayerStatusPtr->Health == health; ++frames) {
    FrameAndDraw();
    ASSERT_EQ(sb->BehaviourType, 4);
    const Module* m = sb->containingModule;
    if (!m || !m->NameText) continue;
    if (sb->DisplayPtr && firstNear.empty()) firstNear = m->NameText;
    if (!sb->DisplayPtr && far.substr(far.rfind(' ') + 1) != m->NameText) far += std::string(" ") + m->NameText;
  }
  EXPECT_LT(PlayerStatusPtr->Health, health) << "after " << frames << " frames at " << sb->DynPtr->Position.x << " "
                                             << sb->DynPtr->Position.z << ", far through " << far << ", near from "
                                             << firstNear << ", state " << o->State;
  EXPECT_EQ(far.rfind("lair corr6", 0), 0u) << far;
  EXPECT_FALSE(firstNear.empty());
  EXPECT_EQ(sb->containingModule, Kit(Arena));
}

}  // namespace
