// The temple's platform lift and the Vorrak's grappling hook in the running
// game, driven by frame-stamped input at a fixed frame time: a marine who
// steps onto the lift rides it up to the gallery, and a Vorrak's hook fired
// at the hall's far wall holds there, pulls and shows its rope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/kezdata/kit_temple_layout.h"
#include "support/scripted_run.h"

namespace {

// From the player start in the entrance: strafe right (+x), forward (+z)
// until the doorway's middle is ahead, and wait there while door_a opens;
// then strafe into the hall until over the lift (frames 60..71), stop on
// the hall's floor, and walk back (-z) onto the platform to the back wall.
const char* const LiftScript =
    "load press Return\n"
    "10 down D\n"
    "18 up D\n"
    "20 down W\n"
    "25 up W\n"
    "27 down D\n"
    "29 up D\n"
    "60 down D\n"
    "72 up D\n"
    "78 log floor\n"
    "80 down S\n"
    "95 up S\n"
    "160 log top\n"
    "161 press Escape\n"
    "163 press Up\n"
    "165 press Return\n"
    "167 press Down\n"
    "169 press Return\n";

// The Vorrak, faster, ends further into the hall, facing its +z wall; a
// picture before the hook and one after it has held for a moment.
const char* const HookScript =
    "load press Return\n"
    "10 down D\n"
    "25 up D\n"
    "40 shot\n"
    "45 press Apostrophe\n"
    "45 log fired\n"
    "60 shot\n"
    "61 log held\n"
    "62 press Escape\n"
    "64 press Up\n"
    "66 press Return\n"
    "68 press Down\n"
    "70 press Return\n";

using kez_test::PlayScript;
using kez_test::TracePoint;

TEST(TempleRuns, AMarineOnThePlatformLiftRidesUpToTheGallery) {
  const kez_test::ScriptedRun r = PlayScript(LiftScript);
  kez_test::ExpectCleanExit(r);
  TracePoint floor, top;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "floor", &floor));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "top", &top));
  EXPECT_GE(top.x, kit_temple::PlatformLiftX0 + 5000);  // the hall's middle is at x 5000
  EXPECT_LE(top.x, kit_temple::PlatformLiftX1 + 5000);
  EXPECT_GE(top.z, kit_temple::PlatformLiftZ0);
  EXPECT_LE(top.z, kit_temple::PlatformLiftZ1);
  EXPECT_LE(std::abs(top.y - floor.y + kit_temple::GalleryHeight), 10) << "floor " << floor.y << " top " << top.y;
}

// The hook's rope glows blue from the bottom of the view up to the anchor
// ahead: the share of every fourth row of the lower middle with a strongly
// blue pixel.
double BlueRopeRows(const std::string& bmp) {
  kez_test::Picture pic;
  if (!kez_test::ReadBmp(bmp, &pic)) return -1;
  const int w = pic.width, h = pic.height;
  int rows = 0, looked = 0;
  for (int y = h / 2 + h / 10; y < h; y += 4, ++looked) {
    for (int x = w / 2 - w / 16; x < w / 2 + w / 16; ++x) {
      const uint8_t* p = pic.At(x, h - 1 - y);
      if (p[0] - std::max(p[1], p[2]) > 80) {
        ++rows;
        break;
      }
    }
  }
  return looked ? double(rows) / looked : 0;
}

TEST(TempleRuns, AVorraksHookAtTheHallWallHoldsPullsAndShowsItsRope) {
  kez_test::ScriptOptions vorrak;
  vorrak.species = "vorrak";
  const kez_test::ScriptedRun r = PlayScript(HookScript, vorrak);
  kez_test::ExpectCleanExit(r);
  TracePoint fired, held;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "fired", &fired));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "held", &held));
  EXPECT_GT(held.z - fired.z, 300) << "the anchored hook pulls the player towards the wall ahead";
  ASSERT_EQ(r.shots.size(), 2u);
  const double before = BlueRopeRows(r.shots[0]), after = BlueRopeRows(r.shots[1]);
  EXPECT_EQ(before, 0);
  // More than 60 of the 108 rows looked at in a 1080-line picture.
  EXPECT_GT(after, 60.0 / 108);
}

}  // namespace
