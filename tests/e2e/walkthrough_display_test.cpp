// The demo temple played as a person would: the game starts on the kit's
// data, a key press leaves the loading screen, the mouse turns the camera,
// a screenshot is taken and the in-game menu quits.
//
// The golden picture is taken on a given frame of a frame-stamped input
// script at a fixed frame time, so the camera stands in the same place on
// any machine, however busy: the picture differs from the golden one only
// by what another renderer draws differently (see MaxMeanDifference). A
// second, short run plays real key presses and mouse motion into the X
// display through XTest (kez_xkeys, tests/e2e/xkeys.cpp) and checks they
// move and turn the player, with no picture taken at a time.
//
// The golden picture, tests/e2e/golden/walkthrough.ppm (the screenshot
// averaged down to 160 x 90), is made by running this test with
// KEZ_WRITE_GOLDEN set, from the build directory:
//   KEZ_WRITE_GOLDEN=1 ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x720x24"
//       tests/test_e2e_display --gtest_filter='WalkThrough.*'
// and is checked in after a look at the screenshot it came from (the test
// leaves it as walkthrough.bmp in its working directory, build/tests).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

#ifdef KEZ_XKEYS_EXE

namespace {

const char* const WalkthroughWaitScreenLine = "LOADING: waiting for a key";
const char* const GoldenPath = KEZ_SOURCE_DIR "/tests/e2e/golden/walkthrough.ppm";
constexpr int SmallWidth = 160, SmallHeight = 90;

// The script: leave the loading screen, turn right with the mouse toward
// the hall over four frames, take the picture. The walking is tested in
// process and by the temple's scripted runs.
const char* const WalkthroughScript =
    "load press Return\n"
    "5 mouse 64 0\n"
    "6 mouse 64 0\n"
    "7 mouse 64 0\n"
    "8 mouse 64 0\n"
    "20 shot\n"
    "25 press Escape\n"
    "27 press Up\n"
    "29 press Return\n"
    "31 press Down\n"
    "33 press Return\n";

struct WalkPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// A 24-bit uncompressed BMP, bottom row first, rows padded to 4 bytes.
bool ReadBmp(const std::string& bytes, WalkPicture* p) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offset = kez_test::LittleEndian(bytes, 10, 4);
  const int width = int(kez_test::LittleEndian(bytes, 18, 4)), height = int(kez_test::LittleEndian(bytes, 22, 4));
  if (kez_test::LittleEndian(bytes, 28, 2) != 24 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return false;
  const size_t row = size_t(width) * 3 + (width & 3);
  if (offset + row * height > bytes.size()) return false;
  p->width = width, p->height = height;
  p->rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        p->rgb[(size_t(height - 1 - y) * width + x) * 3 + c] = uint8_t(bytes[offset + row * y + x * 3 + 2 - c]);
  return true;
}

// The mean colour of each of SmallWidth x SmallHeight blocks.
WalkPicture Shrink(const WalkPicture& p) {
  WalkPicture s;
  s.width = SmallWidth, s.height = SmallHeight;
  s.rgb.resize(size_t(SmallWidth) * SmallHeight * 3);
  for (int by = 0; by < SmallHeight; ++by)
    for (int bx = 0; bx < SmallWidth; ++bx) {
      const int x0 = bx * p.width / SmallWidth, x1 = (bx + 1) * p.width / SmallWidth;
      const int y0 = by * p.height / SmallHeight, y1 = (by + 1) * p.height / SmallHeight;
      uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += p.At(x, y)[c];
      for (int c = 0; c < 3; ++c) s.rgb[(size_t(by) * SmallWidth + bx) * 3 + c] = uint8_t(n ? sum[c] / n : 0);
    }
  return s;
}

std::string PpmBytes(const WalkPicture& p) {
  std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  return header + std::string(p.rgb.begin(), p.rgb.end());
}

bool ReadPpm(const std::string& bytes, WalkPicture* p) {
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255 || w <= 0 || h <= 0)
    return false;
  const size_t start = size_t(used) + 1, size = size_t(w) * h * 3;
  if (bytes.size() < start + size) return false;
  p->width = w, p->height = h;
  p->rgb.assign(bytes.begin() + long(start), bytes.begin() + long(start + size));
  return true;
}

// The mean absolute channel difference between the shrunk pictures, over
// the columns they share when b is shifted by dx columns.
double MeanDifference(const WalkPicture& a, const WalkPicture& b, int dx) {
  double sum = 0;
  size_t n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = std::max(0, -dx); x < a.width && x + dx < b.width; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x + dx, y)[c]));
  return n ? sum / double(n * 3) : 255;
}

// The tolerance: the run is the same frame for frame everywhere, so only
// another software renderer's rounding moves the picture, by a level or two.
// The best of the sideways shifts up to MaxShift columns of the shrunk
// picture must differ from the golden picture by at most MaxMeanDifference
// levels per channel on average; the room seen from a step elsewhere
// differs by 20 and more, from elsewhere by 70 and more. An untextured room
// is caught by the colour counts below.
constexpr int MaxShift = 1;
constexpr double MaxMeanDifference = 8.0;

double BestDifference(const WalkPicture& shot, const WalkPicture& golden) {
  double best = 255;
  for (int dx = -MaxShift; dx <= MaxShift; ++dx) best = std::min(best, MeanDifference(golden, shot, dx));
  return best;
}

bool WalkthroughLogged(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Pixels in the colours of the temple's textures as its warm lamps light
// them: the red-brown bricks of the walls, and the pale plaster of the
// ceiling (or the grey of the mortar), told apart by hue so that the
// lighting's strength does not matter.
struct TextureCounts {
  size_t brick = 0, plaster = 0;
};

TextureCounts CountTextureColours(const WalkPicture& p) {
  TextureCounts n;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int r = p.At(x, y)[0], g = p.At(x, y)[1], b = p.At(x, y)[2];
      if (r >= 30 && r * 2 >= g * 3 && g >= b) ++n.brick;
      if (r >= 40 && r - b <= 25 && g * 4 >= r * 3) ++n.plaster;
    }
  return n;
}

TEST(WalkThrough, TheTempleIsWalkedThroughAndPhotographed) {
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.tracePlayer = false;
  options.screen = "1280x720";
  const kez_test::ScriptedRun run = kez_test::PlayScript(WalkthroughScript, options);
  kez_test::ExpectCleanExit(run);
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  EXPECT_TRUE(WalkthroughLogged(run.log, "LEVEL: env=0 species=0 network=0"));
  EXPECT_TRUE(WalkthroughLogged(run.log, "EXIT: "));

  WalkPicture shot;
  ASSERT_EQ(run.shots.size(), 1u);
  ASSERT_TRUE(ReadBmp(run.shots[0], &shot)) << "no readable screenshot";
  // The window's size, as the game chose it.
  int w = 0, h = 0;
  for (const std::string& line : run.log) std::sscanf(line.c_str(), "video mode: %dx%d", &w, &h);
  EXPECT_EQ(shot.width, w);
  EXPECT_EQ(shot.height, h);
  EXPECT_NE(std::adjacent_find(shot.rgb.begin(), shot.rgb.end(), std::not_equal_to<>()), shot.rgb.end());

  // The textures show: a hundredth of the picture at least in brick red
  // and in plaster or mortar grey. Untextured, the rooms take the lamps'
  // colour alone.
  const TextureCounts n = CountTextureColours(shot);
  const size_t hundredth = shot.rgb.size() / 3 / 100;
  EXPECT_GT(n.brick, hundredth);
  EXPECT_GT(n.plaster, hundredth);

  const WalkPicture small = Shrink(shot);
  if (std::getenv("KEZ_WRITE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(GoldenPath).parent_path());
    kez_test::WriteFile(GoldenPath, PpmBytes(small));
    kez_test::WriteFile("walkthrough.bmp", run.shots[0]);
    GTEST_SKIP() << "wrote " << GoldenPath;
  }
  WalkPicture golden;
  ASSERT_TRUE(ReadPpm(kez_test::ReadFile(GoldenPath), &golden)) << GoldenPath;
  ASSERT_EQ(golden.width, SmallWidth);
  ASSERT_EQ(golden.height, SmallHeight);
  EXPECT_LE(BestDifference(small, golden), MaxMeanDifference);
}

// How far the player is across the floor from where the trace's line from
// stood; -1 while the trace is shorter.
double WalkedFrom(const std::vector<kez_test::TracePoint>& trace, size_t from) {
  if (trace.size() <= from) return -1;
  const kez_test::TracePoint &a = trace[from], &b = trace.back();
  return std::hypot(double(b.x - a.x), double(b.z - a.z));
}

// Real key presses and mouse motion reach the game through the X server,
// as a player's would: Return leaves the loading screen, the up arrow
// walks, the mouse turns the player so that the second walk goes another
// way. The keys follow the game's trace rather than the clock: a walk's key
// stays down until the player is well on its way, however slowly a busy
// machine runs the frames, and each walk is measured from the trace line
// where it began, so only the directions are compared.
TEST(WalkThrough, RealKeysAndMouseMoveAndTurnThePlayer) {
  const std::string& kit = kez_test::KitDir();
  ASSERT_FALSE(kit.empty()) << kez_test::KitError();
  std::filesystem::remove_all(kit + "/user_profiles");
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string log = dir / "kez_log.txt";
  auto trace = [&] { return kez_test::PlayerTrace(kez_test::SplitLines(kez_test::ReadFile(log))); };
  // Polls the trace every 50 ms for up to ten minutes.
  auto waitFor = [&](const std::function<bool(const std::vector<kez_test::TracePoint>&)>& done) {
    for (int i = 0; i < 12000; ++i) {
      if (done(trace())) return true;
      usleep(50000);
    }
    return false;
  };
  // Stands still: the last few traced frames at one spot.
  auto still = [](const std::vector<kez_test::TracePoint>& t) {
    if (t.size() < 4) return false;
    for (size_t i = t.size() - 3; i < t.size(); ++i)
      if (t[i].x != t[i - 1].x || t[i].z != t[i - 1].z) return false;
    return true;
  };
  kez_test::ProcessResult enter, keys;
  bool running = false, walkedA = false, walkedB = false;
  size_t startA = 0, startB = 0;
  kez_test::ProcessResult r = kez_test::RunGameDrivenAt(
      game, {"-p", kit, "-w"}, {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null", "KEZ_TRACE_PLAYER=1"}, log, WalkthroughWaitScreenLine, [&] {
        enter = kez_test::RunProcess(KEZ_XKEYS_EXE, {"focus", "Nightspire", "hold", "Return", "300"});
        // The level's first frame traces the player; the walk starts after it.
        running = waitFor(still);
        if (!running) return;
        auto walk = [&](size_t* start) {
          *start = trace().size() - 1;
          keys = kez_test::RunProcess(KEZ_XKEYS_EXE, {"down", "Up"});
          const bool walked = waitFor([&](const auto& t) { return WalkedFrom(t, *start) >= 300; });
          kez_test::RunProcess(KEZ_XKEYS_EXE, {"up", "Up"});
          waitFor(still);
          return walked;
        };
        walkedA = walk(&startA);
        keys = kez_test::RunProcess(KEZ_XKEYS_EXE, {"move", "200", "0", "move", "200", "0"});
        // The turn is taken on the frames after the motion arrives.
        const size_t moved = trace().size();
        waitFor([&](const auto& t) { return t.size() >= moved + 5; });
        walkedB = walk(&startB);
      });
  EXPECT_EQ(enter.exitStatus, 0) << enter.err;
  ASSERT_TRUE(running) << "the return key did not leave the loading screen";
  EXPECT_EQ(keys.exitStatus, 0) << keys.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  ASSERT_TRUE(walkedA) << "the up arrow did not walk the player";
  ASSERT_TRUE(walkedB) << "the up arrow did not walk the player after the turn";

  const std::vector<kez_test::TracePoint> t = trace();
  ASSERT_LT(startB, t.size());
  const kez_test::TracePoint &a0 = t[startA], &a1 = t[startB], &b1 = t.back();
  const double ax = a1.x - a0.x, az = a1.z - a0.z, bx = b1.x - a1.x, bz = b1.z - a1.z;
  const double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
  ASSERT_GT(la, 100);
  ASSERT_GT(lb, 100);
  // The sine of the angle between the two walks: the mouse turned the
  // player by a fair part of a right angle.
  EXPECT_GT(std::abs(ax * bz - az * bx) / (la * lb), 0.3);
}

}  // namespace

#endif
