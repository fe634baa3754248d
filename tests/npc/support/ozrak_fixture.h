#pragma once
// A test world with the kit's three Ozrak models loaded and level
// creatures of any kind made in it, near or far. Subclasses build their
// rooms in BuildRooms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/PVisible.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "npc/bh_ozrak.h"
#include "npc_world.h"
#include "test_support.h"
#include "win95/levelpool.h"

namespace npc_test {

class OzrakFixture : public ::testing::Test {
 protected:
  virtual void BuildRooms(NpcTestWorld& world) = 0;
  void SetUp() override {
    // The models' shapes go after the rooms' in the shape list.
    MainShapeListFirstFree = MainShapeListUsed = -1;
    BuildRooms(w);
    ShapeList_Init();
    for (const char* file : {"hnpcozrak", "hnpcvorr_ozrak", "hnpcwarden"}) LoadModel(file);
    ActiveCheatMode = 0;
    Kez.PlayerSpecies = 0;
    LevelStats = LevelStatsRecord{};
  }
  void TearDown() override {
    StrategyBlock_DestroyAll();
    Flow_ResetServices();
    ActiveCheatMode = 0;
    Kez.PlayerSpecies = 0;
    FreeAllHierarchyStores();
    ClearShapeNameTables();
    LevelPool_FreeAll();
    MainShapeListFirstFree = MainShapeListUsed = -1;
  }
  static void LoadModel(const char* file) {
    const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/" + file + ".lof");
    File_Chunk chunk(bytes.data(), bytes.size());
    ASSERT_EQ(chunk.error_code, 0) << file;
    ASSERT_EQ(LoadHierarchyFileChunk(&chunk), 1) << file;
  }

  // A level creature of the kind at the point, far.
  StrategyBlock* Level(int32_t kind, Vector at = {0, 0, 0}, int dormant = 0, const char* name = "OZ000001") {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) return nullptr;
    StrategyBlock_Clear(sb);
    OzrakTemplate t = {};
    t.Position = at;
    t.Kind = kind;
    t.Dormant = dormant;
    std::memcpy(t.Name.bytes, name, 8);
    Behaviour_Init(sb, 4, &t);
    if (sb->BehaviourType != 4) return nullptr;
    sb->NearFarManaged = 1;
    sb->containingModule = Module_FindContaining(&at, nullptr);
    return sb;
  }
  StrategyBlock* Near(int32_t kind, Vector at = {0, 0, 0}, const char* name = "OZ000001") {
    StrategyBlock* sb = Level(kind, at, 0, name);
    if (sb) Ozrak_MakeNear(sb);
    return sb;
  }
  static OzrakStatus* O(StrategyBlock* sb) { return static_cast<OzrakStatus*>(sb->DataPtr); }

  NpcTestWorld w;
};

}  // namespace npc_test
