// Sound files, the preload list and sounds loaded by name, on the recording
// OpenAL over a scratch game-data directory.
#include "kez/psndproj.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sound_fixture.h"
#include "test_support.h"
#include "../platform/support/wav_bytes.h"
#include "win95/ffstdio.h"

namespace {

using wav_bytes::Pcm;

// A fast-file archive of (name, bytes) members.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  // Entries and sample bytes are gathered side by side, so data.size() is the offset of the next
  // member within the data part. Each entry holds that offset, the byte count, then the name.
  std::string directory, data;
  for (const auto& [name, bytes] : members) {
    std::string entry = wav_bytes::LE((uint32_t)data.size(), 4) + wav_bytes::LE((uint32_t)bytes.size(), 4) + name;
    // Pads with NULs to a multiple of four and leaves at least one NUL after the name. A 12-letter
    // name gives (12 + 12) & ~3 = 24, which is 8 bytes of numbers, the name and 4 NULs; a
    // 13-letter one also gives 24, with 3 NULs.
    entry.resize((12 + name.size()) & ~(size_t)3, '\0');
    directory += entry;
    data += bytes;
  }
  return "UFFL" + wav_bytes::LE(0, 4) + wav_bytes::LE((uint32_t)members.size(), 4) +
         wav_bytes::LE((uint32_t)directory.size(), 4) + wav_bytes::LE((uint32_t)data.size(), 4) + directory + data;
}

// One preload entry: index, pitch byte, name, image.
std::string Preload(uint8_t index, uint8_t pitch, const std::string& name, const std::string& image) {
  // The braces build the string from two chars, so a pitch byte of 0 stays in it; a C string would
  // end there.
  return std::string{(char)index, (char)pitch} + name + '\0' + image;
}

// Gives each test an empty game-data folder, and empties the loaded-sound list and the fast-file
// archives again afterwards, since both are global and would reach the next test.
class SoundFilesTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    kez_test::UseAsGameData(dir);
    ffInit("fastfile/ffinfo.txt", "fastfile/");  // an empty index: no archive from an earlier test
  }
  void TearDown() override {
    UnloadAllLoadedSounds();
    ffUnloadAll();
    SoundFixture::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) { kez_test::WriteFile(dir / name, bytes); }
  std::string DxLog() { return kez_test::ReadFile(dir / "dx_error.log"); }
  kez_test::TempDir dir;
};

// The list is searched by bare file name without regard to case. No folder named other exists, so
// the later calls can only be answered from the list.
TEST_F(SoundFilesTest, ANameIsOneSoundWhateverItsFolderAndLetterCase) {
  Put("sound/a/B.wav", Pcm(1, 8, 22050, 100));
  Put("sound/c.wav", Pcm(2, 16, 44100, 100));
  loaded_sound* first = GetLoadedSound("a\\B.wav");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Slot, FIRST_LOADED_SOUND);
  EXPECT_EQ(first->Flags, 0);
  EXPECT_STREQ(first->Name, "B.wav");
  const GameSoundEntry& e = GameSounds[FIRST_LOADED_SOUND];
  EXPECT_EQ(e.Loaded, 1);
  EXPECT_EQ(e.Volume, 127);
  // The rate comes from the sample's own header, where Pcm put 22050.
  EXPECT_EQ(e.Rate, 22050);
  EXPECT_STREQ(e.Name, "B.wav");
  EXPECT_EQ(GetLoadedSound("b.WAV"), first);
  EXPECT_EQ(GetLoadedSound("other\\B.WAV"), first);
  loaded_sound* second = GetLoadedSound("c.wav");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Slot, FIRST_LOADED_SOUND + 1);
  // Four calls, two records: the repeated names added nothing.
  EXPECT_EQ(LoadedSounds.Count(), 2);

  // Unloading must clear the table entries along with the list, or their slots would stay taken.
  UnloadAllLoadedSounds();
  EXPECT_EQ(LoadedSounds.Count(), 0);
  EXPECT_EQ(GameSounds[FIRST_LOADED_SOUND].Loaded, 0);
  EXPECT_EQ(GameSounds[FIRST_LOADED_SOUND].Buffer, 0u);
  EXPECT_EQ(GameSounds[FIRST_LOADED_SOUND].Name, nullptr);
}

// A name already held by a fixed entry is answered with that entry's index and the fixed flag, and
// takes no slot from the loaded range.
TEST_F(SoundFilesTest, AFixedSoundsNameLoadsNothingAndOutlivesTheLevel) {
  Load(157, "menu_select.wav");
  loaded_sound* s = GetLoadedSound("ui\\MENU_SELECT.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Slot, 157);
  EXPECT_EQ(s->Flags, LOADED_SOUND_FIXED);
  EXPECT_EQ(GameSounds[FIRST_LOADED_SOUND].Loaded, 0);
  UnloadAllLoadedSounds();
  EXPECT_EQ(GameSounds[157].Loaded, 1);
  EXPECT_STREQ(GameSounds[157].Name, "menu_select.wav");
  // No such file was written, so a search on disk would have left this message in the log.
  EXPECT_EQ(DxLog().find("Failed to find"), std::string::npos);
}

TEST_F(SoundFilesTest, AFullTableAnswersNull) {
  Put("sound/new.wav", Pcm(1, 8, 22050, 100));
  // Marks every slot open to named sounds as taken, without loading anything into them.
  for (int i = FIRST_LOADED_SOUND; i < GAME_SOUND_COUNT; i++) GameSounds[i].Loaded = 1;
  EXPECT_EQ(GetLoadedSound("new.wav"), nullptr);
  // One gap in the middle is enough: the search looks for a free entry and does not just append
  // after the last one.
  GameSounds[800].Loaded = 0;
  loaded_sound* s = GetLoadedSound("new.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Slot, 800);
}

TEST_F(SoundFilesTest, AMissingFileWritesTheDiagnosticPair) {
  EXPECT_EQ(GetLoadedSound("dir\\nothere.wav"), nullptr);
  std::string log = DxLog();
  size_t line = log.find("dx_line_log: psndproj/881\n");
  ASSERT_NE(line, std::string::npos) << log;
  // The first log line is 26 characters with its newline (13 + 12 + 1), so the second must start
  // right behind it.
  EXPECT_EQ(log.find("dx_strf_log: Failed to find dir\\nothere.wav\n", line), line + 26) << log;
  EXPECT_EQ(LoadedSounds.Count(), 0);
}

TEST_F(SoundFilesTest, FastFileSamplesLoadAndUnusableOnesCountAsNotFound) {
  Put("fastfile/ffinfo.txt", "SOUND\\;sound.ffl\n");
  Put("fastfile/sound.ffl", Archive({{"SOUND\\ff.wav", Pcm(1, 16, 22050, 200)}, {"SOUND\\bad.wav", "RIFFjunk"}}));
  // The index has to be read again, because SetUp read it before it had any content.
  ASSERT_EQ(ffInit("fastfile/ffinfo.txt", "fastfile/"), 1);
  loaded_sound* s = GetLoadedSound("ff.wav");
  ASSERT_NE(s, nullptr);
  // A sample from an archive keeps the member's full name, folder included, while one from disk
  // keeps only the file name.
  EXPECT_STREQ(GameSounds[s->Slot].Name, "SOUND\\ff.wav");
  EXPECT_NE(GameSounds[s->Slot].Buffer, 0u);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetLoadedSound("bad.wav"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WAV DEBUG: file didn't parse\n");
  // The failed sample had the next free slot in reach; it must leave that entry unmarked and
  // unnamed and add no record to the list.
  EXPECT_EQ(GameSounds[s->Slot + 1].Loaded, 0);
  EXPECT_EQ(GameSounds[s->Slot + 1].Name, nullptr);
  EXPECT_EQ(LoadedSounds.Count(), 1);
}

TEST_F(SoundFilesTest, ThePreloadListPlacesFixedSoundsAtTheirIndices) {
  const std::string image = Pcm(1, 8, 22050, 100);
  // Index 0xFF with pitch 0 is an ordinary entry for sound 255; only two 0xFF bytes together end
  // the list. The bad image gives a RIFF size of 0, so it is just its 8 header bytes and the walk
  // goes on to the end mark, behind which after.wav is not reached.
  Put("fastfile/common.ffl", Preload(157, 0, "a.wav", image) + Preload(0xFF, 0x00, "b.wav", image) +
                                 Preload(3, 0x80, "c.wav", image) + Preload(4, 5, "bad.wav", "RIFF" + std::string(4, '\0')) +
                                 "\xFF\xFF" + Preload(5, 0, "after.wav", image));
  ::testing::internal::CaptureStdout();
  LoadSounds();
  ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(GameSounds[157].Name, "a.wav");
  EXPECT_EQ(GameSounds[255].Loaded, 1);
  // The pitch byte is signed, so 0x80 reads as -128. That lowers the rate by one semitone: 22050 /
  // 2^(1/12) = 20812.4, kept as 20812.
  EXPECT_EQ(GameSounds[3].PitchOffset, -128);
  EXPECT_EQ(GameSounds[3].Rate, 20812);
  EXPECT_EQ(GameSounds[3].Volume, 127);
  // An image that does not parse still marks its entry; its sounds end at once.
  EXPECT_EQ(GameSounds[4].Loaded, 1);
  EXPECT_EQ(GameSounds[4].Buffer, 0u);
  EXPECT_EQ(GameSounds[5].Loaded, 0);
  // The fixed sounds go with the table, not with a level's list.
  UnloadAllLoadedSounds();
  EXPECT_EQ(GameSounds[157].Loaded, 1);
  GameSound_UnloadAll();
  EXPECT_EQ(GameSounds[157].Loaded, 0);
  EXPECT_EQ(GameSounds[157].Name, nullptr);
}

// The answer counts entries placed, not distinct indices, so the same entry twice gives 2. Each
// broken entry uses index 11, which must stay unmarked, while the whole entry before it is kept.
TEST_F(SoundFilesTest, APreloadWalkStopsAtItsEndMarkOrAtATruncatedEntry) {
  const std::string image = Pcm(1, 8, 22050, 100);
  const std::string good = Preload(10, 0, "a.wav", image);
  struct Case {
    const char* what;
    std::string bytes;
    int placed;
  } cases[] = {
      {"end mark first", "\xFF\xFF" + good, 0},
      {"no end mark", good + good, 2},
      {"a lone index byte", good + "\x0B", 1},
      {"name without its end", good + std::string("\x0B\x00" "abc", 5), 1},
      {"image cut short", good + Preload(11, 0, "b.wav", image).substr(0, 30), 1},
      {"RIFF size past the list", good + Preload(11, 0, "b.wav", image.substr(0, 4) + wav_bytes::LE(0x7FFFFFF0, 4)), 1},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) {
    // Copies just the case's bytes, so no string terminator follows them that could pass for the
    // end of a name.
    std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(LoadSounds_FromImage(exact.data(), exact.size()), c.placed) << c.what;
    EXPECT_EQ(GameSounds[11].Loaded, 0) << c.what;
    GameSound_UnloadAll();
  }
}

// The second entry replaces the first, whose buffer has to be deleted. Otherwise two buffers would
// exist here and one would outlive GameSound_UnloadAll.
TEST_F(SoundFilesTest, AnIndexPreloadedTwiceKeepsOnlyItsLastSample) {
  const std::string bytes =
      Preload(10, 0, "a.wav", Pcm(1, 8, 22050, 100)) + Preload(10, 0, "b.wav", Pcm(1, 16, 44100, 100)) + "\xFF\xFF";
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  EXPECT_EQ(LoadSounds_FromImage(exact.data(), exact.size()), 2);
  ASSERT_EQ(recording_al::Al().Buffers.size(), 1u);
  EXPECT_EQ(recording_al::Al().Buffers.begin()->first, GameSounds[10].Buffer);
  EXPECT_EQ(recording_al::Al().Buffers.begin()->second.Format, AL_FORMAT_MONO16);
  EXPECT_STREQ(GameSounds[10].Name, "b.wav");
  GameSound_UnloadAll();
  EXPECT_TRUE(recording_al::Al().Buffers.empty());
}

}  // namespace
