// The scrolling credits, read within the bytes they are given, and the
// suggested profile names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/intro.h"
#include "support/menu_canvas.h"

namespace {

// The loader's four leading bytes, then the text.
std::string File(const std::string& text) { return "XXXX" + text; }

int Draw(kez_test::MenuCanvasScope& canvas, Fixed position, const std::string& file) {
  canvas.Clear();
  return Credits_DrawPage(position, file.data(), file.size());
}

TEST(Credits, LinesRiseThroughTheirBandAndAlignByTheirMark) {
  kez_test::MenuCanvasScope canvas;
  const std::string file = File("AB\n}CENTRE\nLEFT|RIGHT\n#\n");
  // From 614400 line 0 stands at y 360.
  EXPECT_EQ(Draw(canvas, 614400, file), 1);
  EXPECT_FALSE(canvas.AnyLitRows(0, 359));
  EXPECT_EQ(canvas.RunFrom(30, 361), 16);
  // A second later it is 32 pixels higher; the centred line round 320; the
  // halves either side of the centre.
  Draw(canvas, 614400 - 65536, file);
  EXPECT_TRUE(canvas.Lit(30, 329));
  EXPECT_FALSE(canvas.Lit(30, 327));
  EXPECT_EQ(canvas.Span(345), std::make_pair(296, 343));  // "CENTRE": 48 wide
  EXPECT_EQ(canvas.Span(360), std::make_pair(311 - 32, 329 + 40 - 1));
  EXPECT_FALSE(canvas.Lit(311, 360));
  EXPECT_FALSE(canvas.Lit(328, 360));
  // Nothing is drawn outside 60..400, and lines fade in at the band's edges.
  Draw(canvas, -40 * 2048, file);  // line 0 at y 20, line 3 at y 65
  EXPECT_FALSE(canvas.AnyLitRows(0, 59));
  Draw(canvas, 300 * 2048, file);  // the last line starts at 390
  EXPECT_FALSE(canvas.AnyLitRows(405, 479));
  const std::string five = File("AB\nAB\nAB\nAB\nAB\n#");
  Draw(canvas, 0, five);  // line 1 at 75, fading in; line 3 at 105, full
  EXPECT_GT(canvas.Red(30, 77), 0);
  EXPECT_LT(canvas.Red(30, 77), canvas.Red(30, 107));
}

TEST(Credits, TheTextEndsAtItsMarkOrAtItsLastByte) {
  kez_test::MenuCanvasScope canvas;
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "LINE\n";
  // Twenty lines and the mark: the end passes above after 18.75 s.
  const std::string marked = File(lines + "#\nNEVER SHOWN\n");
  const Fixed end = 614400 - 1228800;  // 18.75 s of 65536
  EXPECT_EQ(Draw(canvas, end, marked), 1);
  EXPECT_EQ(Draw(canvas, end - 2048, marked), 0);
  // Text after the mark is never drawn.
  Draw(canvas, -20 * 15 * 2048 + 200 * 2048, marked);
  EXPECT_FALSE(canvas.AnyLitRows(60 + 200 + 15, 479));
  // Without a mark the end of the bytes ends the text.
  const std::string unmarked = File(lines);
  EXPECT_EQ(Draw(canvas, end, unmarked), 1);
  EXPECT_EQ(Draw(canvas, end - 2048, unmarked), 0);
  // A file of four bytes or fewer shows nothing and is over at once.
  for (const std::string& tiny : {std::string("ABCD"), std::string("AB"), std::string()}) {
    EXPECT_EQ(Draw(canvas, 614400, tiny), 1);
    EXPECT_FALSE(canvas.AnyLitRows(0, 479));
    EXPECT_EQ(Draw(canvas, -2048, tiny), 0);
  }
}

TEST(Credits, BlankLinesCountOnceAndLongLinesGoOnBelow) {
  kez_test::MenuCanvasScope canvas;
  // "A", a blank line, "B" (CR LF ends a line once): B is line 2 wherever it is.
  const std::string file = File("A\r\n\r\nB\n#");
  for (int a : {300, 0, -20}) {
    Draw(canvas, a * 2048, file);
    const int y = a + 60 + 30;
    if (y >= 60 && y <= 400) EXPECT_TRUE(canvas.Lit(30, y + 1)) << a;
    EXPECT_FALSE(canvas.Lit(30, a + 60 + 15 + 1)) << a;  // the blank line
  }
  // 85 characters: 80 on the first line, the other 5 on the next.
  const std::string longLine = File(std::string(85, 'x') + "\n#");
  Draw(canvas, 200 * 2048, longLine);
  EXPECT_EQ(canvas.RunFrom(30, 261), 80 * 8 > 610 ? 610 : 80 * 8);
  EXPECT_EQ(canvas.RunFrom(30, 276), 5 * 8);
}

TEST(SuggestedNames, FitTheirFieldAndAreNeverEmpty) {
  for (int capacity : {1, 2, 5, 13, 21}) {
    for (int i = 0; i < 50; ++i) {
      char buffer[32];
      std::memset(buffer, '?', sizeof buffer);
      SuggestProfileName(buffer, capacity);
      const size_t length = strnlen(buffer, sizeof buffer);
      EXPECT_LE(length, size_t(capacity - 1)) << capacity;
      EXPECT_EQ(buffer[capacity], '?') << capacity;
      if (capacity > 1) EXPECT_GT(length, 0u);
    }
  }
}

}  // namespace
