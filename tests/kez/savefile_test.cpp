// The save-game file: slot names, the header block, the rules and messages
// of saving and loading, a round trip of the level globals and the object
// blocks, bad files, and saves whose writing fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/cheatmodes.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "npc/bh_ais.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "support/object_world.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"

using namespace kez_test;

namespace {

// Kept at file level because the hooks that fill them are lambdas without captures and cannot
// reach the fixture's members.
std::vector<std::string> SaveMessages;
int Restarts;

// The test level: three placed lights (type 60) made from level data.
const char* const LevelNames[] = {"light-1", "light-2", "light-3"};

// A block name is eight bytes compared as a whole; longer text is cut to fit.
StrategyBlockName Named(const char* text) {
  StrategyBlockName n;
  std::memcpy(n.bytes, text, std::min<size_t>(std::strlen(text), 8));
  return n;
}

// Used both for the first build and by the restart hook. The names must be the same each time,
// since a load matches saved lights to rebuilt ones by name.
void BuildLevel() {
  for (const char* name : LevelNames) {
    StrategyBlock* sb = StrategyBlock_Take();
    ASSERT_NE(sb, nullptr);
    sb->BehaviourType = 60;
    sb->Name = Named(name);
    sb->ObjectFlags |= ObFlag_Persistent;
  }
}

StrategyBlock* Find(const char* name) { return StrategyBlock_FindByName(Named(name)); }

// A placed light's save: its integrity and health, then a sub-block 3 with its shape.
void SaveLight(StrategyBlock* sb) {
  // The 28 bytes are a 20-byte object header (type, size at 4, name at 12) and two 4-byte values.
  uint8_t* block = SaveBlock_Reserve(28);
  SaveWriter w(block, 28);
  StrategySaveHeader_Write(w, sb, 28);
  w.I32(sb->Integrity);
  w.I32(sb->Damage.Health);
  // Reserved only once the first block is fully written: a reserve can move the buffer, after
  // which the pointer to the first block is no longer valid.
  uint8_t* sub = SaveBlock_Reserve(12);
  SaveWriter s(sub, 12);
  // The size counts the 8-byte header too: 8 + 4 for the shape.
  s.Header(3, 12);
  s.I32(sb->ShapeIndex);
}

// Reads back what SaveLight wrote, at the same offsets. A block of another size is left alone, as
// its fields could lie elsewhere.
void LoadLight(const uint8_t* block) {
  int32_t size = SaveReader(block + 4, 4).I32();
  if (size != 28) return;
  StrategyBlockName name;
  std::memcpy(name.bytes, block + 12, 8);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  SaveReader r(block + 20, 8);
  int32_t integrity = r.I32(), health = r.I32();
  // Taken before the check for a missing light, so the read position moves past the sub-block even
  // when its owner is gone. Left in place, it would stand where the next object's block is
  // expected.
  const uint8_t* sub = SaveBlock_TakeNext(3);
  if (!sb) return;
  sb->Integrity = integrity;
  sb->Damage.Health = health;
  if (sub && SaveReader(sub + 4, 4).I32() == 12) sb->ShapeIndex = SaveReader(sub + 8, 4).I32();
}

// The message a fake text lookup gives for a text id.
std::string T(int id) { return "T" + std::to_string(id); }

// Runs saves and loads through the same globals the game uses: a request is put into the pending
// slot, SaveSlot_Save or SaveSlot_Load serves it, and the hooks record the messages and restarts.
// Each test starts with three fresh lights, a profile called Ann and 24 saves left.
class SaveFile : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    UseAsGameData(dir);
    std::filesystem::create_directories(dir / "user_profiles");
    // The profile is plain zeroed bytes viewed as the game's type. Its name sits at the very
    // start, and the save file names are built from it.
    std::memset(profile, 0, sizeof profile);
    std::strcpy(profile, "Ann");
    CurrentUserProfile = reinterpret_cast<KEZ_USER_PROFILE*>(profile);
    SaveMessages.clear();
    Restarts = 0;
    Flow.Player_CanSave = [] { return 1; };
    Flow.Text_Get = [](int id) {
      // Static, so the returned pointer still points at live text after the lambda ends. The next
      // lookup overwrites it, so a caller has to use or copy it first.
      static std::string text;
      text = "T" + std::to_string(id);
      return text.c_str();
    };
    Flow.Hud_ShowMessage = [](const char* text) { SaveMessages.push_back(text); };
    // Stands in for the real restart: everything is destroyed and the three lights come back in
    // their first state, ready for the saved blocks to be applied.
    Flow.RestartLevel = [] {
      ++Restarts;
      StrategyBlock_DestroyAll();
      BuildLevel();
    };
    BehaviourTable[60].Save = SaveLight;
    BehaviourTable[60].Load = LoadLight;
    // With every episode at 0, a save made here belongs to the level in progress; changing one
    // later makes it a save for another level.
    MarineEpisode = VorrakEpisode = OzrakEpisode = 0;
    SavesLeft = 24;
    BuildLevel();
  }
  void TearDown() override {
    // The pointer leads into this fixture, which is about to be destroyed.
    CurrentUserProfile = nullptr;
    // Switches off injected failures that a test may have left unused, so they cannot hit the next
    // test's files.
    GameFile_InjectWriteFailures(0);
    SaveSlot_FreeBuffer();
    ObjectWorld::TearDown();
  }

  // A game in a state worth saving: a destroyed light, values everywhere.
  void PlayALittle() {
    Find("light-1")->Integrity = 300;
    Find("light-1")->Damage.Health = 7 * ONE_FIXED;
    Find("light-1")->ShapeIndex = 41;
    Find("light-3")->Integrity = 5;
    // A destroyed light has no object block of its own; the save names it in a block of type 1
    // instead, and the load destroys it again.
    StrategyBlock_Destroy(Find("light-2"));
    StrategyBlockNameCounter = 777;
    LevelStats = LevelStatsRecord{};
    LevelStats.Kills[3] = 5;
    LevelStats.Distance = 123456;
    LevelStats.CloakSeconds = 3 * ONE_FIXED;
    Kez.FallStartHeight = -500;
  }
  // True only if the first message shown is the one for a finished save. Whatever the outcome, the
  // request must be used up, or it would be served again later.
  bool Save(int slot) {
    PendingSaveSlot = slot;
    SaveMessages.clear();
    SaveSlot_Save();
    EXPECT_EQ(PendingSaveSlot, -1);
    return !SaveMessages.empty() && SaveMessages[0] == T(SaveText_Saved);
  }
  void Load(int slot) {
    FrameCounter = 1;  // a load waits for the first timed frame
    PendingLoadSlot = slot;
    SaveMessages.clear();
    Restarts = 0;
    SaveSlot_Load();
  }
  // Slots count from 0 in code and from 1 in file names, so slot 0 is Ann_1.sav.
  std::string SlotFile(int slot) { return dir / ("user_profiles/Ann_" + std::to_string(slot + 1) + ".sav"); }
  // The unpacked block stream of a save file.
  std::string Stream(const std::string& file) {
    // The first 28 bytes are the unpacked header block; all that follows is the packed stream.
    std::string bytes = ReadFile(file);
    EXPECT_GT(bytes.size(), 28u);
    size_t length = 0;
    uint8_t* out = HuffmanUnpackBuffer(bytes.data() + 28, bytes.size() - 28, &length);
    EXPECT_NE(out, nullptr);
    std::string stream(reinterpret_cast<char*>(out), length);
    // The unpacked bytes are handed over to the caller, who must free them; the same goes for the
    // packed ones below.
    std::free(out);
    return stream;
  }
  // Writes a slot file with the header of file and a repacked stream.
  void WriteWithStream(int slot, const std::string& file, const std::string& stream) {
    size_t size = 0;
    uint8_t* packed = HuffmanPackBuffer(stream.data(), stream.size(), &size);
    ASSERT_NE(packed, nullptr);
    WriteFile(SlotFile(slot), ReadFile(file).substr(0, 28) + std::string(reinterpret_cast<char*>(packed), size));
    std::free(packed);
  }
  // Stores a value low byte first. Going through uint32_t keeps the shifts well defined for
  // negative values: -8 becomes F8 FF FF FF.
  static void Poke32(std::string& s, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  }
  // Offsets of the blocks of a stream.
  static std::vector<size_t> BlockOffsets(const std::string& s) {
    // Each block starts with its type and, 4 bytes in, its size with the header counted, so adding
    // the size leads to the next block. The stream must be well formed: a size of 0 would never
    // advance.
    std::vector<size_t> at;
    for (size_t p = 0; p + 8 <= s.size(); p += LittleEndian(s, p + 4, 4)) at.push_back(p);
    return at;
  }

  TempDir dir;
  char profile[44632];
};

TEST_F(SaveFile, SlotFilesAreNamedByProfileAndSlotNumber) {
  char path[64];
  for (int slot = 0; slot < 8; ++slot) {
    ASSERT_TRUE(SaveSlot_MakePath(slot, path, sizeof path));
    EXPECT_EQ(std::string(path), "user_profiles/Ann_" + std::to_string(slot + 1) + ".sav");
  }
  // Valid slots are 0 to 7; the nearest value on either side is refused.
  for (int slot : {-1, 8}) EXPECT_FALSE(SaveSlot_MakePath(slot, path, sizeof path));
  // The name needs 23 characters and a NUL. On failure the buffer holds an empty string, not a
  // cut-off path that might name some other file.
  EXPECT_FALSE(SaveSlot_MakePath(0, path, 10));  // does not fit
  EXPECT_STREQ(path, "");
}

// Gives every header field a value of its own, so a swapped or shifted field shows. Species 1
// makes the Vorrak's episode the one that is stored.
TEST_F(SaveFile, TheHeaderBlockHoldsTheGameAtEveryOffset) {
  Kez.PlayerSpecies = 1;
  VorrakEpisode = 4;
  Kez.PlayHours = 2;
  Kez.PlayMinutes = 33;
  Kez.PlaySeconds = 30 * ONE_FIXED + ONE_FIXED / 2;
  Kez.Difficulty = 2;
  SavesLeft = 2;
  ASSERT_TRUE(Save(3));
  std::string bytes = ReadFile(SlotFile(3));
  // Byte 16 is the species, 17 the episode, 18 and 19 hours and minutes, 24 the difficulty, and 25
  // the saves left after this one, 2 - 1 = 1. The seconds at 20 are 16.16 fixed point: 30.5 is
  // 0x1E in the upper half and 0x8000 in the lower.
  const struct {
    size_t at;
    int width;
    uint32_t value;
  } fields[] = {{0, 4, 0},  {4, 4, 28},  {16, 1, 1}, {17, 1, 4},        {18, 1, 2}, {19, 1, 33},
                {20, 4, 0x1E8000}, {24, 1, 2}, {25, 1, 1}, {26, 2, 0}};
  for (const auto& f : fields) EXPECT_EQ(LittleEndian(bytes, f.at, f.width), f.value) << f.at;
  EXPECT_EQ(bytes.substr(8, 8), "KEZSAVE0");
  // The packed stream brings its own magic, directly behind the header.
  EXPECT_EQ(bytes.substr(28, 8), "ULVCLOF1");

  Menus_ScanSaveSlots();
  const SaveSlotSummaryEntry& e = SaveSlotSummary[3];
  EXPECT_EQ(e.InUse, 1);
  EXPECT_EQ(e.Species, 1);
  EXPECT_EQ(e.Episode, 4);
  // The summary keeps whole seconds; the half is dropped.
  EXPECT_EQ(e.Seconds, 30);
  EXPECT_EQ(e.SavesLeft, 1);
  EXPECT_EQ(SaveSlotSummary[0].InUse, 0);
}

TEST_F(SaveFile, TheSlotScanListsOnlyWholeHeadersOfSlotsOneToEight) {
  ASSERT_TRUE(Save(0));
  std::string good = ReadFile(SlotFile(0));
  // One byte short of a header, so not listed. The next file is a header and nothing else, and it
  // is listed: the scan does not look at the stream, which is checked only when the slot is
  // loaded.
  WriteFile(dir / "user_profiles/Ann_2.sav", good.substr(0, 27));
  WriteFile(dir / "user_profiles/Ann_3.sav", good.substr(0, 28));
  std::string otherMagic = good;
  // Byte 15 is the last character of the magic, so this also proves that all eight are compared.
  otherMagic[15] = '1';
  WriteFile(dir / "user_profiles/Ann_4.sav", otherMagic);
  // The difficulty byte: 3 is a difficulty, 4 is not.
  for (const auto& [slot, difficulty] : {std::pair{6, 3}, std::pair{7, 4}}) {
    std::string other = good;
    other[24] = char(difficulty);
    WriteFile(dir / ("user_profiles/Ann_" + std::to_string(slot) + ".sav"), other);
  }
  // A ninth slot and another player's file must not show up among Ann's eight.
  WriteFile(dir / "user_profiles/Ann_9.sav", good);
  WriteFile(dir / "user_profiles/Bob_5.sav", good);
  Menus_ScanSaveSlots();
  // Listed are Ann_1 (untouched), Ann_3 (header only) and Ann_6 (difficulty 3).
  const uint8_t expected[8] = {1, 0, 1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SaveSlotSummary[i].InUse, expected[i]) << i;
}

// The menus start a game from a slot's header: one naming no species, no
// difficulty or no episode of the species' map leaves the slot empty.
TEST_F(SaveFile, TheSlotScanLeavesEmptyTheSlotsNoGameCanStartFrom) {
  ASSERT_TRUE(Save(0));
  const std::string good = ReadFile(SlotFile(0));
  // Each row changes one header byte of a good save: 16 is the species, 17 the episode, 24 the
  // difficulty. The limit on episodes depends on the species: 10 is still on the marine's map but
  // past the Ozrak's.
  const struct {
    int slot;
    size_t at;
    uint8_t value;
    uint8_t inUse;
  } cases[] = {
      {1, 16, 7, 0},                    // species 7
      {2, 24, 4, 0},                    // difficulty 4
      {3, 16, 2, 1},                    // an Ozrak game of episode 0
      {4, 16, 2, 0},                    // ... of episode 10, past the Ozrak's map (set below)
      {5, 17, 10, 1},                   // the marine's episode 10
      {6, 17, 11, 0},                   // past the marine's map
  };
  for (const auto& k : cases) {
    std::string bytes = good;
    bytes[k.at] = char(k.value);
    // This row needs two bytes changed, the species above and the episode here.
    if (k.slot == 4) bytes[17] = 10;
    WriteFile(SlotFile(k.slot), bytes);
  }
  Menus_ScanSaveSlots();
  for (const auto& k : cases) EXPECT_EQ(SaveSlotSummary[k.slot].InUse, k.inUse) << k.slot;
  EXPECT_EQ(SaveSlotSummary[0].InUse, 1);
}

// The count is set outright from the difficulty, not added to. Difficulty 4 has no allowance, so
// the old count of 5 stays.
TEST_F(SaveFile, SavesLeftStartPerDifficulty) {
  const struct {
    int difficulty;
    int32_t before, after;
  } cases[] = {{0, 5, 99}, {1, 5, 24}, {2, 5, 2}, {3, 5, 2}, {4, 5, 5}};
  for (const auto& k : cases) {
    Kez.Difficulty = k.difficulty;
    SavesLeft = k.before;
    SaveSlot_ResetSavesLeft();
    EXPECT_EQ(SavesLeft, k.after) << k.difficulty;
  }
}

// Whether a save request is served, and what it shows, by the game's state.
TEST_F(SaveFile, SaveRequestsFollowTheRulesAndShowTheirTexts) {
  static int canSave;
  Flow.Player_CanSave = [] { return canSave; };
  // A served save first cuts the count to the difficulty's allowance, then takes one: 5 at
  // difficulty 2 becomes 2, then 1; 150 at difficulty 0 becomes 99, then 98. A count below zero is
  // brought up to 0. Refusals for cheats, debugging or no saves left show a text, while a network
  // game, a bad slot or no living player are passed over in silence; none of them costs a save.
  const struct {
    const char* what;
    int slot, difficulty, savesBefore, cheat, debug, network, player;
    std::vector<std::string> messages;
    int32_t savesAfter;
  } cases[] = {
      {"raised by a command", 0, 2, 5, 22, 0, 0, 1, {T(SaveText_Saved), T(SaveText_SavesLeftLabel) + ": 1"}, 1},
      {"clamped to the most", 0, 0, 150, 22, 0, 0, 1, {T(SaveText_Saved), T(SaveText_SavesLeftLabel) + ": 98"}, 98},
      {"the last one", 0, 3, 1, 22, 0, 0, 1, {T(SaveText_Saved), T(SaveText_SavesLeftLabel) + ": 0"}, 0},
      {"none left", 0, 1, 0, 22, 0, 0, 1, {T(SaveText_NoSavesLeft)}, 0},
      {"below none", 0, 1, -3, 22, 0, 0, 1, {T(SaveText_NoSavesLeft)}, 0},
      {"cheat mode", 0, 1, 5, 4, 0, 0, 1, {T(SaveText_Refused)}, 5},
      {"debug mode", 0, 1, 5, 22, 1, 0, 1, {T(SaveText_Refused)}, 5},
      {"network game", 0, 1, 5, 22, 0, 1, 1, {}, 5},
      {"no slot 9", 8, 1, 5, 22, 0, 0, 1, {}, 5},
      {"no living player", 0, 1, 5, 22, 0, 0, 0, {}, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Kez.Difficulty = k.difficulty;
    SavesLeft = k.savesBefore;
    ActiveCheatMode = k.cheat;
    DebugMode = k.debug;
    Kez.NetworkMode = k.network;
    canSave = k.player;
    // Removes the last row's file, so that a file found afterwards was written by this row.
    std::filesystem::remove(SlotFile(0));
    Save(k.slot);
    EXPECT_EQ(SaveMessages, k.messages);
    EXPECT_EQ(SavesLeft, k.savesAfter);
    // Only a finished save shows two messages, the confirmation and the count, so two messages and
    // a file must go together.
    EXPECT_EQ(std::filesystem::exists(SlotFile(0)), k.messages.size() == 2);
  }
  DebugMode = 0;
}

// Saves, changes the state, loads, and then saves again. Comparing the two streams also catches
// saved values that the single checks do not name.
TEST_F(SaveFile, ASaveAndALoadRestoreTheLevelGlobalsAndObjectsByteForByte) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  EXPECT_EQ(SaveMessages, (std::vector<std::string>{T(SaveText_Saved), T(SaveText_SavesLeftLabel) + ": 23"}));
  std::string before = Stream(SlotFile(0));

  // Play on: everything changes.
  StrategyBlockNameCounter = 1;
  LevelStats = LevelStatsRecord{};
  Kez.FallStartHeight = 0;
  SavesLeft = 3;
  Find("light-1")->Integrity = 1;
  Kez.PlayMinutes = 59;

  Load(0);
  EXPECT_EQ(Restarts, 1);
  EXPECT_EQ(PendingLoadSlot, -1);
  EXPECT_EQ(SaveMessages, (std::vector<std::string>{T(SaveText_Loaded), T(SaveText_SavesLeftLabel) + ": 23"}));
  EXPECT_EQ(StrategyBlockNameCounter, 777);
  EXPECT_EQ(LevelStats.Kills[3], 5);
  EXPECT_EQ(LevelStats.Distance, 123456);
  EXPECT_EQ(Kez.FallStartHeight, -500);
  EXPECT_EQ(SavesLeft, 23);
  // The play time is put back as well; it was 0 when the game was saved.
  EXPECT_EQ(Kez.PlayMinutes, 0);
  EXPECT_EQ(Find("light-1")->Integrity, 300);
  EXPECT_EQ(Find("light-1")->ShapeIndex, 41);
  EXPECT_EQ(Find("light-2"), nullptr);  // destroyed again from its block 1
  // The restart brings back three lights and the load removes one of them again.
  EXPECT_EQ(NumActiveStrategyBlocks, 2);
  // The steps a load must run besides applying the blocks, for marked objects, visibility and the
  // frame timer.
  for (const char* step : {"StrategyBlock_RemoveMarked", "UpdateModuleVisibility", "ObjectVisibility_UpdateAll",
                           "FrameTimer_Reset"})
    EXPECT_TRUE(SpineCalled(step)) << step;

  SavesLeft = 24;
  ASSERT_TRUE(Save(1));
  // Equal streams mean that everything the save wrote was restored. The headers are not part of
  // this comparison.
  EXPECT_EQ(Stream(SlotFile(1)), before);
}

TEST_F(SaveFile, ALoadWaitsForTheFirstTimedFrameAndLeavesForAnotherLevel) {
  ASSERT_TRUE(Save(0));
  // With no timed frame yet, the request stays pending and nothing is restarted.
  FrameCounter = 0;
  PendingLoadSlot = 0;
  SaveSlot_Load();
  EXPECT_EQ(PendingLoadSlot, 0);
  EXPECT_FALSE(SpineCalled("RestartLevel"));

  // A slot with no file: the request is dropped, and a later save into the
  // slot is not then loaded.
  Load(5);
  EXPECT_EQ(PendingLoadSlot, -1);
  EXPECT_EQ(Restarts, 0);
  ASSERT_TRUE(Save(5));
  Restarts = 0;
  SaveSlot_Load();
  EXPECT_EQ(Restarts, 0);

  // The save is for episode 0 and the level is now episode 3. The main loop is told to stop while
  // the request stays pending, so it is still there once the level has been left.
  MarineEpisode = 3;
  Load(0);
  EXPECT_EQ(Restarts, 0);
  EXPECT_EQ(PendingLoadSlot, 0);
  EXPECT_FALSE(Kez.StateFlags & MainLoopRunning);
  EXPECT_TRUE(SpineLogged("EXIT: load-game slot is for another level - leaving the level"));

  // A slot number out of range is dropped at once, since no level could ever serve it.
  PendingLoadSlot = 9;
  SaveSlot_Load();
  EXPECT_EQ(PendingLoadSlot, -1);
}

// A file that would not load is refused before the level is restarted: the
// player is told, and the level in progress goes on as it was.
TEST_F(SaveFile, EveryTruncationOfARealSaveIsRefusedAndPlayGoesOn) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  // Set after the save, so a header applied before the refusal would show as a changed difficulty.
  Kez.Difficulty = 2;
  std::string good = ReadFile(SlotFile(0));
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    WriteFile(SlotFile(0), good.substr(0, length));
    Load(0);
    // Below 28 bytes there is no whole header and the request is simply dropped. From 28 bytes on
    // the slot counts as real, and its damaged stream earns the player a message.
    if (length < 28) {
      // Not a slot at all: the menus do not list it, the request is dropped.
      EXPECT_EQ(Restarts, 0);
      EXPECT_EQ(PendingLoadSlot, -1);
      continue;
    }
    EXPECT_EQ(Restarts, 0);
    EXPECT_EQ(PendingLoadSlot, -1);
    EXPECT_EQ(SaveMessages, std::vector<std::string>{T(SaveText_BadFile)});
    // A restart would have rebuilt the light in its first state, so 300 shows that the level was
    // not touched.
    EXPECT_EQ(Find("light-1")->Integrity, 300);  // as played
    EXPECT_EQ(Kez.Difficulty, 2);
  }
  // A file past the size limit (a sparse one) is refused unread.
  WriteFile(SlotFile(0), good);
  // Grows the good file to one byte over the limit, so the size is the first thing wrong with it.
  std::filesystem::resize_file(SlotFile(0), MaxSaveFileBytes + 1);
  Load(0);
  EXPECT_EQ(Restarts, 0);
  EXPECT_EQ(SaveMessages, std::vector<std::string>{T(SaveText_BadFile)});
  EXPECT_EQ(Find("light-1")->Integrity, 300);
}

// Blocks of a real save with a size or type made wrong, repacked.
TEST_F(SaveFile, CorruptedBlockSizesAndTypesAreRefused) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  // A copy outside the slot, because each case below overwrites the slot's own file.
  std::string file = dir / "good.sav";
  std::filesystem::copy_file(SlotFile(0), file);
  const std::string stream = Stream(file);
  std::vector<size_t> at = BlockOffsets(stream);
  ASSERT_GE(at.size(), 6u);
  // Finds the first object block, type 2. It was written by SaveLight, so its sub-block starts 28
  // bytes further on and has its size field at 28 + 4.
  size_t objectBlock = 0;
  for (size_t p : at)
    if (LittleEndian(stream, p, 4) == 2) {
      objectBlock = p;
      break;
    }
  size_t last = at.back();
  // Each row overwrites one 4-byte field, at offset 4 of a block for its size and at 0 for its
  // type. Block 0 names the destroyed light. The last block's row claims one byte more than the
  // stream has left.
  const struct {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"destroyed-name size 7", at[0] + 4, 7},
      {"destroyed-name size 0", at[0] + 4, 0},
      {"destroyed-name size 20", at[0] + 4, 20},
      {"object block shorter than its header", objectBlock + 4, 12},
      {"object block size negative", objectBlock + 4, -8},
      {"sub-block past the end", objectBlock + 28 + 4, 0x7FFFFFFF},
      {"last block one byte long", last + 4, static_cast<int32_t>(stream.size() - last + 1)},
      {"type 20", at[1], 20},
      {"type -1", at[2], -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string bad = stream;
    Poke32(bad, k.offset, k.value);
    WriteWithStream(0, file, bad);
    Load(0);
    EXPECT_EQ(Restarts, 0);
    EXPECT_EQ(SaveMessages, std::vector<std::string>{T(SaveText_BadFile)});
  }
  // Bytes after the last block, and a broken packed image.
  WriteWithStream(0, file, stream + std::string("\x13\0\0\0", 4));
  Load(0);
  EXPECT_EQ(SaveMessages, std::vector<std::string>{T(SaveText_BadFile)});
  std::string badMagic = ReadFile(file);
  // Byte 30 is the third character of the packed stream's magic, which starts at 28.
  badMagic[30] = 'X';
  WriteFile(SlotFile(0), badMagic);
  Load(0);
  EXPECT_EQ(SaveMessages, std::vector<std::string>{T(SaveText_BadFile)});
}

TEST_F(SaveFile, ALevelGlobalsBlockOfAnotherSizeIsSkipped) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  std::string file = dir / "good.sav";
  std::filesystem::copy_file(SlotFile(0), file);
  std::string stream = Stream(file);
  // Grow block 10 by 4 bytes: still well formed, but not its layout.
  for (size_t p : BlockOffsets(stream))
    if (LittleEndian(stream, p, 4) == 10) {
      // The size field goes from 416 to 420 and four zero bytes are put in at the block's old end,
      // so the blocks behind it still line up. The offsets found earlier are out of date after
      // this, hence the break.
      Poke32(stream, p + 4, 420);
      stream.insert(p + 416, 4, '\0');
      break;
    }
  WriteWithStream(0, file, stream);
  StrategyBlockNameCounter = 5;
  Load(0);
  EXPECT_EQ(SaveMessages, (std::vector<std::string>{T(SaveText_Loaded), T(SaveText_SavesLeftLabel) + ": 23"}));
  // The skipped block would have set this to 777. The light's value below shows that the other
  // blocks were still applied.
  EXPECT_EQ(StrategyBlockNameCounter, 5);
  EXPECT_EQ(Find("light-1")->Integrity, 300);
}

// Shared by the tests in which a second save into slot 0 fails: the first save must survive byte
// for byte, no temporary file may remain, and the count must stand at 23, as the first save left
// it.
class FailedSave : public SaveFile {
 protected:
  void ExpectPreviousSaveKept(const std::string& previous) {
    EXPECT_EQ(ReadFile(SlotFile(0)), previous);
    for (const auto& entry : std::filesystem::directory_iterator(dir / "user_profiles"))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_EQ(SavesLeft, 23);  // the save is given back
    // The previous save still loads.
    Find("light-1")->Integrity = 9;
    Load(0);
    EXPECT_EQ(SaveMessages, (std::vector<std::string>{T(SaveText_Loaded), T(SaveText_SavesLeftLabel) + ": 23"}));
    EXPECT_EQ(Find("light-1")->Integrity, 300);
  }
};

TEST_F(FailedSave, AnInjectedWriteErrorIsReportedAndKeepsThePreviousSave) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  std::string previous = ReadFile(SlotFile(0));
  // Makes the second save differ from the first; otherwise a file replaced by mistake would look
  // the same as one that was kept.
  Find("light-1")->Integrity = 1;
  GameFile_InjectWriteFailures(1);
  EXPECT_FALSE(Save(0));
  EXPECT_EQ(SaveMessages, std::vector<std::string>{"The game could not be saved"});
  EXPECT_TRUE(SpineLogged("could not save user_profiles/Ann_1.sav"));
  ExpectPreviousSaveKept(previous);
}

TEST_F(FailedSave, AFileThatCannotBeOpenedIsReportedAndKeepsThePreviousSave) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  std::string previous = ReadFile(SlotFile(0));
  Find("light-1")->Integrity = 1;
  // The temporary file's name is taken by a folder, so it cannot be opened.
  std::filesystem::create_directory(SlotFile(0) + ".tmp");
  EXPECT_FALSE(Save(0));
  EXPECT_EQ(SaveMessages, std::vector<std::string>{"The game could not be saved"});
  EXPECT_TRUE(SpineLogged("WARNING: save game: could not open user_profiles/Ann_1.sav"));
  // Has to go before the check below, which accepts no .tmp entry in the folder.
  std::filesystem::remove(SlotFile(0) + ".tmp");
  ExpectPreviousSaveKept(previous);
}

TEST_F(FailedSave, AReadOnlyProfilesFolderIsReportedAndKeepsThePreviousSave) {
  PlayALittle();
  ASSERT_TRUE(Save(0));
  std::string previous = ReadFile(SlotFile(0));
  // Lets other users pass through the scratch folder, which the child running as nobody needs. The
  // profiles folder then becomes read-only, so no temporary file can be created in it.
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "user_profiles").c_str(), 0555);
  if (geteuid() == 0) {
    // Permissions do not bind the superuser: the save runs as nobody in a
    // child, which answers 0 for a failed, reported save.
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
          bool saved = Save(0);
          _exit(saved ? 1 : SpineLogged("WARNING: save game: could not open") ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
  } else {
    EXPECT_FALSE(Save(0));
    EXPECT_TRUE(SpineLogged("WARNING: save game: could not open"));
  }
  // Makes the folder writable again, so that the scratch directory can be removed at the end.
  chmod((dir / "user_profiles").c_str(), 0755);
  ExpectPreviousSaveKept(previous);
}

TEST_F(SaveFile, SaveThenQuitLeavesTheLevelAfterTheSave) {
  // The request to quit is used up by the save, which then clears the main loop's running flag.
  SaveThenQuit = 1;
  ASSERT_TRUE(Save(0));
  EXPECT_EQ(SaveThenQuit, 0);
  EXPECT_FALSE(Kez.StateFlags & MainLoopRunning);
  EXPECT_TRUE(SpineLogged("EXIT: save-then-abort chose to leave the level"));
}

// A pointer means nothing in a later run, so a module is saved as its index and -1 stands for
// none. Reading back, an index outside 0 to NumAIModules - 1 gives null, be it one too high or far
// beyond.
TEST_F(SaveFile, AIModulesTravelAsIndices) {
  AIModule modules[3] = {};
  for (int i = 0; i < 3; ++i) modules[i].Index = i;
  AIModules = modules;
  NumAIModules = 3;
  EXPECT_EQ(AIModule_ToIndex(&modules[2]), 2);
  EXPECT_EQ(AIModule_ToIndex(nullptr), -1);
  const struct {
    int32_t index;
    AIModule* module;
  } cases[] = {{0, &modules[0]}, {2, &modules[2]}, {3, nullptr}, {-1, nullptr}, {1 << 30, nullptr}};
  for (const auto& k : cases) EXPECT_EQ(AIModule_FromIndex(k.index), k.module) << k.index;
  // The array is local to this test, so the global must not keep pointing at it.
  AIModules = nullptr;
  NumAIModules = 0;
}

}  // namespace
