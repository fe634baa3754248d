/*
 * Fills the console with the game's variables and commands, and holds the handlers that need
 * little work of their own. Registration writes start values first and then creates the symbols; a
 * typed line later reaches a handler through the callback stored in its command. A handler calls
 * another part of the game through GameCommandCalls, flips a bit in DebugFlags, or leaves a
 * request in a shared variable such as PendingSaveSlot. Neither registration function looks for an
 * earlier run, so a second call would list its symbols twice.
 */
#include "frontend/console_game.h"

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/lights.h"
#include "engine/primitives.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/player_status.h"
#include "kez/savegame.h"
#include "kez/tracker.h"
#include "kez/weapons.h"
#include "net/gametypes.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/netmsg.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "platform/frametimer.h"
#include "platform/music.h"
#include "platform/port_stubs.h"
#include "platform/screenshot.h"
#include "platform/sound_openal.h"

int32_t DebugFlags;

namespace {

constexpr int LightKindConsole = 3;
// Unsigned to match the comparison in Cmd_CdVolume, where one test covers both ends of the range.
constexpr unsigned MaxMusicVolume = 127;
constexpr int NumSaveSlots = 8;
constexpr Fixed ScoreTableShowTime = 5 * ONE_FIXED;
// Ones in bits 0 to 9: 1 << 10 is 1024, less 1 gives 1023.
constexpr int32_t ClearedDebugBits = (1 << 10) - 1;

// The entries are matched to the fields of GameCommandServices by position alone. Many fields
// share the type void (*)(), so two swapped lines would still compile and run the wrong command.
const GameCommandServices RealGameCommandServices = {
    &Cmd_GiveAllWeapons,
    &Player_GimmeCharge,
    &LightElement_New,
    &Console_CreateOzrakBot,
    &Console_CreateMarineBot,
    &Console_CreateVorrakBot,
    &Console_CreateVorrozrakBot,
    &Console_CreateWardenBot,
    &Console_CreateMekraxBot,
    &VersionCommand,
    &NetMsg_AddChat,
    &Music_IsReady,
    &Music_InitIfNeeded,
    &Music_Stop,
    &Music_PlayTrackOnce,
    &Music_PlayTrackLooped,
    &Music_SetVolume,
    &Multiplayer_IdentifyPlayer,
    &DetailLevels_SetMax,
    &DetailLevels_SetMin,
    &WriteScreenshotBmp,
    &SaveSlot_ShowSavesLeft,
};

// The commands whose whole work is another part's: reached through the table.
void CallGiveAllWeapons() { GameCommandCalls.GiveAllWeapons(); }
// These wrappers look the function up in the table at each call. Registering the table's pointer
// itself would fix the target at registration, and a fake put into the table later would never be
// reached.
void CallGimmeCharge() { GameCommandCalls.GimmeCharge(); }
void CallOzrakBot() { GameCommandCalls.CreateOzrakBot(); }
void CallMarineBot(int choice) { GameCommandCalls.CreateMarineBot(choice); }
void CallVorrakBot(int level) { GameCommandCalls.CreateVorrakBot(level); }
void CallVorrozrakBot() { GameCommandCalls.CreateVorrozrakBot(); }
void CallWardenBot() { GameCommandCalls.CreateWardenBot(); }
void CallMekraxBot() { GameCommandCalls.CreateMekraxBot(); }
void CallVersion() { GameCommandCalls.ShowVersion(); }
void CallIdentifyPlayer() { GameCommandCalls.IdentifyPlayer(); }
void CallDetailMax() { GameCommandCalls.DetailLevelsSetMax(); }
void CallDetailMin() { GameCommandCalls.DetailLevelsSetMin(); }
void CallScreenshot() { GameCommandCalls.WriteScreenshot(); }
void CallSavesLeft() { GameCommandCalls.ShowSavesLeft(); }

// The music source made when missing, the music stopped: the start of a track.
void PrepareTrack() {
  // Made before the stop below, so that MusicStop and the play call that follows find a source
  // even when the first track is requested.
  if (!GameCommandCalls.MusicIsReady()) GameCommandCalls.MusicInitIfNeeded();
  GameCommandCalls.MusicStop();
}

// Slot numbers as typed are 1..8; anything else asks for nothing.
bool SlotTyped(int slot) { return slot >= 1 && slot <= NumSaveSlots; }

}  // namespace

// A copy that may be changed, while the constant table above keeps the real functions for the
// reset.
GameCommandServices GameCommandCalls = RealGameCommandServices;

void GameCommands_ResetServices() { GameCommandCalls = RealGameCommandServices; }

// -------------------------------------------------------------- variables

void GameVariables_Register() {
  // The makers below neither set nor clamp the values they are given, so each start value must
  // already lie within the range registered for it. Variables with no assignment here, such as
  // WireframeMode, keep what they held.
  TimeScale = ONE_FIXED;
  // Read once, at registration: a later change of PlayerSpecies leaves LeanScale as it is.
  LeanScale = Kez.PlayerSpecies == 2 ? 3 * ONE_FIXED : ONE_FIXED;
  DopplerShift = 1;
  CrouchMode = 0;
  // This and the next three assignments set start values only; no console variable is created for
  // them here.
  GameSoundsEnabled = 1;
  LightIntensityScale = ONE_FIXED;
  CloakShimmerPhase = 0;
  ObjectLightingOverride = 0;

  // The limits are raw Fixed numbers. The minimum of 655 is above zero, so typing TIMESCALE 0
  // stores 655 and does not stop time.
  CreateConsoleVariable_FixP(&TimeScale, "TIMESCALE", "1.0 IS NORMAL", 655, 4 * ONE_FIXED, 1);
  CreateConsoleVariable_FixP(&LeanScale, "LEANSCALE", "1.0 IS DEFAULT, HIGHER MEANS MORE TILT", 0, 10 * ONE_FIXED, 1);
  CreateConsoleVariable_Int(&WireframeMode, "WIREFRAMEMODE", "0 = OFF, 1 = ENVIRONMENT, 2 = OBJECTS, 3 = EVERYTHING",
                            0, 3, 1);
  CreateConsoleVariable_Int(&DopplerShift, "DOPPLERSHIFT", "", 0, 1, 1);
  // Values outside the range are clamped, not refused: SKY_RED 300 stores 255.
  CreateConsoleVariable_Int(&SkyRed, "SKY_RED", "SET RED COMPONENT OF SKY COLOUR", 0, 255, 1);
  CreateConsoleVariable_Int(&SkyGreen, "SKY_GREEN", "SET GREEN COMPONENT OF SKY COLOUR", 0, 255, 1);
  CreateConsoleVariable_Int(&SkyBlue, "SKY_BLUE", "SET BLUE COMPONENT OF SKY COLOUR", 0, 255, 1);
  // Registered before MOTIONTRACKERVOLUME, so an assignment that types only the shared start, such
  // as MOTIONTRACKER 1, sets the speed.
  CreateConsoleVariable_FixP(&MotionTrackerSpeed, "MOTIONTRACKERSPEED", "1.0 IS NORMAL", 0, 16 * ONE_FIXED, 1);
  CreateConsoleVariable_FixP(&MotionTrackerVolume, "MOTIONTRACKERVOLUME", "1.0 IS NORMAL", 0, ONE_FIXED, 0);
  CreateConsoleVariable_Int(&ExtrapolateMovement, "EXTRAPOLATE_MOVEMENT",
                            "TURN EXTRAPOLATION FOR MOVEMENT OF NETWORK OPPONENTS ON AND OFF", 0, 1, 0);
  CreateConsoleVariable_Int(&CrouchMode, "CROUCHMODE", "0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE", 0, 1, 0);
  CreateConsoleVariable_Int(&AutoWeaponChange, "AUTOWEAPONCHANGE",
                            "SET TO 0 IF YOU DON'T WANT TO CHANGE TO NEWLY GAINED WEAPONS AUTOMATICALLY. OTHERWISE "
                            "SET TO 1.",
                            0, 1, 0);
}

// --------------------------------------------------------------- commands

void GameCommands_Register() {
  // Bits 10 and up survive, so flags kept there are not lost when the commands are registered.
  DebugFlags &= ~ClearedDebugBits;
  CreateConsoleCommand_VoidVoid("GIVEALLWEAPONS", "BE CAREFUL WHAT YOU WISH FOR", CallGiveAllWeapons, 1);
  CreateConsoleCommand_VoidVoid("SHOWFPS", "DISPLAY THE FRAMERATE", Cmd_ShowFps, 1);
  CreateConsoleCommand_VoidVoid("SHOWPOLYCOUNT",
                                "DISPLAY NUMBER OF LANDSCAPE POLYS, AND NUMBER OF POLYS ACTUALLY RENDERED",
                                Cmd_ShowPolyCount, 1);
  CreateConsoleCommand_VoidVoid("LIGHT", "CREATE A LIGHT", Cmd_Light, 1);
  CreateConsoleCommand_VoidVoid("GIMME_CHARGE", "GRANTS FULL FIELD CHARGE", CallGimmeCharge, 1);
  CreateConsoleCommand_VoidVoid("OZRAKBOT", "CREATES OZRAK BOT. SAME AS ANY OTHER OZRAK.", CallOzrakBot, 1);
  // Typed without a number, the command passes 0, which is what ConsoleText_ReadInt gives for an
  // empty argument.
  CreateConsoleCommand_VoidInt("MARINEBOT", "CREATES MARINE BOT. SAME AS A GENERATED MARINE.", CallMarineBot, 1);
  CreateConsoleCommand_VoidInt("VORROBOT", "CREATES VORRAK BOT.", CallVorrakBot, 1);
  CreateConsoleCommand_VoidVoid("VORROZRAKBOT", "CREATES VORRAK OZRAK BOT.", CallVorrozrakBot, 1);
  CreateConsoleCommand_VoidVoid("WARDENBOT", "CREATES WARDEN GUARD BOT.", CallWardenBot, 1);
  CreateConsoleCommand_VoidVoid("MEKRAX", "THEY'RE ALL BOTS ANYWAY...", CallMekraxBot, 1);
  CreateConsoleCommand_VoidVoid("VERSION", "", CallVersion, 0);
  // The handler gets the rest of the line as typed, blanks included: SAY HELLO ALL passes HELLO
  // ALL.
  CreateConsoleCommand_VoidCharP("SAY", "BROADCAST MESSAGE", Cmd_Say, 0);
  CreateConsoleCommand_VoidCharP("SAY_SPECIES", "BROADCAST MESSAGE", Cmd_SaySpecies, 0);
  CreateConsoleCommand_VoidVoid("CDSTOP", "STOP THE CD PLAYING", Cmd_CdStop, 0);
  // Command names are compared whole, so CDPLAY and CDPLAYLOOP do not get in each other's way.
  CreateConsoleCommand_VoidInt("CDPLAY", "SELECT A TRACK TO PLAY", Cmd_CdPlay, 0);
  CreateConsoleCommand_VoidInt("CDPLAYLOOP", "SELECT A TRACK TO PLAY LOOPED", Cmd_CdPlayLoop, 0);
  CreateConsoleCommand_VoidInt("CDVOLUME", "SELECT SOUND LEVEL 0 TO 127", Cmd_CdVolume, 0);
  CreateConsoleCommand_VoidVoid("ID_PLAYER", "Get name of player nearest centre of screen", CallIdentifyPlayer, 0);
  CreateConsoleCommand_VoidVoid("SHOW_SCORE", "Show frag table", Cmd_ShowScore, 0);
  CreateConsoleCommand_VoidVoid("DETAIL_LEVEL_MAX", "", CallDetailMax, 0);
  CreateConsoleCommand_VoidVoid("DETAIL_LEVEL_MIN", "", CallDetailMin, 0);
  CreateConsoleCommand_VoidVoid("SCREENSHOT", "", CallScreenshot, 0);
  CreateConsoleCommand_VoidVoid("QUICKSAVE", "", Cmd_QuickSave, 0);
  CreateConsoleCommand_VoidVoid("QUICKLOAD", "", Cmd_QuickLoad, 0);
  CreateConsoleCommand_VoidInt("SAVE", "Save game to slot 1-8", Cmd_Save, 0);
  CreateConsoleCommand_VoidInt("LOAD", "Load game from slot 1-8", Cmd_Load, 0);
  CreateConsoleCommand_VoidVoid("SAVESLEFT", "", CallSavesLeft, 0);
}

// --------------------------------------------------------------- handlers

void Cmd_CdPlay(int track) {
  PrepareTrack();
  GameCommandCalls.MusicPlayTrackOnce(track);
}

void Cmd_CdPlayLoop(int track) {
  PrepareTrack();
  GameCommandCalls.MusicPlayTrackLooped(track);
}

void Cmd_CdStop() { GameCommandCalls.MusicStop(); }

// A number outside 0 to 127 leaves the volume unchanged instead of being clamped: CDVOLUME 200
// does nothing, and -1 turns into 4294967295 and fails the same test.
void Cmd_CdVolume(int volume) {
  // Compared unsigned: a negative number is out of range too.
  if (static_cast<unsigned>(volume) <= MaxMusicVolume) GameCommandCalls.MusicSetVolume(volume);
}

void Cmd_Say(const char* text) { GameCommandCalls.AddChat(text, 0); }
void Cmd_SaySpecies(const char* text) { GameCommandCalls.AddChat(text, 1); }

void Cmd_Light() {
  // Outside a level there is no player to light.
  if (!PlayerDisplayBlock) return;
  GameCommandCalls.NewLightElement(&PlayerDisplayBlock->Position, LightKindConsole);
}

// Exclusive or changes this one bit only, so typing the command again switches the display back.
void Cmd_ShowFps() { DebugFlags ^= DebugFlag_FrameRate; }
void Cmd_ShowPolyCount() { DebugFlags ^= DebugFlag_PolyCount; }
// Sets the timer instead of adding to it, so repeating the command restarts the full time.
void Cmd_ShowScore() { ScoreTableTimer = ScoreTableShowTime; }
// Only records the request. Slot 0 is also what SAVE 1 asks for, so both name the same slot.
void Cmd_QuickSave() { PendingSaveSlot = 0; }
void Cmd_QuickLoad() { PendingLoadSlot = 0; }

void Cmd_Save(int slot) {
  // Typed slots count from 1 and stored ones from 0: SAVE 8 stores 7. SAVE with no number reads as
  // 0, is refused, and leaves an earlier request standing.
  if (SlotTyped(slot)) PendingSaveSlot = slot - 1;
}

void Cmd_Load(int slot) {
  if (SlotTyped(slot)) PendingLoadSlot = slot - 1;
}
