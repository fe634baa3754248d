// A marine in the kit temple walks into the hall over the assault-rifle
// ammunition (taken: its magazines are not full) and over the health and
// the armour (left lying: both are full), comes back, and shoots the crate
// to pieces, which are gone three seconds later, and the barrels behind it,
// which go off one after the other; driven by a frame-stamped input script
// at a fixed frame time, and leaves the level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace {

// Forward (+z) onto the entrance's step, strafe left to the entrance's back
// wall and turn right to face the hall (+x). From that wall, a fixed walk
// forward reaches the same spot near door_a both times it is walked: the
// screenshots before and after the pickups are taken from there. Between
// them the marine runs along the pickups' line until the crate stops it,
// and back until the entrance's back wall stops it (held long enough for
// door_a to open either way). Last, a small turn right and a look down put
// the crate and the barrels behind it under the sights.
const char* const PickupsScript =
    "load press Return\n"
    "10 down W\n"
    "13 up W\n"
    "15 down A\n"
    "25 up A\n"
    "26 mouse 150 0\n"
    "27 mouse 150 0\n"
    "28 mouse 150 0\n"
    "29 mouse 150 0\n"
    "35 down W\n"
    "41 up W\n"
    "69 log before\n"
    "70 shot\n"
    "72 down W\n"
    "95 up W\n"
    "96 log at crate\n"
    "97 down S\n"
    "140 up S\n"
    "142 down W\n"
    "148 up W\n"
    "174 log after\n"
    "175 shot\n"
    "177 mouse 40 0\n"
    "178 mouse 0 40\n"
    "179 mouse 0 40\n"
    "180 mouse 0 40\n"
    "181 mouse 0 40\n"
    "185 log fire\n"
    "185 down MouseLeft\n"
    "215 up MouseLeft\n"
    "300 log waited\n"
    "301 press Escape\n"
    "303 press Up\n"
    "305 press Return\n"
    "307 press Down\n"
    "309 press Return\n";

// The frames (player trace lines) between the first line starting with
// from and the last line starting with to; -1 when either is missing.
int FramesBetween(const std::vector<std::string>& log, const std::string& from, const std::string& to) {
  int start = -1, end = -1, frames = 0;
  for (const std::string& l : log) {
    if (l.rfind("PLAYER: at ", 0) == 0) ++frames;
    if (start < 0 && l.rfind(from, 0) == 0) start = frames;
    if (l.rfind(to, 0) == 0) end = frames;
  }
  return start < 0 || end < 0 ? -1 : end - start;
}

// The pickups are dark olive boxes on the hall's floor, left of the
// weapon: pixels with no blue and red about equal to green, counted in the
// left 45% of the picture between two heights (fractions from the top), per
// million pixels of the picture, so the checks hold at any window size.
// From the spot both pictures are taken at, the ammunition lies in the
// bottom band, the health and the armour further off in the band above.
int PickupPixels(const std::string& bmp, double top, double bottom) {
  kez_test::Picture pic;
  if (!kez_test::ReadBmp(bmp, &pic)) return -1;
  int n = 0;
  for (int y = int(top * pic.height); y < int(bottom * pic.height); ++y) {
    for (int x = 0; x < pic.width * 45 / 100; ++x) {
      const uint8_t* p = pic.At(x, pic.height - 1 - y);
      n += p[0] <= 2 && std::abs(p[2] - p[1]) <= 4 && p[2] >= 4 && p[2] <= 60;
    }
  }
  return int(int64_t(n) * 1000000 / (int64_t(pic.width) * pic.height));
}

TEST(PickupsRun, TheMarineTakesTheAmmunitionLeavesWhatIsFullAndBreaksTheCrate) {
  const kez_test::ScriptedRun r = kez_test::PlayScript(PickupsScript, {.screen = kez_test::SmallScreen});
  kez_test::ExpectCleanExit(r);
  const std::vector<std::string>& log = r.log;
  ASSERT_EQ(kez_test::CountLines(log, "SCRIPT: waited"), 1);

  // Both pictures from the same spot, facing the same way.
  kez_test::TracePoint before, after, crate;
  ASSERT_TRUE(kez_test::PositionAt(log, "before", &before));
  ASSERT_TRUE(kez_test::PositionAt(log, "after", &after));
  ASSERT_TRUE(kez_test::PositionAt(log, "at crate", &crate));
  EXPECT_LE(std::abs(after.x - before.x), 20) << before.x << " " << after.x;
  EXPECT_EQ(after.z, before.z);
  EXPECT_GT(crate.x, 5000) << "the run went past all three pickups";

  EXPECT_EQ(kez_test::CountLines(log, "PICKUP: taken kind 3 subtype 0"), 1);
  EXPECT_EQ(kez_test::CountLines(log, "PICKUP: taken kind 4 subtype 0"), 0);
  EXPECT_EQ(kez_test::CountLines(log, "PICKUP: taken kind 5 subtype 0"), 0);
  ASSERT_EQ(r.shots.size(), 2u);
  // 482 and 24 per million: 1000 and 50 pixels of a 1920 x 1080 picture.
  EXPECT_GT(PickupPixels(r.shots[0], 0.93, 1.0), 482) << "the ammunition before";
  EXPECT_LT(PickupPixels(r.shots[1], 0.93, 1.0), 24) << "the ammunition after";
  const int keptBefore = PickupPixels(r.shots[0], 0.78, 0.9), keptAfter = PickupPixels(r.shots[1], 0.78, 0.9);
  EXPECT_GT(keptBefore, 482);
  EXPECT_GT(keptAfter, keptBefore * 9 / 10) << "the health and the armour still lie there";

  // The crate breaks under fire into its seven pieces, gone within 3 s
  // (91 frames) and a frame or two.
  EXPECT_EQ(kez_test::CountLines(log, "PROP: kind 0 broken at 6300 0 -1000"), 1);
  EXPECT_EQ(kez_test::CountLines(log, "PIECE: gone"), 7);
  const int lasted = FramesBetween(log, "PROP: kind 0 broken", "PIECE: gone");
  EXPECT_GT(lasted, 0);
  EXPECT_LE(lasted, 93);
  EXPECT_GE(FramesBetween(log, "SCRIPT: fire", "PROP: kind 0 broken"), 0);
  // The fire goes on into the barrel behind; its blast sets off the other,
  // a frame or more later.
  EXPECT_EQ(kez_test::CountLinesStarting(log, "PROP: kind 1 broken"), 2);
  EXPECT_GT(FramesBetween(log, "PROP: kind 1 broken", "PROP: kind 1 broken"), 0);
  EXPECT_GT(FramesBetween(log, "PROP: kind 0 broken", "PROP: kind 1 broken"), 0);
}

}  // namespace
