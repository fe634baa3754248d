/*
 * Declares a table of function pointers for starting, running and shutting down the program,
 * generated from a single macro list so that the set of services is written once. Each list row
 * becomes one pointer member of a struct, and one global instance of that struct carries the
 * calls: code that goes through it reaches whatever function the member holds at that moment.
 * Replacing a member therefore redirects later calls without touching the caller, and the
 * replacement stays until it is overwritten or the reset function runs. The trace hook is a
 * separate pointer, so a call through the table does not raise an event by itself; the caller has
 * to do that.
 */
#pragma once
// The services the program's spine calls in every subsystem, reached
// through one table so that tests can watch the order of the calls and put
// fakes in place of any of them. The table starts out holding the real
// functions.

struct KEZ_USER_PROFILE;
// Declared but not defined here, since the list only passes a pointer to it; files that include
// this header need the full definition only if they look inside the block.
struct StrategyBlock;
struct DisplayBlock;

// Each row gives a return type, a name and a parameter list in its own parentheses. Those
// parentheses keep the commas between parameters from splitting the row into extra macro
// arguments: ffInit has two parameters, yet X still receives exactly three arguments. Rows declare
// and call nothing by themselves, and their order sets the order of the struct's members, not of
// the calls. Every row but the last must end in a backslash with nothing after it, or the list is
// cut short there.
#define KEZ_SPINE_SERVICES(X)                                                   \
  X(void, Log_Open, ())                                                         \
  X(void, Crash_Install, ())                                                    \
  X(void, InitGameDirectories, (const char* argv0, const char* dataPath))       \
  X(int, InitSDL, ())                                                           \
  X(void, CdTracks_Load, ())                                                    \
  X(void, Random_Init, ())                                                      \
  X(int, ffInit, (const char* indexPath, const char* archiveFolder))            \
  X(void, InitGame, ())                                                         \
  X(int, SetOGLVideoMode, ())                                                   \
  X(void, Platform_SetScreenSize, (int ww, int wh, int vw, int vh))             \
  X(void, InitialVideoMode, ())                                                 \
  X(void, CosecantTable_Build, ())                                              \
  X(void, InitialiseRenderer, ())                                               \
  X(void, SoundSys_Start, ())                                                   \
  X(void, Music_Init, ())                                                       \
  X(int, Music_TracksPresent, ())                                               \
  X(void, Menus_MarkNoCdMusic, ())                                              \
  X(void, InitTextStrings, ())                                                  \
  X(void, CustomLevels_BuildList, ())                                           \
  X(void, LoadSounds, ())                                                       \
  X(int, Kez_MainMenus, ())                                                     \
  X(void, SetGammaLevel, (int level))                                           \
  X(int, ShapeList_Init, ())                                                    \
  X(void, InitCharacter, ())                                                    \
  X(void, LoadLevelLofFile, ())                                                 \
  X(void, Behaviours_ResolveTargetNames, ())                                    \
  X(void, Game_LevelStart, ())                                                  \
  X(int, ffUnloadAll, ())                                                       \
  X(void, FMV_FindScreenTextures, ())                                           \
  X(void, FrameTimer_Reset, ())                                                 \
  X(void, LoadingBar_WaitForContinue, ())                                       \
  X(void, Multiplayer_PumpIncoming, ())                                         \
  X(void, Multiplayer_ChooseStartPosition, (StrategyBlock* sb, int far))        \
  X(void, Profile_SettleNewCheatModes, (KEZ_USER_PROFILE* profile))             \
  X(void, FMV_ReleaseScreenTextures, ())                                        \
  X(void, SaveConfigCfg, ())                                                    \
  X(void, Inventory_FreeSlotLists, ())                                          \
  X(void, MirrorSelf_Release, ())                                               \
  X(void, Hud_StopForSpecies, ())                                               \
  X(void, Destroy_CurrentEnvironment, ())                                       \
  X(void, ReleaseLevelImages, ())                                               \
  X(void, UnloadAllNPCs, ())                                                    \
  X(void, UnloadHudLofFiles, ())                                                \
  X(void, GameSound_HaltAll, ())                                                \
  X(void, SoundBackend_ResetEnvironment, ())                                    \
  X(void, GameSound_FullVolume, ())                                             \
  X(void, Music_Stop, ())                                                       \
  X(void, Multiplayer_Shutdown, ())                                             \
  X(void, LevelPool_FreeAll, ())                                                \
  X(void, Platform_PumpEvents, ())                                              \
  X(void, Input_PollAnalogFrame, ())                                            \
  X(void, GameSound_FrameUpdate, ())                                            \
  X(void, Render_ClearDepth, ())                                                \
  X(void, Render_BeginFrame, ())                                                \
  X(void, ShapeAnim_UpdateAll, ())                                              \
  X(void, Game_Frame, ())                                                       \
  X(int, Menus_InGameMenuActive, ())                                            \
  X(void, RenderPlayerView, ())                                                 \
  X(void, Hud_UpdateFrame, ())                                                  \
  X(void, Hud_DrawFrameRate, ())                                                \
  X(void, CdTracks_PlayForLevel, ())                                            \
  X(int, Menus_RunInGameFrame, ())                                              \
  X(void, GameSound_FadeOut, ())                                                \
  X(void, Hud_LevelStatsScreen, ())                                             \
  X(void, Render_EndFrame, ())                                                  \
  X(void, Platform_SwapBuffers, ())                                             \
  X(void, FrameTimer_Tick, ())                                                  \
  X(int, Player_IsAlive, ())                                                    \
  X(void, PlayClock_Advance, ())                                                \
  X(void, RestartLevel, ())                                                     \
  X(void, GameSound_UnloadAll, ())                                              \
  X(void, Platform_ShutdownVideo, ())                                           \
  X(void, Music_Shutdown, ())                                                   \
  X(void, SoundSys_Shutdown, ())

// Pastes the parenthesised list straight after the pointer declarator, so the ffInit row becomes
// int (*ffInit)(const char* indexPath, const char* archiveFolder). The macro is dropped after the
// struct, while the list itself stays defined and can be expanded again with another X.
#define KEZ_SPINE_FIELD(ret, name, params) ret(*name) params;
// A function fits a member only if its signature matches the row, so a changed signature must be
// changed in the list too. Initialising by position needs care: Log_Open and Crash_Install have
// the same type, and swapping them would still compile. Calls through a member must pass every
// argument, as function pointers carry no default values.
struct SpineServices {
  KEZ_SPINE_SERVICES(KEZ_SPINE_FIELD)
};
#undef KEZ_SPINE_FIELD

// One writable instance shared by everything that includes this header. Its members are plain
// pointers with no check or lock, so each must hold a callable function before it is used.
extern SpineServices Spine;

// Puts the real functions back into the table.
void Spine_ResetServices();

// Called with the name of every service before the spine calls it, and with
// "log: " and the text of every status line the spine writes; null when
// nobody watches.
extern void (*SpineTraceHook)(const char* event);
