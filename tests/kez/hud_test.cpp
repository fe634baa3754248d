// Heads-up display logic: shown health and rounds, the blink of spawn
// protection, the Vorrak's zoom and lock-on, the aim, the frame-rate text,
// the completed-level screen and each species' order of steps.
#include "kez/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/batch_capture.h"
#include "../platform/support/recording_al.h"
#include "sound_fixture.h"
#include "engine/dblocks.h"
#include "engine/view.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/sound_openal.h"
#include "win95/logfile.h"
#include "win95/mem.h"

namespace {

// A trace of health still shows as 1, yet 99.5 of 100 stays at 99, because 100 is kept for a full
// reading. The result is not capped: 180 out of a maximum of 90 shows 200.
TEST(HudNumbers, ShownPercentRoundsUpButReachesTheMaximumOnlyAtIt) {
  const struct {
    Fixed value;
    int32_t maximum;
    unsigned shown;
  } cases[] = {
      {100 << 16, 100, 100},         {99 << 16 | 0x8000, 100, 99}, {120 << 16, 100, 120},
      {180 << 16, 90, 200},          {ONE_FIXED / 3, 100, 1},      {0, 100, 0},
      {(100 << 16) - 1, 100, 99},
  };
  for (const auto& c : cases) EXPECT_EQ(Hud_ShownPercent(c.value, c.maximum), c.shown) << c.value;
}

TEST(HudNumbers, ShownRoundsCountUpToTheMagazineAndDropAtOnce) {
  // A plain TEST has no fixture to restore globals, so the frame time is put back by hand. EXPECT
  // checks do not return early, so the last line runs even after a failure.
  const Fixed savedFrame = FrameTime;
  FrameTime = 4096;  // 8 rounds a frame
  int32_t shown = 0;
  std::vector<int32_t> seen;
  for (int f = 0; f < 5; f++) {
    Hud_StepDisplayedRounds(&shown, 30 << 16);
    seen.push_back(shown);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{8, 16, 24, 30, 30}));  // never above the magazine
  Hud_StepDisplayedRounds(&shown, 29 << 16);
  EXPECT_EQ(shown, 29);
  Hud_StepDisplayedRounds(&shown, (28 << 16) + 1);  // part of a round shows as a whole one
  EXPECT_EQ(shown, 29);
  FrameTime = savedFrame;
}

// The time counts down from 109226, and the rows fit one rule: triangle i shows time - i * 21845,
// -1 while that is still above 1.0, and 0 once it would fall below zero. At 87381 the third has
// 87381 - 43690 = 43691 left, the second has just begun at 1.0, and the first still waits at -1.
TEST(HudNumbers, LockOnTrianglesProgressOneAfterAnother) {
  const struct {
    Fixed time;
    Fixed want[3];
  } cases[] = {
      {109226, {-1, -1, ONE_FIXED}},
      {87381, {-1, ONE_FIXED, 43691}},
      {43690, {43690, 21845, 0}},
      {0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Fixed p[3];
    Hud_LockOnProgress(c.time, p);
    EXPECT_EQ(std::vector<Fixed>(p, p + 3), std::vector<Fixed>(c.want, c.want + 3)) << c.time;
  }
}

// A positive preferred rate wins, 0 falls back to the display's rate rounded to a whole number,
// and with neither the Hz part is dropped. The last row fills all 24 characters, so the 13 digits
// of 1e12 are cut to 9.
TEST(HudNumbers, FrameRateTextNamesTheRefreshRateItHasInAtMost24Characters) {
  const struct {
    int fps;
    double preferred, display;
    const char* want;
  } cases[] = {
      {60, 72, 59.94, "60 fps/72 Hz"},
      {60, 0, 59.94, "60 fps/60 Hz"},
      {60, -1, 0, "60 fps"},
      {2000000000, 1e12, 0, "2000000000 fps/100000000"},
  };
  for (const auto& c : cases) {
    char text[25];
    // Filling the buffer first means the terminator must come from the function and not from
    // memory that happened to be zero.
    std::memset(text, 'x', sizeof text);
    Hud_FormatFrameRate(text, c.fps, c.preferred, c.display);
    EXPECT_STREQ(text, c.want);
  }
}

// A 640 x 480 screen with the batch captured, the sound system on the
// recording OpenAL and a player record of the species.
class HudFrame : public batch_capture::Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    // The recording OpenAL goes in before the sound system starts, so that the system starts on it
    // and the sounds can be counted.
    recording_al::Install();
    SoundSys_Start();
    for (int s : {57, 95, 125, 126, 127, 130, 146, 164, 165}) LoadSound(s);
    view_ = ViewDescriptorBlock{};
    view_.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    view_.ClipWidth = 640;
    view_.ClipHeight = 480;
    Global_VDB_Ptr = &view_;
    player_ = PlayerStatus{};
    // Zero is itself a weapon number, so slots left zeroed would all seem to hold weapon 0.
    for (WeaponSlot& s : player_.Slots) s.WeaponId = -1;
    player_.Status = PlayerStatus_Alive;
    player_.Health = 50 << 16;
    PlayerStatusPtr = &player_;
    savedFrame_ = FrameTime;
    FrameTime = 4096;
    UnscaledFrameTime = 4096;
    // The lambda captures nothing, which is why Steps is static rather than a member of each test.
    HudTraceHook = [](const char* step) { Steps.push_back(step); };
    Steps.clear();
    Kez.NetworkMode = 0;
    ZoomDepthScale = 1.0f;
    ZoomLevel = 0;
    LockOnTime = LockOnStartTime;
    LockOnSound = -1;
    AutoTarget = PreviousAutoTarget = nullptr;
    EpisodeDescriptionFade = 0;
    PlayerScreenFlash = 0;
    ZoomStepping = 0;
    JawOpening = OverlayBoxTimer = 0;
  }
  // The globals point into this fixture, which is destroyed after each test, so they are cleared
  // here. Sounds are halted while the recording OpenAL is still installed, and the base class goes
  // last.
  void TearDown() override {
    HudTraceHook = nullptr;
    PlayerStatusPtr = nullptr;
    Global_VDB_Ptr = nullptr;
    AutoTarget = PreviousAutoTarget = nullptr;
    FrameTime = savedFrame_;
    ZoomDepthScale = 1.0f;
    ZoomLevel = 0;
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    GameSound_HaltAll();
    recording_al::Uninstall();
    Batch2DTest::TearDown();
  }
  static void LoadSound(int index) {
    if (!GameSounds[index].Loaded) SoundFixture::Load(index);
  }
  static int Playing(int index) { return SoundFixture::Started(index); }
  void Arm(int weapon) {
    player_.CurrentSlot = 0;
    player_.Slots[0].WeaponId = weapon;
  }
  static inline std::vector<std::string> Steps;
  PlayerStatus player_;
  ViewDescriptorBlock view_;
  Fixed savedFrame_ = 0;
};

// The whole list is compared, so an extra, missing or reordered step fails. Being held replaces a
// marine's own steps with the clutcher step. The two dead players differ in their tail: stats in a
// single-player game, the multiplayer step in a network game.
TEST_F(HudFrame, EachSpeciesRunsItsStepsThenTheCommonTail) {
  StrategyBlock holder{};
  const struct {
    const char* name;
    int species;
    bool alive, held, network;
    std::vector<std::string> steps;
  } cases[] = {
      {"marine", 0, true, false, false, {"sight", "tracker", "health", "rounds", "crosshair", "console"}},
      {"vorrak", 1, true, false, false, {"vision", "lock-on", "bars", "console"}},
      {"ozrak", 2, true, false, false, {"jaws", "weapon", "vision", "health", "console"}},
      {"dead vorrak", 1, false, false, false, {"vision", "console", "stats"}},
      {"held marine", 0, true, true, false, {"clutcher", "console"}},
      {"network marine", 0, false, false, true, {"console", "multiplayer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kez.PlayerSpecies = c.species;
    Kez.NetworkMode = c.network ? 1 : 0;
    player_.Status = c.alive ? PlayerStatus_Alive : 0;
    player_.Clutcher = c.held ? &holder : nullptr;
    Steps.clear();
    Hud_UpdateFrame();
    Flush();
    EXPECT_EQ(Steps, c.steps);
  }
}

// The displays change state every 12000 units of remaining protection: 0 to 11999 shown, 12000 to
// 23999 hidden, shown again from 24000. The Vorrak's health is traced as "bars", that of the other
// two species as "health".
TEST_F(HudFrame, SpawnProtectionBlinksTheHealthDisplays) {
  const struct {
    Fixed protection;
    bool shown;
  } cases[] = {{0, true}, {11999, true}, {12000, false}, {23999, false}, {24000, true}};
  for (int species : {0, 1, 2})
    for (const auto& c : cases) {
      Kez.PlayerSpecies = species;
      player_.SpawnProtection = c.protection;
      Steps.clear();
      Hud_UpdateFrame();
      Flush();
      const bool shown = std::count(Steps.begin(), Steps.end(), species == 1 ? "bars" : "health") != 0;
      EXPECT_EQ(shown, c.shown) << "species " << species << " protection " << c.protection;
    }
}

TEST_F(HudFrame, ZoomingInPassesEachBracketInHalfASecondAndZoomingOutIsInstant) {
  Kez.PlayerSpecies = 1;
  ZoomLevel = 3;
  // Depth scale for zoom levels 0 to 3; a smaller scale is a closer zoom, so zooming in makes
  // ZoomDepthScale fall.
  const float factors[4] = {1.0f, 0.4f, 0.1f, 0.02f};
  for (int bracket = 0; bracket < 3; bracket++) {
    SCOPED_TRACE(bracket);
    // Silencing everything first makes the count of sound 164 belong to this bracket alone.
    GameSound_HaltAll();
    int frames = 0;
    // The limit of 20 frames ends the loop if the scale stops falling, so the test fails instead
    // of hanging.
    while (ZoomDepthScale > factors[bracket + 1] && frames < 20) {
      Hud_StepZoom();
      if (frames == 0) EXPECT_EQ(Playing(164), 1);
      EXPECT_EQ(ZoomStepping, 1);
      frames++;
    }
    EXPECT_GE(frames, 8);  // 0.5 s at 1/16 s a frame
    EXPECT_LE(frames, 9);
    // An exact comparison of floats: the last step of a bracket has to land on the factor itself,
    // not merely near it.
    EXPECT_EQ(ZoomDepthScale, factors[bracket + 1]);
  }
  // At the wanted level there is nothing left to step, which clears ZoomStepping. Going back to
  // level 0 then takes a single call from 0.02 to 1.0.
  Hud_StepZoom();
  EXPECT_EQ(ZoomStepping, 0);
  ZoomLevel = 0;
  Hud_StepZoom();
  EXPECT_EQ(ZoomDepthScale, 1.0f);
  EXPECT_EQ(ZoomProgress, 1.0f);
  EXPECT_EQ(Playing(165), 1);
}

TEST_F(HudFrame, ANewTargetRestartsTheLockWhichCompletesAfterFiveNinthsOfASecond) {
  Kez.PlayerSpecies = 1;
  DisplayBlock target{};
  for (const auto& [weapon, sound] : {std::pair{14, 125}, std::pair{15, 130}}) {
    SCOPED_TRACE(weapon);
    ASSERT_TRUE(WeaponTemplates[weapon].Flags & WeaponFlag_LockOnDisplay);
    Arm(weapon);
    GameSound_HaltAll();
    // Zero is the state of a finished lock, so the restart shows as a jump back to
    // LockOnStartTime. The restarting call itself takes nothing off the time.
    LockOnTime = 0;
    AutoTarget = &target;
    PreviousAutoTarget = nullptr;
    Hud_VorrakLockOn();
    EXPECT_EQ(LockOnTime, LockOnStartTime);
    EXPECT_EQ(Playing(146), 1);
    // With both pointers equal the target counts as unchanged, so the next calls count down
    // instead of restarting.
    PreviousAutoTarget = &target;
    int frames = 0;
    while (LockOnTime != 0 && frames < 20) {
      // Checked before each step, so the completion sound can come only from the call that brings
      // the time to 0.
      EXPECT_EQ(Playing(sound), 0);
      Hud_VorrakLockOn();
      frames++;
    }
    EXPECT_EQ(frames, 9);  // 109226 / (3 x 4096) frames, rounded up
    EXPECT_EQ(Playing(sound), 1);
    const Angle before = LockOnAngle;
    Hud_VorrakLockOn();
    // 64 units in each of 16 frames make 1024, a quarter of the 4096 in a full turn; the mask
    // wraps the angle back to 0.
    EXPECT_EQ(LockOnAngle, (before + 64) & 4095);  // a quarter turn a second
    Flush();
  }
}

TEST_F(HudFrame, TheAimFollowsItsTargetInsideTheWeaponsAimRange) {
  WeaponTemplate t{};
  // The 60 pixels are a quarter of 240, and they hold for x as well, where a quarter of 320 would
  // give 80.
  t.AimRange = ONE_FIXED / 4;  // 60 pixels either way of the centre
  const Fixed cx = 320 << 16, cy = 240 << 16;
  // Step 0 jumps to the clamped goal.
  HudAimPoint[0] = cx, HudAimPoint[1] = cy;
  // The target is 280 pixels right of the centre and 230 above it, so each axis is clamped on its
  // own, to +60 and -60.
  AutoTargetScreenPoint[0] = 600 << 16, AutoTargetScreenPoint[1] = 10 << 16;
  Hud_SmoothAimPoint(0, &t);
  EXPECT_EQ(HudAimPoint[0], cx + (60 << 16));
  EXPECT_EQ(HudAimPoint[1], cy - (60 << 16));
  // A step moves along the approximate distance and stops on the goal.
  HudAimPoint[0] = cx, HudAimPoint[1] = cy;
  // The goal is 30 pixels away: the first step covers 20, and the second needs only 10 of its 20
  // and must not overshoot.
  AutoTargetScreenPoint[0] = cx + (30 << 16), AutoTargetScreenPoint[1] = cy;
  Hud_SmoothAimPoint(20 << 16, &t);
  EXPECT_EQ(HudAimPoint[0], cx + (20 << 16));
  Hud_SmoothAimPoint(20 << 16, &t);
  EXPECT_EQ(HudAimPoint[0], cx + (30 << 16));
  EXPECT_EQ(HudAimPoint[1], cy);
}

// The status lines written while it lives.
struct StatusLines {
  // The log backend is a table of plain functions with no object passed in, so Write finds its
  // destination through this static. Only one StatusLines can therefore collect at a time.
  static inline std::vector<std::string>* Sink;
  static const char* NoBase() { return nullptr; }
  static void NoChain(LogOutputFunction, LogOutputFunction*, void**) {}
  static void Write(const char* line) { Sink->push_back(line); }
  static constexpr LogBackend Backend = {NoBase, NoChain, Write};
  StatusLines() {
    // Sink is set before the backend is installed, because Write dereferences it without a check.
    Sink = &lines;
    Log_SetBackend(&Backend);
  }
  // The backend is detached here because the body of a destructor runs before its members go, so
  // no line can be written to a vector already destroyed.
  ~StatusLines() { Log_SetBackend(nullptr); }
  std::vector<std::string> lines;
};

TEST_F(HudFrame, LeavingTheCompletedLevelScreenTracesTheShotsHitsAndKillsByKind) {
  LevelStats = LevelStatsRecord{};
  LevelStats.Shots[2] = 7, LevelStats.Hits[2] = 3;
  LevelStats.Kills[StatKind_Ozrak] = 1, LevelStats.Kills[StatKind_Android] = 4;
  // The counts sit in various slots, the first and last among them, so a list printed from the
  // wrong array or shifted by one would not match.
  LevelStats.HeadShots[1] = 2, LevelStats.HeadsTaken[7] = 3, LevelStats.Bites[0] = 5, LevelStats.CorpseBites[9] = 6;
  LevelStats.TimesSpotted = 8;
  PlayerTraceEnabled = 1;
  Kez.StateFlags = MainLoopRunning | LevelCompleted;
  // The lines are written on leaving the screen, and a pressed key other than Escape is what makes
  // it leave.
  AnyKeyPressedThisFrame = 1;
  StatusLines log;
  Hud_LevelStatsScreen();
  Flush();
  PlayerTraceEnabled = 0;
  AnyKeyPressedThisFrame = 0;
  Kez.StateFlags = 0;
  LevelStats = LevelStatsRecord{};
  const auto line = std::find_if(log.lines.begin(), log.lines.end(),
                                 [](const std::string& l) { return l.rfind("STATS: ", 0) == 0; });
  ASSERT_NE(line, log.lines.end());
  // The time is not compared, only its label; the kills are then checked through to the end of the
  // line.
  EXPECT_NE(line->find("STATS: shots 7 hits 3 time "), std::string::npos) << *line;
  EXPECT_EQ(line->substr(line->find(" kills ")), " kills 0 1 0 0 0 0 0 0 0 4") << *line;
  ASSERT_NE(line + 1, log.lines.end());
  EXPECT_EQ(line[1],
            "STATS: kills 0 1 0 0 0 0 0 0 0 4 headshots 0 2 0 0 0 0 0 0 0 0 heads 0 0 0 0 0 0 0 3 0 0"
            " bites 5 0 0 0 0 0 0 0 0 0 corpsebites 0 0 0 0 0 0 0 0 0 6 spotted 8");
}

// Key 0, Escape, adds RestartRequested and keeps the main loop running. Any other key, such as 33,
// clears MainLoopRunning, and with no key the flags stay as they were. LevelCompleted survives all
// three.
TEST_F(HudFrame, TheCompletedLevelScreenRestartsOnEscapeAndLeavesOnAnyOtherKey) {
  const struct {
    int key;
    uint8_t flagsAfter;
  } cases[] = {
      {0, MainLoopRunning | LevelCompleted | RestartRequested},
      {33, LevelCompleted},
      {-1, MainLoopRunning | LevelCompleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Kez.StateFlags = MainLoopRunning | LevelCompleted;
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
    if (c.key >= 0) KeyPressedThisFrame[c.key] = 1;
    // The screen reads a general flag besides the array of single keys, so the test keeps the two
    // in step.
    AnyKeyPressedThisFrame = c.key >= 0;
    Hud_LevelStatsScreen();
    Flush();
    EXPECT_EQ(Kez.StateFlags, c.flagsAfter);
  }
  std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
  AnyKeyPressedThisFrame = 0;
  Kez.StateFlags = 0;
}

}  // namespace
