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

#include "support/scripted_run.h"

namespace {

const char* const TempleDoorsScript =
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
    "87 press Escape\n"
    "89 press Up\n"
    "91 press Return\n"
    "93 press Down\n"
    "95 press Return\n";

// The x of door_a's opening and of door_b, and how far the start stands
// off door_a's near side (the module's end at x 1900, the box it watches
// 2500 beyond).
constexpr int DoorAX = 2000, DoorBX = 8000, DoorAWatchedFromX = 1900 - 2500;

// The share of near-black pixels in the middle third of the picture: the
// unlit slab filling the doorway.
double DarkMiddle(const kez_test::Picture& p) {
  size_t dark = 0, n = 0;
  for (int y = p.height / 3; y < 2 * p.height / 3; ++y)
    for (int x = p.width / 3; x < 2 * p.width / 3; ++x, ++n) {
      const uint8_t* c = p.At(x, y);
      dark += c[0] + c[1] + c[2] < 60;
    }
  return n ? double(dark) / double(n) : 0;
}

TEST(TempleDoors, DoorAOpensBeforeThePlayerAndLockedDoorBStopsThem) {
  const kez_test::ScriptedRun r = kez_test::PlayScript(TempleDoorsScript, {.screen = kez_test::SmallScreen});
  kez_test::ExpectCleanExit(r);

  std::vector<kez_test::TracePoint> trace;
  bool walking = false;
  for (const std::string& l : r.log) {
    walking |= l == "SCRIPT: walking";
    kez_test::TracePoint p;
    if (walking && std::sscanf(l.c_str(), "PLAYER: at %d %d %d", &p.x, &p.y, &p.z) == 3) trace.push_back(p);
  }
  ASSERT_GE(trace.size(), 50u);
  // Off the box door_a watches until walking.
  EXPECT_LT(trace.front().x, DoorAWatchedFromX);
  // Through door_a into the hall, and stopped short of door_b.
  const int farthest =
      std::max_element(trace.begin(), trace.end(), [](const kez_test::TracePoint& a, const kez_test::TracePoint& b) { return a.x < b.x; })->x;
  EXPECT_GT(farthest, DoorAX + 2000);
  EXPECT_LT(farthest, DoorBX);
  EXPECT_GT(trace.back().x, DoorBX - 1000);

  // The slab filled the doorway's middle; the hall's far wall shows there after.
  kez_test::Picture before, after;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[1], &after));
  EXPECT_GT(DarkMiddle(before), 0.5);
  EXPECT_LT(DarkMiddle(after), DarkMiddle(before) - 0.2);
}

}  // namespace
