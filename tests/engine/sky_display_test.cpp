// A sky room as the player sees it (Xvfb, Mesa): a floor and nothing
// above, so the background clear draws the kit's cloud layers in the sky
// colour, or the star field in a starry level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../platform/support/level_window.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/primitives.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "image/texlib.h"
#include "kez/hud_draw.h"
#include "kez/player.h"
#include "kez/win95/imageload.h"
#include "kez/win95/lofcopy.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "support/engine_reset.h"
#include "support/one_room_level.h"
#include "support/shape_builder.h"
#include "test_support.h"
#include "win95/random.h"

namespace {

constexpr int Width = 320, Height = 240;

class SkyOnScreen : public engine_test::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(OpenLevelWindow(Width, Height)); }
  static void TearDownTestSuite() { Platform_ShutdownVideo(); }
  void SetUp() override {
    EngineTest::SetUp();
    QelRegisterAll();
    ASSERT_EQ(kez_test::PutKitInto(dir_.path()), "");
    kez_test::UseAsGameData(dir_);
    InGameDisplay = 1;
    for (int i = 0; i < 256; ++i) BrightnessTable[i] = uint8_t(i);
    savedFlags_ = LevelStarrySky;
  }
  void TearDown() override {
    LevelStarrySky = savedFlags_;
    CloudyImage = ParticleFxImage = -1;
    EngineTest::TearDown();
  }

  // A sky room 8000 across with only its floor; the player stands in its
  // middle looking along +z, level.
  void BuildSkyRoom() {
    // Polygons take image 0 for "the texture last used": the cloud comes second.
    ParticleFxImage = load_image_to_table("Common\\partclfx.RIM", 290);
    CloudyImage = load_image_to_table("Common\\cloudy.RIM", 290);
    ASSERT_GE(CloudyImage, 0);
    ASSERT_GE(ParticleFxImage, 0);
    floor_ = std::make_unique<engine_test::TestShape>(
        std::vector<Vector>{{-4000, 0, 4000}, {4000, 0, 4000}, {4000, 0, -4000}, {-4000, 0, -4000}},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, PolyFlag_NoBackFace, 0, {}}});
    const int slot = floor_->PlaceInShapeList();
    ASSERT_TRUE(level_.Build("sky ", slot, {-4000, -6000, -4000}, {4000, 0, 4000}, Module_Sky));
    level_.PlacePlayer({0, 0, 0}, {65536, 0, 0, 0, 65536, 0, 0, 0, 65536});
  }

  // The second frame: how many pixels of the upper third are lit, and whether any
  // of them has green or blue.
  struct Sky {
    int lit = 0, total = 0, greenOrBlue = 0;
  };
  Sky DrawFrame() {
    // The background reads the rooms seen in the frame before.
    for (int frame = 0; frame < 2; ++frame) {
      RenderPlayerView();
      Render_EndFrame();
    }
    int w = 0, h = 0;
    uint8_t* rgb = Platform_GrabScreen(&w, &h);
    Sky sky;
    EXPECT_NE(rgb, nullptr);
    if (!rgb) return sky;
    EXPECT_EQ(w, Width);
    EXPECT_EQ(h, Height);
    for (int y = 0; y < Height / 3; ++y)
      for (int x = 0; x < Width; ++x) {
        // Rows bottom first.
        const uint8_t* p = rgb + (size_t(Height - 1 - y) * Width + x) * 3;
        ++sky.total;
        sky.lit += (p[0] | p[1] | p[2]) != 0;
        sky.greenOrBlue += p[1] != 0 || p[2] != 0;
      }
    std::free(rgb);
    return sky;
  }

  kez_test::TempDir dir_;
  int savedFlags_ = 0;
  std::unique_ptr<engine_test::TestShape> floor_;
  engine_test::OneRoomLevel level_;
};

TEST_F(SkyOnScreen, ARedSkyAboveTheHorizon) {
  BuildSkyRoom();
  LevelStarrySky = 0;
  SkyRed = 255, SkyGreen = 0, SkyBlue = 0;
  const Sky sky = DrawFrame();
  EXPECT_GT(sky.lit, sky.total * 9 / 10);
  EXPECT_EQ(sky.greenOrBlue, 0);
}

TEST_F(SkyOnScreen, StarsInAStarryLevel) {
  BuildSkyRoom();
  LevelStarrySky = 1;
  Random_InitFromTicks(99);
  StarField_Init();
  const Sky sky = DrawFrame();
  EXPECT_GT(sky.lit, 10);
  EXPECT_LT(sky.lit, sky.total / 10);
}

}  // namespace
