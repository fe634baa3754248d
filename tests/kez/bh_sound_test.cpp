// Placed sounds (type 52) and the self-destruct timer (type 64).
#include "kez/bh_sound.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kez/psndproj.h"
#include "platform/frametimer.h"
#include "support/placed_world.h"

using namespace kez_test;

namespace {

// Every object is placed at the origin, and At moves the player along x, so the x value passed to
// it is the distance that the range rules see.
class PlacedSounds : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    LoadSound(300, "hum.wav");
    loaded = loaded_sound{300, nullptr, 0};
  }
  StrategyBlock* Make(bool on, bool loop, loaded_sound* sound = nullptr) {
    PlacedSoundTemplate t{};
    t.Position = {0, 0, 0};
    t.InnerRange = 500;
    t.OuterRange = 1000;
    t.Volume = 100;
    t.Handle = -1;
    t.FileName = const_cast<char*>("hum.wav");
    t.Sound = sound ? sound : &loaded;
    t.Flags = (on ? uint32_t(PlacedSound_On) : 0u) | (loop ? uint32_t(PlacedSound_Loop) : 0u);
    StrategyBlock* sb = MakeObject(52);
    Behaviour_Init(sb, 52, &t);
    return sb;
  }
  static PlacedSoundStatus* S(StrategyBlock* sb) { return static_cast<PlacedSoundStatus*>(sb->DataPtr); }
  void At(int32_t x) { Body->Position = {x, 0, 0}; }
  loaded_sound loaded;
};

TEST_F(PlacedSounds, RangeRulesForLoopingAndOnceSounds) {
  const struct {
    bool loop;
    int32_t switchedOnAt;  // player x at the on request
    int32_t thenAt;
    bool playsAfterOn, playingLater, onLater;
  } cases[] = {
      // A looping sound switched on far away starts when the player comes in range...
      {true, 5000, 200, false, true, true},
      // ...and stops, but stays on, when the player leaves.
      {true, 200, 5000, true, false, true},
      // A once sound switched on in range plays, and is off once it has ended.
      {false, 200, 200, true, false, false},
      // Switched on out of range it never plays and is off at the next frame.
      {false, 5000, 200, false, false, false},
  };
  // With an inner range of 500 and an outer range of 1000, x = 200 is in range and x = 5000 is out
  // of it. Each case starts switched off, so the request below is what turns the sound on.
  for (const auto& c : cases) {
    StrategyBlock* sb = Make(false, c.loop);
    PlacedSoundStatus* s = S(sb);
    At(c.switchedOnAt);
    PlacedSound_Update(sb);  // the first frame: off, nothing starts
    EXPECT_EQ(s->Handle, -1);
    Behaviour_SendRequest(sb, 1, nullptr);
    // No frame has run since the request, so a sound in range must have been started by the
    // request itself.
    EXPECT_EQ(Playing(s->Handle) != nullptr, c.playsAfterOn) << c.loop << c.switchedOnAt;
    if (!c.loop && c.switchedOnAt < 1000) GameSound_Halt(s->Handle);  // it has played to its end
    // This frame runs before the player moves. In the last case it is the frame at x = 5000 that
    // switches the once sound off, which is why coming to 200 afterwards starts nothing.
    PlacedSound_Update(sb);
    At(c.thenAt);
    PlacedSound_Update(sb);
    EXPECT_EQ(Playing(s->Handle) != nullptr, c.playingLater) << c.loop << c.switchedOnAt;
    EXPECT_EQ((s->Flags & PlacedSound_On) != 0, c.onLater) << c.loop << c.switchedOnAt;
    StrategyBlock_Destroy(sb);
    EXPECT_EQ(CountPlaying(300), 0);
  }
}

TEST_F(PlacedSounds, TheSirenIsLouderInTheLastTenSecondsOfTheBaseCountdown) {
  GameSounds[300].Name[0] = 'X';  // "Xum.wav": not the siren
  LoadSound(301, "SIREN.WAV");
  StrategyBlock* hum = Make(true, true);
  loaded_sound sirenSound = {301, nullptr, 0};
  StrategyBlock* siren = Make(true, true, &sirenSound);
  At(0);
  // -1 is no countdown and leaves the template's volume of 100. 0xa0000 is exactly 10.0 in 16.16
  // fixed point and still gives 90; one unit less is inside the last ten seconds and gives 127.
  for (Fixed countdown : {Fixed(-1), Fixed(0xa0000), Fixed(0x9ffff)}) {
    Kez.SelfDestructCountdown = countdown;
    PlacedSound_Update(hum);
    PlacedSound_Update(siren);
    const ActiveSound* playing = Playing(S(siren)->Handle);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->Volume, countdown == -1 ? 100 : countdown == 0xa0000 ? 90 : 127);
    EXPECT_EQ(Playing(S(hum)->Handle)->Volume, 100);
  }
}

TEST_F(PlacedSounds, SaveBlocksRoundTripWithTheSoundsBlock) {
  StrategyBlock* sb = Make(true, true);
  At(0);
  PlacedSound_Update(sb);
  ASSERT_NE(Playing(S(sb)->Handle), nullptr);
  std::vector<uint8_t> saved = SaveOf(sb);
  ASSERT_GT(saved.size(), size_t(PlacedSoundSaveBytes));  // block 19 follows
  EXPECT_EQ(saved[20], 1);
  // Switching off clears the handle, so a sound that plays after the load must have come from the
  // save.
  Behaviour_SendRequest(sb, 0, nullptr);
  EXPECT_EQ(S(sb)->Handle, -1);
  SaveLoad_SetBuffer(saved.data(), saved.size());
  int32_t size = 0;
  const uint8_t* block = SaveBlock_TakeNext(2, &size);
  ASSERT_NE(block, nullptr);
  SaveSlot_LoadObject(block, size);
  SaveLoad_SetBuffer(nullptr, 0);
  EXPECT_TRUE(S(sb)->Flags & PlacedSound_On);
  EXPECT_NE(Playing(S(sb)->Handle), nullptr);
  EXPECT_EQ(S(sb)->FirstFrame, 0);
  EXPECT_EQ(SaveOf(sb), saved);
}

TEST_F(PlacedSounds, LevelSoundNamesStayInsideTheGameData) {
  LoadSound(302, "ok.wav");
  EXPECT_NE(LevelSound_Get("ok.wav"), nullptr);
  // ok.wav is loaded, so these names fail because of their paths. For example, sub\..\..\ok.wav
  // goes down one folder and up two, which ends outside.
  for (const char* name : {"..\\ok.wav", "../ok.wav", "sub\\..\\..\\ok.wav", "/ok.wav", "\\ok.wav", "C:\\ok.wav", ""})
    EXPECT_EQ(LevelSound_Get(name), nullptr) << name;
}

// ------------------------------------------------------------ self-destruct

class SelfDestructTimer : public PlacedWorld {
 protected:
  StrategyBlock* Make(Fixed time) {
    SelfDestructTemplate t{};
    std::memcpy(t.Name.bytes, "BOOM", 4);
    t.Time = time;
    StrategyBlock* sb = MakeObject(64);
    Behaviour_Init(sb, 64, &t);
    return sb;
  }
  static SelfDestructStatus* S(StrategyBlock* sb) { return static_cast<SelfDestructStatus*>(sb->DataPtr); }
};

// Kept outside the fixture because the damage hook captures nothing. It outlives a test, so it is
// cleared before use.
std::vector<int> Damaged;

TEST_F(SelfDestructTimer, AStoppedTimerKeepsItsTimeAndAFiredOneFiresAgainAfterANewRequest) {
  Damaged.clear();
  Flow.Damage_ToObject = [](StrategyBlock* sb, const DamageProfile* p, Fixed m, const Vector* d) {
    EXPECT_EQ(p, &DestroyDamageProfile);
    EXPECT_EQ(m, ONE_FIXED);
    EXPECT_EQ(d->y, -ONE_FIXED);
    Damaged.push_back(sb->BehaviourType);
  };
  for (int type : {4, 11, 12, 39}) MakeObject(type);
  StrategyBlock* sb = Make(ONE_FIXED);
  FrameTime = 0x6000;
  // The timer starts at 1.0 and a frame takes 0.375. One running frame leaves 0.625, the three
  // stopped frames take nothing, the next running frame leaves 0.25, and the one after that goes
  // below zero and fires.
  Behaviour_SendRequest(sb, 1, nullptr);
  SelfDestruct_Update(sb);
  Behaviour_SendRequest(sb, 0, nullptr);
  for (int i = 0; i < 3; ++i) SelfDestruct_Update(sb);
  EXPECT_EQ(S(sb)->Timer, ONE_FIXED - 0x6000);
  Behaviour_SendRequest(sb, 1, nullptr);
  SelfDestruct_Update(sb);
  EXPECT_TRUE(Damaged.empty());
  SelfDestruct_Update(sb);  // 1.0 - 3 x 0.375 < 0
  std::sort(Damaged.begin(), Damaged.end());
  EXPECT_EQ(Damaged, (std::vector<int>{1, 4, 11}));
  EXPECT_EQ(S(sb)->Running, 0);
  // The player's object burns; the player status record is not touched.
  EXPECT_EQ(Player->Damage.Status & 1, 1u);

  Damaged.clear();
  SelfDestruct_Update(sb);
  EXPECT_TRUE(Damaged.empty());
  Behaviour_SendRequest(sb, 1, nullptr);
  // One frame is enough to fire again. Had the new request restored the full time, this frame
  // would have left 0.625 and damaged nothing.
  SelfDestruct_Update(sb);
  EXPECT_EQ(Damaged.size(), 3u);
}

TEST_F(SelfDestructTimer, SaveBlocksRoundTrip) {
  StrategyBlock* sb = Make(15 * ONE_FIXED);
  Behaviour_SendRequest(sb, 1, nullptr);
  SelfDestruct_Update(sb);
  std::vector<uint8_t> saved = SaveOf(sb);
  ASSERT_EQ(saved.size(), size_t(SelfDestructSaveBytes));
  S(sb)->Timer = 5;
  S(sb)->Running = 0;
  LoadFrom(saved);
  EXPECT_EQ(SaveOf(sb), saved);
  std::vector<uint8_t> wrongType = saved;
  // Byte 8 holds the behaviour type, 64 in a good block. With 63 there the load must leave the
  // timer at the 5 set below.
  wrongType[8] = 63;
  S(sb)->Timer = 5;
  LoadFrom(wrongType);
  EXPECT_EQ(S(sb)->Timer, 5);
}

}  // namespace
