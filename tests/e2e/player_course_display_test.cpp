// The marine walks the hall's step and ledge in the running game, driven by
// a frame-stamped input script at a fixed frame time (33 ms). From the
// start it turns toward door_a, runs through it into the hall and up onto
// the step from its side; on the step it turns along x and walks (left
// Shift held) off the step's far end down to the floor, on to the ledge,
// where it stops; it backs off, runs at the ledge and jumps onto it, and
// walks along it until the hall's wall stops it. There, W still held, it
// is photographed standing and crouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/kezdata/kit_walk_course.h"
#include "support/scripted_run.h"

namespace {

using namespace kit_hall_course;

const char* const PlayerCourseScript =
    "load press Return\n"
    "1 log starting\n"
    "9 down Right\n"
    "22 up Right\n"
    "26 down W\n"
    "31 up W\n"
    "50 down W\n"
    "58 up W\n"
    "66 down Left\n"
    "79 up Left\n"
    "82 down LeftShift\n"
    "82 down W\n"
    "88 up W\n"
    "100 down Right\n"
    "117 up Right\n"
    "120 log walking off the step\n"
    "120 down W\n"
    "146 log at the ledge\n"
    "146 up W\n"
    "146 down S\n"
    "156 up S\n"
    "162 log jumping\n"
    "162 down W\n"
    "166 down RightShift\n"
    "170 up RightShift\n"
    "220 log at the wall\n"
    "221 shot\n"
    "224 down RightCtrl\n"
    "235 log crouched\n"
    "236 shot\n"
    "239 up RightCtrl\n"
    "242 press Escape\n"
    "244 press Up\n"
    "246 press Return\n"
    "248 press Down\n"
    "250 press Return\n";

// Half a marine's length: how far its middle stops short of what it meets.
constexpr int HalfMarine = 450;
// A box resting on a floor floats up to this far above it.
constexpr int Float = 16;

struct Frame {
  int x = 0, y = 0, z = 0, ground = 0, crouched = 0, health = 0;
  std::string marker;  // the last "SCRIPT:" marker before this frame
};

std::vector<Frame> Frames(const std::vector<std::string>& log) {
  std::vector<Frame> frames;
  std::string marker;
  for (const std::string& l : log) {
    if (l.rfind("SCRIPT: ", 0) == 0) marker = l.substr(8);
    Frame f;
    f.marker = marker;
    if (std::sscanf(l.c_str(), "PLAYER: at %d %d %d ground %d crouched %d health %d", &f.x, &f.y, &f.z, &f.ground,
                    &f.crouched, &f.health) == 6)
      frames.push_back(f);
  }
  return frames;
}

// Standing on a surface height above the floor (up is -y).
bool StandsAt(const Frame& f, int height) { return f.y <= -height && f.y >= -height - Float; }

int WorldX(int hallX) { return HallMiddleX + hallX; }

TEST(PlayerCourse, WalksOffTheStepStopsAtTheLedgeJumpsOntoItAndStopsAtTheWall) {
  const kez_test::ScriptedRun r = kez_test::PlayScript(PlayerCourseScript, {.screen = kez_test::SmallScreen});
  kez_test::ExpectCleanExit(r);
  const std::vector<Frame> frames = Frames(r.log);
  ASSERT_GE(frames.size(), 200u);
  auto during = [&](const std::string& marker) {
    std::vector<Frame> part;
    for (const Frame& f : frames)
      if (f.marker == marker) part.push_back(f);
    return part;
  };

  // Climbed the step on the way in.
  const std::vector<Frame> before = during("starting");
  EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const Frame& f) { return StandsAt(f, StepHeight); }));

  // Off the step's far end, down to the floor, unhurt, and stopped by the ledge.
  const std::vector<Frame> walk = during("walking off the step");
  ASSERT_GE(walk.size(), 10u);
  EXPECT_TRUE(StandsAt(walk.front(), StepHeight));
  const auto landed = std::find_if(walk.begin(), walk.end(), [](const Frame& f) {
    return f.x > WorldX(StepX1) + HalfMarine && f.ground && StandsAt(f, 0);
  });
  ASSERT_NE(landed, walk.end());
  EXPECT_LT(landed->x, WorldX(LedgeX0) - HalfMarine);
  for (const Frame& f : walk) EXPECT_EQ(f.health, frames.front().health);
  const Frame& stopped = walk.back();
  EXPECT_TRUE(StandsAt(stopped, 0));
  EXPECT_NEAR(stopped.x, WorldX(LedgeX0) - HalfMarine, 20);
  EXPECT_NEAR(walk[walk.size() - 4].x, stopped.x, 20);

  // The jump lands on the ledge; W held, the hall's wall stops the walk along it.
  const std::vector<Frame> jump = during("jumping");
  ASSERT_GE(jump.size(), 20u);
  EXPECT_TRUE(std::any_of(jump.begin(), jump.end(), [](const Frame& f) { return f.y < -LedgeHeight - 200; }));
  const auto onLedge = std::find_if(jump.begin(), jump.end(),
                                    [](const Frame& f) { return f.x > WorldX(LedgeX0) && StandsAt(f, LedgeHeight); });
  EXPECT_NE(onLedge, jump.end());
  const Frame& atWall = jump.back();
  EXPECT_TRUE(StandsAt(atWall, LedgeHeight));
  EXPECT_NEAR(atWall.x, WorldX(WallX) - HalfMarine, 20);
  EXPECT_NEAR(jump[jump.size() - 10].x, atWall.x, 20);
  for (const Frame& f : jump) EXPECT_EQ(f.crouched, 0);

  // Crouching sets the flag and lowers the view.
  const std::vector<Frame> crouched = during("at the wall");
  EXPECT_TRUE(std::any_of(crouched.begin(), crouched.end(), [](const Frame& f) { return f.crouched == 1; }));
  kez_test::Picture standing, low;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &standing));
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[1], &low));
  ASSERT_EQ(standing.width, low.width);
  ASSERT_EQ(standing.height, low.height);
  EXPECT_NE(standing.bytes.substr(standing.offset), low.bytes.substr(low.offset));
}

}  // namespace
