// The demo temple played as a person would: the game starts on the kit's
// data, a key press leaves the loading screen, the mouse turns the camera
// and the up arrow walks it, PrintScreen writes kez00.bmp, and the game is
// asked to quit as a window's close button would.
//
// The input comes from outside the game: kez_xkeys (tests/e2e/xkeys.cpp)
// plays them into the X display through XTest, so the game reads them as it
// reads a keyboard and a mouse. The camera ends up where the script puts it
// give or take one frame's step; the picture is compared with the golden
// one allowing for that (see MaxMeanDifference).
//
// The golden picture, tests/e2e/golden/walkthrough.ppm (the screenshot
// averaged down to 160 x 90), is made by running this test with
// KEZ_WRITE_GOLDEN set, from the build directory:
//   KEZ_WRITE_GOLDEN=1 ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1920x1080x24"
//       tests/test_e2e_display --gtest_filter='WalkThrough.*'
// and is checked in after a look at the screenshot it came from (the test
// leaves it as walkthrough.bmp in its working directory, build/tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

#ifdef KEZ_XKEYS_EXE

namespace {

const char* const WaitScreenLine = "LOADING: waiting for a key";
const char* const GoldenPath = KEZ_SOURCE_DIR "/tests/e2e/golden/walkthrough.ppm";
constexpr int SmallWidth = 160, SmallHeight = 90;

// The script: leave the loading screen, turn right with the mouse toward
// the hall, hold PrintScreen over several frames (a press and release
// within one frame takes no picture). The mouse turns the player by the
// distance it moved, whatever the frame times; a run ahead would end where
// the frames fall, so the walking itself is tested in process.
const std::vector<std::string> Script = {
    "focus", "Nightspire", "hold", "Return", "300", "wait", "500",  //
    "move", "64", "0", "wait", "100", "move", "64", "0", "wait", "100",
    "move", "64", "0", "wait", "100", "move", "64", "0", "wait", "300",  //
    "hold", "Print", "600", "wait", "300"};

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// A 24-bit uncompressed BMP, bottom row first, rows padded to 4 bytes.
bool ReadBmp(const std::string& bytes, Picture* p) {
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
Picture Shrink(const Picture& p) {
  Picture s;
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

std::string PpmBytes(const Picture& p) {
  std::string header = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  return header + std::string(p.rgb.begin(), p.rgb.end());
}

bool ReadPpm(const std::string& bytes, Picture* p) {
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
double MeanDifference(const Picture& a, const Picture& b, int dx) {
  double sum = 0;
  size_t n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = std::max(0, -dx); x < a.width && x + dx < b.width; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x + dx, y)[c]));
  return n ? sum / double(n * 3) : 255;
}

// The tolerance: the mouse turn is exact and the walk's length varies by
// one frame's step (a frame of a sanitized build under the software
// renderer takes up to about a tenth of a second: 140 units of 1500), which
// moves and scales the picture slightly. The best of the sideways shifts up
// to MaxShift columns of the shrunk picture must differ from the golden
// picture by at most MaxMeanDifference levels per channel on average.
// Repeated runs on a busy machine differ from the golden by up to about 20
// (the camera's end point and turn vary with the frame times the keys and
// mouse motion fall in); the room seen from elsewhere differs by 70 and
// more. An untextured room is caught by the colour counts above.
constexpr int MaxShift = 4;
constexpr double MaxMeanDifference = 30.0;

double BestDifference(const Picture& shot, const Picture& golden) {
  double best = 255;
  for (int dx = -MaxShift; dx <= MaxShift; ++dx) best = std::min(best, MeanDifference(golden, shot, dx));
  return best;
}

bool Logged(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Pixels in the colours of the temple's textures as its warm lamps light
// them: the red-brown bricks of the walls, and the pale plaster of the
// ceiling (or the grey of the mortar), told apart by hue so that the
// lighting's strength does not matter.
struct TextureCounts {
  size_t brick = 0, plaster = 0;
};

TextureCounts CountTextureColours(const Picture& p) {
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
  kez_test::TempDir dir, data;
  const std::string game = kez_test::CopyGameInto(dir.path());
  kez_test::ProcessResult made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  const std::string shotPath = data / "kez00.bmp";

  kez_test::ProcessResult keys;
  kez_test::ProcessResult r = kez_test::RunGameDrivenAt(
      game, {"-p", data.path(), "-w"}, {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null"}, dir / "kez_log.txt", WaitScreenLine, [&] {
        keys = kez_test::RunProcess(KEZ_XKEYS_EXE, Script);
        // The picture is written at the start of a frame; give a slow frame time to come.
        for (int i = 0; i < 100 && !std::filesystem::exists(shotPath); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      });
  EXPECT_EQ(keys.exitStatus, 0) << keys.err;
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;

  const std::vector<std::string> log = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
  EXPECT_TRUE(Logged(log, "LEVEL: env=0 species=0 network=0"));
  EXPECT_TRUE(Logged(log, "EXIT: "));

  Picture shot;
  ASSERT_TRUE(ReadBmp(kez_test::ReadFile(shotPath), &shot)) << "no readable " << shotPath;
  // The window's size, as the game chose it.
  int w = 0, h = 0;
  for (const std::string& line : log) std::sscanf(line.c_str(), "video mode: %dx%d", &w, &h);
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

  const Picture small = Shrink(shot);
  if (std::getenv("KEZ_WRITE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(GoldenPath).parent_path());
    kez_test::WriteFile(GoldenPath, PpmBytes(small));
    std::filesystem::copy_file(shotPath, "walkthrough.bmp", std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << GoldenPath;
  }
  Picture golden;
  ASSERT_TRUE(ReadPpm(kez_test::ReadFile(GoldenPath), &golden)) << GoldenPath;
  ASSERT_EQ(golden.width, SmallWidth);
  ASSERT_EQ(golden.height, SmallHeight);
  EXPECT_LE(BestDifference(small, golden), MaxMeanDifference);
}

}  // namespace

#endif
