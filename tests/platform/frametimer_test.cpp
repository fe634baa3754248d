// Frame timing against a fake millisecond clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "npc/bh_ais.h"
#include "platform/frametimer.h"

namespace {

uint32_t Now;
uint32_t FakeClock() { return Now; }

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameTimer_SetClock(FakeClock);
    TimeScale = ONE_FIXED;
    Now = 1000;
    FrameTimer_Reset();
  }
  void TearDown() override {
    FrameTimer_SetClock(nullptr);
    TimeScale = ONE_FIXED;
  }
  static void TickAfter(uint32_t ms) {
    Now += ms;
    FrameTimer_Tick();
  }
};

struct TickCase {
  uint32_t ms;
  Fixed timeScale;
  Fixed unscaled;
  Fixed frameTime;
};

TEST_F(FrameTimerTest, DurationsScaleAndClamp) {
  const TickCase cases[] = {
      {0, ONE_FIXED, 65, 65},              // same millisecond: counted as 1 ms
      {300, ONE_FIXED, 19660, 0x4000},     // clamped to a quarter second
      {20, 0x8000, 1310, 655},             // half speed
      {60000, ONE_FIXED, 3932160, 0x4000}, // a minute's stall
      {16, ONE_FIXED, 1048, 1048},
      {1, 1, 65, 1},                       // scaled to nothing: at least 1
      {36000000, ONE_FIXED, INT32_MAX, 0x4000},  // ten hours asleep: past any Fixed, still clamped
      {36000000, 0x8000, INT32_MAX, 0x4000},
  };
  for (const TickCase& c : cases) {
    TimeScale = c.timeScale;
    TickAfter(c.ms);
    EXPECT_EQ(UnscaledFrameTime, c.unscaled) << c.ms << " ms";
    EXPECT_EQ(FrameTime, c.frameTime) << c.ms << " ms";
  }
}

TEST_F(FrameTimerTest, TheClockWrapGivesASmallDelta) {
  Now = 0xFFFFFFF0u;
  FrameTimer_Reset();
  Now = 0x10;
  FrameTimer_Tick();
  EXPECT_EQ(UnscaledFrameTime, 32 * 65536 / 1000);
}

TEST_F(FrameTimerTest, ResetRestartsTheCountersAndTheFirstTickSeesItsTime) {
  TickAfter(20);
  TickAfter(20);
  EXPECT_EQ(FrameCounter, 2);
  EXPECT_EQ(ElapsedTimeUnits, 2 * (1310 >> 5));
  RouteSearchNumber = 9;
  FrameTimer_Reset();
  EXPECT_EQ(FrameCounter, 0);
  EXPECT_EQ(ElapsedTimeUnits, 0);
  EXPECT_EQ(RouteSearchNumber, 0);
  EXPECT_EQ(FrameTime, 4096);
  TickAfter(20);
  EXPECT_EQ(PreviousFrameTime, 4096);
  EXPECT_EQ(FrameCounter, 1);
}

TEST_F(FrameTimerTest, TheRateIsAveragedOverHalfASecondAndSurvivesAReset) {
  TickAfter(500);  // closes whatever window earlier ticks left open
  int before = GetFramesPerSecond();
  for (int i = 0; i < 30; i++) TickAfter(16);  // 480 ms: the window is still open
  EXPECT_EQ(GetFramesPerSecond(), before);
  TickAfter(21);  // 501 ms over 31 frames
  EXPECT_EQ(GetFramesPerSecond(), (501 / 2 + 31 * 1000) / 501);
  FrameTimer_Reset();
  EXPECT_EQ(GetFramesPerSecond(), (501 / 2 + 31 * 1000) / 501);
  RouteSearchNumber = 5;
  TickAfter(10);
  EXPECT_EQ(RouteSearchNumber, 0);
}

}  // namespace
