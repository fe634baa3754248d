// Fitting sprite frames to the opaque texels of their images.
#include <gtest/gtest.h>

#include <vector>

#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "support/engine_reset.h"
#include "support/shape_builder.h"
#include "win95/mem.h"

namespace {

using engine_test::EngineTest;
using engine_test::TxSequenceSpec;

constexpr int32_t T = 65536;  // one texel in 16.16

class SpriteFit : public EngineTest {
 protected:
  // A width x height image whose texels inside the rectangle (both ends
  // included) are opaque; answers its image index.
  int Image(int width, int height, int u0, int v0, int u1, int v1) {
    LevelImageRecord* record = NewLevelImageRecord();
    record->Width = width;
    record->Height = height;
    record->PixelMemory = static_cast<uint8_t*>(AllocMem(size_t(width) * height));
    for (int v = v0; v <= v1; ++v)
      for (int u = u0; u <= u1; ++u) record->PixelMemory[v * width + u] = 1;
    return NumLevelImages - 1;
  }

  // Four u, v pairs, then the four vertices' x, y (zero until fitted).
  static std::vector<int32_t> Frame(int32_t u0, int32_t v0, int32_t u1, int32_t v1) {
    return {u0, v0, u0, v1, u1, v1, u1, v0, 0, 0, 0, 0, 0, 0, 0, 0};
  }

  // A sprite 200 wide (x -100..100) and 400 high (y -400..0) with one frame.
  std::unique_ptr<engine_test::TestShape> Sprite(int image, std::vector<int32_t> uvs) {
    TxSequenceSpec s;
    s.frames = {engine_test::PlainFrame(image, std::move(uvs), 4)};
    return engine_test::SpriteShape(100, 400, {s});
  }

  static int32_t* FrameUVs(engine_test::TestShape& sprite, int view = -1) {
    const TxAnimFrame& f = static_cast<TxAnimHeader*>(sprite.header()->UVTables[0])->Sequences[0]->Frames[0];
    return view < 0 ? f.UVs : f.ViewUVs[view];
  }
};

TEST_F(SpriteFit, ATransparentBorderShrinksTheFrameToTheOpaqueTexels) {
  auto sprite = Sprite(Image(16, 16, 4, 2, 9, 13), Frame(0, 0, 16 * T, 16 * T));
  FitSpriteToOpaqueTexels(sprite->header());
  const int32_t* f = FrameUVs(*sprite);
  // UVs: the opaque rectangle in whole texels.
  const std::vector<int32_t> uvs(f, f + 8);
  EXPECT_EQ(uvs, (std::vector<int32_t>{4 * T, 2 * T, 4 * T, 13 * T, 9 * T, 13 * T, 9 * T, 2 * T}));
  // x: each vertex x scaled by 5/16 (31.25 -> 31), then shifted by the centre
  // offset (6.5 - 8) texels of 16 across 200 units = -18.75 -> -18.
  // y: scaled by 11/16 (-400 -> -275), shifted by (7.5 - 8) of 16 across 400 = -12.5 -> -12.
  const std::vector<int32_t> xy(f + 8, f + 16);
  EXPECT_EQ(xy, (std::vector<int32_t>{13, -287, 13, -12, -49, -12, -49, -287}));
}

TEST_F(SpriteFit, WithoutAnOpaqueTexelTheUVsAreCutToWholeTexels) {
  auto sprite = Sprite(Image(8, 8, 1, 1, 0, 0), Frame(3 * T / 2, T / 2, 21 * T / 4, 27 * T / 4));
  FitSpriteToOpaqueTexels(sprite->header());
  const int32_t* f = FrameUVs(*sprite);
  EXPECT_EQ(std::vector<int32_t>(f, f + 8), (std::vector<int32_t>{T, 0, T, 6 * T, 5 * T, 6 * T, 5 * T, 0}));
}

TEST_F(SpriteFit, CoordinatesOutsideTheImageOrWithoutWidthAreSafe) {
  int image = Image(8, 8, 0, 0, 7, 7);
  struct Case {
    const char* name;
    std::vector<int32_t> frame;
    bool leftAlone;
  } cases[] = {
      {"beyond the right and bottom", Frame(4 * T, 4 * T, 1000 * T, 3000 * T), false},
      {"before the left and top", Frame(-50 * T, -40 * T, 2 * T, 2 * T), false},
      {"wholly outside", Frame(-900 * T, 20 * T, -800 * T, 30 * T), false},
      {"no width", Frame(3 * T, 0, 3 * T, 8 * T), true},
      {"no height", Frame(0, 5 * T, 8 * T, 5 * T), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sprite = Sprite(image, c.frame);
    FitSpriteToOpaqueTexels(sprite->header());
    const int32_t* f = FrameUVs(*sprite);
    if (c.leftAlone) {
      EXPECT_EQ(std::vector<int32_t>(f, f + 16), c.frame);
    }
  }
  // The opaque scan never leaves the image: bounds are clamped to it.
  auto sprite = Sprite(image, Frame(-50 * T, -40 * T, 2000 * T, 3000 * T));
  FitSpriteToOpaqueTexels(sprite->header());
  const int32_t* f = FrameUVs(*sprite);
  EXPECT_EQ(std::vector<int32_t>(f, f + 8), (std::vector<int32_t>{0, 0, 0, 7 * T, 7 * T, 7 * T, 7 * T, 0}));
}

TEST_F(SpriteFit, EachViewIsFittedInItsOwnImageAndFramesWithoutTexelsAreLeftAlone) {
  int bordered = Image(16, 16, 4, 2, 9, 13);
  int clear = Image(8, 8, 1, 1, 0, 0);
  LevelImageRecord* noTexels = NewLevelImageRecord();  // an image loaded without its texels
  noTexels->Width = noTexels->Height = 16;
  int none = NumLevelImages - 1;
  TxSequenceSpec s;
  s.numViews = 4;
  s.frames = {engine_test::ViewFrame({bordered, clear, none, -1},
                                     {Frame(0, 0, 16 * T, 16 * T), Frame(T / 2, 0, 3 * T, 2 * T),
                                      Frame(0, 0, 16 * T, 16 * T), Frame(0, 0, 16 * T, 16 * T)})};
  auto sprite = engine_test::SpriteShape(100, 400, {s});
  FitSpriteToOpaqueTexels(sprite->header());
  EXPECT_EQ(FrameUVs(*sprite, 0)[0], 4 * T);
  EXPECT_EQ(FrameUVs(*sprite, 1)[0], 0);  // cut to whole texels
  EXPECT_EQ(std::vector<int32_t>(FrameUVs(*sprite, 2), FrameUVs(*sprite, 2) + 16), Frame(0, 0, 16 * T, 16 * T));
  EXPECT_EQ(std::vector<int32_t>(FrameUVs(*sprite, 3), FrameUVs(*sprite, 3) + 16), Frame(0, 0, 16 * T, 16 * T));
}

}  // namespace
