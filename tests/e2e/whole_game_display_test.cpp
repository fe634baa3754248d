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
#include "test_support.h"

#ifdef KEZ_XKEYS_EXE

namespace whole_game_test {

using kez_test::LogFollower;

// Long enough for anything a slow, shared machine does between two lines.
constexpr int LineWaitMs = 180000;

// Marks on the route, world x and z: the way through door_a, the relic at
// the pickups' far end, a step toward the lever on the hall's +z wall (it
// is worked from there), and past door_b onto the shrine's floor.
struct Mark {
  int x, z, reach;
};
constexpr Mark DoorA = {1500, -270, 200};
constexpr Mark Relic = {4950, -60, 150};
constexpr Mark Lever = {4950, 350, 120};
constexpr Mark Shrine = {9000, 100, 150};

// The game's side of the run, driven from the test's thread; the first
// thing that failed in error.
class Driver {
 public:
  // games: how many of the species' games to play, in the order above.
  Driver(const std::string& logPath, int games) : log_(logPath), walker_(&log_, &keys_, 0), games_(games) {}

  bool Await(const std::string& prefix) {
    if (log_.Await(prefix, LineWaitMs)) return true;
    return Fail("no line \"" + prefix + "\" in the log");
  }
  bool Keys(const std::vector<std::string>& steps) { return keys_.Run(steps, &error_) || Fail(error_); }
  // A key the menus read while it is down: held until the page shows it
  // taken (on page, row), let go, and the menus seen to know it let go
  // (a page taking text reads the keys otherwise).
  bool MenuKey(const std::string& key, int page, int row, bool awaitLetGo = true) {
    const std::string at = "MENU: page " + std::to_string(page) + " row " + std::to_string(row) + " keys ";
    return Keys({"down", key}) && Await(at) && Keys({"up", key}) && (!awaitLetGo || Await(at + "up"));
  }
  // A key the game notes as pressed whenever it comes (the intro, the
  // loading screen, the statistics page, the console and pause keys).
  bool Tap(const std::string& key) { return Keys({"hold", key, "100"}); }

  // From the episode page to the statistics page and back to the main menu.
  bool PlaySpecies(int speciesRow, int episodePage, bool saveAndLoad) {
    walker_ = kez_test::Walker(&log_, &keys_, 0);
    if (!(MenuKey("Return", 9, 0) && (speciesRow == 0 || MenuKey("Down", 9, speciesRow)) &&
          MenuKey("Return", episodePage, 0) && MenuKey("Return", 44, 1)))
      return false;
    // Return on the difficulty page starts the level: its movie, then the
    // loading screen.
    if (!(Keys({"down", "Return"}) && Await("INTRO: fmvs/") && Keys({"up", "Return"}) && Tap("x") &&
          Await("LOADING: waiting for a key") && Tap("Return") && Await("PLAYER: at ")))
      return false;
    if (!Walk(DoorA) || !Walk(Relic) || !Walk(Lever)) return false;
    if (!Tap("x") || !Await("CONSOLE: The shrine's door is unlocked")) return false;
    if (saveAndLoad && !SaveAndLoad()) return false;
    if (!Walk(Shrine) || !Await("PROFILE: best run")) return false;
    return Tap("x") && Await("EXIT: completed-level stats screen took a key") &&
           Await("MENU: page " + std::to_string(episodePage) + " row 0 keys up") && MenuKey("Escape", 9, 0) &&
           MenuKey("Escape", 0, 0);
  }

  bool SaveAndLoad() {
    return Tap("grave") && Await("CONSOLE: ") && Keys({"type", "god", "hold", "Return", "100"}) &&
           Await("CONSOLE: IMMORTALITY ENABLED") && Tap("grave") && Tap("Escape") &&
           Await("MENU: in-game (pause) menu opened") && MenuKey("Down", 38, 1) && MenuKey("Return", 49, 0) &&
           Keys({"down", "Return"}) && Await("EXIT: ") && Keys({"up", "Return"});
  }

  bool Walk(const Mark& m) {
    std::string why;
    return walker_.WalkTo(m.x, m.z, m.reach, &why) || Fail(why);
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
      if (!PlaySpecies(species[i].row, species[i].page, false)) return false;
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

TEST(WholeGame, FirstStartAProfileAndTheCredits) {
  kez_test::TempDir data;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()}).exitStatus, 0);
  const WholeRun run = PlayWholeGame(data.path(), 0);
  ExpectCleanEnd(run);
  EXPECT_EQ(run.exits, std::vector<std::string>{"EXIT: returning from main"});
  EXPECT_EQ(kez_test::CountLines(run.log, "BOOT: Kez_MainMenus returned"), 1);
  EXPECT_EQ(kez_test::CountLines(run.log, "Kez_MainMenus: returning 0"), 1);
  // The new profile, and no other.
  std::vector<std::string> profiles;
  for (const auto& f : std::filesystem::directory_iterator(data / "user_profiles"))
    if (f.path().extension() == ".prf") profiles.push_back(f.path().filename().string());
  EXPECT_EQ(profiles, std::vector<std::string>{"Tester.prf"});
}

}  // namespace whole_game_test

#endif
