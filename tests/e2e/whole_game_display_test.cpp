// The whole game played as a person plays it, in one process from its first
// start to its quit: on fresh kit data (no profile), windowed on a 640x480
// X server of its own, every key and mouse move through the window system
// (kez_xkeys). The test follows the game's log (KEZ_TRACE_PLAYER: the
// menus' pages and rows, the intro's stages, the player's position) to know
// what each key did, so that the run is the same however slowly its frames
// come; the frames themselves are of a fixed time.
//
// The run: the intro's movies and titles ended by keys, a profile made, a
// game of each species (the Ozrak's, the marine's, the Vorrak's) from the
// species page to the statistics page, the levels walked by the mouse and
// the walk key toward marks on the temple's layout (which the marine's and
// the Vorrak's levels share), then Quit and the credits.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/real_play.h"
#include "support/scripted_run.h"
#include "le_bytes.h"
#include "test_support.h"

#ifdef KEZ_XKEYS_EXE

namespace whole_game_test {

using kez_test::LogFollower;

// Long enough for anything a slow, shared machine does between two lines.
constexpr int LineWaitMs = 180000;

// Marks on the route, world x and z: the way through door_a, the relic at
// the pickups' far end, a step toward the lever on the hall's +z wall (it
// is worked from there, facing it), before door_b and past it onto the
// shrine's floor.
struct Mark {
  int x, z, reach;
};
constexpr Mark DoorA = {1500, -270, 200};
constexpr Mark Relic = {4950, -60, 150};
constexpr Mark Lever = {4950, 350, 150};
constexpr Mark LeverPlate = {5000, 2900, 0};
constexpr Mark DoorB = {7500, 0, 200};
constexpr Mark Shrine = {9000, 0, 150};

// The game's side of the run, driven from the test's thread; the first
// thing that failed in error.
class Driver {
 public:
  // games: how many of the species' games to play, in the order above.
  Driver(const std::string& logPath, int games) : log_(logPath), walker_(&log_, &keys_), games_(games) {}

  bool Await(const std::string& prefix, std::string* line = nullptr) {
    if (log_.Await(prefix, LineWaitMs, line)) return true;
    return Fail("no line \"" + prefix + "\" in the log");
  }
  bool Keys(const std::vector<std::string>& steps) { return keys_.Run(steps, &error_) || Fail(error_); }
  // A key the menus read while it is down: held until the page shows it
  // taken (on page, row), let go, and the menus seen to know it let go
  // (a page taking text reads the keys otherwise). A page opened by a key
  // may show it let go at once. The window system takes a let-go followed
  // at once by a press of the same key for the key's repeat, which the game
  // ignores: a few milliseconds part them.
  bool MenuKey(const std::string& key, int page, int row, bool awaitLetGo = true) {
    const std::string at = "MENU: page " + std::to_string(page) + " row " + std::to_string(row) + " keys ";
    std::string line;
    return Keys({"down", key}) && Await(at, &line) && Keys({"up", key, "wait", "20"}) &&
           (!awaitLetGo || line == at + "up" || Await(at + "up"));
  }
  // The menus' display mode made the window anew: the focus the old one
  // had went with it, to whatever lies under the pointer.
  bool Refocus() { return Keys({"focus", "Nightspire"}); }
  // A key the game notes as pressed whenever it comes (the intro, the
  // loading screen, the statistics page, the console and pause keys).
  bool Tap(const std::string& key) { return Keys({"hold", key, "100"}); }

  // From the episode page to the statistics page and back to the main menu.
  bool PlaySpecies(int speciesRow, int episodePage, bool saveAndLoad) {
    walker_ = kez_test::Walker(&log_, &keys_);
    if (!MenuKey("Return", 9, 0)) return false;
    for (int row = 1; row <= speciesRow; ++row)
      if (!MenuKey("Down", 9, row)) return false;
    if (!(MenuKey("Return", episodePage, 0) && MenuKey("Return", 44, 1))) return false;
    // Return on the difficulty page starts the level: its movie, then the
    // loading screen.
    if (!(Keys({"down", "Return"}) && Await("INTRO: fmvs/") && Keys({"up", "Return"}) && Tap("x") &&
          Await("LOADING: waiting for a key") && Tap("Return") && Await("PLAYER: at ")))
      return false;
    if (!Walk(DoorA) || !Walk(Relic) || !Walk(Lever) || !TurnToward(LeverPlate)) return false;
    if (!Tap("space") || !Await("CONSOLE: The shrine's door is unlocked")) return false;
    if (saveAndLoad && !SaveAndLoad()) return false;
    if (!Walk(DoorB) || !Walk(Shrine, "CONSOLE: The shrine is reached")) return false;
    return Tap("x") && Await("PROFILE: best run") && Await("EXIT: completed-level stats screen took a key") &&
           Await("MENU: page " + std::to_string(episodePage) + " row 0 keys up") && Refocus() && MenuKey("Escape", 9, 0) &&
           MenuKey("Escape", 0, 0);
  }

  // Frames of the level gone by, so that what a key did has been done.
  bool Frames(int n) { return log_.AwaitFrames(n, LineWaitMs) || Fail("the level's frames stopped"); }

  // The console's "god", then the game saved to slot 1 from the in-game
  // menu and loaded from it again. The menu pauses the level: its first
  // traced frame after a slot's Return is the one that saved or loaded.
  bool SaveAndLoad() {
    if (!(Tap("grave") && Frames(2) && Keys({"type", "god"}) && Tap("Return") &&
          Await("CONSOLE: IMMORTALITY ENABLED") && Tap("grave") && Frames(2)))
      return false;
    if (!(Tap("Escape") && Await("MENU: in-game (pause) menu opened") && MenuKey("Down", 38, 1) &&
          MenuKey("Return", 49, 0) && Keys({"down", "Return"}) && Await("PLAYER: at ") &&
          Keys({"up", "Return", "wait", "20"})))
      return false;
    return Tap("Escape") && Await("MENU: in-game (pause) menu opened") && MenuKey("Down", 38, 1) &&
           MenuKey("Down", 38, 2) && MenuKey("Return", 48, 0) && Keys({"down", "Return"}) && Await("PLAYER: at ") &&
           Keys({"up", "Return", "wait", "20"}) && Frames(2);
  }

  bool Walk(const Mark& m, const std::string& until = "") {
    std::string why;
    return walker_.WalkTo(m.x, m.z, m.reach, &why, until) || Fail(why);
  }
  bool TurnToward(const Mark& m) {
    std::string why;
    return walker_.TurnToward(m.x, m.z, &why) || Fail(why);
  }

  bool Run() {
    // The intro: a key ends each logo movie and the titles.
    if (!(Keys({"focus", "Nightspire"}) && Await("INTRO: fmvs/logos.bik") && Tap("x") &&
          Await("INTRO: fmvs/ulvane.smk") && Tap("x") && Await("INTRO: titles") && Tap("x")))
      return false;
    // A new profile, and the main menu.
    if (!(Await("MENU: page 6 row 0 keys up") && MenuKey("Return", 7, 0, false) && Keys({"type", "Tester"}) &&
          Await("MENU: text \"Tester\"") && MenuKey("Return", 7, 1) && MenuKey("Return", 0, 0)))
      return false;
    static const struct {
      int row, page;
    } species[] = {{0, 11}, {1, 10}, {2, 12}};
    for (int i = 0; i < games_; ++i)
      if (!PlaySpecies(species[i].row, species[i].page, i == 0)) return false;
    // Quit, and the credits ended by a key.
    return MenuKey("Up", 0, 8) && Keys({"down", "Return"}) && Await("INTRO: credits") && Keys({"up", "Return"}) &&
           Tap("x") && Await("EXIT: returning from main");
  }

  const std::string& Error() const { return error_; }
  const std::vector<std::string>& Log() const { return log_.All(); }

 private:
  bool Fail(const std::string& why) {
    if (error_.empty() || error_ != why) error_ = why;
    return false;
  }
  LogFollower log_;
  kez_test::XKeysSession keys_;
  kez_test::Walker walker_;
  int games_;
  std::string error_;
};

struct WholeRun {
  kez_test::ProcessResult game;
  std::string error;  // the driver's
  std::vector<std::string> log;
  std::vector<std::string> exits;  // the log's "EXIT: " lines
};

// The game on data, played by a driver through games species' games.
WholeRun PlayWholeGame(const std::string& data, int games) {
  WholeRun run;
  kez_test::PrivateXServer x("640x480");
  if (x.Display().empty()) {
    run.error = "no Xvfb";
    return run;
  }
  // A key held across a slow frame must not repeat.
  if (Display* d = XOpenDisplay(x.Display().c_str())) {
    XAutoRepeatOff(d);
    XCloseDisplay(d);
  }
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  // kez_xkeys, run by the driver, plays into the private server.
  const char* outer = std::getenv("DISPLAY");
  const std::string outerDisplay = outer ? outer : "";
  setenv("DISPLAY", x.Display().c_str(), 1);
  Driver driver(dir / "kez_log.txt", games);
  run.game = kez_test::RunGameWhile(
      game, {"-p", data, "-w"},
      {"DISPLAY=" + x.Display(), "KEZ_DATA", "KEZ_TEST_LEVEL", "KEZ_INPUT_SCRIPT", "KEZ_SPECIES", "ALSOFT_DRIVERS=null",
       "KEZ_FIXED_FRAME_MS=33", "KEZ_TRACE_PLAYER=1", "KEZ_RANDOM_SEED=1"},
      [&] { return driver.Run(); });
  if (outerDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", outerDisplay.c_str(), 1);
  run.error = driver.Error();
  run.log = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
  for (const std::string& l : run.log)
    if (l.rfind("EXIT: ", 0) == 0) run.exits.push_back(l);
  if (!run.error.empty()) {
    run.error += "\nthe log ends:\n";
    for (size_t i = run.log.size() > 40 ? run.log.size() - 40 : 0; i < run.log.size(); ++i)
      run.error += run.log[i] + "\n";
  }
  return run;
}

void ExpectCleanEnd(const WholeRun& run) {
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.game.exitStatus, 0) << run.game.err;
  EXPECT_EQ(run.game.err.find("Sanitizer"), std::string::npos) << run.game.err;
  ASSERT_FALSE(run.exits.empty());
  EXPECT_EQ(run.exits.back(), "EXIT: returning from main");
}

// The lines starting with prefix, in order.
std::vector<std::string> LinesStarting(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

TEST(WholeGame, FirstStartAGameOfEachSpeciesAndTheCredits) {
  kez_test::TempDir data;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()}).exitStatus, 0);
  const WholeRun run = PlayWholeGame(data.path(), 3);
  ExpectCleanEnd(run);
  const std::string stats = "EXIT: completed-level stats screen took a key - leaving the level";
  const std::string ended = "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)";
  EXPECT_EQ(run.exits,
            (std::vector<std::string>{stats, ended, stats, ended, stats, ended, "EXIT: returning from main"}));
  EXPECT_EQ(kez_test::CountLines(run.log, "BOOT: Kez_MainMenus returned"), 4);
  EXPECT_EQ(kez_test::CountLines(run.log, "Kez_MainMenus: returning 1"), 3);
  EXPECT_EQ(kez_test::CountLines(run.log, "Kez_MainMenus: returning 0"), 1);
  EXPECT_EQ(LinesStarting(run.log, "LEVEL: env="),
            (std::vector<std::string>{"LEVEL: env=0 species=2 network=0", "LEVEL: env=0 species=0 network=0",
                                      "LEVEL: env=0 species=1 network=0"}));
  // The Ozrak's game: the console's god, and the in-game menu opened to
  // save and to load.
  EXPECT_EQ(kez_test::CountLines(run.log, "MENU: in-game (pause) menu opened"), 2);
  EXPECT_EQ(kez_test::CountLines(run.log, "CONSOLE: IMMORTALITY ENABLED"), 1);

  // The new profile, and no other.
  std::vector<std::string> profiles;
  for (const auto& f : std::filesystem::directory_iterator(data / "user_profiles"))
    if (f.path().extension() == ".prf") profiles.push_back(f.path().filename().string());
  EXPECT_EQ(profiles, std::vector<std::string>{"Tester.prf"});
  // The save's header: its block type and size, the magic, the Ozrak's
  // episode 0 at difficulty 1.
  const std::string sav = kez_test::ReadFile(data / "user_profiles/Tester_1.sav");
  ASSERT_GE(sav.size(), 28u);
  const auto* save = reinterpret_cast<const uint8_t*>(sav.data());
  EXPECT_EQ(kez_test::I32At(save), 0);
  EXPECT_EQ(kez_test::I32At(save + 4), 28);
  EXPECT_EQ(sav.substr(8, 8), "KEZSAVE0");
  EXPECT_EQ(save[16], 2);
  EXPECT_EQ(save[17], 0);
  EXPECT_EQ(save[24], 1);
  // Episode 0 of each species played through; each run's time in its best
  // run record (difficulty 1; the marine's level 0, the Vorrak's 6, the
  // Ozrak's 13), as the game said as the statistics page left.
  const std::string prf = kez_test::ReadFile(data / "user_profiles/Tester.prf");
  ASSERT_EQ(prf.size(), 44632u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(prf.data());
  for (int at : {44, 60, 76}) EXPECT_EQ(bytes[at], 2) << "byte " << at;
  const std::vector<std::string> best = LinesStarting(run.log, "PROFILE: best run");
  ASSERT_EQ(best.size(), 3u);
  const int records[] = {14864, 11536, 13072};  // in the order played
  for (size_t i = 0; i < best.size(); ++i) {
    SCOPED_TRACE(best[i]);
    int difficulty, level, at, time[3];
    ASSERT_EQ(std::sscanf(best[i].c_str(), "PROFILE: best run difficulty %d level %d at byte %d time %d %d %d",
                          &difficulty, &level, &at, &time[0], &time[1], &time[2]),
              6);
    EXPECT_EQ(difficulty, 1);
    EXPECT_EQ(at, records[i]);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(kez_test::I32At(bytes + records[i] + 4 * (43 + w)), time[w]) << "word " << 43 + w;
  }
}

}  // namespace whole_game_test

#endif
