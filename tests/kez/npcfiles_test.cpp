// NPC model files: which of the ten files a level's generators and the game
// ask for, what stays loaded from one level to the next, and the loading
// bar's steps, with the kit's model files as the data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"
#include "engine/shapelist.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/weapon_state.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/level_services.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/shapenames.h"
#include "platform/mainloop.h"
#include "support/level_fixture.h"
#include "test_support.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

using Rows = std::array<int, NumNpcModelFiles>;

// Copies the loader's global row flags into an std::array, so that EXPECT_EQ compares all rows at
// once and a failure prints the whole set.
Rows Wanted() {
  Rows r{};
  for (int i = 0; i < NumNpcModelFiles; ++i) r[size_t(i)] = NpcModelWanted[i];
  return r;
}

// The listed rows are 1 and the others 0. The comparison with Wanted() is exact: a row that is
// wanted without being listed fails the case, and so does a flag other than 0 or 1.
Rows Only(std::initializer_list<int> rows) {
  Rows r{};
  for (int i : rows) r[size_t(i)] = 1;
  return r;
}

struct Generator {
  int kind;
  uint8_t byteB = 0;
  // The word counts 4-byte steps into a 64-byte block, so it must lie between 0 and 15.
  std::vector<std::pair<int, int>> weights;  // settings block word, value
  // Negative means no strategy chunk at all, which leaves 0 usable as a real value.
  int missionWord = -1;                      // an enemy strategy in the extra data
  uint32_t flags = 0;
};

// A level file with these generators and, when asked, GLOGENDC choosing marines.
LofHandle* LevelWith(const std::vector<Generator>& generators, bool marineDefault = false) {
  std::unique_ptr<File_Chunk> file = NewLevelTree();
  Chunk_With_Children* env = EnvironmentOf(file.get());
  if (marineDefault) (new Global_Generator_Data_Chunk(env))->values[0] = 1;
  auto* special = new Special_Objects_Chunk(env);
  int n = 0;
  for (const Generator& g : generators) {
    auto* chunk = new KEZ_Generator_Chunk(special);
    chunk->kind = g.kind;
    chunk->bytes[1] = g.byteB;
    chunk->flags = g.flags;
    chunk->name = "gen" + std::to_string(n++);
    // A generator with neither weights nor a mission word gets no extra data chunk, so the loader
    // has to choose from the kind and setting byte alone.
    if (g.weights.empty() && g.missionWord < 0) continue;
    auto* extra = new KEZ_Generator_Extra_Data_Chunk(special);
    (new KEZ_Generator_Extra_Name_Chunk(extra))->name = chunk->name;
    if (!g.weights.empty()) {
      // The flag and the settings chunk are always written together here.
      chunk->flags |= KEZ_Generator_Chunk::HasExtendedSettings;
      auto* settings = new KEZ_Generator_Extended_Settings_Chunk(extra);
      // 64 bytes hold 16 words, and resize fills them with zero, so weights that a case does not
      // list are 0. Word 14, for example, is copied to bytes 56 to 59.
      settings->block.resize(64);
      for (auto [word, value] : g.weights) std::memcpy(settings->block.data() + 4 * word, &value, 4);
    }
    if (g.missionWord >= 0) {
      auto* strat = new KEZ_Strategy_Chunk(extra);
      strat->Strategy = MakeStrategy(69);
      StrategyAs<EnemyStrategy>(strat->Strategy.get())->fields[0].value = g.missionWord;
    }
  }
  return HandleOver(std::move(file));
}

class NpcFiles : public LevelServicesTest {
 protected:
  // The hooks come after Level_ResetServices so that the reset cannot replace them. The recorded
  // calls and bar positions are what the tests below count.
  void SetUp() override {
    LevelServicesTest::SetUp();
    KitData();
    Level_ResetServices();
    LevelTraceHook = [](const char* name) { LevelCalls.push_back(name); };
    Level.LoadingBar_SetPosition = [](int position) { BarPositions.push_back(position); };
    Level.ffUnloadAllButKept = [] { return 0; };
    Flow.IsDemoLevel = [] { return 0; };
    // Species 2 adds no disk file of its own: a level with one Ozrak generator then loads
    // hnpcozrak.lof alone. Tests that need a disk file change the species before loading.
    Kez.PlayerSpecies = 2;
    DebugMode = 0;
    PistolModelsLoaded = 0;
  }
  // Models are unloaded before the level handles, the name tables are cleared after both, and the
  // pool is freed last, once the base class has finished.
  void TearDown() override {
    UnloadAllNPCs();
    for (LofHandle* h : levels) unload_lof(h);
    DebugMode = 0;
    Kez.NetworkMode = 0;
    ClearShapeNameTables();
    ShapeList_Reset();
    LevelServicesTest::TearDown();
    LevelPool_FreeAll();
  }
  // The handle is recorded before the load. Loading drops the level's chunk tree but not the
  // handle, which stays with the fixture until TearDown unloads it.
  void Load(LofHandle* level) {
    levels.push_back(level);
    LoadNPCsForLevel(level);
  }
  std::vector<std::string> LoadedNames() {
    std::vector<std::string> names;
    for (int i = 0; i < LoadedNPCs.Count(); ++i) names.push_back(LoadedNPCs.At(i)->Name);
    return names;
  }
  std::vector<LofHandle*> levels;
};

TEST_F(NpcFiles, GeneratorsAndTheGameChooseTheRows) {
  // Row numbers in the order of NpcModelWanted. They differ from the generator kinds: kind 5, for
  // instance, asks for row Q, which is 4.
  enum { M = 0, Oz = 1, V = 2, Cl = 3, Q = 4, Ci = 5, VO = 6, Me = 7, W = 8, S = 9 };
  struct Case {
    const char* name;
    std::vector<Generator> generators;
    bool marineDefault;
    int network;
    int debug;
    Rows rows;
  } cases[] = {
      {"default kind only", {{0}, {0}}, false, 0, 0, Only({Oz})},
      {"default kind marines", {{0}}, true, 0, 0, Only({M})},
      {"network start place", {{0, 0, {}, -1, 0x40000000}}, false, 0, 0, Only({})},
      {"every kind", {{1}, {2}, {3}, {4}, {5}, {6}, {8}, {9}}, false, 0, 0, Only({Oz, V, Cl, Me, VO, Q, W, S})},
      {"network game", {{0, 0, {{7, 5}}}, {3}, {4}, {6}, {7, 30}, {9}}, false, 1, 0, Only({M, Oz, V})},
      {"debug single player", {}, false, 0, 1, Only({M, Oz, V, Cl, Q, Ci, VO, Me, W, S})},
      {"debug network game", {}, false, 1, 1, Only({M, Oz, V})},
      {"weights", {{0, 0, {{3, 1}, {9, 2}, {13, 1}}}}, false, 0, 0, Only({M, Ci, VO})},
      {"Ozrak and warden weights", {{0, 0, {{12, 1}, {14, 1}}}}, true, 0, 0, Only({Oz, W})},
      {"zero weights: default", {{0, 0, {{1, 0}}}}, true, 0, 0, Only({M})},
      {"human 50", {{7, 50}}, false, 0, 0, Only({M})},
      {"human 50 with mission 3", {{7, 50, {}, 3}}, false, 0, 0, Only({M, Ci})},
      {"human 50 with mission 2", {{7, 50, {}, 2}}, false, 0, 0, Only({M})},
      {"human 91", {{7, 91}}, false, 0, 0, Only({Ci})},
      {"human 35", {{7, 35}}, false, 0, 0, Only({M})},
  };
  // Both modes are set afresh for each case, so no case inherits them. In network games the rows
  // are M, Oz and V whatever the generators say: the list with kinds 3, 4, 6, 7 and 9 gives the
  // same set as the empty debug one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kez.NetworkMode = c.network;
    DebugMode = c.debug;
    // Nothing is read: the rows are looked at before any file loads.
    Level.LoadingBar_SetPosition = [](int) {};
    LofHandle* level = LevelWith(c.generators, c.marineDefault);
    levels.push_back(level);
    // Only the choice is wanted here: run it on a level whose files are faked away.
    Level.LoadHierarchyLofFile = [](LofHandle*, unsigned, int, int) { return 1; };
    LoadNPCsForLevel(level);
    EXPECT_EQ(Wanted(), c.rows);
    EXPECT_EQ(level->FileChunk, nullptr);  // the level's tree is gone
    // Empties the list between cases; models stay loaded from one level to the next otherwise.
    UnloadAllNPCs();
  }
}

// The level has no generators, so row 2 can only come from the player's species, 1. The disk file
// follows the model in the list without having a row.
TEST_F(NpcFiles, ADemoLevelLoadsThePlayersOwnModel) {
  Flow.IsDemoLevel = [] { return 1; };
  Kez.PlayerSpecies = 1;
  Load(LevelWith({}));
  EXPECT_EQ(Wanted(), Only({2}));
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"hnpcvorrak.lof", "disk.lof"}));
  EXPECT_NE(GetHierarchyByName("hnpcvorrak", "Template"), nullptr);
  EXPECT_NE(GetHierarchyByName("disk", "Disk"), nullptr);
}

TEST_F(NpcFiles, LoadedModelsStayWhileWantedAndGoAfter) {
  Load(LevelWith({{1}}));
  ASSERT_EQ(LoadedNames(), std::vector<std::string>{"hnpcozrak.lof"});
  // Kept to show later that the second level reuses this very handle instead of reading the file
  // again.
  LofHandle* ozrak = LoadedNPCs.At(0)->Handle;
  ASSERT_NE(ozrak, nullptr);
  EXPECT_NE(GetHierarchyByName("hnpcozrak", "ozrak"), nullptr);

  Kez.PlayerSpecies = 0;
  // The call log keeps growing through the test, so only the difference counts: two copies for the
  // clutcher and mdisk.lof, none for the Ozrak already loaded.
  const int copies = CountLevelCalls("LoadHierarchyLofFile");
  Load(LevelWith({{1}, {3}}));
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"hnpcozrak.lof", "hnpcclutcher.lof", "mdisk.lof"}));
  EXPECT_EQ(LoadedNPCs.At(0)->Handle, ozrak);
  EXPECT_EQ(CountLevelCalls("LoadHierarchyLofFile") - copies, 2);
  EXPECT_EQ(PistolModelsLoaded, 1);

  // Nothing asks for the Ozrak now, so its file and its shape names go. The species is still 0,
  // which keeps mdisk.lof.
  Load(LevelWith({{3}}));
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"hnpcclutcher.lof", "mdisk.lof"}));
  EXPECT_EQ(GetHierarchyByName("hnpcozrak", "ozrak"), nullptr);
  EXPECT_NE(GetHierarchyByName("hnpcclutcher", "Template"), nullptr);

  UnloadAllNPCs();
  EXPECT_EQ(LoadedNPCs.Count(), 0);
  EXPECT_EQ(HierarchyStores.Count(), 0);
}

TEST_F(NpcFiles, TheBarAdvancesByItsShareOfTwoThousandPerFile) {
  DebugMode = 1;  // all ten, and the Vorrak's disk with them (the player is an Ozrak)
  Load(LevelWith({}));
  const int n = LoadedNPCs.Count();
  ASSERT_EQ(n, 12);  // and the marine pistols, whose file the kit has
  std::vector<int> steps;
  for (int i = 0; i < n; ++i) {
    // Integer division, as for n = 12: a share is 2000 / 12 = 166 and half of it 83. File 1
    // therefore gives 3166 and 3249, and file 11 gives 4833 and 4916, which is why the closing
    // 5000 is a step of its own.
    steps.push_back(3000 + i * 2000 / n);
    steps.push_back(3000 + i * 2000 / n + 2000 / n / 2);
  }
  steps.push_back(5000);
  size_t at = 0;
  // Looks for the steps as a subsequence: they must come in this order, but other positions may
  // lie between them.
  for (int p : BarPositions)
    if (at < steps.size() && p == steps[at]) ++at;
  EXPECT_EQ(at, steps.size());
  EXPECT_EQ(BarPositions.back(), 5000);
  for (int i = 0; i < n; ++i) EXPECT_NE(LoadedNPCs.At(i)->Handle, nullptr) << LoadedNPCs.At(i)->Name;
}

TEST_F(NpcFiles, AMissingModelFileIsSkippedAndNoted) {
  TempDir dir;
  UseAsGameData(dir);
  WriteFile(dir / "kez_huds/hnpcozrak.lof", ReadFile(KitData() + "/kez_huds/hnpcozrak.lof"));
  // Selects the temporary folder again after the KitData() call above, so that the load reads from
  // it and not from the kit.
  UseAsGameData(dir);
  Load(LevelWith({{1}, {8}}));
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"hnpcozrak.lof", "hnpcwarden.lof"}));
  EXPECT_NE(LoadedNPCs.At(0)->Handle, nullptr);
  // The missing file keeps its place in the list with a null Handle, so users of LoadedNPCs must
  // check the handle and not just the count.
  EXPECT_EQ(LoadedNPCs.At(1)->Handle, nullptr);
  EXPECT_NE(ReadFile(dir / "dx_error.log").find("kez_huds/hnpcwarden.lof missing"), std::string::npos);
  // Unloads and returns to the kit's data while dir still exists; it is destroyed at the end of
  // this body, before TearDown runs.
  UnloadAllNPCs();
  KitData();
}

// Slash, backslash and colon all end a folder part, so the mixed name keeps only sentry.lof for
// its path, while Name stays as given. An empty name and a null one both leave Path null.
TEST(LoadedNpc, PathIsTheNamesLastPartInTheModelFolder) {
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {{"queen.lof", "kez_huds/queen.lof"}, {"models\\npc/x:sentry.lof", "kez_huds/sentry.lof"}, {"", nullptr}};
  for (const Case& c : cases) {
    LoadedNPC npc(c.name);
    if (!c.path) {
      EXPECT_EQ(npc.Name, nullptr);
      EXPECT_EQ(npc.Path, nullptr);
      continue;
    }
    EXPECT_STREQ(npc.Name, c.name);
    EXPECT_STREQ(npc.Path, c.path);
  }
  LoadedNPC none(nullptr);
  EXPECT_EQ(none.Path, nullptr);
}

}  // namespace
