// The arena's Ozrak in play, under the real dynamics at 30 frames a
// second: it finds the marine standing in the arena, comes for him and
// claws him.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel_draw.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ozrak.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "support/kit_hive_fixture.h"

namespace {

using namespace kit_hive;

class KitHiveNear : public npc_test::KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(KitLevel_LoadOzrakModels());
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    Dynamics_Reset();
    Flow.MakeModuleObject = MakeModuleObject;
    player_ = KitTemple_MakeObjects();
    ASSERT_NE(player_, nullptr);
    ObjectVisibility_InitAll();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    FreeAllHierarchyStores();
    FrameTime = UnscaledFrameTime = 4096;
    KitHiveTest::TearDown();
  }
  static void Frame() {
    ++FrameCounter;
    RouteSearchNumber = 0;
    UpdateModuleVisibility();
    UpdatePheromoneSystem();
    CountNpcsPerAIModule();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    Dynamics_UpdateAll();
    // What drawing the view does to the models: their sequences run on,
    // passing the keyframes that strike.
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (StrategyBlock* sb = ActiveStrategyBlocks[i]; sb->BehaviourType == 4 && sb->DisplayPtr)
        PROVEHMODEL(&static_cast<OzrakStatus*>(sb->DataPtr)->Model, sb->DisplayPtr);
  }
  static StrategyBlock* Creature(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == 4 && sb->NameText && std::string(sb->NameText) == name) return sb;
    }
    return nullptr;
  }
  StrategyBlock* player_ = nullptr;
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
    Frame();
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

}  // namespace
