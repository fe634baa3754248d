// Heads-up display drawing: image rectangles at their registered scale,
// the crosshair, bar segments, font glyphs, the tracker disc's clipping,
// the health panels and the HUD image set of each species.
#include "kez/hud_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "../image/image_bytes.h"
#include "../platform/batch_capture.h"
#include "engine/shapelist.h"
#include "image/texlib.h"
#include "kez/hud.h"
#include "kez/win95/imageload.h"
#include "kez/win95/levelnames.h"
#include "language_file.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"

namespace {

using batch_capture::Corner;
using batch_capture::Quad;
using batch_capture::Rect;

class HudDraw : public batch_capture::Batch2DTest {
 protected:
  // The drawing code reads the image number and scale from globals, so TearDown sets both back
  // before the base class takes its textures away.
  void SetUp() override {
    Batch2DTest::SetUp();
    MarineHudImage = FxImage;
  }
  void TearDown() override {
    MarineHudImage = -1;
    HudScale = ONE_FIXED;
    Batch2DTest::TearDown();
  }
  // Every quad drawn since the last flush, over all draws.
  static std::vector<Quad> FlushQuads() {
    // Flattens the draws into one list, for tests that care about the quads but not about how they
    // were batched.
    std::vector<Quad> quads;
    for (const batch_capture::Draw& d : Flush())
      for (const Quad& q : d.Quads()) quads.push_back(q);
    return quads;
  }
};

TEST_F(HudDraw, ASpriteOfAnImageTwiceItsRegisteredWidthReadsDoubledTexels) {
  Texture(FxImage)->Width = 512;  // texels still decode at 1/256 a unit
  Render_SetImageScale(FxImage, 256);
  DrawHUDSprite({FxImage, 10, 20, 1, 223, 204, 32, ONE_FIXED, 0xffffffff});
  // The registered width is 256 and the texture has 512, so texel positions double: u runs from 1
  // x 2 = 2 to (1 + 204) x 2 = 410 and v from 446 to 510. The size on screen stays 204 by 32.
  const Quad want = {Corner{10, 20, 2, 446}, Corner{214, 20, 410, 446}, Corner{214, 52, 410, 510},
                     Corner{10, 52, 2, 510}};
  EXPECT_EQ(FlushOne().Quads().at(0), want);
}

TEST_F(HudDraw, CrosshairKindZeroKeepsItsSizeWhileTheOthersFollowTheHudScale) {
  const struct {
    Fixed hudScale;
    int kind;
    Quad want;
  } cases[] = {
      {ONE_FIXED, 0, Rect(94, 194, 107, 207, 227, 131, 240, 144)},
      {2 * ONE_FIXED, 0, Rect(94, 194, 107, 207, 227, 131, 240, 144)},
      {Fixed_Div(480, 540), 1, Rect(95, 195, 106, 206, 227, 145, 240, 158)},
      {2 * ONE_FIXED, 2, Rect(87, 187, 113, 213, 227, 159, 240, 172)},
      {0, 1, Rect(94, 194, 107, 207, 227, 145, 240, 158)},  // no scale yet: 1.0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " scale " << c.hudScale);
    HudScale = c.hudScale;
    DrawHUDCrosshair(100, 200, c.kind);
    const batch_capture::Draw d = FlushOne();
    EXPECT_EQ(d.Quads().at(0), c.want);
    EXPECT_EQ(d.Rgba(0), 0xffffff80u);
    if (c.kind != 0) EXPECT_EQ(d.filter, FILTER_CONFIGURED);
    EXPECT_EQ(ImageQuadSmooth, 0);
  }
}

TEST_F(HudDraw, BarSegmentsTakeTheirLevelsCellFromTwoRows) {
  const struct {
    int level;
    long u, v;
  } cases[] = {{0, 0, 1}, {3, 153, 1}, {4, 204, 1}, {5, 0, 52}, {7, 102, 52}, {9, 204, 52}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    DrawHUDBarSegment({(int8_t)c.level, 30, 40, 0xff0000ff}, ONE_FIXED / 2);
    const batch_capture::Draw d = FlushOne();
    EXPECT_EQ(d.texture, Texture(NumbersImage));
    EXPECT_EQ(d.Quads().at(0), Rect(30, 40, 55, 65, c.u, c.v, c.u + 50, c.v + 50));
  }
}

TEST_F(HudDraw, GlyphsDrawTheirCellUpAndLeftOfThePointAndNothingOutsidePrintableCharacters) {
  DrawHUDFontGlyph({'A', 50, 60, 0xffffffff});
  // 'A' is 65, which is 33 places after the blank: row 2, column 1 in a sheet of 16 columns, so
  // the cell starts at (16, 32). It is 17 wide and begins one pixel up and left of the given
  // point.
  EXPECT_EQ(FlushOne().Quads().at(0), Rect(49, 59, 66, 76, 16, 32, 33, 49));
  for (int c : {32, 31, 0, 128, 200, 255}) {
    DrawHUDFontGlyph({(uint8_t)c, 50, 60, 0xffffffff});
    EXPECT_TRUE(Flush().empty()) << c;
  }
}

TEST_F(HudDraw, TrackerEdgesAreCutAtTheCentreLineOnTheSideBelowIt) {
  const struct {
    ScreenQuadCorner a, b, wantA, wantB;
  } cases[] = {
      {{0, -10, 0, 0}, {10, 10, 100, 100}, {0, -10, 0, 0}, {5, 0, 50, 50}},
      {{10, 10, 100, 100}, {0, -10, 0, 0}, {5, 0, 50, 50}, {0, -10, 0, 0}},
      {{0, -10, 0, 0}, {10, -2, 100, 100}, {0, -10, 0, 0}, {10, -2, 100, 100}},  // both above
      {{0, 0, 0, 0}, {10, 10, 100, 100}, {0, 0, 0, 0}, {10, 10, 100, 100}},      // both on or below
  };
  for (const auto& c : cases) {
    ScreenQuadCorner a = c.a, b = c.b;
    ClipTrackerEdge(a, b);
    EXPECT_EQ(std::tie(a.x, a.y, a.u, a.v), std::tie(c.wantA.x, c.wantA.y, c.wantA.u, c.wantA.v));
    EXPECT_EQ(std::tie(b.x, b.y, b.u, b.v), std::tie(c.wantB.x, c.wantB.y, c.wantB.u, c.wantB.v));
  }
}

TEST_F(HudDraw, BlipsAtTheLeftEdgeAreCutAndThoseBeyondItDrawNothing) {
  TrackerLayout.Scale = ONE_FIXED;
  TrackerLayout.CentreX = 102;
  TrackerLayout.CentreY = 440;
  // At the centre, full intensity: scale 1.5, 18 pixels, opacity 128.
  DrawMotionTrackerBlip(0, 0, ONE_FIXED);
  // The cell is 12 texels wide, and 12 x 1.5 = 18 pixels centred on (102, 440) gives 93 to 111 and
  // 431 to 449.
  batch_capture::Draw d = FlushOne();
  EXPECT_EQ(d.Quads().at(0), Rect(93, 431, 111, 449, 227, 187, 239, 199));
  EXPECT_EQ(d.Rgba(0) & 0xff, 128u);
  // Far left: X = 102 - 93 x 1.05 - 9 < 0, so the cell loses its left columns.
  DrawMotionTrackerBlip(-ONE_FIXED - ONE_FIXED / 20, 0, ONE_FIXED);
  d = FlushOne();
  const Quad q = d.Quads().at(0);
  // The quad starts about 4.65 pixels off screen. Moving its left side to 0 must move u by the
  // same share of the cell, or the blip would be squeezed instead of cut. The right side keeps its
  // u.
  EXPECT_EQ(q[0].x, 0);
  EXPECT_GT(q[0].u, 227);
  EXPECT_EQ(q[1].u, 239);
  // Wholly beyond the edge: nothing, not a cell turned inside out.
  DrawMotionTrackerBlip(-3 * ONE_FIXED, 0, ONE_FIXED);
  EXPECT_TRUE(Flush().empty());
}

TEST_F(HudDraw, OzrakHealthBarsSpanTheScreenAtFullAndDoubleHealth) {
  Kez.PlayerSpecies = 2;
  const struct {
    unsigned health;
    // The first bar's scale is health / 100, held at 1.0, and the second's is health / 200. At 50
    // the first is half size, 320 by 10, and the second a quarter, 160 by 5, both centred on (320,
    // 470). The 77 for armour changes nothing here.
    Quad first, second;
  } cases[] = {
      {100, Rect(0, 460, 640, 480, 8, 5, 57, 55), Rect(160, 465, 480, 475, 8, 5, 57, 55)},
      {200, Rect(0, 460, 640, 480, 8, 5, 57, 55), Rect(0, 460, 640, 480, 8, 5, 57, 55)},
      {50, Rect(160, 465, 480, 475, 8, 5, 57, 55), Rect(240, 467, 400, 472, 8, 5, 57, 55)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    DrawHUDNumberPanel(c.health, 77);
    const batch_capture::Draw d = FlushOne();
    ASSERT_EQ(d.Quads().size(), 2u);
    EXPECT_EQ(d.Quads()[0], c.first);
    EXPECT_EQ(d.Quads()[1], c.second);
    EXPECT_EQ(d.Rgba(0), 0xff3f00ffu);  // red 255, green 63, opaque
    // Each quad has four vertices, so vertex 4 is the first one of the second bar.
    EXPECT_EQ(d.Rgba(4), 0xffffffffu);
  }
}

TEST_F(HudDraw, TheMarinePanelStandsAtTheRightEdgeWithTextsOverCounters) {
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  ASSERT_TRUE(kez_test::LoadLanguageTexts(dir, {{1038, "HEALTH"}, {1039, "ARMOUR"}}));
  HudScale = Fixed_Div(480, 540);
  DrawHUDNumberPanel(57, 3);
  std::set<long> textRows, counterRows;
  // The starting values are the opposite screen edges, so the first counter quad replaces both.
  long left = 640, right = 0;
  for (const batch_capture::Draw& d : Flush())
    for (size_t i = 0; i < d.vertices.size(); i += 4) {
      // The two colours tell texts from counters. Only the top row of each quad is collected, and
      // the sets fold glyphs on the same line into one value.
      const Quad q = d.Quads()[i / 4];
      if (d.Rgba(i) == 0xffffffffu) textRows.insert(q[0].y);
      if (d.Rgba(i) == 0x5fb327ffu) {
        counterRows.insert(q[0].y);
        left = std::min(left, q[0].x), right = std::max(right, q[1].x);
      }
    }
  Texts_Reset();
  EXPECT_EQ(textRows, (std::set<long>{8, 53}));
  EXPECT_EQ(counterRows, (std::set<long>{23, 67}));
  EXPECT_NEAR((left + right) / 2, 605, 2);
}

// The HUD images loaded from a folder of small BMPs named as the loaders name them.
class HudImages : public ::testing::Test {
 protected:
  void SetUp() override {
    QelRegisterAll();
    kez_test::UseAsGameData(dir_);
    image_test::BmpLayout bmp;
    bmp.Width = bmp.Height = 4;
    bmp.Palette = {{0, 0, 0}, {255, 255, 255}};
    bmp.ColourCount = 2;
    bmp.Pixels.assign(16, 1);
    // The same tiny image serves under each name, because the tests only ask which files were
    // loaded and what was registered for them.
    const image_test::Bytes bytes = image_test::MakeBmp(bmp);
    for (const char* name :
         {"Huds/Marine/MarineHUD.RIM", "Common/partclfx.RIM", "HUDs/Vorrak/vorrNumbers.RIM", "Common/static.RIM",
          "HUDs/Ozrak/OzrakTongue.RIM", "Common/HUDfonts.RIM", "Common/cloudy.RIM", "Common/burn.RIM",
          "Envrnmts/fall/stream_water.RIM", "Envrnmts/derelict/water.RIM"})
      kez_test::WriteFile(dir_ / (std::string("graphics/") + name), std::string(bytes.begin(), bytes.end()));
    // Images or scale entries left by an earlier test would spoil the count of the entries, so the
    // fixture starts from empty tables.
    ReleaseLevelImages();
    ImageScaleTable = {};
  }
  void TearDown() override {
    ReleaseLevelImages();
    ImageScaleTable = {};
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    CurrentLevelName[0] = 0;
    LevelWaterImage = LevelWaterImage2 = -1;
  }
  kez_test::TempDir dir_;
};

TEST_F(HudImages, ANetworkGameRegistersEveryHudImagesWidthOnce) {
  Kez.NetworkMode = 1;
  Kez.PlayerSpecies = 1;
  PlatformSpecificInitVorrakHUD();
  EXPECT_STREQ(GameModeName, "multip");
  // Eight entries and a set of eight different images together mean that no image was registered
  // twice, since a repeat would shrink the set.
  EXPECT_EQ(ImageScaleTable.Count, 8);
  std::set<int> images;
  for (int i = 0; i < ImageScaleTable.Count; i++) images.insert(ImageScaleTable.Entries[i].Image);
  EXPECT_EQ(images, (std::set<int>{MarineHudImage, ParticleFxImage, VorrNumbersImage, StaticImage, TongueImage,
                                   HudSheetImage, CloudyImage, BurnImage}));
  // If an image failed to load, its variable and its table entry could both be -1 and the sets
  // would still agree, so -1 is ruled out separately.
  EXPECT_FALSE(images.count(-1));
}

TEST_F(HudImages, FallAndItsMultiplayerFormLoadTheSameWater) {
  std::string files[2];
  int k = 0;
  for (const char* level : {"fall", "fall_m"}) {
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", level);
    // Reset before each level, so that the check after loading can't pass on the image number left
    // from the level before.
    LevelWaterImage = -1;
    PlatformSpecificInitOzrakHUD();
    ASSERT_GE(LevelWaterImage, 0) << level;
    // The name is copied into a string, so the comparison after the loop doesn't depend on the
    // first image still being loaded.
    files[k++] = LevelImages[LevelWaterImage]->FileName;
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_NE(files[0].find("stream_water"), std::string::npos);
}

}  // namespace
