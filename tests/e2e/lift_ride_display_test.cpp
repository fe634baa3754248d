// The temple's lift in the running game, scripted at a fixed frame time: a
// marine rides the platform lift up to the gallery, walks along it to the
// lift_high car (clear of the call button on the back wall), backs into
// the car, turns to its back wall and presses the button there; the car
// takes the player down to lift_low, where the button on that car's back
// wall sends it up again. A ride takes the doors' closing and a station's
// travel time, some six seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scripted_run.h"

namespace {

const char* const RideScript =
    "load press Return\n"
    "10 down D\n"
    "18 up D\n"
    "20 down W\n"
    "25 up W\n"
    "27 down D\n"
    "29 up D\n"
    "60 down D\n"
    "72 up D\n"
    "80 down S\n"
    "95 up S\n"
    "161 down W\n"
    "165 up W\n"
    "168 down A\n"
    "176 up A\n"
    "180 down S\n"
    "188 up S\n"
    "190 log in the high car\n"
    "191 down Left\n"
    "222 up Left\n"
    "225 log pressed\n"
    "226 press Space\n"
    "340 log waiting\n"
    "440 log down\n"
    "442 press Space\n"
    "660 log up\n"
    "661 press Escape\n"
    "663 press Up\n"
    "665 press Return\n"
    "667 press Down\n"
    "669 press Return\n";

// The hall's middle is at world x 5000; the cars stand behind its back wall
// (z -3000), lift_high's at x -2000 on the gallery (1800 up), lift_low's at
// x 2000 on the floor.
constexpr int HighCarX = 3000, LowCarX = 7000, CarZ0 = -4600, CarZ1 = -3000, GalleryY = -1800;

void ExpectInCar(const kez_test::TracePoint& p, int carX, int floorY) {
  EXPECT_LE(std::abs(p.x - carX), 700) << p.x;
  EXPECT_GT(p.z, CarZ0);
  EXPECT_LT(p.z, CarZ1);
  EXPECT_LE(std::abs(p.y - floorY), 10) << p.y;
}

TEST(LiftRide, TheButtonsInTheCarsTakeThePlayerDownFromTheGalleryAndBackUp) {
  kez_test::ScriptOptions options;
  options.shots = 0;
  options.screen = kez_test::SmallScreen;
  const kez_test::ScriptedRun r = kez_test::PlayScript(RideScript, options);
  kez_test::ExpectCleanExit(r);
  kez_test::TracePoint high, pressed, waiting, down, up;
  ASSERT_TRUE(kez_test::PositionAt(r.log, "in the high car", &high));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "pressed", &pressed));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "waiting", &waiting));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "down", &down));
  ASSERT_TRUE(kez_test::PositionAt(r.log, "up", &up));
  {
    SCOPED_TRACE("walked into lift_high's car");
    ExpectInCar(high, HighCarX, GalleryY);
  }
  {
    SCOPED_TRACE("still there while the doors close and the car travels");
    ExpectInCar(waiting, HighCarX, GalleryY);
  }
  {
    SCOPED_TRACE("carried to lift_low's car, where it stood in the other");
    ExpectInCar(down, LowCarX, 0);
    EXPECT_EQ(down.x - pressed.x, LowCarX - HighCarX);
    EXPECT_EQ(down.z, pressed.z);
  }
  {
    SCOPED_TRACE("sent back up by lift_low's button");
    ExpectInCar(up, HighCarX, GalleryY);
    EXPECT_EQ(up.x, pressed.x);
  }
}

}  // namespace
