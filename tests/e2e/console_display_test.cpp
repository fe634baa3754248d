// The console in the running game: startup.cfg's lines run through the
// interpreter at the level start (a command, a variable set and shown, a
// line nothing takes), and while the console is open the player's keys
// move nothing. The game's own lines: a slower clock, an expansion and a
// key bound to the frame-rate display. On the screen: the console's line
// under the block of message lines while it is open, and both gone when it
// closes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

const char* const ConsoleScript =
    "load press Return\n"
    "2 press Backquote\n"
    "10 log opened\n"
    "11 down Up\n"
    "30 up Up\n"
    "32 log typed\n"
    "33 press Backquote\n"
    "35 log closed\n"
    "36 down Up\n"
    "55 up Up\n"
    "57 log walked\n"
    "58 press Escape\n"
    "60 press Up\n"
    "62 press Return\n"
    "64 press Down\n"
    "66 press Return\n";

// startup.cfg in the kit for as long as the object lives.
class StartupFile {
 public:
  explicit StartupFile(const std::string& text, const std::string& dir = kez_test::KitDir())
      : path_(dir + "/startup.cfg") {
    kez_test::WriteFile(path_, text);
  }
  ~StartupFile() { std::remove(path_.c_str()); }
  StartupFile(const StartupFile&) = delete;
  StartupFile& operator=(const StartupFile&) = delete;

 private:
  std::string path_;
};

// The log's console lines from the one that starts with first on.
std::vector<std::string> ConsoleLinesFrom(const std::vector<std::string>& log, const std::string& first) {
  std::vector<std::string> lines;
  for (const std::string& l : log) {
    if (lines.empty() && l != first) continue;
    if (l.rfind("CONSOLE: ", 0) == 0) lines.push_back(l);
  }
  return lines;
}

TEST(ConsoleRun, StartupLinesRunAndAnOpenConsoleHoldsThePlayerStill) {
  ASSERT_FALSE(kez_test::KitDir().empty()) << kez_test::KitError();
  kez_test::ScriptedRun run;
  {
    StartupFile startup("listcmd\nexpv 1\nexpv\nnosuchword\n");
    run = kez_test::PlayScript(ConsoleScript, {.shots = 0});
  }
  kez_test::ExpectCleanExit(run);

  const std::vector<std::string> lines = ConsoleLinesFrom(run.log, "CONSOLE: EXECUTING BATCH FILE startup.cfg");
  const std::vector<std::string> expected = {
      "CONSOLE: EXECUTING BATCH FILE startup.cfg",
      "CONSOLE: LIST OF ALL CONSOLE COMMANDS:",
      "CONSOLE: \"LISTCMD\" LIST ALL CONSOLE COMMANDS",
      "CONSOLE: \"LISTEXP\" LIST ALL TEXT EXPANSIONS",
      "CONSOLE: \"LISTVAR\" LIST ALL CONSOLE VARIABLES",
      "CONSOLE: \"LISTBIND\" LIST ALL KEY BINDINGS",
      "CONSOLE: \"UNBIND-ALL\" GET RID OF ALL KEY BINDINGS",
      "CONSOLE: \"GIVEALLWEAPONS\" BE CAREFUL WHAT YOU WISH FOR",
  };
  // The game's 28 commands follow the console's own five.
  ASSERT_GE(lines.size(), 37u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  EXPECT_EQ(lines[34], "CONSOLE: \"SAVESLEFT\" ");
  EXPECT_EQ(lines[35], "CONSOLE: EXPV 0 -> 1");
  EXPECT_EQ(lines[36], "CONSOLE: EXPV = 1 INT:(0,1) (VERBOSE REPORTS OF TEXT EXPANSIONS)");
  // The last line is taken by no rule and prints nothing.
  for (const std::string& l : run.log) EXPECT_EQ(l.find("NOSUCHWORD"), std::string::npos) << l;

  kez_test::TracePoint opened, typed, closed, walked;
  ASSERT_TRUE(kez_test::PositionAt(run.log, "opened", &opened));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "typed", &typed));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "closed", &closed));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "walked", &walked));
  EXPECT_EQ(typed.x, opened.x);
  EXPECT_EQ(typed.y, opened.y);
  EXPECT_EQ(typed.z, opened.z);
  // Facing +z from the start, the closed console lets the same keys walk.
  EXPECT_GT(walked.z - closed.z, 300);
}

// In the hive (its corridors are long enough for 30 frames of running):
// the player turns to face the corridors, walks through the proximity door
// and stops; then 30 frames of Up from rest, and the screen before and
// after F6. The steps before the 30 frames take twice the frames on a clock
// of half speed.
std::string HiveScript(int slow) {
  const int k = slow ? 2 : 1;
  std::string s = "load press Return\n10 mouse 600 0\n12 down Up\n";
  auto at = [&](int frame, const std::string& step) { s += std::to_string(frame) + " " + step + "\n"; };
  at(12 + 22 * k, "up Up");
  const int go = 12 + 38 * k;
  at(go, "log start");
  at(go, "down Up");
  at(go + 30, "up Up");
  at(go + 31, "log walked");
  at(go + 34, "shot");
  at(go + 35, "press F6");
  at(go + 38, "shot");
  at(go + 40, "press Escape");
  at(go + 42, "press Up");
  at(go + 44, "press Return");
  at(go + 46, "press Down");
  at(go + 48, "press Return");
  return s;
}

// Pure white pixels in the screen's top-left corner, where the frame rate
// is written, left of the message lines' column (from x 170 on a screen 640
// wide).
int WhitePixelsNearTheFrameRate(const kez_test::Picture& p) {
  int n = 0;
  for (int row = 10; row < 50; ++row)
    for (int x = 10; x < 165; ++x) {
      const uint8_t* bgr = p.At(x, p.height - 1 - row);
      n += bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255;
    }
  return n;
}

double DistanceWalked(const kez_test::ScriptedRun& run) {
  kez_test::TracePoint start, walked;
  EXPECT_TRUE(kez_test::PositionAt(run.log, "start", &start));
  EXPECT_TRUE(kez_test::PositionAt(run.log, "walked", &walked));
  return std::hypot(double(walked.x - start.x), double(walked.z - start.z));
}

TEST(ConsoleRun, StartupSlowsTimeDefinesAnExpansionAndBindsTheFrameRate) {
  // The hive without its creatures: their strikes would change the way
  // walked that the run measures.
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {}, &error)) << error;
  kez_test::ScriptOptions options;
  options.screen = "640x480";
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  options.dataDir = data.path();
  kez_test::ScriptedRun slow;
  {
    StartupFile startup("timescale 0.5\nexp+ gg giveallweapons\nlistexp\nbind f6 showfps\n", data.path());
    slow = kez_test::PlayScript(HiveScript(1), options);
  }
  // Each run starts as a new player.
  std::filesystem::remove_all(data / "user_profiles");
  options.shots = 0;
  const kez_test::ScriptedRun normal = kez_test::PlayScript(HiveScript(0), options);
  kez_test::ExpectCleanExit(slow);
  kez_test::ExpectCleanExit(normal);

  for (const char* line : {"CONSOLE: TIMESCALE 1.000000 -> 0.500000",
                           "CONSOLE: EXPANSION DEFINED: \"GG\" -> \"GIVEALLWEAPONS\"",
                           "CONSOLE: \"GG\" -> \"GIVEALLWEAPONS\""})
    EXPECT_EQ(kez_test::CountLines(slow.log, line), 1) << line;

  // Half the clock: less than half the way, as the start from rest takes
  // up more of it, but more than two fifths.
  const double slowWay = DistanceWalked(slow), normalWay = DistanceWalked(normal);
  ASSERT_GT(normalWay, 5000);
  EXPECT_GE(slowWay, normalWay * 0.4) << slowWay << " of " << normalWay;
  EXPECT_LE(slowWay, normalWay * 0.6) << slowWay << " of " << normalWay;

  ASSERT_EQ(slow.shots.size(), 2u);
  kez_test::Picture before, after;
  ASSERT_TRUE(kez_test::ReadBmp(slow.shots[0], &before));
  ASSERT_TRUE(kez_test::ReadBmp(slow.shots[1], &after));
  EXPECT_EQ(WhitePixelsNearTheFrameRate(before), 0);
  EXPECT_GT(WhitePixelsNearTheFrameRate(after), 20);
}

// Standing still in the temple once the level has faded in: a screenshot;
// the console opened, a command typed and entered, and a screenshot once
// the block has come down, the listing is typed out and the line has faded
// in; the line recalled and entered again; once that listing is typed, the
// console closed and a screenshot half a second later.
const char* const OnScreenScript =
    "load press Return\n"
    "65 shot\n"
    "66 press Backquote\n"
    "68 type listcmd\n"
    "69 press Return\n"
    "125 shot\n"
    "127 press Up\n"
    "129 press Return\n"
    "185 press Backquote\n"
    "200 shot\n"
    "202 press Escape\n"
    "204 press Up\n"
    "206 press Return\n"
    "208 press Down\n"
    "210 press Return\n";

// Screen rows counted from the top.
const uint8_t* Pixel(const kez_test::Picture& p, int x, int y) { return p.At(x, p.height - 1 - y); }

// The mean of each colour (red, green, blue) over a band of rows.
std::vector<double> BandMeans(const kez_test::Picture& p, int x0, int x1, int y0, int y1) {
  std::vector<double> sum(3, 0.0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += Pixel(p, x, y)[2 - c];
  for (double& v : sum) v /= double((x1 - x0) * (y1 - y0));
  return sum;
}

bool Whitish(const uint8_t* bgr) { return bgr[0] >= 150 && bgr[1] >= 150 && bgr[2] >= 150; }

TEST(ConsoleRun, TheOpenConsoleShowsItsLineUnderTheBlockOfLines) {
  ASSERT_FALSE(kez_test::KitDir().empty()) << kez_test::KitError();
  kez_test::ScriptOptions options;
  options.screen = "640x480";
  options.shots = 3;
  const kez_test::ScriptedRun run = kez_test::PlayScript(OnScreenScript, options);
  kez_test::ExpectCleanExit(run);
  EXPECT_EQ(kez_test::CountLines(run.log, "CONSOLE: LIST OF ALL CONSOLE COMMANDS:"), 2);

  ASSERT_EQ(run.shots.size(), 3u);
  kez_test::Picture still, open, closed;
  ASSERT_TRUE(kez_test::ReadBmp(run.shots[0], &still));
  ASSERT_TRUE(kez_test::ReadBmp(run.shots[1], &open));
  ASSERT_TRUE(kez_test::ReadBmp(run.shots[2], &closed));
  ASSERT_EQ(open.width, 640);
  ASSERT_EQ(open.height, 480);

  // The line's band, under 20 rows of 17 pixels: yellow added.
  const std::vector<double> before = BandMeans(still, 170, 470, 340, 357), line = BandMeans(open, 170, 470, 340, 357);
  EXPECT_GE(line[0] - before[0], 30) << line[0] << " " << before[0];
  EXPECT_GE(line[1] - before[1], 30) << line[1] << " " << before[1];
  EXPECT_LT(line[2] - before[2], 10) << line[2] << " " << before[2];
  // The line is gone once the console is closed.
  const std::vector<double> after = BandMeans(closed, 170, 470, 340, 357);
  EXPECT_LT(after[0] - before[0], 5) << after[0] << " " << before[0];

  // Text in the block: white pixels the still screen lacks, none of them left after closing.
  int text = 0, left = 0;
  for (int y = 0; y < 340; ++y)
    for (int x = 170; x < 470; ++x) {
      if (!Whitish(Pixel(open, x, y)) || Whitish(Pixel(still, x, y))) continue;
      ++text;
      left += Whitish(Pixel(closed, x, y));
    }
  EXPECT_GT(text, 500);
  EXPECT_EQ(left, 0);
}

}  // namespace
