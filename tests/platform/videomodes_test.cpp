// The video-mode table: usable rows, the default row, stepping and labels;
// the virtual screen's geometry.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"

namespace {

// The table is global and the flags stay set after a test ends, so a test that depends on them
// calls this first. An empty list leaves no row usable.
void OnlyUsable(std::vector<int> rows) {
  for (VideoModeRow& row : VideoModeTable) row.Usable = 0;
  for (int i : rows) VideoModeTable[i].Usable = 1;
}

TEST(VideoModes, UsableRowsComeFromTheDisplayModesAndTheDesktop) {
  const PlatformDisplayMode modes[] = {{640, 480, 60}, {1280, 1024, 75}, {1000, 700, 60}};
  const PlatformDisplayMode desktop = {1920, 1080, 60};
  // 1000x700 has no row of its own, so four sizes give a count of 3. Row 11, 1920x1080, is not
  // among the modes and can only come from the desktop.
  EXPECT_EQ(VideoModes_MarkUsable(modes, 3, &desktop), 3);
  for (int i = 0; i < NumVideoModes; i++) EXPECT_EQ(VideoModeTable[i].Usable, i == 1 || i == 7 || i == 11) << i;

  // Nothing matches: every row is offered.
  const PlatformDisplayMode odd = {1000, 700, 60};
  EXPECT_EQ(VideoModes_MarkUsable(&odd, 1, nullptr), NumVideoModes);
  for (const VideoModeRow& row : VideoModeTable) EXPECT_EQ(row.Usable, 1);
}

TEST(VideoModes, DefaultRow) {
  struct Case {
    std::vector<int> usable;
    int desktopW, desktopH;
    int expected;
  };
  // Row 14 is 2560x1440, too big for a 1920x1080 desktop, so the second case falls back to row 6.
  // The last two cases expect row 0 although it is not marked usable.
  const Case cases[] = {
      {{1, 6, 11, 14}, 1920, 1080, 11},  // the desktop's own row
      {{1, 6, 14}, 1920, 1080, 6},       // else the last row that fits
      {{1, 6, 11, 14}, 0, 0, 14},        // desktop unknown: the last usable row
      {{14, 21}, 1920, 1080, 0},         // nothing fits
      {{}, 1920, 1080, 0},
  };
  for (const Case& c : cases) {
    OnlyUsable(c.usable);
    EXPECT_EQ(VideoMode_DefaultForDesktop(c.desktopW, c.desktopH), c.expected) << c.desktopW << " " << c.expected;
  }
}

TEST(VideoModes, NextAndPreviousVisitUsableRowsAndWrap) {
  OnlyUsable({0, 6, 28});
  // Set once: the steps go on from one another, 6 to 28, over the end to 0, back to 28, then 6.
  CurrentVideoMode = 6;
  EXPECT_EQ(VideoMode_Next(), 28);
  EXPECT_EQ(VideoMode_Next(), 0);
  EXPECT_EQ(VideoMode_Previous(), 28);
  EXPECT_EQ(VideoMode_Previous(), 6);

  OnlyUsable({11});
  CurrentVideoMode = 11;
  EXPECT_EQ(VideoMode_Next(), 11);
  EXPECT_EQ(VideoMode_Previous(), 11);
}

TEST(VideoModes, LabelsNameTheNativeRow) {
  CurrentVideoMode = 11;
  EXPECT_STREQ(VideoMode_LabelForDesktop(1920, 1080), "1920x1080 (Native)");
  EXPECT_STREQ(VideoMode_LabelForDesktop(1280, 1024), "1920x1080");
  CurrentVideoMode = 14;
  EXPECT_STREQ(VideoMode_LabelForDesktop(1920, 1080), "2560x1440");
}

TEST(ScreenGeometryTest, FollowsTheVirtualSize) {
  struct Case {
    int w, h;
    ScreenGeometryBlock expected;
  };
  // The 720, 540 pair is half a 4:3 picture of full height. Its width comes from the undivided
  // height: 767 * 2 / 3 gives 511, while the halved 383 * 4 / 3 would give 510.
  const Case cases[] = {
      {640, 480, {640, 480, 0, 7, 320, 240, 320, 240, 0, 0, 640, 0, 480}},
      {1920, 1080, {1920, 1080, 0, 7, 960, 540, 720, 540, 0, 0, 1920, 0, 1080}},
      {1366, 767, {1366, 767, 0, 7, 683, 383, 511, 383, 0, 0, 1366, 0, 767}},
  };
  for (const Case& c : cases) {
    ScreenGeometry.DisplayFlag = 7;  // belongs to the menus: left alone
    // The window size differs from the virtual sizes, so a mix-up of the two pairs would show.
    Platform_SetScreenSize(1024, 768, c.w, c.h);
    EXPECT_EQ(0, memcmp(&ScreenGeometry, &c.expected, sizeof ScreenGeometry)) << c.w << "x" << c.h;
    EXPECT_EQ(WindowWidth, 1024);
    EXPECT_EQ(WindowHeight, 768);
  }
}

}  // namespace
