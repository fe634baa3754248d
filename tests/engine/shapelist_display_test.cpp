// Level images made into GL textures in a real window (Xvfb, Mesa): each
// keeps its texels for the sprite fit although its pixels went to GL.
#include <gtest/gtest.h>

#include <string>

#include "../image/image_bytes.h"
#include "../platform/support/level_window.h"
#include "engine/shapelist.h"
#include "image/rendertexture.h"
#include "image/texlib.h"
#include "kez/win95/imageload.h"
#include "platform/mainloop.h"
#include "platform/window.h"
#include "support/engine_reset.h"
#include "support/shape_builder.h"
#include "test_support.h"

// The leak checker's thread tracer cannot follow the GL driver's threads;
// the same loads are leak-checked by the tests without a window.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

class LevelImagesOnScreen : public engine_test::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(OpenLevelWindow(160, 120)); }
  static void TearDownTestSuite() { Platform_ShutdownVideo(); }
  void SetUp() override {
    EngineTest::SetUp();
    QelRegisterAll();
    ASSERT_EQ(kez_test::PutKitInto(dir_.path()), "");
    kez_test::UseAsGameData(dir_);
    InGameDisplay = 1;  // the window is in a level's display
  }
  kez_test::TempDir dir_;
};

TEST_F(LevelImagesOnScreen, TexturesAreUploadedAndKeepOneByteATexel) {
  image_test::BmpLayout bmp;
  bmp.Width = 3;
  bmp.Height = 1;
  bmp.ColourCount = 2;
  bmp.Palette = {{0, 0, 0}, {90, 90, 90}};
  bmp.Pixels = {1, 0, 1};
  image_test::Bytes bytes = image_test::MakeBmp(bmp);
  kez_test::WriteFile(dir_ / "graphics/kez/temple/grille.bmp", std::string(bytes.begin(), bytes.end()));

  std::vector<Vector> points = {{0, 0, 0}, {10, 0, 0}, {10, -10, 0}};
  engine_test::TestShape shape(points, {{22, {0, 1, 2}, 0, 0x8000, {}}, {22, {0, 1, 2}, 0, 0x8001, {}}});
  shape.SetTextureNames({"temple\\wall.bmp", "temple\\grille.bmp"});
  shape.PlaceInShapeList();
  LoadLevelImages();

  ASSERT_EQ(NumLevelImages, 2);
  for (int i = 0; i < 2; ++i) {
    const LevelImageRecord* record = LevelImages[i];
    ASSERT_NE(record->Texture, nullptr);
    EXPECT_NE(record->Texture->GLName, 0u) << i;
    EXPECT_EQ(record->Texture->Pixels, nullptr) << "the pixels went to GL";
    ASSERT_NE(record->PixelMemory, nullptr);
  }
  EXPECT_NE(LevelImages[0]->PixelMemory[64 * 64 - 1], 0);
  const uint8_t* grille = LevelImages[1]->PixelMemory;
  EXPECT_NE(grille[0], 0);
  EXPECT_EQ(grille[1], 0);
  EXPECT_NE(grille[2], 0);
  EXPECT_EQ(shape.item(1)->Colour, 1);
}

}  // namespace
