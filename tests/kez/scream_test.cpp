// NPC voice banks on the recording OpenAL over a scratch game-data
// directory whose samples the tests write.
#include "kez/scream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kez/psndproj.h"
#include "sound_fixture.h"
#include "support/voice_bank_bytes.h"
#include "test_support.h"
#include "../platform/support/wav_bytes.h"
#include "win95/ffstdio.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

using voice_bank_bytes::Bank;
using voice_bank_bytes::Slot;

// Put in front of each sample name in a bank. The files themselves lie below sound/ in the
// game-data folder.
const char* const Directory = "npc\\marinevoice\\";

// Gives each test four marine samples on disk and four unloaded voice banks. The banks, the level
// pool and the sound list are globals, so TearDown empties them all.
class VoiceBankTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    kez_test::UseAsGameData(dir);
    ffInit("fastfile/ffinfo.txt", "fastfile/");
    // A fixed seed makes the picks the same in each run.
    Random_InitFromTicks(1234);
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) Sample(name);
  }
  void TearDown() override {
    // Resets the last sound played too, which VoiceBank_ForgetAll would keep. The table pointers
    // are cleared before the level pool is freed.
    for (VoiceBank* b : AllBanks()) *b = VoiceBank{0, 0, nullptr, SOUND_NONE};
    LevelPool_FreeAll();
    UnloadAllLoadedSounds();
    ffUnloadAll();
    SoundFixture::TearDown();
  }
  static std::vector<VoiceBank*> AllBanks() { return {&MarineVoiceBank, &OzrakVoiceBank, &VorrakVoiceBank, &QueenVoiceBank}; }
  void Sample(const std::string& name, const char* folder = "marinevoice") {
    kez_test::WriteFile(dir / ("sound/npc/" + std::string(folder) + "/" + name), wav_bytes::Pcm(1, 16, 22050, 2000));
  }
  static int Load(VoiceBank* bank, const std::string& image) {
    return VoiceBank_LoadImage(bank, (const uint8_t*)image.data(), image.size(), Directory);
  }
  // Goes through the name lookup, so for a sample that a bank has already loaded it gives the
  // index the bank plays. A sample not yet loaded is loaded by the call.
  static int IndexOf(const char* name) { return GetLoadedSound((std::string(Directory) + name).c_str())->Slot; }
  std::string DxLog() { return kez_test::ReadFile(dir / "dx_error.log"); }
  kez_test::TempDir dir;
};

TEST_F(VoiceBankTest, ASlotOfTwoPlaysBothEntries) {
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 1, {{{"a.wav"}, {"b.wav"}}})), 1);
  std::set<int> heard;
  for (int i = 0; i < 40; i++) {
    // Each play must start a sound, also when the pick could repeat the one before. Forty rounds
    // give both entries ample chance to be heard.
    ASSERT_EQ(VoiceBank_Play(&MarineVoiceBank, 0, 0, 0, nullptr, nullptr), 1);
    heard.insert(MarineVoiceBank.LastPlayed);
    // Ends the sound, so that rounds do not pile up in the table of active sounds.
    GameSound_HaltAll();
  }
  EXPECT_EQ(heard, (std::set<int>{IndexOf("a.wav"), IndexOf("b.wav")}));
}

TEST_F(VoiceBankTest, ASlotOfThreeNeverRepeatsItsOwnOrTheBanksLastSound) {
  // Slot 1 plays b now and then, so the bank's last sound often differs from slot 0's.
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 2, {{{"a.wav"}, {"b.wav"}, {"c.wav"}}, {{"b.wav"}}})), 1);
  std::set<int> heard;
  for (int i = 0; i < 200; i++) {
    if (i % 3 == 0) VoiceBank_Play(&MarineVoiceBank, 0, 1, 0, nullptr, nullptr);
    // Read before the play, which overwrites both. With three entries and at most two ruled out,
    // one is always left: if the slot last played a and the bank last played b, only c can follow.
    const int slotLast = MarineVoiceBank.Table[0][0].LastPlayed, bankLast = MarineVoiceBank.LastPlayed;
    VoiceBank_Play(&MarineVoiceBank, 0, 0, 0, nullptr, nullptr);
    const int now = MarineVoiceBank.Table[0][0].LastPlayed;
    EXPECT_NE(now, slotLast);
    EXPECT_NE(now, bankLast);
    EXPECT_EQ(MarineVoiceBank.LastPlayed, now);
    heard.insert(now);
    GameSound_HaltAll();
  }
  EXPECT_EQ(heard.size(), 3u);
}

// The height added depends on the species and the category, and only applies when a position is
// given; some categories stay at 0 even then.
TEST_F(VoiceBankTest, PositionedVoicesAreRaisedToTheSpeakersHead) {
  // Ten categories of one sample each, in all four banks.
  const std::string image = Bank(1, 10, std::vector<Slot>(10, Slot{{"a.wav"}}));
  for (VoiceBank* b : AllBanks()) ASSERT_EQ(Load(b, image), 1);
  using Play = void (*)(int, int, int, int32_t*, const Vector*);
  const struct {
    const char* Name;
    Play Fn;
    int Category;
    int Offset;
  } cases[] = {
      {"marine 0", Voice_PlayMarine, 0, 2050}, {"marine 7", Voice_PlayMarine, 7, 2050},
      {"Ozrak 1", Voice_PlayOzrak, 1, 0},      {"Ozrak 2", Voice_PlayOzrak, 2, 2000},
      {"Vorrak 9", Voice_PlayVorrak, 9, 0},    {"Vorrak 0", Voice_PlayVorrak, 0, 0},
      {"Vorrak 5", Voice_PlayVorrak, 5, 2550}, {"queen 2", Voice_PlayQueen, 2, 0},
      {"queen 1", Voice_PlayQueen, 1, 5350},
  };
  const Vector at{100, -50, 2000};
  for (const auto& c : cases) {
    for (bool positioned : {true, false}) {
      int32_t handle = -1;
      c.Fn(0, c.Category, 0, &handle, positioned ? &at : nullptr);
      ASSERT_GE(handle, 0) << c.Name;
      EXPECT_EQ(ActiveSounds[handle].YOffset, positioned ? c.Offset : 0) << c.Name << (positioned ? "" : " unpositioned");
      // The offset travels to the sound through this global. It must be back at 0 after each
      // start, or the next sound would be raised as well.
      EXPECT_EQ(NextSoundYOffset, 0) << c.Name;
      GameSound_HaltAll();
    }
  }
}

TEST_F(VoiceBankTest, TheEntrysVolumeAndPitchGoWithTheSound) {
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 1, {{{"a.wav", 300, 90}}})), 1);
  const Vector at{10, 20, 30};
  int32_t handle = -1;
  // The caller's pitch is added to the entry's: 300 - 100 = 200 here, and 300 + 1000 = 1300
  // further down.
  Voice_PlayMarine(0, 0, -100, &handle, &at);
  ASSERT_GE(handle, 0);
  const ActiveSound& r = ActiveSounds[handle];
  EXPECT_EQ(r.SoundIndex, IndexOf("a.wav"));
  EXPECT_EQ(r.Volume, 90);
  EXPECT_EQ(r.Pitch, 200);
  EXPECT_EQ(r.HandleVar, &handle);
  EXPECT_TRUE(r.Flags & SOUND_FLAG_POSITIONED);
  EXPECT_EQ(r.Position.Position.x, 10);
  EXPECT_EQ(r.Position.Position.z, 30);
  GameSound_HaltAll();

  handle = -1;
  Voice_PlayMarine(0, 0, 1000, &handle, nullptr);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(ActiveSounds[handle].Flags & SOUND_FLAG_POSITIONED);
  EXPECT_EQ(ActiveSounds[handle].Pitch, 1300);
  GameSound_HaltAll();

  // An absurd pitch in the file saturates rather than overflowing.
  ASSERT_EQ(Load(&OzrakVoiceBank, Bank(1, 1, {{{"b.wav", 0x7FFFFFFF, 90}}})), 1);
  handle = -1;
  Voice_PlayOzrak(0, 0, 1000, &handle, nullptr);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(ActiveSounds[handle].Pitch, SOUND_PITCH_LIMIT);
}

TEST_F(VoiceBankTest, AVoiceThatStartsNothingLeavesNoOffsetBehind) {
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 2, {{{"a.wav"}}, {}})), 1);
  const Vector at{0, 0, 500};
  int32_t handle = -1;
  Voice_PlayMarine(0, 0, 0, &handle, &at);
  ASSERT_GE(handle, 0);
  const int playing = InUse();
  // A handle that already names a playing sound makes the voice refuse to start another one on it.
  int32_t busy = handle;
  const struct {
    const char* Name;
    int Voice, Category;
    int32_t* Handle;
  } refused[] = {
      {"busy handle", 0, 0, &busy}, {"empty slot", 0, 1, nullptr}, {"voice out of range", 1, 0, nullptr},
      {"category out of range", 0, 2, nullptr}, {"negative category", 0, -1, nullptr},
  };
  // Each refusal comes with a position, so an offset set too early would be left behind. The
  // number of playing sounds shows that nothing started.
  for (const auto& c : refused) {
    Voice_PlayMarine(c.Voice, c.Category, 0, c.Handle, &at);
    EXPECT_EQ(InUse(), playing) << c.Name;
    EXPECT_EQ(NextSoundYOffset, 0) << c.Name;
  }
  Voice_PlayOzrak(0, 5, 0, nullptr, &at);  // an unloaded bank
  EXPECT_EQ(NextSoundYOffset, 0);
  int32_t next = -1;
  // An ordinary sound at a position would pick up a leftover offset, so its height is the final
  // proof.
  GameSound_Start(IndexOf("b.wav"), "de", &at, &next);
  ASSERT_GE(next, 0);
  EXPECT_EQ(ActiveSounds[next].YOffset, 0);
}

TEST_F(VoiceBankTest, MissingSamplesShortenTheirSlot) {
  // The pitches 1, 2 and 3 serve as tags: after the middle sample drops out, 1 and 3 must stand
  // next to each other, in order.
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 2, {{{"a.wav", 1}, {"gone.wav", 2}, {"c.wav", 3}}, {{"gone.wav"}, {"lost.wav"}}})),
            1);
  const VoiceSlot& kept = MarineVoiceBank.Table[0][0];
  ASSERT_EQ(kept.Count, 2);
  EXPECT_EQ(kept.Entries[0].Pitch, 1);
  EXPECT_EQ(kept.Entries[1].Pitch, 3);
  EXPECT_EQ(kept.Entries[1].Sound->Slot, IndexOf("c.wav"));
  EXPECT_EQ(kept.LastPlayed, SOUND_NONE);
  // A slot that loses all its samples remains in the table with a count of 0, and playing it
  // answers 0.
  EXPECT_EQ(MarineVoiceBank.Table[0][1].Count, 0);
  EXPECT_EQ(VoiceBank_Play(&MarineVoiceBank, 0, 1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(InUse(), 0);
}

TEST_F(VoiceBankTest, BankFilesLoadOnceFromTheFastFileFolder) {
  kez_test::WriteFile(dir / "fastfile/marsound.dat", Bank(2, 3, {{{"a.wav"}}}));
  VoiceBank_LoadMarine();
  ASSERT_NE(MarineVoiceBank.Table, nullptr);
  EXPECT_EQ(MarineVoiceBank.Voices, 2);
  EXPECT_EQ(MarineVoiceBank.Categories, 3);
  VoiceSlot** table = MarineVoiceBank.Table;
  // Loading again while a table is present changes nothing; the same pointer shows that no second
  // table was built.
  VoiceBank_LoadMarine();
  EXPECT_EQ(MarineVoiceBank.Table, table);

  // The queen's samples come from a folder of her own, so this also checks the directory used for
  // that bank.
  Sample("q.wav", "queenvoice");
  kez_test::WriteFile(dir / "fastfile/QueenSound.dat", Bank(1, 1, {{{"q.wav"}}}));
  VoiceBank_LoadQueen();
  ASSERT_NE(QueenVoiceBank.Table, nullptr);
  EXPECT_EQ(QueenVoiceBank.Table[0][0].Count, 1);
  EXPECT_STREQ(QueenVoiceBank.Table[0][0].Entries[0].Sound->Name, "q.wav");
  EXPECT_EQ(DxLog().find("scream"), std::string::npos);
}

TEST_F(VoiceBankTest, AMissingBankWritesTheDiagnosticPairAndBadMagicIsSilent) {
  VoiceBank_LoadMarine();
  EXPECT_EQ(MarineVoiceBank.Table, nullptr);
  std::string log = DxLog();
  size_t line = log.find("dx_line_log: scream/79\n");
  ASSERT_NE(line, std::string::npos) << log;
  // The first line takes 23 characters with its newline (13 + 9 + 1), and the second follows at
  // once.
  EXPECT_EQ(log.find("dx_strf_log: Failed to open fastfile/marsound.dat\n", line), line + 23) << log;

  std::string bad = Bank(1, 1, {{{"a.wav"}}});
  // Breaks the last of the eight magic characters. The file exists, so nothing is logged and the
  // bank just stays unloaded.
  bad[7] = 'X';
  kez_test::WriteFile(dir / "fastfile/VorrSound.dat", bad);
  VoiceBank_LoadVorrak();
  EXPECT_EQ(VorrakVoiceBank.Table, nullptr);
  EXPECT_EQ(DxLog(), log);
}

TEST_F(VoiceBankTest, MalformedBanksLoadNothing) {
  using voice_bank_bytes::Int;
  // An image is the magic, the number of voices, the number of categories, then for each slot a
  // count and its entries: a name ending in NUL, a pitch and a volume.
  const std::string head = "MARSOUND";
  // Counts are tried as negative, over the limit and larger than the bytes behind them could hold;
  // the rest cut the image off inside the header or an entry.
  const struct {
    const char* Name;
    std::string Image;
  } cases[] = {
      {"negative voices", head + Int(-1) + Int(1) + Int(0)},
      {"negative categories", head + Int(1) + Int(-1) + Int(0)},
      {"slots past the end", head + Int(2) + Int(2) + Int(0) + Int(0)},
      {"more slots than bytes", head + Int(VOICE_BANK_MAX_VOICES) + Int(VOICE_BANK_MAX_CATEGORIES) + Int(0)},
      {"too many voices", head + Int(VOICE_BANK_MAX_VOICES + 1) + Int(0)},
      {"negative count", head + Int(1) + Int(1) + Int(-1)},
      {"a count that cannot fit", head + Int(1) + Int(1) + Int(2) + "a.wav" + '\0' + Int(0) + Int(0)},
      {"a huge count", head + Int(1) + Int(1) + Int(0x7FFFFFFF) + "a.wav" + '\0' + Int(0) + Int(0)},
      {"a name without its NUL", head + Int(1) + Int(1) + Int(1) + "a.wav"},
      {"no pitch and volume", head + Int(1) + Int(1) + Int(1) + "a.wav" + '\0' + Int(0)},
      {"header cut", head + Int(1)},
      {"magic alone", head},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(&MarineVoiceBank, c.Image), 0) << c.Name;
    EXPECT_EQ(MarineVoiceBank.Table, nullptr) << c.Name;
    // An empty list shows that the image is checked to its end before the first sample is looked
    // up, so a bad bank leaves no sounds loaded.
    EXPECT_EQ(LoadedSounds.Count(), 0) << c.Name << ": a sample was looked up";
  }
  // No voices is a loaded bank with nothing to play.
  ASSERT_EQ(Load(&MarineVoiceBank, head + Int(0) + Int(5)), 1);
  EXPECT_EQ(VoiceBank_Play(&MarineVoiceBank, 0, 0, 0, nullptr, nullptr), 0);
}

TEST_F(VoiceBankTest, EveryTruncationOfAKitBankLoadsNothing) {
  kez_test::TempDir corpus;
  // The bank is written by the kit's own tool, so the loader also meets an image that this test's
  // helper did not build.
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"corpus", "voicebank", corpus.path()}).exitStatus, 0);
  const std::string bank = kez_test::ReadFile(corpus / "marine.dat");
  ASSERT_GT(bank.size(), 100u);
  for (size_t size = 0; size < bank.size(); size++) {
    // Only the size shrinks while the full bytes stay in memory, so the loader must go by the size
    // it is given. The complete image loads afterwards, which shows that the cuts alone caused the
    // refusals.
    ASSERT_EQ(VoiceBank_LoadImage(&MarineVoiceBank, (const uint8_t*)bank.data(), size, Directory), 0) << size;
    ASSERT_EQ(MarineVoiceBank.Table, nullptr) << size;
  }
  ASSERT_EQ(Load(&MarineVoiceBank, bank), 1);
  EXPECT_EQ(MarineVoiceBank.Voices, 3);
  EXPECT_EQ(MarineVoiceBank.Categories, 13);
}

TEST_F(VoiceBankTest, ForgettingKeepsEachBanksLastSound) {
  ASSERT_EQ(Load(&MarineVoiceBank, Bank(1, 1, {{{"a.wav"}}})), 1);
  ASSERT_EQ(Load(&OzrakVoiceBank, Bank(1, 1, {{{"b.wav"}}})), 1);
  VoiceBank_Play(&MarineVoiceBank, 0, 0, 0, nullptr, nullptr);
  // Drops the tables and counts of all four banks but not their last sounds; the Ozrak bank never
  // played, so it still has none.
  VoiceBank_ForgetAll();
  for (VoiceBank* b : AllBanks()) {
    EXPECT_EQ(b->Table, nullptr);
    EXPECT_EQ(b->Voices, 0);
    EXPECT_EQ(b->Categories, 0);
  }
  EXPECT_EQ(MarineVoiceBank.LastPlayed, IndexOf("a.wav"));
  EXPECT_EQ(OzrakVoiceBank.LastPlayed, SOUND_NONE);
  EXPECT_EQ(VoiceBank_Play(&MarineVoiceBank, 0, 0, 0, nullptr, nullptr), 0);
}

}  // namespace
