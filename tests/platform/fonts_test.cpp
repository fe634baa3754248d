// The heads-up display font: its extents through the width table, its
// registration with the strings, and what its drawing puts in the batch.
#include <string>
#include <vector>

#include "batch_capture.h"
#include "platform/fonts.h"
#include "win95/random.h"
#include "win95/scstring.h"

namespace {

using namespace batch_capture;

class HudFontTest : public Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    for (int i = 0; i < 256; i++) FontWidthTable[i] = 0;
    FontWidthTable['A'] = 9;
    FontWidthTable['B'] = 6;
    FontWidthTable[' '] = 4;
    FontWidthTable[0xE9] = 5;  // a code above 127
  }
  void TearDown() override {
    for (signed char& w : FontWidthTable) w = 0;
    Batch2DTest::TearDown();
  }
  // The program's own font in slot 3 (a game started by an earlier test
  // made one) goes back when the test's font is gone, so it is not lost.
  struct SlotKeeper {
    IndexedFont* saved = IndexedFontTable[3];
    ~SlotKeeper() { IndexedFontTable[3] = saved; }
  } keeper_;
  IndexedFont_HUD font{3};
  const ScreenRect clip{0, 0, 640, 480};
};

TEST_F(HudFontTest, ExtentsAddTheWidthTable) {
  struct Case {
    const char* text;
    int width;
  };
  const Case extents[] = {
      {"AB", 9 + 1 + 6}, {"A", 9}, {"", 0}, {nullptr, 0}, {"\xE9\xE9", 5 + 1 + 5}, {"A B", 9 + 1 + 4 + 1 + 6},
  };
  for (const Case& c : extents) {
    FontExtent e = font.GetStringExtent(c.text);
    EXPECT_EQ(e.width, c.width) << (c.text ? c.text : "(null)");
    EXPECT_EQ(e.height, 17);
  }
  struct CaseN {
    const char* text;
    int n, width;
  };
  const CaseN prefixes[] = {{"AB", 1, 9}, {"AB", 2, 15}, {"AB", 10, 15}, {"\xE9" "A", 1, 5}, {"AB", 0, 0}, {nullptr, 3, 0}};
  for (const CaseN& c : prefixes) {
    FontExtent e = font.GetStringExtentN(c.text, c.n);
    EXPECT_EQ(e.width, c.width) << c.n;
    EXPECT_EQ(e.height, 17);
  }
  EXPECT_EQ(font.GetCharExtent('\xE9').width, 5);
  EXPECT_EQ(font.GetCharExtent('\xE9').height, 17);
  EXPECT_EQ(font.GetCharWidth('\xE9'), 5);
  EXPECT_EQ(font.GetMaxCharWidth(), 15);
  EXPECT_EQ(font.GetHeight(), 17);
  EXPECT_TRUE(font.CanRenderFully("any\x01\xFF text"));
}

TEST_F(HudFontTest, StringsAreMeasuredInTheFontsSlot) {
  ASSERT_EQ(IndexedFontTable[3], &font);
  SCString* s = new SCString("AB");
  EXPECT_EQ(s->Extent(3).width, 16);
  EXPECT_EQ(s->Extent(3).height, 17);
  {
    IndexedFont_HUD later(3);  // measures the live strings again
    FontWidthTable['A'] = 1;
    SCString::UpdateFontCaches(3);
    EXPECT_EQ(s->Extent(3).width, 8);
  }
  EXPECT_EQ(IndexedFontTable[3], nullptr);
  EXPECT_EQ(s->Extent(3).width, 0);
  s->Release();
}

TEST_F(HudFontTest, StringDrawingIsGreyAndCutAtTheTopEdge) {
  SCString* s = new SCString("A");
  font.RenderString({50, 20, }, clip, ONE_FIXED, s);
  Draw d = FlushOne();
  EXPECT_EQ(d.Quads(), (std::vector<Quad>{Rect(49, 19, 66, 36, 16, 32, 33, 49)}));
  EXPECT_EQ(d.Rgba(0), 0xC0C0C0FFu);

  font.RenderString({50, -3}, clip, ONE_FIXED, s);  // cut: screen rows 0..13
  EXPECT_EQ(FlushOne().Quads(), (std::vector<Quad>{Rect(49, 0, 66, 13, 16, 36, 33, 49)}));
  font.RenderString({50, -14}, clip, ONE_FIXED, s);
  EXPECT_EQ(FlushOne().Quads().size(), 1u);

  font.RenderString({50, -15}, clip, ONE_FIXED, s);  // wholly above the screen
  font.RenderString({50, 20}, clip, ONE_FIXED, nullptr);
  font.RenderStringUnused({50, 20}, clip, ONE_FIXED, s);
  EXPECT_TRUE(Flush().empty());
  s->Release();
}

TEST_F(HudFontTest, CharacterDrawingAdvancesThePen) {
  ScreenPos pen{100, 40};
  EXPECT_EQ(font.RenderChar(pen, clip, ONE_FIXED, 'A'), 109);
  EXPECT_EQ(font.RenderChar(pen, clip, ONE_FIXED, ' '), 113);  // a space draws nothing
  EXPECT_EQ(font.RenderChar(pen, clip, ONE_FIXED, '\xE9'), 118);  // advances, but has no cell to draw
  EXPECT_EQ(pen.x, 118);
  EXPECT_EQ(pen.y, 40);
  Draw d = FlushOne();
  EXPECT_EQ(d.Quads(), (std::vector<Quad>{Rect(99, 39, 116, 56, 16, 32, 33, 49)}));
  EXPECT_EQ(d.Rgba(0), 0xFFFFFFFFu);
  EXPECT_EQ(d.texture, Texture(FontImage));

  Random_InitFromTicks(1234);
  EXPECT_EQ(font.RenderCharRandomColour(pen, clip, 'B'), 118 + 6 + 1);
  Random_InitFromTicks(1234);
  const uint32_t r = Random_Next() & 255, g = Random_Next() & 255, b = Random_Next() & 255;
  d = FlushOne();
  EXPECT_EQ(d.Quads()[0], Rect(117, 39, 134, 56, 32, 32, 49, 49));
  EXPECT_EQ(d.Rgba(0), r << 24 | g << 16 | b << 8 | 0xFF);
}

}  // namespace
