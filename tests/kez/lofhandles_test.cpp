// The LOF handles and the level life cycle on the demo data kit's files:
// which heads-up display files each game loads, releasing handles in whole
// or in part, the level's load and teardown, restarts and environment
// switches, and the exits on files that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/module.h"
#include "kez/gameflow.h"
#include "kez/win95/level_services.h"
#include "kez/win95/levelnames.h"
#include "engine/primitives.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "support/level_fixture.h"
#include "test_support.h"
#include "win95/logfile.h"

using namespace kez_test;

namespace {

class LifeCycle : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    KitData();
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "temple");
  }
};

// The file's name from the data directory on.
std::string FileOf(const LofHandle* handle) {
  if (!handle || !handle->FileChunk) return "";
  const std::string& name = handle->FileChunk->GetFileName();
  size_t at = name.rfind("kez_");
  return at == std::string::npos ? name : name.substr(at);
}

// The heads-up display and weapon files loaded, in the handles' order.
std::vector<std::string> HudFiles() {
  std::vector<std::string> files;
  for (LofHandle* h : {MainHudLofHandle, OzrakHudLofHandle, MarineWeaponsLofHandle, VorrakHudLofHandle})
    if (h) files.push_back(FileOf(h));
  return files;
}

TEST_F(LifeCycle, EachGameLoadsItsOwnHeadsUpDisplayFiles) {
  struct Case {
    int species, network;
    std::vector<std::string> files;
  } cases[] = {
      {0, 0, {"kez_huds/marine.lof", "kez_huds/marwep.lof"}},
      {1, 0, {"kez_huds/vorrak.lof", "kez_huds/vorr_hud.lof"}},
      {2, 0, {"kez_huds/ozrak.lof", "kez_huds/ozrak_hud.lof"}},
      {0, 1, {"kez_huds/multip.lof", "kez_huds/ozrak_hud.lof", "kez_huds/marwep.lof", "kez_huds/vorr_hud.lof"}},
      {3, 0, {}},
  };
  for (const Case& c : cases) {
    Kez.PlayerSpecies = c.species;
    Kez.NetworkMode = c.network;
    BarPositions.clear();
    InitCharacter();
    EXPECT_EQ(HudFiles(), c.files) << c.species << " " << c.network;
    UnloadHudLofFiles();
    EXPECT_TRUE(HudFiles().empty());
  }
  Kez.PlayerSpecies = 0;
  Kez.NetworkMode = 0;
  BarPositions.clear();
  InitCharacter();
  // The marks of the steps; the weapons file's shapes move the bar within
  // the share of its step.
  ASSERT_GE(BarPositions.size(), 5u);
  EXPECT_EQ(std::vector<int>(BarPositions.begin(), BarPositions.begin() + 4), (std::vector<int>{0, 250, 500, 750}));
  EXPECT_EQ(BarPositions.back(), 1000);
  for (size_t i = 4; i + 1 < BarPositions.size(); ++i) {
    EXPECT_GE(BarPositions[i], 500) << i;
    EXPECT_LE(BarPositions[i], 750) << i;
  }
}

TEST_F(LifeCycle, ASecondInitCharacterUnloadsWhatTheFirstLoadedAndLoadsItAgain) {
  InitCharacter();
  LevelCalls.clear();
  InitCharacter();
  EXPECT_EQ(CountLevelCalls("HierarchyStore_DestroyForHandle"), 2);
  EXPECT_EQ(CountLevelCalls("unload_lof_shapes"), 2);
  EXPECT_EQ(HudFiles(), (std::vector<std::string>{"kez_huds/marine.lof", "kez_huds/marwep.lof"}));
}

TEST_F(LifeCycle, DroppingTheTreeFirstLeavesTheShapesForTheUnload) {
  LofHandle* handle = load_lof("kez_huds/marine.lof");
  ASSERT_EQ(EnvironmentFileChunk, handle->FileChunk);
  ASSERT_NE(handle->EnvironmentData, nullptr);
  handle->ShapeIndices.AddTail(5);
  unload_lof_file_chunk(handle);
  EXPECT_EQ(handle->FileChunk, nullptr);
  EXPECT_EQ(handle->EnvironmentData, nullptr);
  EXPECT_EQ(EnvironmentFileChunk, nullptr);
  EXPECT_EQ(handle->ShapeIndices.Count(), 1);
  EXPECT_EQ(CountLevelCalls("unload_lof_shapes"), 0);
  unload_lof(handle);  // the sanitizer reports a second delete of the tree
  EXPECT_EQ(CountLevelCalls("unload_lof_shapes"), 1);
}

TEST_F(LifeCycle, OnlyTheEnvironmentsOwnTreeClearsTheEnvironment) {
  LofHandle* other = load_lof_non_env("kez_huds/marwep.lof");
  LofHandle* env = load_lof("kez_huds/marine.lof");
  EXPECT_EQ(EnvironmentFileChunk, env->FileChunk);
  unload_lof(other);
  EXPECT_EQ(EnvironmentFileChunk, env->FileChunk);
  File_Chunk* tree = env->FileChunk;
  EXPECT_NE(tree, nullptr);
  unload_lof(env);
  EXPECT_EQ(EnvironmentFileChunk, nullptr);
}

TEST_F(LifeCycle, ALevelLoadsTearsDownAndLoadsAgain) {
  InitCharacter();
  LoadLevelLofFile();
  ASSERT_NE(LevelLofHandle, nullptr);
  EXPECT_EQ(FileOf(LevelLofHandle), "kez_lofs/temple.lof");
  EXPECT_EQ(BarPositions.front(), 0);
  EXPECT_EQ(BarPositions.back(), 2880);
  // The temple's own sky, and of its two stored decals the one in a module.
  EXPECT_EQ(SkyRed, 40);
  EXPECT_EQ(SkyBlue, 90);
  EXPECT_EQ(LevelStarrySky, 1);
  EXPECT_EQ(LevelEquipmentCount, 20);
  EXPECT_EQ(NumFixedDecals, 1);
  // The viewer stood in one of the level's rooms.
  ViewerModule = LevelModuleMap.List[1];
  NumSortedModules = 3;  // as a drawn frame leaves it
  Destroy_CurrentEnvironment();
  EXPECT_EQ(NumSortedModules, 0);
  EXPECT_EQ(LevelLofHandle, nullptr);
  EXPECT_EQ(LevelModuleMap.Storage, nullptr);
  EXPECT_EQ(ViewerModule, nullptr);
  LoadLevelLofFile();
  ASSERT_NE(LevelLofHandle, nullptr);
  EXPECT_EQ(FileOf(LevelLofHandle), "kez_lofs/temple.lof");
}

TEST_F(LifeCycle, TeardownRunsItsStepsInOrder) {
  LoadLevelLofFile();
  LevelCalls.clear();
  Destroy_CurrentEnvironment();
  const std::vector<std::string> expected = {
      "StrategyBlock_DestroyAll", "InitialiseDisplayBlocks", "DeallocateBehaviourList", "LevelPool_FreeAll",
      "UnloadAllLoadedSounds",    "FreeShapeFragmentTypes",  "ReleaseLevelImages",      "ClearShapeNameTables",
      "KillFarModuleLocs",        "CleanUpPheromoneSystem",  "DeallocateModuleVisArrays", "InitialiseVDBs",
      "InitialiseTxAnimBlocks",
      // The temple's placed drop ship: its model file goes with the modules.
      "HierarchyStore_DestroyForHandle", "unload_lof_shapes",
      "DeallocateBehaviourList", "HierarchyStore_DestroyForHandle", "unload_lof_shapes"};
  EXPECT_EQ(LevelCalls, expected);
}

TEST_F(LifeCycle, ARestartOverAnEmptyModuleStorageTouchesNoModule) {
  Module storage[4] = {};
  storage[2].Type = 1;  // the first level module is already the end
  storage[2].DisplayPtr = reinterpret_cast<DisplayBlock*>(&storage[3]);
  storage[3].DisplayPtr = reinterpret_cast<DisplayBlock*>(&storage[3]);
  Module* list[1] = {nullptr};
  LevelModuleMap = {storage, list};
  RestartLevel();
  EXPECT_EQ(storage[2].DisplayPtr, reinterpret_cast<DisplayBlock*>(&storage[3]));
  EXPECT_EQ(storage[3].DisplayPtr, reinterpret_cast<DisplayBlock*>(&storage[3]));
  EXPECT_EQ(ModuleMapHeaders[0], &LevelModuleMap);
  EXPECT_EQ(ModuleMapHeaders[1], nullptr);
}

TEST_F(LifeCycle, ARestartClearsEveryLevelModulesDisplayBlock) {
  Module storage[5] = {};
  storage[4].Type = 1;
  for (Module& m : storage) m.DisplayPtr = reinterpret_cast<DisplayBlock*>(&storage[0]);
  Module* list[1] = {nullptr};
  LevelModuleMap = {storage, list};
  NumSortedModules = 3;  // as a drawn frame leaves it
  RestartLevel();
  EXPECT_EQ(NumSortedModules, 0);
  EXPECT_NE(storage[1].DisplayPtr, nullptr);  // the world and end heads stay
  EXPECT_EQ(storage[2].DisplayPtr, nullptr);
  EXPECT_EQ(storage[3].DisplayPtr, nullptr);
  EXPECT_NE(storage[4].DisplayPtr, nullptr);
}

TEST_F(LifeCycle, SwitchingToAnEnvironmentReloadsTheHeadsUpDisplayWithTheLevel) {
  InitCharacter();
  LoadLevelLofFile();
  LevelCalls.clear();
  EXPECT_EQ(SwitchToEnvironment(0), 1);
  EXPECT_EQ(CountLevelCalls("UnloadAllNPCs"), 1);
  EXPECT_EQ(CountLevelCalls("Hud_StartForSpecies"), 1);
  // The display's files are fresh ones whose trees can be read.
  EXPECT_EQ(HudFiles(), (std::vector<std::string>{"kez_huds/marine.lof", "kez_huds/marwep.lof"}));
  ASSERT_NE(MainHudLofHandle->EnvironmentData, nullptr);
  EXPECT_NE(MainHudLofHandle->EnvironmentData->FindChild("LOFFNAME"), nullptr);
  EXPECT_EQ(FileOf(LevelLofHandle), "kez_lofs/temple.lof");
  PrepareSwitchedEnvironment();
  EXPECT_EQ(LevelLofHandle->FileChunk, nullptr);
}

TEST_F(LifeCycle, SwitchingToAnEnvironmentWithoutAFileWarnsAndKeepsTheLevel) {
  LoadLevelLofFile();
  LofHandle* level = LevelLofHandle;
  LevelCalls.clear();
  EXPECT_EQ(SwitchToEnvironment(5), 0);
  EXPECT_EQ(LevelLofHandle, level);
  EXPECT_NE(LevelLofHandle->FileChunk, nullptr);
  EXPECT_EQ(CountLevelCalls("StrategyBlock_DestroyAll"), 0);
}

using LifeCycleDeathTest = LifeCycle;

// The log takes each refusal with its reason (here onto standard error
// marked "LOG", to be told from the line the program prints there itself).
void LogToStandardError(const char* line) { std::fprintf(stderr, "LOG %s\n", line); }
const LogBackend MarkedLog = {nullptr, nullptr, LogToStandardError};

TEST_F(LifeCycleDeathTest, FilesThatCannotBeHadEndTheProgramAndTheLogSaysWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kez_test::WriteFile(KitData() + "/kez_lofs/x.lof", "ULVINFF2 not a file at all");
  auto logged = [](auto load) {
    Log_SetBackend(&MarkedLog);
    load();
  };
  EXPECT_EXIT(logged([] { load_lof("kez_lofs/x.lof"); }), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "LOG load_lof: Error loading kez_lofs/x.lof: the file is malformed");
  EXPECT_EXIT(logged([] { load_lof("kez_lofs/missing.lof"); }), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "LOG load_lof: Error loading kez_lofs/missing.lof: the file cannot be opened or read");
  EXPECT_EXIT(load_lof("kez_lofs/x.lof"), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "load_lof: Error loading kez_lofs/x.lof");
  EXPECT_EXIT(load_lof("kez_lofs/missing.lof"), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "load_lof: Error loading kez_lofs/missing.lof");
  EXPECT_EXIT(load_lof_non_env("kez_lofs/x.lof"), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "load_lof_non_env: Error loading kez_lofs/x.lof");
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "x");
  EXPECT_EXIT(LoadLevelLofFile(), ::testing::ExitedWithCode(LofLoadExitStatus & 0xFF),
              "load_lof: Error loading kez_lofs/x.lof");
  CurrentLevelName[0] = 0;
  EXPECT_EXIT(LoadLevelLofFile(), ::testing::ExitedWithCode(LevelFileExitStatus & 0xFF), "No level file");
  Kez.Environment = 5;
  EXPECT_EXIT(LoadLevelLofFile(), ::testing::ExitedWithCode(LevelFileExitStatus & 0xFF), "No level file");
}

}  // namespace
