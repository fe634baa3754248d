// The game flow: start-up defaults, the exact call orders of level start and
// of one game frame (recorded through the service table), the play clock,
// profile comparison and the cheat-mode effects.
#include "kez/gameflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "support/object_world.h"
#include "platform/frametimer.h"
#include "platform/window.h"

using namespace kez_test;

namespace {

using Steps = std::vector<std::string>;

Steps StepCalls() { return SpineCalls; }

using GameFlow = ObjectWorld;

TEST_F(GameFlow, InitGameSetsTheDefaultsThenRegisters) {
  Kez.Difficulty = 3;
  Kez.PlayerSpecies = 2;
  Kez.PlayHours = 4;
  // Two bits go in and MainLoopRunning alone comes out, so setting the defaults drops the network
  // bit but leaves the main loop's bit set.
  Kez.StateFlags = NetworkGameHasNpcs | MainLoopRunning;
  InitGame();
  EXPECT_EQ(Kez.Difficulty, 1);
  EXPECT_EQ(Kez.Environment, 23);
  EXPECT_EQ(Kez.DefaultVideoMode, 6);
  EXPECT_EQ(Kez.PlayerSpecies, 0);
  EXPECT_EQ(Kez.PlayHours, 0);
  EXPECT_EQ(Kez.StateFlags, MainLoopRunning);
  EXPECT_EQ(StepCalls(),
            (Steps{"Console_RegisterCore", "GameVariables_Register", "GameCommands_Register", "DetailLevels_SetMax"}));
}

// The log of a level that is no demo and has no cheat light; MirrorSelf_Setup and LightElement_New
// join it in the test further down.
const Steps LevelStartSteps = {
    "CdTracks_Reset",           "CreateLevelModuleObjects",  "CreateBehaviourObjects", "Behaviours_ResolveTargetNames",
    "Player_ResetVisionAndView", "ObjectVisibility_InitAll", "InitPheromoneSystem",    "InitFarModuleLocs",
    "Hive_InitForLevel",         "MarineSquad_InitForLevel", "Particles_Reset",        "Sfx_InitPool",
    "LightElements_Clear",       "Console_RunConfigFiles",   "IsDemoLevel",            "FloatingProp_CreateForLevel",
    "FMV_StopScreenVideos",      "StarField_Init",           "Decals_FindModules",     "LevelStats_Reset",
    "MsgHistory_Reset",          "UpdateModuleVisibility",   "ObjectVisibility_UpdateAll"};

TEST_F(GameFlow, LevelStartRunsItsStepsInOrderWithSoundsHeldBack) {
  // The hook below captures nothing, so what it writes must be static, and static data outlives a
  // run and has to be cleared first.
  static Steps soundsOffAt;
  soundsOffAt.clear();
  // Every step before the restore sees game sounds held back.
  FlowTraceHook = [](const char* e) {
    // Without this push the call log would stay empty, because the hook set here is what fills
    // SpineCalls.
    SpineCalls.push_back(e);
    if (GameSoundsEnabled == 0) soundsOffAt.push_back(e);
  };
  // Whatever level an earlier test left named, this one is no demo level.
  Flow.IsDemoLevel = [] { return 0; };
  GameSoundsEnabled = 1;
  Kez.SelfDestructCountdown = 5;
  Kez.PlayerSpecies = 2;
  ScreenGeometry.Height = 1080;
  Game_LevelStart();
  EXPECT_EQ(StepCalls(), LevelStartSteps);
  EXPECT_EQ(GameSoundsEnabled, 1);
  // Sounds come back between MsgHistory_Reset and UpdateModuleVisibility, so the last two steps
  // are absent from the held-back list.
  EXPECT_EQ(soundsOffAt, Steps(LevelStartSteps.begin(), LevelStartSteps.end() - 2));
  EXPECT_EQ(Kez.SelfDestructCountdown, -1);
  // Species 2 gets a lean scale of 3; the next test, which leaves the species alone, gets 1.
  EXPECT_EQ(LeanScale, 3 * ONE_FIXED);
  EXPECT_EQ(HudScale, 2 * ONE_FIXED);

  // A sound switched off before the level stays off after it.
  GameSoundsEnabled = 0;
  Game_LevelStart();
  EXPECT_EQ(GameSoundsEnabled, 0);
}

TEST_F(GameFlow, LevelStartPlacesTheViewTheDemoMirrorAndTheCheatLight) {
  // The player's block is the test's, not one made from the level's map.
  Flow.CreateLevelModuleObjects = [] {};
  PlayerDisplayBlock = DisplayBlock_Alloc();
  // Three different coordinates, so the light's z of 3 and the view's y of 2 show that both were
  // placed at the player.
  PlayerDisplayBlock->Position = {1, 2, 3};
  // The level's view block, which the view reset makes the world's view.
  InitialiseVDBs();
  ViewDescriptorBlock& view = *Vdb_Alloc();
  static Vector lightAt;
  static int lightKind;
  Flow.LightElement_New = [](const Vector* p, int kind) {
    lightAt = *p;
    lightKind = kind;
  };
  Flow.IsDemoLevel = [] { return 1; };
  ActiveCheatMode = 9;
  Game_LevelStart();
  Steps steps = StepCalls();
  // A name missing from the log gets the log's length. That cannot pass for one past its
  // neighbour, since the neighbours named here have later steps after them.
  auto at = [&steps](const char* name) { return std::find(steps.begin(), steps.end(), name) - steps.begin(); };
  EXPECT_EQ(at("MirrorSelf_Setup"), at("IsDemoLevel") + 1);
  EXPECT_EQ(at("LightElement_New"), at("MsgHistory_Reset") + 1);
  EXPECT_EQ(at("UpdateModuleVisibility"), at("LightElement_New") + 1);
  EXPECT_EQ(lightKind, 3);
  EXPECT_EQ(lightAt.z, 3);
  EXPECT_EQ(view.ViewPosition.y, 2);
  // The view is read above, before this call resets the blocks. The world's view pointer is
  // cleared as well, or later tests would inherit a pointer to a block given up here.
  InitialiseVDBs();
  Global_VDB_Ptr = nullptr;
  EXPECT_EQ(LeanScale, ONE_FIXED);
}

// Two calls depend on the situation and are left out of the head and tail: Matrix_Orthonormalise,
// which would follow the last step here, and SoundBackend_SetEnvironment, which would follow the
// first step of the tail.
const Steps FrameHead = {"Input_PollAnalogFrame", "Console_FrameUpdate", "UpdatePheromoneSystem",
                         "CountNpcsPerAIModule",  "Hive_UpdateAndReport", "MarineSquad_UpdateAndReport",
                         "Behaviours_RunAll",     "Player_FrameStatus"};
const Steps FrameTail = {"Player_ClearAbilityBits", "GameSound_FrameUpdate", "WeaponSound_Update",
                         "MsgHistory_Tick"};

Steps Frame(Steps middle) {
  Steps all = FrameHead;
  all.insert(all.end(), middle.begin(), middle.end());
  all.insert(all.end(), FrameTail.begin(), FrameTail.end());
  return all;
}

// One game frame's calls in the situations that change them.
TEST_F(GameFlow, AFrameRunsItsStepsInOrder) {
  // The stubs clear their own request, as a slot of -1 means nothing is pending; a save leaves the
  // load request alone.
  Flow.SaveSlot_Save = [] { PendingSaveSlot = -1; };
  Flow.SaveSlot_Load = [] { PendingLoadSlot = -1; };
  static Module viewer;
  const struct {
    const char* what;
    int network, save, load, handOver;
    Module* viewerModule;
    Steps middle;
  } cases[] = {
      {"quiet", 0, -1, -1, 0, nullptr, {"StrategyBlock_RemoveMarked", "Dynamics_UpdateAll"}},
      {"save and load", 0, 2, 5, 0, nullptr, {"StrategyBlock_RemoveMarked", "SaveSlot_Save", "Dynamics_UpdateAll"}},
      {"load", 0, -1, 5, 0, nullptr, {"StrategyBlock_RemoveMarked", "SaveSlot_Load", "Dynamics_UpdateAll"}},
      {"network",
       1,
       -1,
       -1,
       0,
       nullptr,
       {"Multiplayer_PumpIncomingInGame", "StrategyBlock_RemoveMarked", "Dynamics_UpdateAll",
        "Multiplayer_FlushOutgoing"}},
      {"lift", 0, -1, -1, 1, nullptr,
       {"StrategyBlock_RemoveMarked", "Dynamics_UpdateAll", "Lift_ArriveAfterEnvironmentChange"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SpineCalls.clear();
    Kez.NetworkMode = k.network;
    PendingSaveSlot = k.save;
    PendingLoadSlot = k.load;
    // A lift sets the hand-over during the behaviour pass.
    static int handOver;
    handOver = k.handOver;
    // The lambda captures nothing and so reads a static copy; a 0 also clears a flag left over
    // from the previous case.
    Flow.Behaviours_RunAll = [] { LiftHandOverPending = handOver; };
    ViewerModule = k.viewerModule;
    Game_Frame();
    EXPECT_EQ(StepCalls(), Frame(k.middle));
  }
  (void)viewer;
}

TEST_F(GameFlow, ASaveAndALoadInOneFrameSaveFirstAndLoadInTheNext) {
  static Steps served;
  served.clear();
  Flow.SaveSlot_Save = [] {
    served.push_back("save");
    PendingSaveSlot = -1;
  };
  Flow.SaveSlot_Load = [] {
    served.push_back("load");
    PendingLoadSlot = -1;
  };
  // Slot 0 is a real slot, so a check for a non-zero value would miss this save.
  PendingSaveSlot = 0;
  PendingLoadSlot = 1;
  Game_Frame();
  EXPECT_EQ(served, Steps{"save"});
  EXPECT_EQ(PendingLoadSlot, 1);
  Game_Frame();
  EXPECT_EQ(served, (Steps{"save", "load"}));
}

TEST_F(GameFlow, TheViewersModuleSetsTheReverbAndTheOrientationIsKeptSquare) {
  static Module viewer;
  viewer.ReverbEnvironment = 7;
  viewer.ReverbMix = 0.25f;
  ViewerModule = &viewer;
  static unsigned env;
  static float mix;
  Flow.SoundBackend_SetEnvironment = [](unsigned e, float m) {
    env = e;
    mix = m;
  };
  static StrategyBlock player;
  static DynBlock dyn;
  // The matrix is reached from the display block through Strategy and DynPtr. The address check
  // below shows that it is squared in place.
  player.DynPtr = &dyn;
  PlayerDisplayBlock = DisplayBlock_Alloc();
  PlayerDisplayBlock->Strategy = &player;
  static Matrix* squared;
  Flow.Matrix_Orthonormalise = [](Matrix* m) { squared = m; };
  Game_Frame();
  EXPECT_EQ(env, 7u);
  EXPECT_EQ(mix, 0.25f);
  EXPECT_EQ(squared, &dyn.Orientation);
  Steps steps = StepCalls();
  auto at = [&steps](const char* name) { return std::find(steps.begin(), steps.end(), name) - steps.begin(); };
  EXPECT_EQ(at("Matrix_Orthonormalise"), at("Player_FrameStatus") + 1);
  // The reverb is set ahead of GameSound_FrameUpdate, so the sound update of the same frame
  // already has the viewer's module applied.
  EXPECT_EQ(at("SoundBackend_SetEnvironment"), at("Player_ClearAbilityBits") + 1);
}

TEST_F(GameFlow, TheLevelCountsAsCompletedOnlyWhileThePlayerLives) {
  for (int alive : {0, 1}) {
    static int answer;
    answer = alive;
    Flow.Player_IsAlive = [] { return answer; };
    // The level is marked as completed on entry; a frame with a dead player takes the mark off,
    // and one with a living player leaves it.
    Kez.StateFlags = MainLoopRunning | LevelCompleted;
    Game_Frame();
    EXPECT_EQ((Kez.StateFlags & LevelCompleted) != 0, alive == 1);
  }
}

TEST_F(GameFlow, CheatModesNineAndTwelveActEveryFrame) {
  ActiveCheatMode = 9;
  ElapsedTimeUnits = 3072;
  Game_Frame();
  EXPECT_EQ(CheatModeAlpha, 192);
  EXPECT_FALSE(SpineCalled("TimeScale_AutoSlowdown"));

  ActiveCheatMode = 12;
  TimeScale = ONE_FIXED / 2;
  // With no real time passing the slowdown leaves the time scale where it is.
  const Fixed unscaled = UnscaledFrameTime;
  UnscaledFrameTime = 0;
  for (int species : {0, 2}) {
    Kez.PlayerSpecies = species;
    Game_Frame();
    // At half speed the extra is 5 * 0.5 = 2.5, giving 3.5 for species 0 and 5.5 for species 2.
    // The sum starts from the species' base again, so the extra of the first frame does not pile
    // up in the second.
    EXPECT_EQ(LeanScale, (species == 2 ? 3 : 1) * ONE_FIXED + 5 * (ONE_FIXED / 2));
  }
  EXPECT_TRUE(SpineCalled("TimeScale_AutoSlowdown"));
  TimeScale = ONE_FIXED;
  UnscaledFrameTime = unscaled;
}

TEST_F(GameFlow, CheatModeNineAlphaSwingsBetween64And192) {
  // The low of 64 comes back after 2048 units, and times 4096 apart agree, negative ones included:
  // -1024 matches 3072. The peak at 1024 is 191, one less than at 3072, and the table holds both.
  const struct {
    int32_t t, alpha;
  } cases[] = {{0, 64}, {512, 127}, {1024, 191}, {2048, 64}, {3072, 192}, {4096 + 3072, 192}, {-1024, 192}};
  for (const auto& k : cases) EXPECT_EQ(CheatMode9Alpha(k.t), k.alpha) << k.t;
}

TEST_F(GameFlow, ThePlayClockCarriesAtMostOnceACall) {
  // Seconds are fixed-point. 59.5 + 2 = 61.5 becomes one minute and 1.5 seconds; 3:59:59 plus 2
  // carries into minutes and hours; one unit short of 60 plus one unit carries at exactly 60. In
  // the last row 59 + 70 = 129 loses 60 once, so 69 seconds stay on the clock after the call.
  const struct {
    int32_t hours, minutes;
    Fixed seconds, frame;
    int32_t hoursAfter, minutesAfter;
    Fixed secondsAfter;
  } cases[] = {
      {0, 0, 59 * ONE_FIXED + ONE_FIXED / 2, 2 * ONE_FIXED, 0, 1, ONE_FIXED + ONE_FIXED / 2},
      {3, 59, 59 * ONE_FIXED, 2 * ONE_FIXED, 4, 0, ONE_FIXED},
      {0, 10, 0, 4096, 0, 10, 4096},
      {0, 0, 60 * ONE_FIXED - 1, 1, 0, 1, 0},
      {0, 0, 59 * ONE_FIXED, 70 * ONE_FIXED, 0, 1, 69 * ONE_FIXED},  // one carry only
  };
  for (const auto& k : cases) {
    Kez.PlayHours = k.hours;
    Kez.PlayMinutes = k.minutes;
    Kez.PlaySeconds = k.seconds;
    FrameTime = k.frame;
    PlayClock_Advance();
    EXPECT_EQ(Kez.PlayHours, k.hoursAfter);
    EXPECT_EQ(Kez.PlayMinutes, k.minutesAfter);
    EXPECT_EQ(Kez.PlaySeconds, k.secondsAfter);
  }
}

TEST_F(GameFlow, DamageProfilesCompareAmountsEffectBitsUpToTenAndIds) {
  // 0x7FF sets bits 0 to 10, the whole compared range, so clearing one of them must show and
  // setting a higher one must not.
  const DamageProfile base = {{1, 2, 3, 4, 5, 6}, 0x7FF, 12};
  auto with = [&base](auto change) {
    DamageProfile p = base;
    change(p);
    return p;
  };
  const struct {
    DamageProfile other;
    int equal;
  } cases[] = {
      {base, 1},
      {with([](DamageProfile& p) { p.EffectBits |= 0x800; }), 1},  // bit 11 is not compared
      {with([](DamageProfile& p) { p.EffectBits |= 0x80000000u; }), 1},
      {with([](DamageProfile& p) { p.EffectBits &= ~0x400u; }), 0},
      {with([](DamageProfile& p) { p.EffectBits &= ~0x1u; }), 0},
      {with([](DamageProfile& p) { p.Amount[5] = 7; }), 0},
      {with([](DamageProfile& p) { p.Id = 13; }), 0},
  };
  for (const auto& k : cases) EXPECT_EQ(DamageProfile_Equal(&base, &k.other), k.equal);
  // A null on either side compares as unequal instead of being read.
  EXPECT_EQ(DamageProfile_Equal(nullptr, &base), 0);
  EXPECT_EQ(DamageProfile_Equal(&base, nullptr), 0);
}

}  // namespace
