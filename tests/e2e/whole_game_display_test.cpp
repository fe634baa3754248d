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
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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
  // again: the run on data played before (the profile made, slot 1 saved).
  Driver(const std::string& logPath, const std::string& data, int games, bool again)
      : log_(logPath), walker_(&log_, &keys_), data_(data), games_(games), again_(again) {}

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
  // A key the level reads while it is down (operate): held across frames
  // of the level, since a press and let-go that reach the game within one
  // slow frame read as never down.
  bool HoldOverFrames(const std::string& key) {
    return Keys({"down", key}) && Frames(2) && Keys({"up", key, "wait", "20"});
  }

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
    // The play picture once the level has faded in and its description gone.
    if (!Walk(DoorA) || !Shot("play " + std::to_string(speciesRow))) return false;
    if (!Walk(Relic) || !Walk(Lever) || !TurnToward(LeverPlate)) return false;
    if (!HoldOverFrames("space") || !Await("CONSOLE: The shrine's door is unlocked")) return false;
    if (saveAndLoad && !SaveAndLoad()) return false;
    if (!Walk(DoorB) || !Walk(Shrine, "CONSOLE: The shrine is reached")) return false;
    return PageFrames(2) && Shot("stats " + std::to_string(speciesRow)) && Tap("x") && Await("PROFILE: best run") && Await("EXIT: completed-level stats screen took a key") &&
           Await("MENU: page " + std::to_string(episodePage) + " row 0 keys up") && Refocus() && MenuKey("Escape", 9, 0) &&
           MenuKey("Escape", 0, 0);
  }

  // Frames of the level gone by, so that what a key did has been done.
  bool Frames(int n) { return log_.AwaitMore(n, LineWaitMs) || Fail("the level's frames stopped"); }
  // The statistics page's frames (the sound fades on them).
  bool PageFrames(int n) { return log_.AwaitMore(n, LineWaitMs, "SOUND: master") || Fail("the page's frames stopped"); }

  // A screenshot by PrintScreen, held until the game wrote it (a press let
  // go within one frame asks for none), kept under name.
  bool Shot(const std::string& name) {
    std::string path;
    for (int i = 0; i < 100 && path.empty(); ++i) {
      char file[24];
      std::snprintf(file, sizeof file, "/kez%02d.bmp", i);
      if (!std::filesystem::exists(data_ + file)) path = data_ + file;
    }
    if (path.empty() || !Keys({"down", "Print"})) return Fail("no screenshot " + name);
    for (int waited = 0; !std::filesystem::exists(path) && waited < LineWaitMs; waited += 20) usleep(20000);
    if (!Keys({"up", "Print", "wait", "20"})) return false;
    shots_[name] = kez_test::ReadFile(path);
    return !shots_[name].empty() || Fail("no screenshot " + name);
  }

  // The console's "god", then the game saved to slot 1 from the in-game
  // menu and loaded from it again. The menu pauses the level: its first
  // traced frame after a slot's Return is the one that saved or loaded.
  bool SaveAndLoad() {
    if (!(Shot("view") && Tap("grave") && Frames(2) && Shot("console") && Keys({"type", "god"}) && Tap("Return") &&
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
    if (again_) {
      // The profile page opens on Tester: Return goes on to the main menu;
      // its second row opens the load page.
      if (!(Await("MENU: page 6 row 0 keys up") && MenuKey("Return", 0, 0) && MenuKey("Down", 0, 1) &&
            MenuKey("Return", 48, 0) && Shot("load") && MenuKey("Escape", 0, 0)))
        return false;
      return Quit();
    }
    // A new profile, and the main menu.
    if (!(Await("MENU: page 6 row 0 keys up") && MenuKey("Return", 7, 0, false) && Keys({"type", "Tester"}) &&
          Await("MENU: text \"Tester\"") && MenuKey("Return", 7, 1) && MenuKey("Return", 0, 0) && Shot("menu")))
      return false;
    static const struct {
      int row, page;
    } species[] = {{0, 11}, {1, 10}, {2, 12}};
    for (int i = 0; i < games_; ++i)
      if (!PlaySpecies(species[i].row, species[i].page, i == 0)) return false;
    return Quit();
  }

  // From the main menu's first row: Quit, and the credits ended by a key.
  bool Quit() {
    return MenuKey("Up", 0, 8) && Keys({"down", "Return"}) && Await("INTRO: credits") && Keys({"up", "Return"}) &&
           Shot("credits") && Tap("x") && Await("EXIT: returning from main");
  }

  const std::string& Error() const { return error_; }
  const std::map<std::string, std::string>& Shots() const { return shots_; }
  const std::vector<std::string>& Log() const { return log_.All(); }

 private:
  bool Fail(const std::string& why) {
    if (error_.empty() || error_ != why) error_ = why;
    return false;
  }
  LogFollower log_;
  kez_test::XKeysSession keys_;
  kez_test::Walker walker_;
  std::string data_;
  int games_;
  bool again_;
  std::string error_;
  std::map<std::string, std::string> shots_;
};

struct WholeRun {
  kez_test::ProcessResult game;
  std::string error;  // the driver's
  std::vector<std::string> log;
  std::vector<std::string> exits;  // the log's "EXIT: " lines
  std::map<std::string, std::string> shots;  // the driver's screenshots by name
};

// The game on data, played by a driver through games species' games (or,
// again, on data played before).
WholeRun PlayWholeGame(const std::string& data, int games, bool again = false) {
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
  Driver driver(dir / "kez_log.txt", data, games, again);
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
  run.shots = driver.Shots();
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

// The first start on fresh kit data, played once for the cases that look
// at it and the second run on the same data.
struct FirstStart {
  kez_test::TempDir data;
  int made = -1;  // kezdata's exit status
  WholeRun run;
  FirstStart() {
    made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()}).exitStatus;
    if (made == 0) run = PlayWholeGame(data.path(), 3);
  }
};
const FirstStart& TheFirstStart() {
  static const FirstStart first;
  return first;
}

// A screenshot of the run's, read; an empty picture when it is missing.
kez_test::Picture ShotOf(const WholeRun& run, const std::string& name) {
  kez_test::Picture p;
  const auto at = run.shots.find(name);
  if (at == run.shots.end() || !kez_test::ReadBmp(at->second, &p) || p.width != 640 || p.height != 480)
    ADD_FAILURE() << "no 640x480 screenshot \"" << name << "\"";
  return p;
}

// The share of a picture's pixels that are not black.
double LitShare(const kez_test::Picture& p) {
  size_t lit = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) lit += p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2] > 30;
  return p.width ? double(lit) / (double(p.width) * p.height) : 0;
}

// Pixels of picture rows y0..y1 (from the bottom) that pass a test of
// their red, green and blue.
template <class Test>
int PixelsIn(const kez_test::Picture& p, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y <= y1 && p.width; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint8_t* bgr = p.At(x, y);
      n += test(bgr[2], bgr[1], bgr[0]);
    }
  return n;
}

// The species' heads-up display on its play picture, by each piece's hue
// (drawn at about half strength on this run's settings): the marine's
// green health digits in the top right panel, the Vorrak's blue health
// segments down the left, the Ozrak's red bar across the bottom. row: the
// species page's row (the Ozrak, the marine, the Vorrak).
void ExpectHudPieces(int row, const kez_test::Picture& p) {
  switch (row) {
    case 1:
      EXPECT_GT(PixelsIn(p, 560, 480 - 42, 639, 480 - 23,
                         [](int r, int g, int b) { return g >= 90 && g > r + 25 && g > b + 60; }),
                20);
      break;
    case 2:
      EXPECT_GT(PixelsIn(p, 0, 480 - 270, 44, 479,
                         [](int r, int g, int b) { return b >= 100 && b > r + 80 && b > g + 80; }),
                50);
      break;
    default:
      EXPECT_GT(PixelsIn(p, 0, 0, 639, 11, [](int r, int g, int b) { return r >= 100 && r > g + 50 && r > b + 80; }),
                640 * 12 / 4);
  }
}

// How much yellower (red and green over blue) the box of picture rows
// y0..y1 (from the bottom) is, summed.
long Yellowness(const kez_test::Picture& p, int x0, int y0, int x1, int y1) {
  long sum = 0;
  for (int y = y0; y <= y1 && p.width; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint8_t* bgr = p.At(x, y);
      sum += (bgr[2] + bgr[1]) / 2 - bgr[0];
    }
  return sum;
}

// The menus' pages as text over their backdrop: a lit pixel brighter than
// the backdrop's blue, leaving out the light bar that sweeps the backdrop
// from top to bottom (its columns and their edges) and the frame rate in
// the top left corner.
class MenuText {
 public:
  explicit MenuText(const kez_test::Picture& p) : p_(p), bar_(size_t(p.width), false) {
    for (int x = 0; x < p.width; ++x) {
      int lit = 0;
      for (int y = 0; y < p.height; ++y) lit += Sum(x, y) > 300;
      if (lit > p.height * 9 / 10)
        for (int e = std::max(0, x - 2); e <= std::min(p.width - 1, x + 2); ++e) bar_[size_t(e)] = true;
    }
  }
  // Text pixels in the box (y from the top).
  int In(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(p_.height - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(p_.width - 1, x1); ++x)
        n += !bar_[size_t(x)] && !(x < 110 && y < 80) && Sum(x, y) > 150;
    return n;
  }

 private:
  int Sum(int x, int y) const {
    const uint8_t* c = p_.At(x, p_.height - 1 - y);
    return c[0] + c[1] + c[2];
  }
  const kez_test::Picture& p_;
  std::vector<bool> bar_;
};

TEST(WholeGame, FirstStartAGameOfEachSpeciesAndTheCredits) {
  const FirstStart& first = TheFirstStart();
  ASSERT_EQ(first.made, 0);
  const WholeRun& run = first.run;
  const kez_test::TempDir& data = first.data;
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

TEST(WholeGame, TheScreensOfTheFirstStart) {
  const WholeRun& run = TheFirstStart().run;
  // A screenshot missing below is told by how the run failed.
  EXPECT_EQ(run.error, "");
  // The main menu: its title round (320, 85), nine rows from y 145, 30
  // apart, with nothing between them but the selected first row's glow.
  const kez_test::Picture menu = ShotOf(run, "menu");
  EXPECT_GT(LitShare(menu), 0.05);
  const MenuText menuText(menu);
  EXPECT_GT(menuText.In(220, 70, 420, 102), 500);
  for (int r = 0; r < 9; ++r) {
    EXPECT_GT(menuText.In(150, 150 + 30 * r, 490, 168 + 30 * r), 100) << "row " << r;
    if (r > 0) {
      EXPECT_LT(menuText.In(150, 172 + 30 * r, 490, 176 + 30 * r), 40) << "after row " << r;
    }
  }
  // Each species' play, and its statistics page: the green title near
  // (320, 20) and the middle band black.
  for (int species = 0; species < 3; ++species) {
    SCOPED_TRACE(species);
    const kez_test::Picture play = ShotOf(run, "play " + std::to_string(species));
    EXPECT_GT(LitShare(play), 0.05);
    ExpectHudPieces(species, play);
    int green = 0;
    double black = 0;
    kez_test::LookAtStatsPage(ShotOf(run, "stats " + std::to_string(species)), &green, &black);
    EXPECT_GT(green, 0);
    EXPECT_GE(black, 0.95);
  }
  // The console's band (its typing line) is yellower open than the view
  // without it.
  const int band = (470 - 170 + 1) * (357 - 340 + 1);
  EXPECT_GT(Yellowness(ShotOf(run, "console"), 170, 340, 470, 357),
            Yellowness(ShotOf(run, "view"), 170, 340, 470, 357) + 2 * band);
  // The credits' text only between y 60 and 400 (a line whose baseline
  // lies on 400 hangs its descenders three rows lower).
  const kez_test::Picture credits = ShotOf(run, "credits");
  const MenuText creditsText(credits);
  EXPECT_GT(creditsText.In(0, 60, 639, 400), 100);
  EXPECT_EQ(creditsText.In(0, 0, 639, 59) + creditsText.In(0, 404, 639, 479), 0);
}

TEST(WholeGame, ASecondRunOpensOnTheProfileAndListsTheSave) {
  const FirstStart& first = TheFirstStart();
  ASSERT_EQ(first.made, 0);
  const WholeRun run = PlayWholeGame(first.data.path(), 0, true);
  ExpectCleanEnd(run);
  // No profile made: the main menu came with Tester's.
  EXPECT_FALSE(std::filesystem::exists(first.data / "user_profiles/Player.prf"));
  // The load page: slot 1 (the selected row, y 144..178) holds the Ozrak's
  // save, its species name at the left, where the empty slot 2 below has
  // nothing.
  const kez_test::Picture load = ShotOf(run, "load");
  const MenuText loadText(load);
  EXPECT_GT(loadText.In(60, 146, 249, 176), 20);
  EXPECT_EQ(loadText.In(60, 180, 249, 210), 0);
}

}  // namespace whole_game_test

#endif
