// Layout of the on-screen debug text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/shapelist.h"
#include "platform/debugtext.h"
#include "platform/fonts.h"
#include "platform/window.h"

namespace {

// These tests print through DebugText_Print and then read the globals it fills: the glyph list,
// the cursor, the glyph count and the overflow flag. The fixture makes each character 8 pixels
// wide on a 640x480 screen and zeroes those globals, so positions can be worked out by hand. The
// width table is shared by the whole program, so it is zeroed again afterwards.
class DebugTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(FontWidthTable, 8, sizeof FontWidthTable);
    Platform_SetScreenSize(640, 480, 640, 480);
    DebugTextX = DebugTextY = 0;
    NumDebugGlyphs = 0;
    DebugTextOverflow = 0;
  }
  void TearDown() override { std::memset(FontWidthTable, 0, sizeof FontWidthTable); }
};

TEST_F(DebugTextTest, NewlinesMoveDownAndCountAsBreaks) {
  // The space counts as a glyph: 2 on the first line plus the 4 of "cd 7" make 6, and the cursor
  // ends at 4 * 8 = 32.
  EXPECT_EQ(DebugText_Print("ab\ncd %d", 7), 1);
  ASSERT_EQ(NumDebugGlyphs, 6);
  EXPECT_EQ(DebugGlyphs[1].Character, 'b');
  EXPECT_EQ(DebugGlyphs[1].X, 8);
  EXPECT_EQ(DebugGlyphs[2].Character, 'c');
  EXPECT_EQ(DebugGlyphs[2].X, 0);
  EXPECT_EQ(DebugGlyphs[2].Y, 15);
  EXPECT_EQ(DebugTextX, 32);  // the cursor stays where the text ended
}

TEST_F(DebugTextTest, OnlyTheFirstHundredCharactersAreLaidOut) {
  std::string text(150, 'x');
  DebugText_Print("%s", text.c_str());
  EXPECT_EQ(NumDebugGlyphs, 100);
}

TEST_F(DebugTextTest, LinesWrapPastTheRightEdge) {
  // 80 characters of 8 pixels: x passes 632 after the 80th.
  std::string text(80, 'x');
  EXPECT_EQ(DebugText_Print("%s", text.c_str()), 1);
  EXPECT_EQ(DebugTextX, 0);
  EXPECT_EQ(DebugTextY, 15);
}

TEST_F(DebugTextTest, TextBelowTheScreenOverflowsButStillAdvances) {
  // Both glyphs are dropped, yet x still advances by 2 * 8 = 16.
  DebugTextY = 471;  // height - 10 is the last row that takes glyphs
  DebugText_Print("ab");
  EXPECT_EQ(NumDebugGlyphs, 0);
  EXPECT_EQ(DebugTextOverflow, 1);
  EXPECT_EQ(DebugTextX, 16);
  DebugTextY = -1;
  DebugTextX = 0;
  DebugText_Print("a");
  EXPECT_EQ(NumDebugGlyphs, 0);
}

TEST_F(DebugTextTest, TheGlyphListHoldsAtMostTwoThousand) {
  std::string line(50, 'x');
  // 45 lines of 50 would be 2250 glyphs. Each line is only 400 pixels wide and starts at the
  // origin, so the full list is the sole cause of the overflow.
  for (int i = 0; i < 45; i++) {
    DebugTextX = DebugTextY = 0;
    DebugText_Print("%s", line.c_str());
  }
  EXPECT_EQ(NumDebugGlyphs, MaxDebugGlyphs);
  EXPECT_EQ(DebugTextOverflow, 1);
}

TEST_F(DebugTextTest, AnEmptyMessageDoesNothing) {
  EXPECT_EQ(DebugText_Print("%s", ""), 0);
  EXPECT_EQ(NumDebugGlyphs, 0);
  EXPECT_EQ(TracePrint("x %d", 1), 0);
  EXPECT_EQ(GetShapeListEntry(-1), nullptr);
  ShapeList_Reset();  // without a list (an earlier test may have built one)
  EXPECT_EQ(GetShapeListEntry(0), nullptr);
}

}  // namespace
