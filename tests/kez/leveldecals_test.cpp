// Decals in the level file: which stored entries load, the save back into
// the file with its backups, and the low-space rule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/shapes_extra.h"
#include "engine/decals.h"
#include "kez/gameflow_services.h"
#include "kez/win95/leveldecals.h"
#include "kez/win95/lofcopy.h"
#include "support/level_fixture.h"
#include "test_support.h"

using namespace kez_test;

namespace {

// The replacement services set in SetUp are lambdas without captures, so whatever they record or
// return has to live at namespace scope.
std::vector<std::string> Messages;
int64_t FakeFreeBytes;

// A decal entry: kind, corners from base, word 13 and the object index.
void PutEntry(KEZ_Decal_Chunk* chunk, int i, int32_t base, int32_t objectIndex) {
  // Entry i starts at i * stride. Word 0 is the kind, words 1 to 12 are four corners of x, y, z,
  // byte 52 holds the variant and byte 56 the object index. With base 0 the last corner's z is
  // therefore 12.
  char* e = chunk->records.data() + size_t(i) * chunk->stride;
  for (int w = 0; w < 13; ++w) {
    int32_t v = base + w;
    std::memcpy(e + 4 * w, &v, 4);
  }
  // The variant carries the entry's place in the file, so a test can tell which entries survived
  // after dropped ones have closed the gaps.
  int32_t variant = 100 + i;
  std::memcpy(e + 52, &variant, 4);
  std::memcpy(e + 56, &objectIndex, 4);
}

class LevelDecals : public LevelServicesTest {
 protected:
  void SetUp() override {
    LevelServicesTest::SetUp();
    UseAsGameData(data);
    Messages.clear();
    Flow.Hud_ShowMessage = [](const char* text) { Messages.push_back(text); };
    // Comfortably above the low-space limit, so saves make backups unless a test lowers it.
    FakeFreeBytes = 50000000;
    LevelDecals_FreeSpace = [] { return FakeFreeBytes; };
    // The flag outlives a save, so one left set by an earlier test would silence the warning
    // expected here.
    LowSpaceWarningShown = 0;
  }
  void TearDown() override {
    LevelDecals_FreeSpace = saved;
    LevelServicesTest::TearDown();
  }

  // Modules 0 and 1 and a placed object 2, with entries[i] naming an object
  // index; writes it as kez_lofs/level.lof.
  void WriteLevel(const std::vector<int32_t>& entries, bool preprocessed = false) {
    // Objects 0 and 1 have no 0x400 flag and become modules; object 2 has it and becomes a placed
    // object. Each has its own shape.
    auto file = NewLevelTree();
    for (int i = 0; i < 3; ++i) {
      Shape_Chunk* s = AddShape(file.get());
      if (preprocessed && i == 0) (new Shape_Preprocessed_Data_Chunk(s))->block = {1, 2, 3};
      AddObject(file.get(), s, i, i == 2 ? 0x400 : 0, {1000 * i, 0, 0});
    }
    // The special objects chunk is written even when there are no entries; only the decal chunk
    // inside it depends on them.
    auto* special = new Special_Objects_Chunk(EnvironmentOf(file.get()));
    if (!entries.empty()) {
      auto* decals = new KEZ_Decal_Chunk(special, int32_t(entries.size()));
      // Bases 20 apart keep the 13 words of neighbouring entries distinct: entry 0 holds 0 to 12,
      // entry 1 holds 20 to 32.
      for (size_t i = 0; i < entries.size(); ++i) PutEntry(decals, int(i), int32_t(i) * 20, entries[i]);
    }
    std::filesystem::create_directories(data / "kez_lofs");
    ASSERT_TRUE(file->WritePackedFile((data / "kez_lofs/level.lof").c_str()));
  }
  // Reads the level from disc again, so a Load after a save sees what was written. The old handle
  // is unloaded first because the global is overwritten.
  void Load() {
    unload_lof(LevelLofHandle);
    LevelLofHandle = load_lof("kez_lofs/level.lof");
    ASSERT_EQ(CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200), 1);
  }
  std::string Backup(int n) { return ReadFile(data / ("kez_lofs/backup/levelb" + std::to_string(n) + ".lof")); }
  bool BackupExists(int n) {
    return std::filesystem::exists(data / ("kez_lofs/backup/levelb" + std::to_string(n) + ".lof"));
  }

  TempDir data;
  // Initialised when the fixture is constructed, which is before SetUp replaces the pointer, so it
  // holds the function to put back.
  int64_t (*saved)() = LevelDecals_FreeSpace;
};

TEST_F(LevelDecals, EntriesOutsideAModuleAreDropped) {
  // Index -1 names no object, 2 is the placed object and 7 is past the three objects. Entries 0
  // and 3 remain and move up into slots 0 and 1.
  WriteLevel({0, -1, 2, 1, 7});
  Load();
  ASSERT_EQ(NumFixedDecals, 2);
  EXPECT_EQ(FixedDecalsNextFree, 2);
  EXPECT_EQ(FixedDecals[0].Kind, 0);
  EXPECT_EQ(FixedDecals[0].ModuleIndex, 1);  // module number 0, plus one
  EXPECT_EQ(FixedDecals[0].Corners[3].z, 12);
  EXPECT_EQ(FixedDecals[0].VariantOffset, 100);
  // The second survivor is file entry 3: its kind is 3 * 20 = 60 and its variant 100 + 3 = 103.
  EXPECT_EQ(FixedDecals[1].Kind, 60);
  EXPECT_EQ(FixedDecals[1].ModuleIndex, 2);
  EXPECT_EQ(FixedDecals[1].VariantOffset, 103);
}

TEST_F(LevelDecals, NoMoreThanTheTableHoldsLoad) {
  // All 1030 entries name a valid module, so only the table size can cut them off. MaxFixedDecals
  // has to stay below 1030 for this test to prove anything.
  WriteLevel(std::vector<int32_t>(1030, 1));
  Load();
  EXPECT_EQ(NumFixedDecals, MaxFixedDecals);
  EXPECT_EQ(FixedDecalsNextFree, MaxFixedDecals);
}

TEST_F(LevelDecals, ASavedLevelLoadsBackWithEveryDecalInItsModule) {
  WriteLevel({1, 0, 1});
  Load();
  // Kept in slot order and compared slot by slot later, so the save must preserve the order of the
  // decals as well as their modules.
  std::vector<int32_t> modules;
  for (int i = 0; i < NumFixedDecals; ++i) modules.push_back(FixedDecals[i].ModuleIndex);
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages, (std::vector<std::string>{"DECALS SAVED."}));
  // Cleared so that the count of 3 below can only come from the second Load.
  NumFixedDecals = 0;
  Load();
  ASSERT_EQ(NumFixedDecals, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FixedDecals[i].ModuleIndex, modules[size_t(i)]) << i;
  EXPECT_EQ(FixedDecals[2].VariantOffset, 102);
}

TEST_F(LevelDecals, ASaveWithoutDecalsLeavesNoDecalChunk) {
  WriteLevel({0});
  Load();
  // The file on disc still has a decal chunk from WriteLevel; with a count of zero the save has to
  // drop it.
  NumFixedDecals = 0;
  SaveDecalsToLevelFile();
  File_Chunk reread("kez_lofs/level.lof");
  auto* special = dynamic_cast<Chunk_With_Children*>(EnvironmentOf(&reread)->FindChild("SPECLOBJ"));
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->FindChild("KEZDECAL"), nullptr);
}

// The loaders take the preprocessed shapes out of the loaded tree; the
// file keeps them.
TEST_F(LevelDecals, ASaveKeepsThePreprocessedShapes) {
  WriteLevel({0}, true);
  Load();
  // Does by hand what the loaders do, so the tree in memory has given up its block before the
  // save. Writing that tree as it stands would lose the block.
  for (Chunk* c = LevelLofHandle->FileChunk->children; c; c = c->next)
    if (auto* shape = dynamic_cast<Chunk_With_Children*>(c))
      if (auto* p = dynamic_cast<Shape_Preprocessed_Data_Chunk*>(shape->FindChild("SHPPRPRO"))) p->TakeData();
  SaveDecalsToLevelFile();
  File_Chunk reread("kez_lofs/level.lof");
  ASSERT_EQ(reread.error_code, 0);
  int kept = 0;
  for (Chunk* c = reread.children; c; c = c->next)
    if (auto* shape = dynamic_cast<Chunk_With_Children*>(c))
      if (auto* p = dynamic_cast<Shape_Preprocessed_Data_Chunk*>(shape->FindChild("SHPPRPRO")))
        kept += p->block == std::vector<int32_t>{1, 2, 3};
  // Only shape 0 was written with a block, and it counts only if its contents are still 1, 2, 3.
  EXPECT_EQ(kept, 1);
}

TEST_F(LevelDecals, TwoSavesShiftTheBackupGenerationsByOne) {
  WriteLevel({0});
  std::filesystem::create_directories(data / "kez_lofs/backup");
  // Generation 9 is the newest. Each save moves levelb<n> to levelb<n-1> and puts the file as it
  // was before the save into 9. Number 0 is absent at first and gets g1, then g2.
  for (int n = 1; n <= 9; ++n) WriteFile(data / ("kez_lofs/backup/levelb" + std::to_string(n) + ".lof"), "g" + std::to_string(n));
  Load();
  // Read before each save, because a backup holds the level as it was before that save's rewrite.
  std::string first = ReadFile(data / "kez_lofs/level.lof");
  SaveDecalsToLevelFile();
  std::string second = ReadFile(data / "kez_lofs/level.lof");
  SaveDecalsToLevelFile();
  for (int n = 0; n <= 7; ++n) EXPECT_EQ(Backup(n), "g" + std::to_string(n + 2)) << n;
  EXPECT_EQ(Backup(8), first);
  EXPECT_EQ(Backup(9), second);
}

TEST_F(LevelDecals, LowDiscSpaceWarnsOnceAndMakesNoBackup) {
  WriteLevel({0});
  Load();
  FakeFreeBytes = 30000000;
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages,
            (std::vector<std::string>{"LESS THAN 40MB FREE DISC SPACE", "NO BACKUP WILL BE MADE", "DECALS SAVED."}));
  // The warning has been shown once, so the second low-space save reports only its success, still
  // without a backup.
  Messages.clear();
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages, (std::vector<std::string>{"DECALS SAVED."}));
  EXPECT_FALSE(BackupExists(9));
  FakeFreeBytes = 50000000;
  // A save with enough space makes its backup and also arms the warning again, which the last save
  // checks.
  SaveDecalsToLevelFile();
  EXPECT_TRUE(BackupExists(9));
  FakeFreeBytes = 30000000;
  Messages.clear();
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages.size(), 3u);  // the warning again after a backup
}

TEST_F(LevelDecals, BackupsOfANameWithBackslashesLandInTheBackupFolder) {
  WriteLevel({0});
  // The backslash must be taken as a folder separator; otherwise the whole string would be one
  // file name and no levelb9.lof would appear in the backup folder.
  BackupLevelFile("kez_lofs\\level.lof");
  EXPECT_EQ(Backup(9), ReadFile(data / "kez_lofs/level.lof"));
}

TEST_F(LevelDecals, SavesThatCannotBeMadeSaySo) {
  // Nothing has been loaded in this test yet, so there is no level tree to save from.
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages, (std::vector<std::string>{"CAN'T SAVE DECALS. USE -KEEPLOF"}));
  WriteLevel({0});
  Load();
  Messages.clear();
  chmod((data / "kez_lofs/level.lof").c_str(), 0444);
  // A user such as root may write in spite of mode 0444, so the read-only refusal could not be
  // provoked.
  if (access((data / "kez_lofs/level.lof").c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights over every file";
  SaveDecalsToLevelFile();
  EXPECT_EQ(Messages, (std::vector<std::string>{"CAN'T SAVE DECALS.", "FILE IS READ ONLY"}));
  // The read-only check has to come before the backup step, so a refused save leaves the backups
  // untouched.
  EXPECT_FALSE(BackupExists(9));
}

}  // namespace
