// The temple's doors in the running game, driven by a frame-stamped input
// script at a fixed frame time (33 ms; seventeen frames of the Right key
// turn the player a quarter). From the start the player turns toward
// door_a's middle and photographs its shut slab; walks a little, which
// brings them within the box door_a watches; photographs the hall through
// the open doorway; turns along the route and walks on through the hall
// until locked door_b stops them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const char* const Script =
    "load press Return\n"
    "9 down Right\n"
    "22 up Right\n"
    "24 shot\n"
    "26 log walking\n"
    "26 down Up\n"
    "31 up Up\n"
    "50 shot\n"
    "51 down Right\n"
    "55 up Right\n"
    "56 down Up\n"
    "80 up Up\n"
    "85 log stopped\n"
    "87 press Escape\n";

// The x of door_a's opening and of door_b, and how far the start stands
// off door_a's near side (the module's end at x 1900, the box it watches
// 2500 beyond).
constexpr int DoorAX = 2000, DoorBX = 8000, DoorAWatchedFromX = 1900 - 2500;

struct Point {
  int x, y, z;
};

struct Picture {
  int width = 0, height = 0;
  std::string bytes;
  size_t offset = 0;
  // The share of near-black pixels in the middle third of the picture: the
  // unlit slab filling the doorway.
  double DarkMiddle() const {
    const size_t row = size_t(width) * 3 + size_t(width & 3);
    size_t dark = 0, n = 0;
    for (int y = height / 3; y < 2 * height / 3; ++y)
      for (int x = width / 3; x < 2 * width / 3; ++x, ++n) {
        const size_t at = offset + row * size_t(y) + size_t(x) * 3;
        dark += uint8_t(bytes[at]) + uint8_t(bytes[at + 1]) + uint8_t(bytes[at + 2]) < 60;
      }
    return n ? double(dark) / double(n) : 0;
  }
};

// A 24-bit uncompressed BMP.
bool ReadBmp(const std::string& bytes, Picture* p) {
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  p->offset = kez_test::LittleEndian(bytes, 10, 4);
  p->width = int(kez_test::LittleEndian(bytes, 18, 4));
  p->height = int(kez_test::LittleEndian(bytes, 22, 4));
  if (kez_test::LittleEndian(bytes, 28, 2) != 24 || p->width <= 0 || p->height <= 0 || p->width > 8192 ||
      p->height > 8192)
    return false;
  const size_t row = size_t(p->width) * 3 + size_t(p->width & 3);
  if (p->offset + row * size_t(p->height) > bytes.size()) return false;
  p->bytes = bytes;
  return true;
}

TEST(TempleDoors, DoorAOpensBeforeThePlayerAndLockedDoorBStopsThem) {
  kez_test::TempDir data;
  kez_test::ProcessResult made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string script = dir / "doors.txt";
  kez_test::WriteFile(script, Script);
  kez_test::ProcessResult r = kez_test::RunGame(
      game, {"-p", data.path(), "-w"},
      {"KEZ_DATA", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + script, "KEZ_FIXED_FRAME_MS=33", "KEZ_TRACE_PLAYER=1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;

  std::vector<Point> trace;
  bool walking = false;
  for (const std::string& l : kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"))) {
    walking |= l == "SCRIPT: walking";
    Point p;
    if (walking && std::sscanf(l.c_str(), "PLAYER: at %d %d %d", &p.x, &p.y, &p.z) == 3) trace.push_back(p);
  }
  ASSERT_GE(trace.size(), 50u);
  // Off the box door_a watches until walking.
  EXPECT_LT(trace.front().x, DoorAWatchedFromX);
  // Through door_a into the hall, and stopped short of door_b.
  const int farthest =
      std::max_element(trace.begin(), trace.end(), [](const Point& a, const Point& b) { return a.x < b.x; })->x;
  EXPECT_GT(farthest, DoorAX + 2000);
  EXPECT_LT(farthest, DoorBX);
  EXPECT_GT(trace.back().x, DoorBX - 1000);

  // The slab filled the doorway's middle; the hall's far wall shows there after.
  Picture before, after;
  ASSERT_TRUE(ReadBmp(kez_test::ReadFile(data / "kez00.bmp"), &before));
  ASSERT_TRUE(ReadBmp(kez_test::ReadFile(data / "kez01.bmp"), &after));
  EXPECT_GT(before.DarkMiddle(), 0.5);
  EXPECT_LT(after.DarkMiddle(), before.DarkMiddle() - 0.2);
}

}  // namespace
