#pragma once
// The kit's hive loaded through the real level loader and made the current
// map, with its far positions and pheromone fields built, for tests of the
// NPC services on a level the kit writes. The module numbers and sizes
// are kit_hive_layout.h's.
#include <gtest/gtest.h>

#include <string>

#include "../../kez/support/kit_temple_fixture.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/strategy.h"
#include "kit_hive_layout.h"
#include "npc/bh_ais.h"
#include "npc/bh_gener.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"

namespace npc_test {

class KitHiveTest : public kez_test::LevelServicesTest {
 protected:
  void SetUp() override {
    kez_test::LevelServicesTest::SetUp();
    objects_.SetUp();
    kez_test::KitData();
    ASSERT_TRUE(KitLevel_Load("hive"));
    // As the level start links them: a branch jumps only once linked.
    LinkModuleVisibilityLists();
    InitFarModuleLocs();
    InitPheromoneSystem();
  }
  void TearDown() override {
    CleanUpPheromoneSystem();
    KillFarModuleLocs();
    objects_.TearDown();
    KitTemple_Unload();
    kez_test::LevelServicesTest::TearDown();
  }

  // The level start (KitTemple_MakeObjects) starts the hive; tests of other
  // things keep its generators from spawning.
  static void QuietHive() { Hive.SpawnRate = 0; }

  // The module of that kit number, and its AI module.
  static Module* Kit(int k) { return LevelModuleMap.List[k + 1]; }
  static AIModule* KitAI(int k) { return Kit(k)->AIModulePtr; }
  // The Ozrak-family creature of that name in the level, or null.
  static StrategyBlock* Creature(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == 4 && sb->NameText && std::string(sb->NameText) == name) return sb;
    }
    return nullptr;
  }
  // The level's module of that name, or null.
  static Module* Named(const char* name) {
    for (Module** m = LevelModuleMap.List + 1; *m; ++m)
      if ((*m)->NameText && std::string((*m)->NameText) == name) return *m;
    return nullptr;
  }

  kez_test::KitTempleObjects objects_;
};

// The hive in play under the real dynamics at 30 frames a second, with the
// level's objects made and near where the player sees.
class KitHivePlayTest : public KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    Dynamics_Reset();
    // Objects made near get their shapes, which NPCs run into.
    Flow.MakeModuleObject = MakeModuleObject;
    LoadModels();
    if (HasFatalFailure()) return;
    player_ = KitTemple_MakeObjects();
    ASSERT_NE(player_, nullptr);
    QuietHive();
    // As the level start leaves them: near where the player sees.
    ObjectVisibility_InitAll();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    FrameTime = UnscaledFrameTime = 4096;
    KitHiveTest::TearDown();
  }

  // Before the level's objects are made: the models they need that a
  // level copy does not load.
  virtual void LoadModels() {}

  // The player stood still at the point, its module found as its own frame
  // would.
  void PlacePlayer(Vector at) {
    player_->DynPtr->Position = player_->DynPtr->PrevPosition = at;
    if (player_->DisplayPtr) player_->DisplayPtr->Position = at;
    player_->containingModule = Module_FindContaining(&at, nullptr);
  }

  // One game frame of what the NPCs need, as the game frame orders it.
  static void Frame() {
    ++FrameCounter;
    RouteSearchNumber = 0;
    UpdateModuleVisibility();
    UpdatePheromoneSystem();
    CountNpcsPerAIModule();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    Dynamics_UpdateAll();
  }

  StrategyBlock* player_ = nullptr;
};

}  // namespace npc_test
