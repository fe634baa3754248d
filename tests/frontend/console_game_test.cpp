// The game's console variables and commands: the listing of both tables,
// the start values, and what each command line does or asks of the rest of
// the game.
#include "frontend/console_game.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/console_capture.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/primitives.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/tracker.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "platform/frametimer.h"
#include "platform/sound_openal.h"
#include "win95/scstring.h"

namespace {

using kez_test::RunConsoleLine;

// Every call the game's commands make into the rest of the game, in order.
std::vector<std::string> Calls;
// Types lines into the console and checks what the game's variables and commands do with them. The
// fixture registers the core symbols, then the game's variables and commands, and FakeServices
// swaps the calls out of the commands for lambdas that write to Calls. A test runs a line and
// compares Calls, the printed text or the globals the command changed. MusicReady is the one
// answer the fakes give back: 0 makes the play commands start the music first, 1 makes them skip
// that.
int MusicReady;

void Note(const std::string& call) { Calls.push_back(call); }

// Each fake writes its name and arguments as one text, so a single comparison covers which calls
// were made, with what, and in which order. The lambdas capture nothing and reach the log through
// the namespace's own variables.
void FakeServices() {
  GameCommandCalls.GiveAllWeapons = [] { Note("give all weapons"); };
  GameCommandCalls.GimmeCharge = [] { Note("gimme charge"); };
  GameCommandCalls.NewLightElement = [](const Vector* p, int kind) {
    Note("light " + std::to_string(p->x) + " " + std::to_string(p->y) + " " + std::to_string(p->z) + " kind " +
         std::to_string(kind));
  };
  GameCommandCalls.CreateOzrakBot = [] { Note("ozrak bot"); };
  GameCommandCalls.CreateMarineBot = [](int n) { Note("marine bot " + std::to_string(n)); };
  GameCommandCalls.CreateVorrakBot = [](int n) { Note("vorrak bot " + std::to_string(n)); };
  GameCommandCalls.CreateVorrozrakBot = [] { Note("vorrozrak bot"); };
  GameCommandCalls.CreateWardenBot = [] { Note("warden bot"); };
  GameCommandCalls.CreateMekraxBot = [] { Note("mekrax bot"); };
  GameCommandCalls.ShowVersion = [] { Note("version"); };
  GameCommandCalls.AddChat = [](const char* text, int speciesOnly) {
    // The brackets make an empty text or a leading blank visible in the expected strings.
    Note("chat [" + std::string(text) + "] " + std::to_string(speciesOnly));
  };
  // The question itself is not logged, so the expected lists hold actions alone.
  GameCommandCalls.MusicIsReady = [] { return MusicReady; };
  GameCommandCalls.MusicInitIfNeeded = [] { Note("music init"); };
  GameCommandCalls.MusicStop = [] { Note("music stop"); };
  GameCommandCalls.MusicPlayTrackOnce = [](int n) { Note("play once " + std::to_string(n)); };
  GameCommandCalls.MusicPlayTrackLooped = [](int n) { Note("play looped " + std::to_string(n)); };
  GameCommandCalls.MusicSetVolume = [](int n) { Note("music volume " + std::to_string(n)); };
  GameCommandCalls.IdentifyPlayer = [] { Note("identify player"); };
  GameCommandCalls.DetailLevelsSetMax = [] { Note("detail max"); };
  GameCommandCalls.DetailLevelsSetMin = [] { Note("detail min"); };
  GameCommandCalls.WriteScreenshot = [] { Note("screenshot"); };
  GameCommandCalls.ShowSavesLeft = [] { Note("saves left"); };
}

class GameConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls.clear();
    MusicReady = 0;
    Kez.PlayerSpecies = 0;
    // The listing test prints these values, so they are fixed here. TimeScale, LeanScale,
    // DopplerShift and CrouchMode need no line, because registering sets them.
    SkyRed = SkyGreen = SkyBlue = 200;
    WireframeMode = 0;
    MotionTrackerSpeed = MotionTrackerVolume = ONE_FIXED;
    ExtrapolateMovement = 1;
    AutoWeaponChange = 1;
    // -1 means that no save or load is asked for, as slot 0 is a real slot.
    PendingSaveSlot = PendingLoadSlot = -1;
    ScoreTableTimer = 0;
    PlayerDisplayBlock = nullptr;
    // The order matters: the tests expect the core's five commands at the front of the list and
    // the game's after them.
    Console_RegisterCore();
    GameVariables_Register();
    GameCommands_Register();
    FakeServices();
    // Anything printed during set-up is thrown away, so the first Take in a test sees its own
    // lines alone.
    console_.Take();
  }
  void TearDown() override {
    Kez.PlayerSpecies = 0;
    TimeScale = ONE_FIXED;
    PendingSaveSlot = PendingLoadSlot = -1;
    // One test points this at a block on its own stack, so the pointer must not outlive that test.
    PlayerDisplayBlock = nullptr;
    DebugFlags = 0;
  }
  kez_test::ConsoleCapture console_;
};

// Symbols, commands and variables live in lists of different pointer types, which is why this is a
// template.
template <class T>
std::vector<std::string> Names(List<T*, FatalErrorExit>& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.At(i)->Name->Text());
  return names;
}

TEST_F(GameConsole, TheVariablesAreListedInTheirOrderWithRangesAndHelp) {
  RunConsoleLine("LISTVAR");
  // Fixed-point variables print as decimals: the lower bound of TIMESCALE is the raw value 655,
  // and 655/65536 shows as 0.009995. A variable without help keeps the blank after its range.
  EXPECT_EQ(console_.Take(),
            (std::vector<std::string>{
                "LIST OF ALL CONSOLE VARIABLES:",
                "EXPV = 0 INT:(0,1) (VERBOSE REPORTS OF TEXT EXPANSIONS)",
                "TIMESCALE = 1.000000 FRAC:(0.009995,4.000000) 1.0 IS NORMAL",
                "LEANSCALE = 1.000000 FRAC:(0.000000,10.000000) 1.0 IS DEFAULT, HIGHER MEANS MORE TILT",
                "WIREFRAMEMODE = 0 INT:(0,3) 0 = OFF, 1 = ENVIRONMENT, 2 = OBJECTS, 3 = EVERYTHING",
                "DOPPLERSHIFT = 1 INT:(0,1) ",
                "SKY_RED = 200 INT:(0,255) SET RED COMPONENT OF SKY COLOUR",
                "SKY_GREEN = 200 INT:(0,255) SET GREEN COMPONENT OF SKY COLOUR",
                "SKY_BLUE = 200 INT:(0,255) SET BLUE COMPONENT OF SKY COLOUR",
                "MOTIONTRACKERSPEED = 1.000000 FRAC:(0.000000,16.000000) 1.0 IS NORMAL",
                "MOTIONTRACKERVOLUME = 1.000000 FRAC:(0.000000,1.000000) 1.0 IS NORMAL",
                "EXTRAPOLATE_MOVEMENT = 1 INT:(0,1) TURN EXTRAPOLATION FOR MOVEMENT OF NETWORK OPPONENTS ON AND OFF",
                "CROUCHMODE = 0 INT:(0,1) 0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE",
                "AUTOWEAPONCHANGE = 1 INT:(0,1) SET TO 0 IF YOU DON'T WANT TO CHANGE TO NEWLY GAINED WEAPONS "
                "AUTOMATICALLY. OTHERWISE SET TO 1.",
            }));
  RunConsoleLine("DOPPLERSHIFT");
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"DOPPLERSHIFT = 1 INT:(0,1) "});

  // Only the debugging variables carry the cheat flag.
  const std::set<std::string> cheats = {"TIMESCALE", "LEANSCALE",        "WIREFRAMEMODE", "DOPPLERSHIFT",
                                        "SKY_RED",   "SKY_GREEN",        "SKY_BLUE",      "MOTIONTRACKERSPEED"};
  for (int i = 0; i < ConsoleVariables().Count(); ++i) {
    const ConsoleVariable* v = ConsoleVariables().At(i);
    // The comparison runs both ways, so a variable that gains the flag by mistake fails just as
    // one that loses it.
    EXPECT_EQ(v->CheatFlag, cheats.count(v->Name->Text()) ? 1 : 0) << v->Name->Text();
  }
}

TEST_F(GameConsole, TheCommandsAreListedInTheirOrderWithHelpAndCheatFlags) {
  RunConsoleLine("LISTCMD");
  const std::vector<std::string> expected = {
      "LIST OF ALL CONSOLE COMMANDS:",
      "\"LISTCMD\" LIST ALL CONSOLE COMMANDS",
      "\"LISTEXP\" LIST ALL TEXT EXPANSIONS",
      "\"LISTVAR\" LIST ALL CONSOLE VARIABLES",
      "\"LISTBIND\" LIST ALL KEY BINDINGS",
      "\"UNBIND-ALL\" GET RID OF ALL KEY BINDINGS",
      "\"GIVEALLWEAPONS\" BE CAREFUL WHAT YOU WISH FOR",
      "\"SHOWFPS\" DISPLAY THE FRAMERATE",
      "\"SHOWPOLYCOUNT\" DISPLAY NUMBER OF LANDSCAPE POLYS, AND NUMBER OF POLYS ACTUALLY RENDERED",
      "\"LIGHT\" CREATE A LIGHT",
      "\"GIMME_CHARGE\" GRANTS FULL FIELD CHARGE",
      "\"OZRAKBOT\" CREATES OZRAK BOT. SAME AS ANY OTHER OZRAK.",
      "\"MARINEBOT\" CREATES MARINE BOT. SAME AS A GENERATED MARINE.",
      "\"VORROBOT\" CREATES VORRAK BOT.",
      "\"VORROZRAKBOT\" CREATES VORRAK OZRAK BOT.",
      "\"WARDENBOT\" CREATES WARDEN GUARD BOT.",
      "\"MEKRAX\" THEY'RE ALL BOTS ANYWAY...",
      "\"VERSION\" ",
      "\"SAY\" BROADCAST MESSAGE",
      "\"SAY_SPECIES\" BROADCAST MESSAGE",
      "\"CDSTOP\" STOP THE CD PLAYING",
      "\"CDPLAY\" SELECT A TRACK TO PLAY",
      "\"CDPLAYLOOP\" SELECT A TRACK TO PLAY LOOPED",
      "\"CDVOLUME\" SELECT SOUND LEVEL 0 TO 127",
      "\"ID_PLAYER\" Get name of player nearest centre of screen",
      "\"SHOW_SCORE\" Show frag table",
      "\"DETAIL_LEVEL_MAX\" ",
      "\"DETAIL_LEVEL_MIN\" ",
      "\"SCREENSHOT\" ",
      "\"QUICKSAVE\" ",
      "\"QUICKLOAD\" ",
      "\"SAVE\" Save game to slot 1-8",
      "\"LOAD\" Load game from slot 1-8",
      "\"SAVESLEFT\" ",
  };
  EXPECT_EQ(console_.Take(), expected);

  // The first eleven game commands are the debugging and cheat ones.
  auto& commands = ConsoleCommands();
  ASSERT_EQ(commands.Count(), 33);
  // Entries 0 to 4 are the core's and are skipped. Entries 5 to 15, GIVEALLWEAPONS to MEKRAX,
  // carry the flag, and from 16, VERSION, on it is clear. A command added in the middle shifts
  // these bounds.
  for (int i = 5; i < commands.Count(); ++i) EXPECT_EQ(commands.At(i)->CheatFlag, i < 16 ? 1 : 0) << i;
}

TEST_F(GameConsole, EveryNameIsRegisteredOnce) {
  // The player's settings and GIMME_CHARGE are registered here alone: a
  // second SHOWFPS would run too and undo the first.
  for (const auto& names : {Names(ConsoleSymbols()), Names(ConsoleCommands()), Names(ConsoleVariables())}) {
    const std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
  }
  // The 33 commands and 13 variables share the symbol list, which makes 46.
  EXPECT_EQ(ConsoleSymbols().Count(), 46);
  const int before = DebugFlags;
  RunConsoleLine("SHOWFPS");
  // The command flips its bit, so a name registered twice would flip it twice and leave the flags
  // as they were.
  EXPECT_EQ(DebugFlags, before ^ DebugFlag_FrameRate);
}

TEST_F(GameConsole, RegisteringClearsTheLowTenDebugFlagsAndSetsStartValues) {
  for (int species : {0, 1, 2}) {
    SCOPED_TRACE(species);
    // The old symbols go first, or the second registration would add each game name again. The
    // species is set before registering because the lean scale depends on it.
    ConsoleSymbols_DestroyAll();
    Kez.PlayerSpecies = species;
    // Every global gets a value that differs from its start value, so a match afterwards shows
    // that registering wrote it.
    DebugFlags = -1;
    TimeScale = 2 * ONE_FIXED;
    LeanScale = 7 * ONE_FIXED;
    DopplerShift = 0;
    CrouchMode = 1;
    GameSoundsEnabled = 0;
    LightIntensityScale = 3;
    CloakShimmerPhase = 4;
    ObjectLightingOverride = 5;
    GameVariables_Register();
    GameCommands_Register();
    // All bits were set, so this shows bits 0 to 9 cleared and bit 10 upwards kept.
    EXPECT_EQ(DebugFlags, ~0x3ff);
    EXPECT_EQ(TimeScale, ONE_FIXED);
    // Species 2 starts with three times the lean of the others.
    EXPECT_EQ(LeanScale, species == 2 ? 3 * ONE_FIXED : ONE_FIXED);
    EXPECT_EQ(DopplerShift, 1);
    EXPECT_EQ(CrouchMode, 0);
    EXPECT_EQ(GameSoundsEnabled, 1);
    EXPECT_EQ(LightIntensityScale, ONE_FIXED);
    EXPECT_EQ(CloakShimmerPhase, 0);
    EXPECT_EQ(ObjectLightingOverride, 0);
  }
}

TEST_F(GameConsole, CommandsCallTheirOwnersWithTheirArguments) {
  // The table also fixes how arguments are read. A missing number counts as 0, so MARINEBOT alone
  // asks for bot 0. One blank after the command is dropped and the rest is kept, so SAY with two
  // blanks sends " hi". A volume outside 0 to 127 is ignored, not clamped.
  const struct {
    const char* line;
    std::vector<std::string> calls;
  } cases[] = {
      {"GIVEALLWEAPONS", {"give all weapons"}},
      {"gimme_charge", {"gimme charge"}},
      {"OZRAKBOT", {"ozrak bot"}},
      {"MARINEBOT 3", {"marine bot 3"}},
      {"MARINEBOT", {"marine bot 0"}},
      {"VORROBOT 2", {"vorrak bot 2"}},
      {"VORROZRAKBOT", {"vorrozrak bot"}},
      {"WARDENBOT", {"warden bot"}},
      {"MEKRAX", {"mekrax bot"}},
      {"VERSION", {"version"}},
      {"SAY  hi", {"chat [ hi] 0"}},
      {"SAY", {"chat [] 0"}},
      {"SAY_SPECIES x", {"chat [x] 1"}},
      {"ID_PLAYER", {"identify player"}},
      {"DETAIL_LEVEL_MAX", {"detail max"}},
      {"DETAIL_LEVEL_MIN", {"detail min"}},
      {"SCREENSHOT", {"screenshot"}},
      {"SAVESLEFT", {"saves left"}},
      {"CDSTOP", {"music stop"}},
      // The track number goes to the music as typed: a track that does not
      // exist plays nothing.
      {"CDPLAY 3", {"music init", "music stop", "play once 3"}},
      {"CDPLAY -1", {"music init", "music stop", "play once -1"}},
      {"CDPLAY 99999", {"music init", "music stop", "play once 99999"}},
      {"CDPLAYLOOP 2", {"music init", "music stop", "play looped 2"}},
      {"CDVOLUME 0", {"music volume 0"}},
      {"CDVOLUME 127", {"music volume 127"}},
      {"CDVOLUME 128", {}},
      {"CDVOLUME -1", {}},
      {"CDVOLUME", {"music volume 0"}},
      // Nobody to light outside a level.
      {"LIGHT", {}},
  };
  for (const auto& c : cases) {
    // The log is emptied for each line, so an entry that expects no calls cannot pass or fail on
    // the line before it.
    Calls.clear();
    RunConsoleLine(c.line);
    EXPECT_EQ(Calls, c.calls) << c.line;
  }

  // A music source that exists is not made again.
  MusicReady = 1;
  Calls.clear();
  RunConsoleLine("CDPLAYLOOP 4");
  // The stop is still made before the new track; just the init is left out.
  EXPECT_EQ(Calls, (std::vector<std::string>{"music stop", "play looped 4"}));

  DisplayBlock player{};
  player.Position = {100, -200, 300};
  PlayerDisplayBlock = &player;
  Calls.clear();
  RunConsoleLine("LIGHT");
  // The light is placed at the player's position. The same line in the table above had no player
  // block and made no call.
  EXPECT_EQ(Calls, std::vector<std::string>{"light 100 -200 300 kind 3"});
}

TEST_F(GameConsole, SaveAndLoadLinesAskForSlotsOneToEight) {
  // Slots are typed from 1 and stored from 0, so SAVE 8 stores 7. LOAD without a number reads 0,
  // which is outside 1 to 8 and leaves both requests at -1. The quick commands use slot 0, the
  // same one as SAVE 1.
  const struct {
    const char* line;
    int32_t save, load;
  } cases[] = {
      {"SAVE 8", 7, -1},     {"SAVE 1", 0, -1},  {"SAVE 0", -1, -1}, {"SAVE 9", -1, -1},
      {"SAVE -3", -1, -1},   {"LOAD", -1, -1},   {"LOAD 2", -1, 1},  {"load 8", -1, 7},
      {"QUICKSAVE", 0, -1},  {"QUICKLOAD", -1, 0},
  };
  for (const auto& c : cases) {
    // Both requests are reset for each line, so the -1 expected in the other column shows that
    // saving does not touch loading and the reverse.
    PendingSaveSlot = PendingLoadSlot = -1;
    RunConsoleLine(c.line);
    EXPECT_EQ(PendingSaveSlot, c.save) << c.line;
    EXPECT_EQ(PendingLoadSlot, c.load) << c.line;
  }
  // A second request before the frame takes the first replaces it.
  RunConsoleLine("SAVE 3");
  RunConsoleLine("SAVE 5");
  EXPECT_EQ(PendingSaveSlot, 4);
}

TEST_F(GameConsole, DisplayCommandsFlipTheirFlagsAndShowTheScore) {
  // Bit 10 lies outside the ten bits that registering clears. Seeing it survive each command shows
  // that a command flips its own bit and leaves the rest.
  DebugFlags = 1 << 10;
  RunConsoleLine("SHOWFPS");
  EXPECT_EQ(DebugFlags, (1 << 10) | DebugFlag_FrameRate);
  RunConsoleLine("showfps");
  EXPECT_EQ(DebugFlags, 1 << 10);
  RunConsoleLine("SHOWPOLYCOUNT");
  EXPECT_EQ(DebugFlags, (1 << 10) | (1 << 9));
  RunConsoleLine("SHOWPOLYCOUNT");
  EXPECT_EQ(DebugFlags, 1 << 10);

  RunConsoleLine("SHOW_SCORE");
  EXPECT_EQ(ScoreTableTimer, 5 * ONE_FIXED);

  RunConsoleLine("TIMESCALE 0.001");
  // 0.001 is about 65 in raw fixed point, below the minimum of 655, so the value is clamped up.
  EXPECT_EQ(TimeScale, 655);
  // Nothing was taken since set-up, so this single line also shows that the display commands above
  // print nothing.
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"TIMESCALE 1.000000 -> 0.009995"});
}

}  // namespace
