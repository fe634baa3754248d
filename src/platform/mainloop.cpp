/*
 * Runs the program from start-up to shut-down. KezMain starts the subsystems, then alternates
 * between the menus and Main_PlayLevel until the menus answer 0, and shuts down. Main_PlayLevel
 * loads a level, runs Main_LevelLoop while MainLoopRunning is set, and releases what was loaded.
 * Kez.StateFlags carries the state between these steps: running, restart requested, level
 * completed. Calls made with CALL go through the Spine table and are traced just before they run,
 * so a hook sees their order and entries can be replaced.
 */
#include "platform/mainloop.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "frontend/menu_lists.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/texts.h"
#include "kez/bh_dispatch.h"
#include "kez/bindings.h"
#include "kez/cdtrackselection.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/psndproj.h"
#include "kez/win95/imageload.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/loadingbar.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/shapeload.h"
#include "net/gametypes.h"
#include "platform/input_script.h"
#include "platform/net_autopilot.h"
#include "net/ghost_anim.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "platform/crash.h"
#include "platform/debugtext.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/music.h"
#include "platform/platform_init.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/sdl_layer.h"
#include "platform/sound_openal.h"
#include "platform/spine.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/logfile.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

int WantFullscreen = 1;
int SoundEnabled = 1;
int MusicEnabled = 1;
int JoystickEnabled = 1;
int DebugMode = 0;
const char* DataPathOption = nullptr;
int XrEnabled = 1;
int VrDiagnostics = 0;

int InGameDisplay;
int VideoModeType;
int MouseInputEnabled;

// ---------------------------------------------------------------- services

#define KEZ_SPINE_DEFAULT(ret, name, params) &::name,
// The macro list yields one function address per service. This const copy is what
// Spine_ResetServices goes back to, which also undoes the entry that KEZ_NO_HUD replaces.
static const SpineServices RealServices = {KEZ_SPINE_SERVICES(KEZ_SPINE_DEFAULT)};
#undef KEZ_SPINE_DEFAULT

SpineServices Spine = RealServices;
void (*SpineTraceHook)(const char* event);

void Spine_ResetServices() { Spine = RealServices; }

static void SpineTrace(const char* event) {
  if (SpineTraceHook) SpineTraceHook(event);
}

// Every call into another subsystem goes through the table and is traced.
#define CALL(name) (SpineTrace(#name), Spine.name)

// A status line of the spine: logged, and shown to whoever watches.
__attribute__((format(printf, 1, 2))) static void MainLog(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (SpineTraceHook) {
    // Holds "log: " (5), up to 511 characters of line and the terminator, 517 in all, so the text
    // is not cut a second time.
    char event[520];
    std::snprintf(event, sizeof event, "log: %s", line);
    SpineTraceHook(event);
  }
  Log_Printf("%s", line);
}

// ------------------------------------------------------------ command line

void Main_ResetOptions() {
  // Must match the initial values at the top, so that a parse after a reset starts as the program
  // does.
  WantFullscreen = 1;
  SoundEnabled = 1;
  MusicEnabled = 1;
  JoystickEnabled = 1;
  DebugMode = 0;
  DataPathOption = nullptr;
  XrEnabled = 1;
  VrDiagnostics = 0;
}

static bool Is(const char* arg, const char* a, const char* b = nullptr, const char* c = nullptr) {
  return !std::strcmp(arg, a) || (b && !std::strcmp(arg, b)) || (c && !std::strcmp(arg, c));
}

// Later options override earlier ones, and help or version ends the scan at once. Unknown
// arguments are ignored, and so is a -p or -g in last place, which has no value to take.
CommandLineAction Main_ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (Is(arg, "-h", "--help")) return CommandLineAction::Help;
    if (Is(arg, "-v", "--version")) return CommandLineAction::Version;
    if (Is(arg, "-g", "--withgl") && hasValue) {
      i++;  // the value has no effect
    } else if (Is(arg, "-f", "--fullscreen")) {
      WantFullscreen = 1;
    } else if (Is(arg, "-w", "--windowed")) {
      WantFullscreen = 0;
    } else if (Is(arg, "-s", "--nosound")) {
      SoundEnabled = 0;
    } else if (Is(arg, "-c", "--nocdrom")) {
      MusicEnabled = 0;
    } else if (Is(arg, "-j", "--nojoy")) {
      JoystickEnabled = 0;
    } else if (Is(arg, "-d", "-debug", "--debug")) {
      DebugMode = 1;
    } else if (Is(arg, "-p", "--datapath") && hasValue) {
      // The next argument is taken whatever it looks like: "-p -w" sets the path to "-w". The
      // pointer refers to argv, which must stay valid as long as the option is used.
      DataPathOption = argv[++i];
    } else if (Is(arg, "-noxr", "--noxr") || Is(arg, "-flat", "--flat")) {
      XrEnabled = 0;
    } else if (Is(arg, "-vrdiag", "--vrdiag", "-D")) {
      VrDiagnostics = 1;
    }
  }
  return CommandLineAction::Run;
}

void Main_PrintHelp() {
  std::fputs(
      "Nightspire - a first-person action game engine (https://nightspire.invalid)\n"
      "Plays the demo data its own kit writes, or any game-data directory.\n"
      "      [-h | --help]           Display this help message\n"
      "      [-v | --version]        Display the game version\n"
      "      [-f | --fullscreen]     Run the game fullscreen\n"
      "      [-w | --windowed]       Run the game in a window\n"
      "      [-s | --nosound]        Do not access the soundcard\n"
      "      [-c | --nocdrom]        Do not access the CD-ROM\n"
      "      [-j | --nojoy]          Do not access the joystick\n"
      "      [-d | --debug]          Enable the debugging/cheat console commands\n"
      "      [-p | --datapath] [x]   Look at [x] for game files\n"
      "      [-g | --withgl] [x]     Accepted and ignored (legacy dlopen-libGL option)\n"
      "      [--noxr | --flat]       VR builds: skip OpenXR, run on the desktop\n"
      "      [-D | --vrdiag]         VR builds: log the VR render diagnostics\n"
      "\n",
      stdout);
}

const char* Main_VersionText() {
  return "Nightspire \n"
         "     Build 1.4 \n"
         "Nightspire engine, with its own demo data kit\n";
}

void Main_PrintVersion() { std::fputs(Main_VersionText(), stdout); }

// ---------------------------------------------------------------- start-up

void InitialiseSystem() {
  std::memset(KeyState, 0, sizeof KeyState);
  GotAnyKey = 0;
  DebugTextX = 0;
  DebugTextY = 0;
  CALL(CosecantTable_Build)();
}

void Main_EnterMenuScreenMode() {
  InGameDisplay = 0;
  VideoModeType = 3;
  MouseInputEnabled = 1;
  // A key still marked as down from the level would otherwise reach the menus.
  std::memset(KeyState, 0, sizeof KeyState);
  GotAnyKey = 0;
  CALL(Platform_SetScreenSize)(WindowWidth, WindowHeight, 640, 480);
}

static void StopNoDisplay() {
  std::fputs("Could not find a sutable resolution!\n", stderr);
  std::fputs("At least 512x384 is needed.  Does OpenGL work?\n", stderr);
  std::exit(1);
}

// Brings the subsystems up in order, logging a line after most steps so that the log shows how far
// a failed start got. Help and version exit before SDL is started.
void Main_Startup(int argc, char** argv) {
  // Unbuffered, so that messages printed just before a crash are not lost.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  CALL(Log_Open)();
  CALL(Crash_Install)();
  MainLog("Attempting to create window with SDL3...");

  switch (Main_ParseCommandLine(argc, argv)) {
    case CommandLineAction::Help:
      Main_PrintHelp();
      std::exit(0);
    case CommandLineAction::Version:
      Main_PrintVersion();
      std::exit(0);
    case CommandLineAction::Run:
      break;
  }
  // The environment is read after the command line and can only turn XR off and diagnostics on.
  // Presence alone counts, so KEZ_NO_XR=0 turns XR off too.
  if (std::getenv("KEZ_NO_XR")) XrEnabled = 0;
  if (std::getenv("KEZ_VR_DIAG")) VrDiagnostics = 1;
  if (const char* ms = std::getenv("KEZ_FIXED_FRAME_MS")) FrameTimer_UseFixedStep(std::atoi(ms));
  PlayerTraceEnabled = std::getenv("KEZ_TRACE_PLAYER") ? 1 : 0;
  // KEZ_NO_HUD: the heads-up display's frame is skipped, so that a test run
  // can tell what the display adds to the screen.
  if (std::getenv("KEZ_NO_HUD")) Spine.Hud_UpdateFrame = [] {};
  InputScript_LoadFromEnvironment();
  NetAutopilot_LoadFromEnvironment();
  if (VrDiagnostics)
    MainLog("VR diagnostics ENABLED (-vrdiag): expect XR reference-space, VR scale, VR eye and VR rig lines");

  MainLog("BOOT: InitSDL done");
  CALL(InitGameDirectories)(argc > 0 ? argv[0] : "", DataPathOption);
  MainLog("BOOT: InitGameDirectories done");
  if (CALL(InitSDL)() == -1) StopNoDisplay();
  CALL(CdTracks_Load)();
  CALL(Random_Init)();
  CALL(ffInit)("fastfile/ffinfo.txt", "fastfile/");
  MainLog("BOOT: ffInit done");
  CALL(InitGame)();
  MainLog("BOOT: InitGame done");

  GameModeWidth = VideoModeTable[CurrentVideoMode].Width;
  GameModeHeight = VideoModeTable[CurrentVideoMode].Height;
  // Without a window every later GL call would fail: stop as for a failed start-up.
  if (CALL(SetOGLVideoMode)() == -1) StopNoDisplay();
  MainLog("BOOT: SetOGLVideoMode done");
  Main_EnterMenuScreenMode();
  CALL(InitialVideoMode)();
  MainLog("BOOT: InitialVideoMode done");
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "vorrbit6");
  InitialiseSystem();
  MainLog("BOOT: InitialiseSystem done");
  CALL(InitialiseRenderer)();
  MainLog("BOOT: InitialiseRenderer done");
  CALL(SoundSys_Start)();
  MainLog("BOOT: SoundSys_Start done");
  // The track check runs even when -c skipped Music_Init, so the menus are told about missing
  // tracks either way.
  if (MusicEnabled) CALL(Music_Init)();
  if (!CALL(Music_TracksPresent)()) CALL(Menus_MarkNoCdMusic)();
  CALL(InitTextStrings)();
  MainLog("BOOT: InitTextStrings done");
  CALL(CustomLevels_BuildList)();
  MainLog("BOOT: ChangeDirectDrawObject done");
  Kez.StateFlags &= ~LevelCompleted;
  CALL(LoadSounds)();
  MainLog("BOOT: LoadSounds done");
  Kez.Environment = 0;
}

// -------------------------------------------------------------- level loop

// Loop-local state of the level loop.
static int PausedLastFrame;
static int StatsScreenShown;

// An open menu stops the world when there is no network game or the game is a skirmish; in other
// network games play goes on.
static bool PausesOnMenu() { return Kez.NetworkMode == 0 || NetGame.SkirmishMode; }

static StrategyBlock* PlayerStrategyBlock() {
  return PlayerDisplayBlock ? DisplayBlock_StrategyBlock(PlayerDisplayBlock) : nullptr;
}

static void RunRestart() {
  // Cleared before the restart: RestartRequested left set would restart the level on each pass,
  // and LevelCompleted would keep the game paused.
  Kez.StateFlags &= ~(RestartRequested | LevelCompleted);
  CALL(Profile_SettleNewCheatModes)(CurrentUserProfile);
  MainLog("RESTART: RestartLevel() begin");
  CALL(RestartLevel)();
  MainLog("RESTART: RestartLevel() done (Player=%p sb=%p)", (void*)PlayerDisplayBlock,
          (void*)PlayerStrategyBlock());
}

// One pass pumps input, advances and draws the game or holds it paused, runs the in-game menu,
// shows the frame and then handles a restart. Clearing MainLoopRunning does not cut the pass
// short, as the flag is tested only at the top.
void Main_LevelLoop() {
  InputScript_EnterLevelLoop();
  while (Kez.StateFlags & MainLoopRunning) {
    CALL(Platform_PumpEvents)();
    if (Platform_TakeTerminationRequest()) Kez.StateFlags &= ~MainLoopRunning;

    if (Kez.GameMode == 2) {
      // Mode 2 skips this pass's frame and goes back to 0, so the next pass draws as usual. Any
      // other mode but 0 ends the program with status 1.
      Kez.GameMode = 0;
    } else {
      if (Kez.GameMode != 0) {
        MainLog("EXIT: unexpected Kez.GameMode = %d", Kez.GameMode);
        std::fprintf(stderr, "Kez.MainLoopRunning: gamemode = %d\n", Kez.GameMode);
        std::exit(1);
      }
      // The menu runs later in the pass, so its answer from the frame before decides. A completed
      // level pauses in network games too.
      bool paused = (Kez.StateFlags & LevelCompleted) || (PausedLastFrame && PausesOnMenu());
      if (paused) {
        // The world stands still because Game_Frame is left out, but input and sound are still
        // served, and a frame is begun for the menu or the statistics to draw into.
        CALL(Input_PollAnalogFrame)();
        CALL(GameSound_FrameUpdate)();
        CALL(Render_ClearDepth)();
        CALL(Render_BeginFrame)();
      } else {
        CALL(ShapeAnim_UpdateAll)();
        CALL(Game_Frame)();
        if (PlayerTraceEnabled) Player_LogTrace();
        // In a network game an open menu does not pause: the world has been updated above, and
        // only the view and the heads-up display are left out.
        if (CALL(Menus_InGameMenuActive)()) {
          CALL(Render_BeginFrame)();
        } else {
          CALL(RenderPlayerView)();
        }
        if (!CALL(Menus_InGameMenuActive)()) {
          CALL(Hud_UpdateFrame)();
          CALL(Hud_DrawFrameRate)();
        }
        CALL(CdTracks_PlayForLevel)();
        // Reached on the frame where a pausing menu opens; while it stays open, the following
        // frames take the paused branch.
        if (CALL(Menus_InGameMenuActive)() && PausesOnMenu()) CALL(GameSound_HaltAll)();
      }

      int menuRan = CALL(Menus_RunInGameFrame)();
      // Tested after the game has run, so the frame that completes the level already shows the
      // statistics. They must be drawn before Render_EndFrame.
      if (Kez.StateFlags & LevelCompleted) {
        CALL(GameSound_FadeOut)();
        CALL(Hud_LevelStatsScreen)();
        StatsScreenShown = 1;
      }
      CALL(Render_EndFrame)();
      CALL(Platform_SwapBuffers)();
      CALL(FrameTimer_Tick)();

      // A restart drops the pause; otherwise the restarted level would begin with a paused frame.
      PausedLastFrame = (Kez.StateFlags & RestartRequested) ? 0 : menuRan;
      if (!PausedLastFrame && !(Kez.StateFlags & LevelCompleted) && CALL(Player_IsAlive)())
        CALL(PlayClock_Advance)();
    }

    if (Kez.StateFlags & RestartRequested) RunRestart();
  }
  InputScript_LeaveLevelLoop();
}

// Loads, plays and tears down one level, ending in the menu screen mode again. The level file is
// loaded before target names are resolved and the level is started.
void Main_PlayLevel() {
  CALL(SetOGLVideoMode)();
  CALL(SetGammaLevel)(BrightnessLevel);
  MainShapeListFirstFree = MainShapeListUsed = CALL(ShapeList_Init)();
  MainLog("LEVEL: env=%d species=%d network=%d", Kez.Environment, Kez.PlayerSpecies, Kez.NetworkMode);
  MainLog("About to call InitCharacter");
  CALL(InitCharacter)();
  CALL(LoadLevelLofFile)();
  CALL(Behaviours_ResolveTargetNames)();
  CALL(Game_LevelStart)();
  CALL(ffUnloadAll)();
  Kez.StateFlags |= MainLoopRunning;
  // A level whose player could not be set up is left at once.
  if (PlayerSetupFailed) Kez.StateFlags &= ~MainLoopRunning;
  CALL(FMV_FindScreenTextures)();
  CALL(FrameTimer_Reset)();
  CALL(LoadingBar_WaitForContinue)();
  // Reset again after the wait, so that the time the player took to continue does not count
  // towards the first frame.
  CALL(FrameTimer_Reset)();
  if (Kez.NetworkMode) {
    NetGame.State = 2;
    CALL(Multiplayer_PumpIncoming)();
    CALL(Multiplayer_ChooseStartPosition)(PlayerStrategyBlock(), 1);
  }
  std::memset(KeyState, 0, sizeof KeyState);
  GotAnyKey = 0;
  // These variables outlive a level, so values left from the last one could start this one paused
  // or mark it completed.
  PausedLastFrame = 0;
  StatsScreenShown = 0;

  Main_LevelLoop();

  MainLog("EXIT: level loop ended (MainLoopRunning=%d LevelCompleted=%d)", Kez.StateFlags & MainLoopRunning ? 1 : 0,
          Kez.StateFlags & LevelCompleted ? 1 : 0);
  // The flag left for the menus follows the statistics screen: a completion whose screen was never
  // drawn does not count.
  if (StatsScreenShown)
    Kez.StateFlags |= LevelCompleted;
  else
    Kez.StateFlags &= ~LevelCompleted;
  CALL(Profile_SettleNewCheatModes)(CurrentUserProfile);

  CALL(FMV_ReleaseScreenTextures)();
  CALL(SaveConfigCfg)();
  CALL(Inventory_FreeSlotLists)();
  CALL(MirrorSelf_Release)();
  CALL(Hud_StopForSpecies)();
  CALL(Destroy_CurrentEnvironment)();
  CALL(ReleaseLevelImages)();
  CALL(UnloadAllNPCs)();
  CALL(UnloadHudLofFiles)();
  CALL(GameSound_HaltAll)();
  CALL(SoundBackend_ResetEnvironment)();
  CALL(GameSound_FullVolume)();
  CALL(Music_Stop)();
  if (Kez.NetworkMode) CALL(Multiplayer_Shutdown)();
  // Comes after the other releases, so none of them runs once the pool has been freed.
  CALL(LevelPool_FreeAll)();

  Main_EnterMenuScreenMode();
}

// --------------------------------------------------------------- shut-down

// The heads-up display level files, then the video.
static void System_Shutdown() {
  CALL(UnloadHudLofFiles)();
  CALL(Platform_ShutdownVideo)();
}

// The sounds are stopped and unloaded while the sound system is still open. Music_Shutdown runs
// even if -c kept Music_Init from being called, so it must cope with that.
void Main_Shutdown() {
  CALL(GameSound_HaltAll)();
  CALL(GameSound_UnloadAll)();
  System_Shutdown();
  CALL(Music_Shutdown)();
  CALL(SoundSys_Shutdown)();
  CALL(LevelPool_FreeAll)();
  MainLog("EXIT: returning from main");
}

// Each nonzero answer from the menus plays one level. Start-up failures leave through std::exit,
// so 0 is the only status returned here.
int KezMain(int argc, char** argv) {
  // Status lines go through the windowing library's log from the first one on.
  Log_SetBackend(Sdl_LogBackend());
  Main_Startup(argc, argv);
  while (CALL(Kez_MainMenus)()) Main_PlayLevel();
  Main_Shutdown();
  return 0;
}
