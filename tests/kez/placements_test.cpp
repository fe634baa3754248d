// The level's placements: the player start, the NPC paths over the AI
// modules and the placed hierarchies, from level trees built with the chunk
// classes and copied with the shape loader faked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/stratchunks.h"
#include "engine/shapelist.h"
#include "npc/bh_ais.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/placements.h"
#include "kez/win95/shapenames.h"
#include "support/level_fixture.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

// What the generator set-up saw of the paths while the copy's tables lived.
std::vector<int> SlotsSeen;
// Each pair is a path number and an object number. A test fills this before Copy, because the hook
// below asks the questions during the copy; the answers land in SlotsSeen in the same order.
std::vector<std::pair<int, int>> SlotQueries;

// Builds a level tree in memory, lets each test hang chunks on it, then runs the real copy and
// reads the engine's global tables. Chunks must all be added before Copy, which gives the tree
// away.
class Placements : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    file = NewLevelTree();
    // Attached to the tree through its parent, so it is never deleted here. Path, start and
    // placement chunks go under it.
    special = new Special_Objects_Chunk(EnvironmentOf(file.get()));
    SlotsSeen.clear();
    SlotQueries.clear();
    // The copy calls this hook while it runs. A lambda without captures can use only globals,
    // which is why the queries and answers live outside the fixture.
    Level.SetupGenerators = [] {
      for (auto [path, object] : SlotQueries) SlotsSeen.push_back(GetAdjacentAIModuleSlot(path, object));
    };
  }
  // The module and hierarchy stores go before the base class unloads the level, and the level pool
  // is freed after that. AIModules and its count are zeroed by hand, so the next test does not
  // start with this level's modules.
  void TearDown() override {
    KillFarModuleLocs();
    DeallocateModules();
    FreeAllHierarchyStores();
    LevelServicesTest::TearDown();  // unloads the level
    ClearShapeNameTables();
    LevelPool_FreeAll();
    AIModules = nullptr;
    NumAIModules = 0;
  }
  // Module objects 0..n-1, each of its own shape, so module k is object k.
  void Modules(int n) {
    for (int i = 0; i < n; ++i) AddObject(file.get(), AddShape(file.get()), i);
  }
  // Adds one path chunk. The object numbers go in unchecked, so a test can pass numbers that name
  // no module, such as 99 or -1.
  void Path(int number, std::vector<int32_t> objects, bool backAndForth = false) {
    auto* path = new KEZ_Path_Chunk(special);
    path->path_number = number;
    path->flags = backAndForth ? KEZ_Path_Chunk::BackAndForth : 0;
    for (int32_t o : objects) {
      KEZ_Path_Point p;
      p.module_index = o;
      path->points.push_back(p);
    }
  }
  // Can be called once per test: the tree is moved into LevelLofHandle, and file is empty
  // afterwards. The tests take a result of 1 as success.
  int Copy() {
    LevelLofHandle = HandleOver(std::move(file));
    return CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200);
  }
  // The module numbers a path visits.
  static std::vector<int> Steps(int path) {
    // Turns pointers back into object numbers. Object k's module sits at Storage[k + 2], so the
    // distance from Storage[2] is k. Needs a finished Copy, a path below NumAIPaths and at least
    // one level module in each AI module visited.
    std::vector<int> out;
    for (int i = 0; i < AIPaths[path].NumModules; ++i)
      out.push_back(int(AIPaths[path].Modules[i]->Modules[0] - &LevelModuleMap.Storage[2]));
    return out;
  }

  std::unique_ptr<File_Chunk> file;
  Chunk_With_Children* special;
};

// One path for each rule, all copied together, so a path that spoils its neighbour's entry shows
// up too.
TEST_F(Placements, PathsVisitTheirModulesInOrder) {
  Modules(4);
  Path(1, {0, 0, 1, 0});          // only repeats in a row go
  Path(2, {0, 1}, true);          // there and back of two stays two
  Path(3, {0, 1, 2}, true);       // A B C gives A B C B
  Path(4, {0, 99, 1, -1});        // points naming no module are skipped
  Path(-2, {0, 1});               // a negative number has no place in the table
  ASSERT_EQ(Copy(), 1);
  // The highest path number, 4, plus one. The path numbered -2 adds nothing, and the unused number
  // 0 keeps an empty entry with a null module list.
  ASSERT_EQ(NumAIPaths, 5);
  EXPECT_EQ(AIPaths[0].NumModules, 0);
  EXPECT_EQ(AIPaths[0].Modules, nullptr);
  EXPECT_EQ(Steps(1), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Steps(2), (std::vector<int>{0, 1}));
  EXPECT_EQ(Steps(3), (std::vector<int>{0, 1, 2, 1}));
  EXPECT_EQ(Steps(4), (std::vector<int>{0, 1}));
}

// With only path 5 present the table still gets 6 entries. Entries 0 to 4 must read as empty,
// because paths are looked up by number.
TEST_F(Placements, APathNumberAloneSizesTheTable) {
  Modules(1);
  Path(5, {0});
  ASSERT_EQ(Copy(), 1);
  ASSERT_EQ(NumAIPaths, 6);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(AIPaths[p].NumModules, 0) << p;
  EXPECT_EQ(Steps(5), std::vector<int>{0});
}

TEST_F(Placements, AdjacentSlotsAreTheFirstPlaceOnThePath) {
  Modules(4);
  Path(0, {0, 1, 2}, true);  // A B C B
  // Object 1 lies at places 1 and 3 of A B C B and the first one counts. The rest have no place:
  // object 3 is on no path, object 42 does not exist, path 1 is past the table's end and path -1
  // is before it.
  SlotQueries = {{0, 1}, {0, 2}, {0, 0}, {0, 3}, {0, 42}, {1, 1}, {-1, 1}};
  ASSERT_EQ(Copy(), 1);
  EXPECT_EQ(SlotsSeen, (std::vector<int>{1, 2, 0, -1, -1, -1, -1}));
}

TEST_F(Placements, WithoutAStartThePlayerStandsAtTheOrigin) {
  WorldScale = 1.0;
  // Values the copy must overwrite. Had they been left at zero, the test would pass even if the
  // copy never touched the start.
  PlayerStartPosition = {1, 2, 3};
  PlayerStartMatrix = {};
  Modules(1);
  ASSERT_EQ(Copy(), 1);
  EXPECT_EQ(PlayerStartPosition.x, 0);
  EXPECT_EQ(PlayerStartPosition.z, 0);
  // The matrix is in 16.16 fixed point, where 65536 is 1.0.
  const Matrix identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  EXPECT_EQ(std::memcmp(&PlayerStartMatrix, &identity, sizeof identity), 0);
}

// The scale applies to the position alone. The orientation's nine numbers go over unchanged, row
// by row: element 5 holds 6 and becomes m23.
TEST_F(Placements, ThePlayerStartIsScaledAndItsMatrixTakenRowByRow) {
  (new Environment_Scale_Chunk(EnvironmentOf(file.get())))->scale = 1.5;
  auto* start = new KEZ_Player_Start_Chunk(special);
  start->location[0] = 101;
  start->location[1] = -200;
  start->location[2] = 7;
  for (int i = 0; i < 9; ++i) start->orientation[i] = i + 1;
  Modules(1);
  ASSERT_EQ(Copy(), 1);
  // Fractions are cut off: 101 * 1.5 is 151.5 and gives 151, and 7 * 1.5 is 10.5 and gives 10.
  EXPECT_EQ(PlayerStartPosition.x, 151);
  EXPECT_EQ(PlayerStartPosition.y, -300);
  EXPECT_EQ(PlayerStartPosition.z, 10);
  EXPECT_EQ(PlayerStartMatrix.m11, 1);
  EXPECT_EQ(PlayerStartMatrix.m23, 6);
  EXPECT_EQ(PlayerStartMatrix.m33, 9);
}

// A placed hierarchy of row `row` with these sequences (index, flags) and sounds.
Placed_Hierarchy_Chunk* Placed(Chunk_With_Children* special, int row, const char* id) {
  // Makes the placement chunk with its data chunk. Sounds, sequences and a strategy are added by
  // the caller when wanted.
  auto* placed = new Placed_Hierarchy_Chunk(special);
  auto* data = new Placed_Hierarchy_Data_Chunk(placed);
  data->model_index = row;
  data->location[0] = 100;
  data->location[1] = -50;
  data->location[2] = 3;
  // The fourth number is the quaternion's w, so this is the unturned orientation with x, y and z
  // zero.
  data->orientation[3] = 1.0f;
  // Copies exactly eight bytes, so id must have that many. "model01" brings its terminator along,
  // while "ship0001" fills the field without one.
  std::memcpy(data->ID, id, 8);
  return placed;
}

// Calls the template maker directly, without Copy, so WorldScale is set by hand. At 2.0 the
// location 100, -50 becomes 200, -100, and the sound ranges 10 and 20 become 20 and 40.
TEST_F(Placements, APlacedHierarchysTablesFollowItsChunks) {
  WorldScale = 2.0;
  Placed_Hierarchy_Chunk* placed = Placed(special, 0, "model01");
  // The highest index, 4, makes a table of five sounds. Index -3 is dropped, and slots no chunk
  // fills, such as 0, keep the handle -1.
  for (int index : {1, -3, 4}) {
    auto* s = new Indexed_Sound_Chunk(placed);
    s->index = index;
    s->inner_range = 10;
    s->outer_range = 20;
    s->values[0] = 100;  // volume
    s->values[1] = -5;   // pitch
    s->flags = 3;
  }
  struct Seq {
    int index, type, flags, ms;
  } seqs[] = {{2, 7, 2, 500}, {0, 5, 1, 1000}, {-1, 9, 2, 0}, {3, 8, 2, 250}};
  for (const Seq& q : seqs) {
    auto* c = new Placed_Hierarchy_Sequence_Chunk(placed);
    c->index = q.index;
    c->sequence_type = q.type;
    c->flags = q.flags;
    c->time_ms = q.ms;
    // Each cue is a sound index with its start and end. Times are cut to whole numbers and held
    // within 0 to 65536, so 70000 ends at 65536 and -3 starts at 0. Indices 5 and -1 name no
    // sound, yet their cues stay, with a null sound.
    c->sound_times = {{4, {100.0f, 30000.5f}}, {5, {0.0f, 70000.0f}}, {-1, {-3.0f, 1.0f}}};
  }
  auto* strat = new KEZ_Strategy_Chunk(placed);
  strat->Strategy = MakeStrategy(76);
  auto* h = StrategyAs<HierarchyStrategy>(strat->Strategy.get());
  ASSERT_NE(h, nullptr);
  h->fields[0].records.resize(2);
  for (size_t e = 0; e < 2; ++e) {
    std::vector<StratItem>& record = h->fields[0].records[e];
    record.resize(3);
    // The flag number becomes a single bit, taken modulo 32: 3 gives 1 << 3 = 8, and 33 gives 1 <<
    // 1 = 2.
    record[0].value = e == 0 ? 3 : 33;  // keyframe flag
    // One target for the first event and two for the second, so a count shared between events
    // would be noticed.
    record[2].records.resize(e + 1);
    for (auto& target : record[2].records) {
      target.resize(2);
      std::memcpy(target[0].bytes, "target01", 8);
      const int32_t words[2] = {0x101, 7};
      std::memcpy(target[1].bytes, words, 8);
    }
  }

  PlacedHierarchyTemplate* t = MakePlacedHierarchyTemplate(placed, "dropship", "dropship");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::memcmp(&t->Name, "model01", 8), 0);
  EXPECT_EQ(t->Position.x, 200);
  EXPECT_EQ(t->Position.y, -100);
  EXPECT_EQ(t->Orientation.x | t->Orientation.y | t->Orientation.z, 0);
  EXPECT_STREQ(t->FileName, "dropship");

  ASSERT_EQ(t->NumSounds, 5);
  EXPECT_EQ(t->Sounds[0].Handle, -1);
  EXPECT_EQ(t->Sounds[4].InnerRange, 20);
  EXPECT_EQ(t->Sounds[4].OuterRange, 40);
  EXPECT_EQ(t->Sounds[4].Volume, 100);
  EXPECT_EQ(t->Sounds[4].Pitch, -5);
  EXPECT_EQ(t->Sounds[4].Flags, 1u);

  ASSERT_EQ(t->NumSequences, 4);
  EXPECT_EQ(t->Sequences[1].Type, -1);
  EXPECT_EQ(t->Sequences[0].Type, 5);
  // Milliseconds become 16.16 seconds: 1000 gives 65536 and 250 gives 16384.
  EXPECT_EQ(t->Sequences[0].Length, 65536);
  EXPECT_EQ(t->Sequences[0].Flags, 1u);
  EXPECT_EQ(t->Sequences[3].Length, 16384);
  EXPECT_EQ(t->InitialSequence, &t->Sequences[3]);  // the last starting sequence
  const PlacedHierarchySequence& s = t->Sequences[2];
  ASSERT_EQ(s.NumCues, 3);
  EXPECT_EQ(s.Cues[0].StartTime, 100);
  EXPECT_EQ(s.Cues[0].EndTime, 30000);
  EXPECT_EQ(s.Cues[0].Sound, &t->Sounds[4]);
  EXPECT_EQ(s.Cues[1].EndTime, 65536);
  EXPECT_EQ(s.Cues[1].Sound, nullptr);  // index 5 of 5 sounds
  EXPECT_EQ(s.Cues[2].StartTime, 0);
  EXPECT_EQ(s.Cues[2].Sound, nullptr);

  ASSERT_EQ(t->NumEvents, 2);
  EXPECT_EQ(t->Events[0].KeyframeMask, 8);
  EXPECT_EQ(t->Events[1].KeyframeMask, 2);
  ASSERT_EQ(t->Events[1].NumTargets, 2);
  EXPECT_EQ(std::memcmp(&t->Events[1].Targets[1].Name, "target01", 8), 0);
  EXPECT_EQ(t->Events[1].Targets[1].Request, 0x101);
  EXPECT_EQ(t->Events[1].Targets[1].Word, 7);
  // The template holds just the target's name at this stage; no object has been looked up for it.
  EXPECT_EQ(t->Events[1].Targets[1].Object, nullptr);

  // Without sequences there is no initial one; without PLACHIDT no template.
  Placed_Hierarchy_Chunk* bare = Placed(special, 1, "model02");
  PlacedHierarchyTemplate* b = MakePlacedHierarchyTemplate(bare, "x", "x");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->InitialSequence, nullptr);
  EXPECT_EQ(b->NumSounds, 0);
  EXPECT_EQ(MakePlacedHierarchyTemplate(new Placed_Hierarchy_Chunk(special), "x", "x"), nullptr);
  // The scale is a global that this test changed by hand, so it goes back for the tests that
  // follow.
  WorldScale = 1.0;
}

// Four placements lead to one load: row 0 is used twice, row 7 does not exist and row 2 names a
// file that is not there. The copy still succeeds.
TEST_F(Placements, EachPlacedModelFileLoadsOnceAndAMissingOneIsSkipped) {
  KitData();
  (new Environment_Scale_Chunk(EnvironmentOf(file.get())))->scale = 2.0;
  Modules(1);
  Placed(special, 0, "ship0001");
  Placed(special, 0, "ship0002");
  Placed(special, 7, "nothing1");  // no such row
  // The file table is shared by the whole program. The name is swapped for the length of the copy
  // and put back before the checks, so a failing check cannot leave it changed.
  const char* kept = PlacedHierarchyFiles[2].FileName;
  PlacedHierarchyFiles[2].FileName = "no such ship";
  Placed(special, 2, "ship0003");
  ASSERT_EQ(Copy(), 1);
  PlacedHierarchyFiles[2].FileName = kept;
  EXPECT_EQ(CountLevelCalls("LoadHierarchyLofFile"), 1);
  // The model file's own scale does not stay for the level's later set-ups.
  EXPECT_EQ(WorldScale, 2.0);
  EXPECT_NE(PlacedHierarchyFiles[0].Handle, nullptr);
  EXPECT_EQ(PlacedHierarchyFiles[2].Handle, nullptr);
  HModelSectionTemplate* ship = GetHierarchyByName("dropship", "dropship");
  ASSERT_NE(ship, nullptr);
  EXPECT_STREQ(ship->SectionName, "hull");
  EXPECT_EQ(ship->NumSequences, 1);
  EXPECT_NE(ReadFile(std::string(GameDir_UserPath()) + "/dx_error.log").find("kez_huds/no such ship.lof missing"),
            std::string::npos);
}

}  // namespace
