#pragma once
// The kit's hive loaded through the real level loader and made the current
// map, with its far positions and pheromone fields built, for tests of the
// NPC services on a level the kit writes. The module numbers and sizes
// are kit_hive_layout.h's.
#include <gtest/gtest.h>

#include <string>

#include "../../kez/support/kit_temple_fixture.h"
#include "engine/module.h"
#include "kit_hive_layout.h"
#include "npc/bh_ais.h"
#include "npc/bh_gener.h"
#include "npc/pheromone.h"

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
  // The level's module of that name, or null.
  static Module* Named(const char* name) {
    for (Module** m = LevelModuleMap.List + 1; *m; ++m)
      if ((*m)->NameText && std::string((*m)->NameText) == name) return *m;
    return nullptr;
  }

  kez_test::KitTempleObjects objects_;
};

}  // namespace npc_test
