// The game sound table and play interface on the recording OpenAL.
#include "kez/gamesound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/cheatmodes.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"
#include "test_support.h"

namespace {

using recording_al::Al;
using recording_al::SourceOf;

class GameSoundTest : public SoundFixture {};

TEST_F(GameSoundTest, RecordsGoToTheFirstFreeAndOnlyHighPriorityTakesOneOver) {
  Load(1);
  Load(2);
  int32_t handles[ACTIVE_SOUNDS_IN_USE];
  // An option letter that needs a value takes the next argument, in letter order; "e" takes the
  // address of the handle variable. The loop fills the table with entry 1, giving record i to
  // handle i.
  for (int i = 0; i < ACTIVE_SOUNDS_IN_USE; i++) {
    GameSound_Start(1, "e", &handles[i]);
    ASSERT_EQ(handles[i], i);
  }
  // Full of low-priority sounds: a plain start is dropped.
  GameSound_Start(2, "");
  EXPECT_EQ(GameSounds[2].Instances, 0);
  // The 21st instance of one entry starts nothing, even with "h".
  int32_t extra = -1;
  GameSound_Start(1, "eh", &extra);
  EXPECT_EQ(extra, -1);
  // Both limits are 20: the table's records and the instances of one entry. Low-priority records
  // were there to take, so the refusal comes from the entry's own limit.
  EXPECT_EQ(GameSounds[1].Instances, 20);
  // "h" takes the first low-priority record; its owner's handle is cleared.
  int32_t high = -1;
  GameSound_Start(2, "eh", &high);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(handles[0], -1);
  EXPECT_EQ(ActiveSounds[0].SoundIndex, 2);
  EXPECT_EQ(ActiveSounds[0].Priority, 1);
  EXPECT_EQ(GameSounds[1].Instances, 19);

  GameSound_HaltAll();
  EXPECT_EQ(InUse(), 0);
  for (int i = 0; i < ACTIVE_SOUNDS_IN_USE; i++) GameSound_Start(1, "h");
  GameSound_Start(2, "h");  // nothing lower to take
  EXPECT_EQ(GameSounds[2].Instances, 0);
  EXPECT_EQ(InUse(), ACTIVE_SOUNDS_IN_USE);
}

TEST_F(GameSoundTest, LoopsNeedAHandleAndAreHighPriority) {
  Load(1);
  // A loop does not end by itself, so a start without a handle to halt it by is refused and uses
  // no record.
  GameSound_Start(1, "l");
  EXPECT_EQ(InUse(), 0);
  int32_t h = -1;
  GameSound_Start(1, "le", &h);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(ActiveSounds[0].Priority, 1);
  EXPECT_TRUE(ActiveSounds[0].Flags & SOUND_FLAG_LOOP);
  EXPECT_TRUE(SourceOf(0).Looping);
  EXPECT_EQ(SourceOf(0).State, AL_PLAYING);
  // Letters that are not options take no argument.
  GameSound_Start(1, "x?v", 50);
  // Sounds without a position play at 96/128 of the volume asked for: 50 * 96 = 4800, and shifting
  // by 7 gives 37.
  EXPECT_EQ(ActiveSounds[1].Volume, 50 * 96 >> 7);
}

TEST_F(GameSoundTest, TheHeightOffsetBelongsToTheNextRequestEvenWhenItIsDropped) {
  Load(1);
  const Vector at = {0, 5000, 0};
  int32_t h = -1;
  // The offset is taken off y, 5000 - 2000 = 3000, and kept in the record, so the later move to
  // 6000 lands at 4000 without setting it again.
  GameSound_SetNextYOffset(2000);
  GameSound_Start(1, "de", &at, &h);
  EXPECT_EQ(ActiveSounds[h].Position.Position.y, 3000);
  EXPECT_EQ(ActiveSounds[h].YOffset, 2000);
  Vector moved = {0, 6000, 0};
  GameSound_MoveTo(h, &moved);
  EXPECT_EQ(ActiveSounds[h].Position.Position.y, 4000);

  GameSound_SetNextYOffset(2000);
  // Were the offset left waiting after this dropped start, it would lift the next, unrelated sound
  // to 3000.
  GameSound_Start(5, "d", &at);  // not loaded: dropped
  GameSound_Start(1, "de", &at, &h);
  EXPECT_EQ(ActiveSounds[h].Position.Position.y, 5000);
  GameSound_SetNextYOffset(2000);
  GameSound_Start(1, "");  // no position: consumes it too
  GameSound_Start(1, "de", &at, &h);
  EXPECT_EQ(ActiveSounds[h].Position.Position.y, 5000);
}

// A handle still naming its playing sound passes to the new sound: a loop
// it named is halted, a one-shot plays out without it, and its end leaves
// the handle to the new sound.
TEST_F(GameSoundTest, AHandleStillNamingItsSoundPassesToTheNewSound) {
  Load(1);
  Load(2);
  int32_t h = -1;
  GameSound_Start(1, "le", &h);
  GameSound_Start(2, "e", &h);
  EXPECT_EQ(InUse(), 1);
  EXPECT_EQ(GameSounds[1].Instances, 0);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 2);

  // A stale copy of a handle does not halt the sound another variable owns.
  int32_t copy = h;
  // Ownership goes by the variable's address, not by the number in it. The record's HandleVar is
  // &h, so a start through copy leaves that sound alone and takes another record.
  GameSound_Start(1, "e", &copy);
  EXPECT_EQ(InUse(), 2);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 2);
  EXPECT_NE(copy, h);

  const int32_t oneShot = h;
  GameSound_Start(1, "e", &h);
  EXPECT_EQ(InUse(), 3);
  EXPECT_NE(h, oneShot);
  EXPECT_EQ(ActiveSounds[oneShot].SoundIndex, 2);
  // The old record must forget h here, or its retirement below would write -1 into h and lose the
  // new sound.
  EXPECT_EQ(ActiveSounds[oneShot].HandleVar, nullptr);
  SourceOf(oneShot).State = AL_STOPPED;
  GameSound_FrameUpdate();
  EXPECT_EQ(ActiveSounds[oneShot].SoundIndex, SOUND_NONE);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 1);
  EXPECT_EQ(ActiveSounds[h].HandleVar, &h);
}

TEST_F(GameSoundTest, ChangesClampAndIgnoreFreeOrOutOfRangeRecords) {
  Load(1);
  int32_t h = -1;
  GameSound_Start(1, "e", &h);
  struct Case {
    int volume, expected;
  } volumes[] = {{-5, 0}, {300, 127}, {64, 64}};
  for (const Case& c : volumes) {
    GameSound_ChangeVolume(h, c.volume);
    EXPECT_EQ(ActiveSounds[h].Volume, c.expected) << c.volume;
    EXPECT_FLOAT_EQ(SourceOf(h).Gain, SoundGainTable[c.expected]) << c.volume;
  }
  GameSound_ChangePitch(h, -7000);
  EXPECT_EQ(ActiveSounds[h].Pitch, -6144);
  EXPECT_FLOAT_EQ(SourceOf(h).Pitch, 1378.0f / 22050.0f);  // 22050 >> 4 over 22050
  // -1 lies below the table, 7 is free, and 120 and 5000 lie past the 20 records in use. The one
  // playing sound must survive the halts.
  for (int record : {-1, 7, 120, 5000}) {
    GameSound_ChangeVolume(record, 10);
    GameSound_ChangePitch(record, 10);
    GameSound_Halt(record);
  }
  EXPECT_EQ(ActiveSounds[7].SoundIndex, SOUND_NONE);
  EXPECT_EQ(InUse(), 1);
}

TEST_F(GameSoundTest, DistanceVolumeReverbEmphasisAndThePauseBand) {
  SoundBackend_SetEnvironment(0, 1.0f);
  ASSERT_GT(AppliedReverbSend, 0.0f);
  Load(1);
  // The inner range is 1000 and the outer 5000, so at 3000 the sound is halfway: (5000 - 3000) /
  // 4000 of volume 100 is 50.
  SoundPositionRecord at = {{3000, 0, 0}, {0, 0, 0}, 1000, 5000};
  int32_t h = -1;
  GameSound_Start(1, "nelv", &at, &h, 100);
  ASSERT_EQ(h, 0);
  // Distance volume 50 of 100: the source feeds the reverb at entry 71 and
  // the direct path is filtered back down to entry 50.
  EXPECT_FLOAT_EQ(SourceOf(h).Gain, 0.253805f);
  EXPECT_EQ(SourceOf(h).DirectFilter, ReverbFilter);
  // Source gain times filter gain comes out at 0.110917, the gain of entry 50, so the direct path
  // stays at the distance volume while the reverb is fed more.
  EXPECT_FLOAT_EQ(SourceOf(h).DirectFilterGain, 0.110917f / 0.253805f);
  EXPECT_EQ(SourceOf(h).AuxSlot, (ALint)ReverbSlot);
  EXPECT_FLOAT_EQ(SourceOf(h).Position[0], 3000.0f);

  // From the outer range of 5000 a loop is paused but keeps its record, still so at 15000; coming
  // back to 4999 plays it again.
  struct Step {
    int x;
    ALint state;
    bool pausedFar;
  } steps[] = {{5000, AL_PAUSED, true}, {14999, AL_PAUSED, true}, {15000, AL_PAUSED, true},
               {4999, AL_PLAYING, false}, {500, AL_PLAYING, false}};
  for (const Step& s : steps) {
    Vector p = {s.x, 0, 0};
    GameSound_MoveTo(h, &p);
    GameSound_FrameUpdate();
    ASSERT_EQ(ActiveSounds[h].SoundIndex, 1) << s.x;
    EXPECT_EQ(SourceOf(h).State, s.state) << s.x;
    EXPECT_EQ((ActiveSounds[h].Flags & SOUND_FLAG_PAUSED_FAR) != 0, s.pausedFar) << s.x;
  }
  // Inside the inner range: full volume, no filter.
  EXPECT_FLOAT_EQ(SourceOf(h).Gain, SoundGainTable[100]);
  EXPECT_EQ(SourceOf(h).DirectFilter, 0u);

  // Without a reverb send the gain is the distance volume's.
  ReverbMode = 3;
  // The send is worked out from ReverbMode here, so this call has to follow the change of mode and
  // precede the frame update that uses the send.
  SoundBackend_UpdateReverbSend();
  Vector p = {3000, 0, 0};
  GameSound_MoveTo(h, &p);
  GameSound_FrameUpdate();
  EXPECT_FLOAT_EQ(SourceOf(h).Gain, 0.110917f);
  EXPECT_EQ(SourceOf(h).DirectFilter, 0u);
}

TEST_F(GameSoundTest, EqualRangesAreFullInsideAndSilentFromTheEdge) {
  Load(1);
  for (int x : {999, 1000}) {
    // Equal ranges leave a falloff width of 0, which a plain division by outer minus inner could
    // not handle. Distance 999 must give full gain and 1000 the gain of entry 0.
    SoundPositionRecord at = {{x, 0, 0}, {0, 0, 0}, 1000, 1000};
    GameSound_Start(1, "n", &at);
  }
  EXPECT_FLOAT_EQ(SourceOf(0).Gain, 1.0f);
  EXPECT_FLOAT_EQ(SourceOf(1).Gain, SoundGainTable[0]);
  EXPECT_EQ(SourceOf(1).State, AL_PLAYING);  // a one-shot sound is not paused
}

// The menus have no view: positioned sounds are measured from the origin.
TEST_F(GameSoundTest, WithoutAViewTheListenerStandsAtTheOrigin) {
  Global_VDB_Ptr = nullptr;
  Load(1);
  SoundPositionRecord at = {{0, 3000, 0}, {0, 0, 0}, 1000, 5000};
  GameSound_Start(1, "n", &at);
  GameSound_FrameUpdate();
  EXPECT_FLOAT_EQ(SourceOf(0).Gain, SoundGainTable[63]);  // (5000 - 3000) / 4000 of 127
  EXPECT_FLOAT_EQ(SourceOf(0).Position[1], 3000.0f);
}

TEST_F(GameSoundTest, FinishedSoundsAreRetiredButPausedFarOnesWait) {
  Load(1);
  int32_t once = -1, loop = -1;
  SoundPositionRecord far = {{20000, 0, 0}, {0, 0, 0}, 0, 5000};
  GameSound_Start(1, "e", &once);
  GameSound_Start(1, "nel", &far, &loop);
  Vector band = {6000, 0, 0};
  GameSound_MoveTo(loop, &band);
  GameSound_FrameUpdate();
  ASSERT_TRUE(ActiveSounds[loop].Flags & SOUND_FLAG_PAUSED_FAR);
  SourceOf(once).State = AL_STOPPED;
  // Neither source is playing now. The paused-far flag is what keeps the loop's record, while the
  // one-shot is retired and its handle set to -1.
  SourceOf(loop).State = AL_INITIAL;
  GameSound_FrameUpdate();
  EXPECT_EQ(once, -1);
  EXPECT_EQ(loop, 1);
  EXPECT_EQ(GameSounds[1].Instances, 1);
}

TEST_F(GameSoundTest, FadesMoveTheMasterVolume) {
  Fixed savedFrameTime = FrameTime;
  // A frame of 0x4000 is a quarter second. Fading in adds half of that, 0x2000, so eight frames
  // reach the full 0x10000, and the ninth run below shows that the level stops there. After the
  // first frame the master volume is 127 * 0x2000 >> 16 = 15.
  FrameTime = 0x4000;
  GameSound_FadeIn();
  GameSound_FrameUpdate();
  EXPECT_EQ(SoundFadeLevel, 0x2000);
  EXPECT_EQ(AppliedMasterVolume, 127 * 0x2000 >> 16);
  EXPECT_FLOAT_EQ(Al().ListenerGain, SoundGainTable[127 * 0x2000 >> 16]);
  for (int i = 0; i < 8; i++) GameSound_FrameUpdate();
  EXPECT_EQ(SoundFadeLevel, 0x10000);
  EXPECT_EQ(SoundFadeState, 0);
  GameSound_FadeOutSlow();
  GameSound_FrameUpdate();
  EXPECT_EQ(SoundFadeLevel, 0x10000 - 0x800);
  GameSound_FadeOut();
  for (int i = 0; i < 4; i++) GameSound_FrameUpdate();
  EXPECT_EQ(SoundFadeLevel, 0);
  EXPECT_EQ(SoundFadeState, 0);
  EXPECT_FLOAT_EQ(Al().ListenerGain, SoundGainTable[0]);
  GameSound_FullVolume();
  SoundVolume = 90;
  GameSound_FrameUpdate();
  EXPECT_FLOAT_EQ(Al().ListenerGain, SoundGainTable[90]);
  FrameTime = savedFrameTime;
}

TEST_F(GameSoundTest, IndexOfNameTriesTheHintThenTheTableInOrder) {
  Load(4, "a.wav");
  Load(9, "b.wav");
  Load(12, "b.wav");
  EXPECT_EQ(GameSound_IndexOfName("b.wav", 12), 12);
  // Entry 4 is loaded under another name, so the table is searched from its start and 9 comes
  // ahead of 12. With 12 as the hint, the later entry wins.
  EXPECT_EQ(GameSound_IndexOfName("b.wav", 4), 9);
  EXPECT_EQ(GameSound_IndexOfName("b.wav", -3), 9);
  EXPECT_EQ(GameSound_IndexOfName("B.wav", 9), SOUND_NONE);
  // The name is still in the entry, but an unloaded entry does not count, even as the hint.
  GameSounds[9].Loaded = 0;
  EXPECT_EQ(GameSound_IndexOfName("b.wav", 9), 12);
}

// ------------------------------------------------------------ block 19

class SoundBlockTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    SaveBuffer_Empty();
  }
  void TearDown() override {
    SaveBuffer_Empty();
    // Bytes dies with the test object, so the load buffer must stop pointing into it.
    SaveLoad_SetBuffer(nullptr, 0);
    SoundFixture::TearDown();
  }
  std::string Saved() { return std::string((const char*)SaveBuffer_Data(), SaveBuffer_Used()); }
  void Feed(const std::string& bytes) {
    // The bytes are kept in a member because Feed(Saved()) passes a temporary that is gone before
    // the load reads them.
    Bytes = bytes;
    SaveLoad_SetBuffer((const uint8_t*)Bytes.data(), Bytes.size());
  }
  std::string Bytes;
};

uint32_t LE(const std::string& b, size_t at) { return kez_test::LittleEndian(b, at, 4); }

TEST_F(SoundBlockTest, AnAttachedPositionedLoopIsSavedByteForByteAndComesBackAtItsVolume) {
  Load(7, "hum.wav");
  SoundPositionRecord at = {{100, -200, 300}, {0, 0, 0}, 1000, 8000};
  int32_t h = -1;
  GameSound_Start(7, "nelvp", &at, &h, 90, 12);
  GameSound_SaveAttached(&h);
  std::string b = Saved();
  ASSERT_EQ(b.size(), 76u);
  EXPECT_EQ(LE(b, 0), 19u);
  EXPECT_EQ(LE(b, 4), 76u);
  // Offset 8 holds the name's length with its terminator, 8 for "hum.wav". The 68 bytes ahead of
  // the name plus these 8 make the size of 76.
  EXPECT_EQ(LE(b, 8), 8u);
  EXPECT_EQ(LE(b, 12), 7u);
  EXPECT_EQ(LE(b, 16), 1u);
  // The volume is stored scaled up by 128/96, 90 as 120, because loading scales it down again: 120
  // * 96 >> 7 = 90.
  EXPECT_EQ(LE(b, 20), 120u);
  EXPECT_EQ(LE(b, 24), 12u);
  // Bit 5, 0x20, marks an attached sound in the block; the flags restored below are just loop and
  // positioned.
  EXPECT_EQ(LE(b, 28), 0x23u);
  EXPECT_EQ((int32_t)LE(b, 32), 100);
  EXPECT_EQ((int32_t)LE(b, 36), -200);
  EXPECT_EQ(LE(b, 40), 300u);
  EXPECT_EQ(LE(b, 56), 1000u);
  EXPECT_EQ(LE(b, 60), 8000u);
  EXPECT_EQ(LE(b, 64), 0u);
  EXPECT_EQ(b.substr(68), std::string("hum.wav", 8));

  GameSound_HaltAll();
  Feed(b);
  int32_t back = -1;
  GameSound_LoadAttached(&back);
  ASSERT_GE(back, 0);
  const ActiveSound& r = ActiveSounds[back];
  EXPECT_EQ(r.SoundIndex, 7);
  EXPECT_EQ(r.HandleVar, &back);
  EXPECT_EQ(r.Volume, 90);
  EXPECT_EQ(r.Pitch, 12);
  EXPECT_EQ(r.Priority, 1);
  EXPECT_EQ(r.Flags, SOUND_FLAG_LOOP | SOUND_FLAG_POSITIONED);
  EXPECT_EQ(r.Position.Position.y, -200);
  EXPECT_EQ(r.Position.OuterRange, 8000);
}

// Positioned and head-relative sounds alike keep their volume through any
// number of saves and loads.
TEST_F(SoundBlockTest, EveryVolumeSurvivesTheStoredFormat) {
  Load(7, "hum.wav");
  SoundPositionRecord at = {{0, 0, 0}, {0, 0, 0}, 1000, 8000};
  for (bool positioned : {true, false}) {
    for (int volume = 0; volume <= 127; volume++) {
      SCOPED_TRACE(testing::Message() << positioned << " " << volume);
      int32_t h = -1;
      if (positioned)
        GameSound_Start(7, "nev", &at, &h, volume);
      else
        GameSound_Start(7, "ev", &h, volume);
      const int32_t playing = ActiveSounds[h].Volume;
      EXPECT_EQ(playing, positioned ? volume : volume * 96 >> 7);
      // Storing has to round up. A playing volume of 37 rounded down would be stored as 49 and
      // come back as 36, while 50 comes back as 37. At 127 the block needs 170, above the playing
      // limit. Three rounds bring out a loss that builds up slowly.
      for (int round = 0; round < 3; round++) {
        SaveBuffer_Empty();
        GameSound_SaveAttached(&h);
        GameSound_HaltAll();
        Feed(Saved());
        GameSound_LoadAttached(&h);
        ASSERT_GE(h, 0);
        EXPECT_EQ(ActiveSounds[h].Volume, playing);
      }
      GameSound_HaltAll();
    }
  }
}

TEST_F(SoundBlockTest, HeadRelativeAndLooseSoundsComeBackAtTheirStartingVolume) {
  Load(7, "hum.wav");
  int32_t h = -1;
  GameSound_Start(7, "ev", &h, 100);
  GameSound_Start(7, "vm", 100);  // loose: no handle
  ASSERT_EQ(ActiveSounds[h].Volume, 75);
  GameSound_SaveAttached(&h);
  GameSound_SaveLoose();
  std::string b = Saved();
  ASSERT_EQ(b.size(), 152u);
  EXPECT_EQ(LE(b, 20), 100u);
  EXPECT_EQ(LE(b, 76 + 28), (uint32_t)SOUND_FLAG_MARK);  // bit 5 clear
  GameSound_HaltAll();

  Feed(b);
  int32_t back = -1;
  GameSound_LoadAttached(&back);
  GameSound_LoadLoose((const uint8_t*)b.data() + 76);
  GameSound_LoadLoose((const uint8_t*)b.data());  // an attached block is not loose
  EXPECT_EQ(InUse(), 2);
  EXPECT_EQ(ActiveSounds[back].Volume, 75);
  int loose = back == 0 ? 1 : 0;
  EXPECT_EQ(ActiveSounds[loose].Volume, 75);
  EXPECT_EQ(ActiveSounds[loose].HandleVar, nullptr);
  EXPECT_EQ(ActiveSounds[loose].Flags, SOUND_FLAG_MARK);
}

TEST_F(SoundBlockTest, BadOrUnmatchedBlocksRestartNothing) {
  Load(7, "hum.wav");
  int32_t h = -1;
  GameSound_Start(7, "e", &h);
  GameSound_SaveAttached(&h);
  const std::string good = Saved();
  GameSound_HaltAll();

  // A case spoils one byte of the good block: the name length at offset 8, the terminator in the
  // last byte, 75, or the third letter of the name at 70.
  struct Case {
    const char* what;
    size_t at;
    char byte;
  } cases[] = {
      {"name length disagrees with the size", 8, 9},
      {"name not terminated", 75, 'x'},
      {"no entry of that name", 70, 'x'},
  };
  for (const Case& c : cases) {
    std::string b = good;
    b[c.at] = c.byte;
    Feed(b);
    int32_t back = -1;
    GameSound_LoadAttached(&back);
    EXPECT_EQ(back, -1) << c.what;
    EXPECT_EQ(InUse(), 0) << c.what;
  }

  // A handle naming nothing saves an empty block, which restarts nothing.
  SaveBuffer_Empty();
  // Neither handle names a sound, -1 outright and 5 because that record is free, so each save
  // writes just an 8-byte header.
  int32_t none = -1, stale = 5;
  GameSound_SaveAttached(&none);
  GameSound_SaveAttached(&stale);
  std::string empty = Saved();
  ASSERT_EQ(empty.size(), 16u);
  EXPECT_EQ(LE(empty, 4), 8u);
  Feed(empty);
  int32_t back = -1;
  GameSound_LoadAttached(&back);
  EXPECT_EQ(back, -1);
  // The load takes one block and leaves the second one's 8 bytes, so an empty block does not throw
  // off what is read after it.
  EXPECT_EQ(SaveLoad_Remaining(), 8u);
}

TEST_F(SoundBlockTest, TheNameIsFoundAgainWhenTheSampleMoved) {
  Load(7, "hum.wav");
  int32_t h = -1;
  GameSound_Start(7, "e", &h);
  GameSound_SaveAttached(&h);
  GameSound_UnloadAll();
  // The stored index 7 is empty now, so the search by name has to lead to 300.
  Load(300, "hum.wav");
  Feed(Saved());
  GameSound_LoadAttached(&h);
  ASSERT_GE(h, 0);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 300);
}

}  // namespace
