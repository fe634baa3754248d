// The spine's call order: start-up, the level loop's frames, teardown and
// shut-down, watched through the service table's trace hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kez/gameflow.h"
#include "net/netmsg.h"
#include "platform/mainloop.h"
#include "platform/platform_init.h"
#include "platform/sdl_layer.h"
#include "platform/spine.h"

namespace {

// Calls and log lines in the order they happened, the latter starting with "log: ". Tests compare
// whole stretches of it, so an added, dropped or moved call shows up.
std::vector<std::string> Trace;

// What the fakes do, frame by frame; frames count the pumps of this level.
struct Script {
  int frame = 0;
  int ticks = 0;
  int stopAfterTicks = 1;  // the tick that clears MainLoopRunning
  int menuAnswers = 0;     // Kez_MainMenus answers 1 this many times
  // The fakes test these hooks before use, because calling an empty std::function throws.
  std::function<void()> onPump;
  std::function<int()> menuActive;
  std::function<int()> runInGame;
  std::function<void()> onGameFrame;
  std::function<void()> onStatsScreen;
  std::function<void()> onLoadingBar;
  int playerAlive = 1;
  int sdlAnswer = 0;
  int videoAnswer = 0;
};
// Global because the fakes are lambdas that capture nothing.
Script S;

void Record(const char* e) { Trace.push_back(e); }

class SpineTest : public ::testing::Test {
 protected:
  // Options are reset because Main_Startup's command line changes them. The standard services go
  // back in before the fakes, so that an override made by one test doesn't last into the next.
  void SetUp() override {
    Trace.clear();
    S = Script{};
    Kez = GameState{};
    NetGame = NetGameState{};
    Main_ResetOptions();
    Spine_ResetServices();
    SpineTraceHook = Record;
    // Nothing real may run: every service becomes a quiet fake.
    Spine.Log_Open = [] {};
    Spine.InitTextStrings = [] {};
    Spine.Crash_Install = [] {};
    Spine.InitGameDirectories = [](const char*, const char*) {};
    Spine.InitSDL = [] { return S.sdlAnswer; };
    Spine.SetOGLVideoMode = [] { return S.videoAnswer; };
    Spine.Platform_SetScreenSize = [](int, int, int, int) {};
    // The post-decrement hands out 1 exactly menuAnswers times and then 0: with 2 the answers are
    // 1, 1, 0.
    Spine.Kez_MainMenus = [] { return S.menuAnswers-- > 0 ? 1 : 0; };
    Spine.Platform_PumpEvents = [] {
      S.frame++;
      if (S.onPump) S.onPump();
    };
    Spine.Menus_InGameMenuActive = [] { return S.menuActive ? S.menuActive() : 0; };
    Spine.Menus_RunInGameFrame = [] { return S.runInGame ? S.runInGame() : 0; };
    Spine.Game_Frame = [] {
      if (S.onGameFrame) S.onGameFrame();
    };
    Spine.Hud_LevelStatsScreen = [] {
      if (S.onStatsScreen) S.onStatsScreen();
    };
    Spine.LoadingBar_WaitForContinue = [] {
      if (S.onLoadingBar) S.onLoadingBar();
    };
    // The usual way out of the loop. The flag falls in the middle of a pass, and the calls that
    // follow the tick in that pass still run, as NormalFrame shows.
    Spine.FrameTimer_Tick = [] {
      if (++S.ticks >= S.stopAfterTicks) Kez.StateFlags &= ~MainLoopRunning;
    };
    Spine.FrameTimer_Reset = [] {};
    Spine.Player_IsAlive = [] { return S.playerAlive; };
    Spine.LevelPool_FreeAll = [] {};
    Spine.ffUnloadAll = [] { return 0; };
    Spine.ffInit = [](const char*, const char*) { return 1; };
    Spine.SoundSys_Start = [] {};
    Spine.InitCharacter = [] {};
    Spine.LoadLevelLofFile = [] {};
    Spine.RestartLevel = [] {};
    Spine.Destroy_CurrentEnvironment = [] {};
    Spine.UnloadHudLofFiles = [] {};
    Spine.Game_LevelStart = [] {};
  }
  void TearDown() override {
    SpineTraceHook = nullptr;
    Spine_ResetServices();
  }

  // The trace of the level loop's passes only (from the first pump on).
  static std::vector<std::string> LoopTrace() {
    // The end line has two forms, and std::find gives the trace's end for the absent one, so the
    // smaller iterator is the line that was logged. At least one pump must have happened;
    // otherwise first would lie behind that line and the range would be invalid.
    auto first = std::find(Trace.begin(), Trace.end(), "Platform_PumpEvents");
    auto last = std::find(Trace.begin(), Trace.end(), "log: EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=0)");
    auto last1 = std::find(Trace.begin(), Trace.end(), "log: EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)");
    return std::vector<std::string>(first, std::min(last, last1));
  }

  static void RunLevel() {
    Trace.clear();
    Main_PlayLevel();
  }
};

using Frames = std::vector<std::string>;

// One pass with no menu up and a living player. Other tests build their frames by cutting and
// inserting near its end, so a new call in the tail shifts what they expect.
const Frames NormalFrame = {
    "Platform_PumpEvents", "ShapeAnim_UpdateAll", "Game_Frame",           "Menus_InGameMenuActive",
    "RenderPlayerView",    "Menus_InGameMenuActive", "Hud_UpdateFrame",   "Hud_DrawFrameRate",
    "CdTracks_PlayForLevel", "Menus_InGameMenuActive", "Menus_RunInGameFrame", "Render_EndFrame",
    "Platform_SwapBuffers", "FrameTimer_Tick",     "Player_IsAlive",       "PlayClock_Advance"};

Frames Concat(std::initializer_list<Frames> parts) {
  Frames all;
  for (const Frames& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(SpineTest, StartUpRunsEveryStepInOrderWithItsBootLine) {
  char prog[] = "nightspire";
  char* argv[] = {prog, nullptr};
  Main_Startup(1, argv);
  // Music_TracksPresent finds no tracks here, which is why Menus_MarkNoCdMusic follows it.
  const Frames expected = {
      "Log_Open", "Crash_Install", "log: Attempting to create window with SDL3...", "log: BOOT: InitSDL done",
      "InitGameDirectories", "log: BOOT: InitGameDirectories done", "InitSDL", "CdTracks_Load", "Random_Init",
      "ffInit", "log: BOOT: ffInit done", "InitGame", "log: BOOT: InitGame done", "SetOGLVideoMode",
      "log: BOOT: SetOGLVideoMode done", "Platform_SetScreenSize", "InitialVideoMode",
      "log: BOOT: InitialVideoMode done", "CosecantTable_Build", "log: BOOT: InitialiseSystem done",
      "InitialiseRenderer", "log: BOOT: InitialiseRenderer done", "SoundSys_Start", "log: BOOT: SoundSys_Start done",
      "Music_Init", "Music_TracksPresent", "Menus_MarkNoCdMusic", "InitTextStrings", "log: BOOT: InitTextStrings done",
      "CustomLevels_BuildList", "log: BOOT: ChangeDirectDrawObject done", "LoadSounds", "log: BOOT: LoadSounds done"};
  EXPECT_EQ(Trace, expected);
  EXPECT_EQ(Kez.Environment, 0);
  EXPECT_EQ(MainLoopRunning & Kez.StateFlags, 0);
}

TEST_F(SpineTest, NoMusicOptionSkipsTheSourceButStillAsksForTracks) {
  char prog[] = "nightspire", c[] = "-c";
  char* argv[] = {prog, c, nullptr};
  // With tracks reported present the menus are not told that music is missing, even though -c kept
  // Music_Init from running.
  Spine.Music_TracksPresent = [] { return 1; };
  Main_Startup(2, argv);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "Music_Init"), 0);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "Music_TracksPresent"), 1);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "Menus_MarkNoCdMusic"), 0);
}

TEST_F(SpineTest, VrDiagnosticsLogTheirLine) {
  char prog[] = "nightspire", d[] = "-D";
  char* argv[] = {prog, d, nullptr};
  Main_Startup(2, argv);
  EXPECT_NE(std::find(Trace.begin(), Trace.end(),
                      "log: VR diagnostics ENABLED (-vrdiag): expect XR reference-space, VR scale, VR eye and VR rig lines"),
            Trace.end());
}

TEST_F(SpineTest, FailedPlatformStartUpStopsWithStatusOne) {
  char prog[] = "nightspire";
  char* argv[] = {prog, nullptr};
  S.sdlAnswer = -1;
  // The exit ends a child process, so the test process goes on. The question mark is escaped
  // because a regular expression reads it as a repeat.
  EXPECT_EXIT(Main_Startup(1, argv), ::testing::ExitedWithCode(1),
              "Could not find a sutable resolution!\nAt least 512x384 is needed.  Does OpenGL work\\?\n");
}

TEST_F(SpineTest, FailedWindowStopsInsteadOfRunningWithoutOne) {
  char prog[] = "nightspire";
  char* argv[] = {prog, nullptr};
  // Here InitSDL succeeds and only the later video mode call fails, with the same message and
  // status.
  S.videoAnswer = -1;
  EXPECT_EXIT(Main_Startup(1, argv), ::testing::ExitedWithCode(1), "Could not find a sutable resolution!");
}

TEST_F(SpineTest, NormalFramesRunTheGameAndDrawTheView) {
  S.stopAfterTicks = 2;
  RunLevel();
  EXPECT_EQ(LoopTrace(), Concat({NormalFrame, NormalFrame}));
}

// The system terminates the program from another thread while the game
// thread is between reading and writing back the flags: the loop still ends,
// after the next pump.
TEST_F(SpineTest, ATerminationDuringABusyFrameEndsTheLoop) {
  S.stopAfterTicks = 50;  // only a lost termination runs this long
  S.onGameFrame = [] {
    if (S.frame != 1) return;
    // Copies the flags, lets the termination arrive, then writes the old copy back. If the handler
    // merely cleared MainLoopRunning, the write-back would set it again, so the request has to be
    // kept apart from these flags. Joining the thread at once puts the event between the read and
    // the write on each run.
    uint8_t flags = Kez.StateFlags;
    std::thread([] {
      PlatformEvent e;
      e.Type = PlatformEventType::Terminating;
      Platform_OnTerminating(nullptr, &e);
    }).join();
    Kez.StateFlags = flags & ~NetworkGameHasNpcs;
  };
  RunLevel();
  EXPECT_EQ(S.frame, 2);
  EXPECT_EQ(Kez.StateFlags & MainLoopRunning, 0);
  // The loop has used up the request, so it can't end a later level as well.
  EXPECT_FALSE(Platform_TakeTerminationRequest());
}

TEST_F(SpineTest, DeadPlayerStopsThePlayClock) {
  S.playerAlive = 0;
  RunLevel();
  // Drops only PlayClock_Advance: the check of the player still happens.
  Frames expected(NormalFrame.begin(), NormalFrame.end() - 1);
  EXPECT_EQ(LoopTrace(), expected);
}

// The in-game menu comes up in frame 1 and stays up.
struct MenuCase {
  const char* name;
  int networkMode;
  int skirmish;
  bool paused;
};

class InGameMenuTest : public SpineTest, public ::testing::WithParamInterface<MenuCase> {};

// Skirmish has NetworkMode 1 and yet pauses, so NetworkMode alone does not decide. Only the pair
// 1, 0 keeps running Game_Frame behind the menu.
TEST_P(InGameMenuTest, PausesOnlyGamesOnOneMachine) {
  const MenuCase& c = GetParam();
  S.stopAfterTicks = 2;
  S.menuActive = [] { return 1; };
  S.runInGame = [] { return 1; };
  // Cases with NetworkMode 1 also go through the session calls at level start and teardown, which
  // SetUp does not replace.
  Spine.Multiplayer_ChooseStartPosition = [](StrategyBlock*, int) {};
  Spine.Multiplayer_PumpIncoming = [] {};
  Spine.Multiplayer_Shutdown = [] {};
  Kez.NetworkMode = c.networkMode;
  NetGame.SkirmishMode = c.skirmish;
  RunLevel();

  // The pass in which the menu appears still runs Game_Frame, but Render_BeginFrame takes the
  // place of the player's view, and the HUD, player check and play clock drop out.
  Frames menuFrame = {"Platform_PumpEvents", "ShapeAnim_UpdateAll", "Game_Frame", "Menus_InGameMenuActive",
                      "Render_BeginFrame", "Menus_InGameMenuActive", "CdTracks_PlayForLevel", "Menus_InGameMenuActive"};
  // Sounds are halted once, in the pass that begins the pause; pausedFrame has no second halt.
  if (c.paused) menuFrame.push_back("GameSound_HaltAll");
  menuFrame.insert(menuFrame.end(), {"Menus_RunInGameFrame", "Render_EndFrame", "Platform_SwapBuffers", "FrameTimer_Tick"});
  // Once paused, a pass polls input, updates the sound and draws the menu. Game_Frame and
  // ShapeAnim_UpdateAll are absent, so the game stands still.
  Frames pausedFrame = {"Platform_PumpEvents", "Input_PollAnalogFrame", "GameSound_FrameUpdate", "Render_ClearDepth",
                        "Render_BeginFrame",   "Menus_RunInGameFrame",  "Render_EndFrame",       "Platform_SwapBuffers",
                        "FrameTimer_Tick"};
  EXPECT_EQ(LoopTrace(), Concat({menuFrame, c.paused ? pausedFrame : menuFrame}));
}

INSTANTIATE_TEST_SUITE_P(Modes, InGameMenuTest,
                         ::testing::Values(MenuCase{"SinglePlayer", 0, 0, true}, MenuCase{"Skirmish", 1, 1, true},
                                           MenuCase{"NetworkGame", 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The skipped pass ends straight after its pump without reaching FrameTimer_Tick, so a single tick
// covers two pumps here. The mode must fall back to 0, or later passes would be skipped too.
TEST_F(SpineTest, GameModeTwoSkipsExactlyOnePass) {
  S.stopAfterTicks = 1;
  S.onPump = [] {
    if (S.frame == 1) Kez.GameMode = 2;
  };
  RunLevel();
  EXPECT_EQ(LoopTrace(), Concat({{"Platform_PumpEvents"}, NormalFrame}));
  EXPECT_EQ(Kez.GameMode, 0);
}

TEST_F(SpineTest, UnexpectedGameModeEndsTheProgram) {
  S.onPump = [] { Kez.GameMode = 7; };
  // The middle of the pattern accepts any output, line breaks included, between the two messages.
  EXPECT_EXIT(RunLevel(), ::testing::ExitedWithCode(1),
              "EXIT: unexpected Kez.GameMode = 7\n(.|\n)*Kez.MainLoopRunning: gamemode = 7\n");
}

TEST_F(SpineTest, EscapeOnTheStatsScreenRestartsAndTheLevelStillCountsAsCompleted) {
  // Three ticks for three passes: the level is completed in the first, the stats screen asks for
  // the restart in the second, and the third is a normal frame again.
  S.stopAfterTicks = 3;
  S.onGameFrame = [] {
    if (S.frame == 1) Kez.StateFlags |= LevelCompleted;
  };
  // The stats screen is also drawn in pass 1; asking in pass 2 brings both kinds of stats frame
  // into the trace.
  S.onStatsScreen = [] {
    if (S.frame == 2) Kez.StateFlags |= RestartRequested;
  };
  RunLevel();

  // Cuts Player_IsAlive and PlayClock_Advance, then puts the two stats calls before the last three
  // entries, between Menus_RunInGameFrame and Render_EndFrame.
  Frames completedFrame(NormalFrame.begin(), NormalFrame.end() - 2);
  completedFrame.insert(completedFrame.end() - 3, {"GameSound_FadeOut", "Hud_LevelStatsScreen"});
  // The restart waits until the pass has drawn, swapped and ticked, so RestartLevel does not run
  // in the middle of a frame.
  Frames statsFrame = {"Platform_PumpEvents", "Input_PollAnalogFrame", "GameSound_FrameUpdate", "Render_ClearDepth",
                       "Render_BeginFrame",   "Menus_RunInGameFrame",  "GameSound_FadeOut",     "Hud_LevelStatsScreen",
                       "Render_EndFrame",     "Platform_SwapBuffers",  "FrameTimer_Tick",
                       "Profile_SettleNewCheatModes", "log: RESTART: RestartLevel() begin", "RestartLevel",
                       "log: RESTART: RestartLevel() done (Player=(nil) sb=(nil))"};
  EXPECT_EQ(LoopTrace(), Concat({completedFrame, statsFrame, NormalFrame}));
  // The loop ends with LevelCompleted clear after the restart, but the flag is set again by the
  // time Main_PlayLevel returns.
  EXPECT_NE(std::find(Trace.begin(), Trace.end(), "log: EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=0)"),
            Trace.end());
  EXPECT_TRUE(Kez.StateFlags & LevelCompleted);
}

TEST_F(SpineTest, LevelClearedBeforeTheLoopRunsNoFrame) {
  // Clears the flag after the level has loaded but before the first pass, so the loop has to test
  // it before pumping. Teardown still runs and frees the level pool once.
  S.onLoadingBar = [] { Kez.StateFlags &= ~MainLoopRunning; };
  RunLevel();
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "Platform_PumpEvents"), 0);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "LevelPool_FreeAll"), 1);
}

// The second FrameTimer_Reset follows LoadingBar_WaitForContinue, so timing starts afresh when the
// wait is over. The level's log line stands at index 3, where the network test swaps in its own.
const Frames LevelStart = {
    "SetOGLVideoMode", "SetGammaLevel", "ShapeList_Init", "log: LEVEL: env=0 species=0 network=0",
    "log: About to call InitCharacter", "InitCharacter", "LoadLevelLofFile", "Behaviours_ResolveTargetNames",
    "Game_LevelStart", "ffUnloadAll", "FMV_FindScreenTextures", "FrameTimer_Reset", "LoadingBar_WaitForContinue",
    "FrameTimer_Reset"};

// Stops short of LevelPool_FreeAll and Platform_SetScreenSize because a network game has
// Multiplayer_Shutdown between Music_Stop and those two.
const Frames Teardown = {"log: EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=0)",
                         "Profile_SettleNewCheatModes", "FMV_ReleaseScreenTextures", "SaveConfigCfg",
                         "Inventory_FreeSlotLists", "MirrorSelf_Release", "Hud_StopForSpecies",
                         "Destroy_CurrentEnvironment", "ReleaseLevelImages", "UnloadAllNPCs", "UnloadHudLofFiles",
                         "GameSound_HaltAll", "SoundBackend_ResetEnvironment", "GameSound_FullVolume", "Music_Stop"};

TEST_F(SpineTest, OneLevelFromStartToTeardown) {
  RunLevel();
  Frames expected = Concat({LevelStart, NormalFrame, Teardown, {"LevelPool_FreeAll", "Platform_SetScreenSize"}});
  EXPECT_EQ(Trace, expected);
}

TEST_F(SpineTest, NetworkLevelStartsAndLeavesTheSession) {
  Kez.NetworkMode = 1;
  // The hook records the call's name first, then the fake adds its argument, so the trace also
  // shows that 1 was passed.
  Spine.Multiplayer_ChooseStartPosition = [](StrategyBlock*, int far) { Trace.push_back("far=" + std::to_string(far)); };
  Spine.Multiplayer_PumpIncoming = [] {};
  Spine.Multiplayer_Shutdown = [] {};
  RunLevel();
  Frames start = LevelStart;
  start[3] = "log: LEVEL: env=0 species=0 network=1";
  Frames expected = Concat({start, {"Multiplayer_PumpIncoming", "Multiplayer_ChooseStartPosition", "far=1"},
                            NormalFrame, Teardown, {"Multiplayer_Shutdown", "LevelPool_FreeAll", "Platform_SetScreenSize"}});
  EXPECT_EQ(Trace, expected);
  EXPECT_EQ(NetGame.State, 2);
}

TEST_F(SpineTest, ShutDownOrderWhenTheMenusEndTheProgram) {
  S.menuAnswers = 0;
  Trace.clear();
  // Called on its own, with no menus or level before it. Sounds halt before they are unloaded, and
  // the sound system closes after the music.
  Main_Shutdown();
  const Frames expected = {"GameSound_HaltAll", "GameSound_UnloadAll", "UnloadHudLofFiles", "Platform_ShutdownVideo",
                           "Music_Shutdown",    "SoundSys_Shutdown",   "LevelPool_FreeAll",
                           "log: EXIT: returning from main"};
  EXPECT_EQ(Trace, expected);
}

TEST_F(SpineTest, MenusAlternateWithLevelsUntilTheyEndTheProgram) {
  S.menuAnswers = 2;
  char prog[] = "nightspire";
  char* argv[] = {prog, nullptr};
  EXPECT_EQ(KezMain(1, argv), 0);
  // Answers of 1, 1, 0 make three menu calls with a level after each of the first two.
  // InitCharacter runs once per level and so counts them.
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "Kez_MainMenus"), 3);
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "InitCharacter"), 2);
  EXPECT_EQ(Trace.back(), "log: EXIT: returning from main");
}

}  // namespace
