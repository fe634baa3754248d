// The renderer drawing into a real window (Xvfb, Mesa): one quad per
// translucency mode read back against its blend equation, the specular
// pass, texture uploads, depth of discarded fragments, the multisample
// target, and the menu surface presented between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display_test_end.h"
#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "platform/gl_setup.h"
#include "platform/mainloop.h"
#include "platform/render_batch.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "support/level_window.h"

namespace {

// Wider than 4:3 on purpose: the menu test needs the black bars this leaves at the sides.
constexpr int RenderW = 200, RenderH = 120;
using RGBA = std::array<int, 4>;

// glReadPixels counts rows from the bottom, so row 0 from the top is row 119 here. Quads still
// queued in the batch are not in the picture, so flush before reading.
RGBA ReadPixel(int x, int y) {  // y from the top, as the screen counts
  uint8_t p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glReadPixels(x, RenderH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

// Alpha is not compared. Wanted values are clamped because the framebuffer saturates as well, and
// a difference of 3 leaves room for rounding in the blend.
void ExpectNear(const RGBA& got, const std::array<double, 3>& want, const std::string& what) {
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(got[i], std::clamp(want[i], 0.0, 255.0), 3.0) << what << " channel " << i;
}

// A quad over the whole window at depth z, drawn as the emitters do.
void FullQuad(RenderTexture* texture, int mode, RGBA colour, RGBA specular = {0, 0, 0, 0}, float z = 0.0f) {
  // A specular colour of all zeros means no second pass. Any other value, even alpha alone, queues
  // the quad's four vertices for it.
  int k = specular == RGBA{0, 0, 0, 0} ? 0 : 4;
  DrawTriangles_T2F_C4UB_V4F(4, k, 0, k == 0, texture, mode, KEEP_FILTER);
  // x, y, u, v for each corner, starting at the top left. With w = 1 the positions from -1 to 1
  // cover the whole viewport, and v = 0 is the top, so the first texture row appears at the top of
  // the window.
  const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
  BatchVertex* v = Render_VertexWritePosition();
  for (int i = 0; i < 4; i++) {
    v[i] = BatchVertex{corners[i][0], corners[i][1], z, 1, corners[i][2], corners[i][3], {}, {}};
    for (int c = 0; c < 4; c++) {
      v[i].Colour[c] = (uint8_t)colour[c];
      v[i].Specular[c] = (uint8_t)specular[c];
    }
  }
  // As for the emitters, the count is advanced only after the vertices are written, since the draw
  // call does not do it.
  RenderBatch.VertexCount += 4;
}

// A texture of the given size whose texel (x, y) is texel(x, y).
template <typename F>
RenderTexture* MakeTexture(int width, int height, F texel) {
  RenderTexture* t = new RenderTexture{};
  t->Width = width;
  t->Height = height;
  // Allocated with malloc because the record takes the buffer over. Rows are packed without
  // padding, top row first, four bytes a texel.
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc((size_t)width * height * 4));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      RGBA c = texel(x, y);
      for (int i = 0; i < 4; i++) pixels[((size_t)y * width + x) * 4 + i] = (uint8_t)c[i];
    }
  // With the pixels attached, the tests can call CreateOGLTexture with a null buffer and it
  // uploads these instead of failing.
  Texture_AttachPixels(t, pixels);
  return t;
}

// One window serves the whole suite, so everything a test may change, from the settings to the
// entry points and the multisample target, is put back around each test.
class RenderDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(OpenLevelWindow(RenderW, RenderH)); }
  static void TearDownTestSuite() { Platform_ShutdownVideo(); }

  void SetUp() override {
    saved_ = GL;
    AntiAliasing = 0;
    ActiveCheatMode = 22;
    TextureFilteringOption = AnisotropicFilteringOption = NpotTextureMipmapsOption = 0;
    // A multisample failure is sticky, so the target state is reset before each test, and the size
    // is set before the first frame begins.
    Render_ResetMSAATarget();
    Render_SetMSAASize(RenderW, RenderH);
    GL.glViewport(0, 0, RenderW, RenderH);
    Render_BeginFrame();
    Render_ClearDepth();
  }
  void TearDown() override {
    // The frame is ended and resolved before its target is deleted, and the entry points are
    // restored last because these calls still go through the table.
    Render_EndFrame();
    Render_ResolveMSAA();
    Render_DeleteMSAATarget();
    GL = saved_;
    AntiAliasing = 0;
    ActiveCheatMode = 22;
  }

  // An 8x8 grey texture made level image 0, as a level's textures are;
  // null when it could not be made.
  RenderTexture* MakeLevelImage() {
    RenderTexture* t = MakeTexture(8, 8, [](int, int) { return RGBA{9, 9, 9, 255}; });
    // On failure the level list is left alone and null is returned, so callers must check before
    // using the texture.
    if (CreateOGLTexture(t, nullptr) == 0) return nullptr;
    // The record is a member of the fixture, so the pointer in the global list stays valid for the
    // whole test. ReleaseLevelImage must still be called before the test ends.
    levelImage_ = {};
    levelImage_.Texture = t;
    LevelImages[0] = &levelImage_;
    NumLevelImages = 1;
    return t;
  }
  void ReleaseLevelImage(RenderTexture* t) {
    // The list lets go of the record before the texture is released, so nothing can reach it
    // through the level images afterwards.
    NumLevelImages = 0;
    LevelImages[0] = nullptr;
    Texture_Release(t);
  }

  GLEntryPoints saved_;
  LevelImageRecord levelImage_{};
};

TEST_F(RenderDisplayTest, EachModeBlendsAsItsEquationSays) {
  const RGBA destination = {0x40, 0x80, 0xC0, 0xFF};
  const RGBA source = {200, 100, 50, 128};
  const double a = 128.0 / 255.0;
  // The equations work on channels from 0 to 1. For mode 1 the red channel is 200 * 0.502 + 64 *
  // 0.498, about 132.
  struct Case {
    int mode, cheat;
    double (*equation)(double s, double d, double a);
  };
  const std::vector<Case> cases = {
      {0, 22, [](double s, double, double) { return s; }},
      {0, 9, [](double s, double d, double a) { return s * (1 - a) + d * a; }},
      {0, 10, [](double s, double d, double a) { return s * (1 - a) + d * a; }},
      {1, 22, [](double s, double d, double a) { return s * a + d * (1 - a); }},
      {2, 22, [](double s, double d, double) { return d * (1 - s); }},
      {3, 22, [](double s, double d, double) { return d * s; }},
      {4, 22, [](double s, double d, double a) { return s * a + d; }},
      {5, 22, [](double s, double d, double) { return (1 - d) * s; }},
      {6, 22, [](double, double d, double) { return d; }},
  };
  for (const Case& c : cases) {
    // The cheat mode must be set before the empty call below, which moves to some other mode so
    // that the quad's mode is a real switch. Without that, the three mode 0 cases in a row would
    // keep the blend function of the first.
    ActiveCheatMode = c.cheat;
    // Mode 0 reads the cheat mode when it is switched to.
    DrawTriangles_T2F_C4UB_V4F(0, 0, 0, 1, KEEP_TEXTURE, c.mode == 1 ? 2 : 1, KEEP_FILTER);
    // The colour word holds alpha, red, green and blue from the top byte down, so the destination
    // becomes 0xFF4080C0.
    Render_ClearColour(0xFF000000u | (uint32_t)destination[0] << 16 | (uint32_t)destination[1] << 8 |
                       (uint32_t)destination[2]);
    // All these quads lie at the same depth, so the depth left by the previous case is cleared and
    // cannot decide whether this one shows.
    Render_ClearDepth();
    FullQuad(nullptr, c.mode, source);
    Render_FlushBatch();
    std::array<double, 3> want;
    for (int i = 0; i < 3; i++) want[i] = 255.0 * c.equation(source[i] / 255.0, destination[i] / 255.0, a);
    ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), want, "mode " + std::to_string(c.mode) + " cheat " + std::to_string(c.cheat));
  }
}

TEST_F(RenderDisplayTest, TheSpecularPassAddsItsColourAfterTheFirstPass) {
  const RGBA source = {100, 50, 20, 255};
  struct Case {
    int mode;
    RGBA specular;
    std::array<double, 3> want;
    std::string message;
  };
  // Over black, the result is the first pass plus the specular colour. In mode 4 the specular
  // alpha scales it: 40 * 128 / 255 = 20.08 is added to 100. Mode 0 adds the full 40 whatever the
  // alpha.
  const std::vector<Case> cases = {
      {0, {40, 60, 80, 255}, {140, 110, 100}, ""},                  // ONE, ONE
      {0, {40, 60, 80, 128}, {140, 110, 100}, ""},                  // alpha does not scale it
      {4, {40, 60, 80, 128}, {100 + 20.08, 50 + 30.12, 20 + 40.16}, ""},  // SRC_ALPHA, ONE
      {5, {40, 60, 80, 255}, {100 + 40, 50 + 60, 20 + 80},          // drawn additively
       "SetSecondPassTranslucencyMode: unsupported blend mode 5\n"},
  };
  for (const Case& c : cases) {
    Render_ClearColour(0xFF000000u);  // black: mode 5 then gives the source itself
    Render_ClearDepth();
    FullQuad(nullptr, c.mode, source, c.specular);
    // Capturing starts once the quad is queued, so the message has to come from the flush, where
    // the second pass is set up.
    testing::internal::CaptureStderr();
    Render_FlushBatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), c.want, "mode " + std::to_string(c.mode));
  }
}

TEST_F(RenderDisplayTest, TheSpecularColourTakesTheShapeOfTheTexturesAlpha) {
  // Left half opaque, right half transparent: the specular pass adds only
  // where the texture is.
  RenderTexture* t = MakeTexture(2, 1, [](int x, int) { return x == 0 ? RGBA{255, 0, 0, 255} : RGBA{0, 255, 0, 0}; });
  ASSERT_NE(CreateOGLTexture(t, nullptr), 0u);
  // Linear filtering would mix the two texels across the middle of the window; nearest keeps each
  // half a single colour.
  GL_SetFilterMode(FILTER_NEAREST);
  // The faint blue background tells an untouched pixel from one painted black: the transparent
  // half must still read 0x10, while the opaque half reads 200 from the specular colour alone.
  Render_ClearColour(0xFF000010u);
  FullQuad(t, 1, {255, 255, 255, 255}, {0, 0, 200, 255});
  Render_FlushBatch();
  ExpectNear(ReadPixel(RenderW / 4, RenderH / 2), {255, 0, 200}, "opaque half");
  ExpectNear(ReadPixel(3 * RenderW / 4, RenderH / 2), {0, 0, 0x10}, "transparent half");
  Texture_Release(t);
}

TEST_F(RenderDisplayTest, UploadsArePaddedToPowersOfTwoWithTheirEdgesRepeated) {
  // Each texel stores its own coordinates, so a misplaced one shows where it came from. The
  // largest, 99 and 59, fit in a byte.
  auto texel = [](int x, int y) { return RGBA{x, y, 7, 255}; };
  RenderTexture* t = MakeTexture(100, 60, [&](int x, int y) {
    return x == 5 && y == 5 ? RGBA{200, 200, 200, 0} : texel(x, y);  // invisible texels turn black
  });
  ASSERT_NE(CreateOGLTexture(t, nullptr), 0u);
  // After a successful upload the record no longer holds the pixels, unlike after a failed one.
  EXPECT_EQ(t->Pixels, nullptr);
  EXPECT_EQ(t->Padded, 1);
  EXPECT_EQ(t->PaddedWidth, 128);
  EXPECT_EQ(t->PaddedHeight, 64);
  EXPECT_FLOAT_EQ(t->UScale, 1.0f / 128);
  EXPECT_FLOAT_EQ(t->VScale, 1.0f / 64);

  std::vector<uint8_t> got(128 * 64 * 4);
  glBindTexture(GL_TEXTURE_2D, t->GLName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
  int wrong = 0;
  // Stops after five wrong texels, so a shifted upload does not print up to 8192 failures.
  for (int y = 0; y < 64 && wrong < 5; y++)
    for (int x = 0; x < 128 && wrong < 5; x++) {
      // Beyond the image the last column and row are repeated: texel (110, 62) must equal texel
      // (99, 59). The texel at (5, 5) had colour but alpha 0, and its colour must be gone.
      RGBA want = x == 5 && y == 5 ? RGBA{0, 0, 0, 0} : texel(std::min(x, 99), std::min(y, 59));
      RGBA have = {got[(y * 128 + x) * 4], got[(y * 128 + x) * 4 + 1], got[(y * 128 + x) * 4 + 2],
                   got[(y * 128 + x) * 4 + 3]};
      if (have != want) {
        ADD_FAILURE() << "texel " << x << "," << y;
        wrong++;
      }
    }
  Texture_Release(t);
}

TEST_F(RenderDisplayTest, PaddedTexturesGetMipmapFilteringOnlyWhenTheSettingAllowsIt) {
  struct Case {
    int width, height, filtering, npotMipmaps;
    int paddedWidth, paddedHeight;
    GLint minFilter, magFilter;
  };
  // Options 0, 1 and 2 give trilinear, nearest-mipmap and plain nearest filtering to sizes that
  // need no padding. A padded size drops to GL_LINEAR under options 0 and 1 unless the mipmap
  // setting is on. Each side is padded by itself, so 3x1 becomes 4x1, and 1x1 already counts as a
  // power of two.
  const std::vector<Case> cases = {
      {100, 60, 0, 0, 128, 64, GL_LINEAR, GL_LINEAR},
      {100, 60, 0, 1, 128, 64, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
      {64, 64, 0, 0, 64, 64, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
      {1, 1, 0, 0, 1, 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
      {3, 1, 0, 0, 4, 1, GL_LINEAR, GL_LINEAR},
      {64, 64, 1, 0, 64, 64, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
      {100, 60, 1, 0, 128, 64, GL_LINEAR, GL_LINEAR},
      {64, 64, 2, 0, 64, 64, GL_NEAREST, GL_NEAREST},
  };
  for (const Case& c : cases) {
    // Both settings are in place before the texture is made, because the filters checked below are
    // the ones it gets at creation.
    TextureFilteringOption = c.filtering;
    NpotTextureMipmapsOption = c.npotMipmaps;
    RenderTexture* t = MakeTexture(c.width, c.height, [](int, int) { return RGBA{1, 2, 3, 255}; });
    ASSERT_NE(CreateOGLTexture(t, nullptr), 0u);
    EXPECT_EQ(t->Padded, c.paddedWidth != c.width || c.paddedHeight != c.height);
    EXPECT_EQ(t->PaddedWidth, c.paddedWidth);
    EXPECT_EQ(t->PaddedHeight, c.paddedHeight);
    GLint minFilter = 0, magFilter = 0;
    glBindTexture(GL_TEXTURE_2D, t->GLName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    EXPECT_EQ(minFilter, c.minFilter) << c.width << "x" << c.height << " option " << c.filtering;
    EXPECT_EQ(magFilter, c.magFilter) << c.width << "x" << c.height << " option " << c.filtering;
    Texture_Release(t);
  }
}

TEST_F(RenderDisplayTest, ChangedSettingsReachTheLevelTexturesAtTheNextFrame) {
  RenderTexture* t = MakeLevelImage();
  ASSERT_NE(t, nullptr);
  // Asks GL for the filter the texture object really has, instead of trusting the record.
  auto minFilter = [&] {
    GLint f = 0;
    glBindTexture(GL_TEXTURE_2D, t->GLName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &f);
    return f;
  };
  EXPECT_EQ(minFilter(), GL_LINEAR_MIPMAP_LINEAR);
  // Changing the option does nothing by itself; the next Render_BeginFrame passes it on to the
  // level images. The binding cache must be empty afterwards, so the next polygon binds its
  // texture afresh.
  TextureFilteringOption = 2;
  Render_BeginFrame();
  EXPECT_EQ(minFilter(), GL_NEAREST);
  EXPECT_EQ(RenderBatch.BoundTexture, nullptr);
  ReleaseLevelImage(t);
}

// llvmpipe's anisotropic sampling into the multisample target spun without
// end on a wall seen edge-on; there, multisampling takes the anisotropy
// away from the level textures, and turning it off gives it back, each at
// the next frame.
TEST_F(RenderDisplayTest, MultisamplingTakesTheAnisotropyAwayWhereTheyStallTogether) {
  // The real driver's answer is kept and put back at the end, since the cases overwrite this
  // global.
  const int stalls = AnisotropyStallsMultisample;
  RenderTexture* t = MakeLevelImage();
  ASSERT_NE(t, nullptr);
  // Starts at 1 so that a driver which does not know the query leaves it there and the assertion
  // below stops the test.
  GLfloat most = 1;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
  ASSERT_GT(most, 1.0f) << "the driver filters without anisotropy";
  // Option 0 asks for 16, limited to what the driver offers; a maximum of 8 would make this 8.
  const float full = std::min(most, 16.0f);  // option 0
  struct Case {
    int stalls, antiAliasing;
    float anisotropy;
  };
  // The order matters: turning anti-aliasing off follows a case that took the anisotropy away, so
  // it shows the full value coming back. The last case does the same for a driver that does not
  // stall.
  for (const Case& c : std::vector<Case>{{1, 1, 1.0f}, {1, 0, full}, {1, 2, 1.0f}, {0, 1, full}}) {
    AnisotropyStallsMultisample = c.stalls;
    AntiAliasing = c.antiAliasing;
    Render_BeginFrame();
    GLfloat level = 0;
    glBindTexture(GL_TEXTURE_2D, t->GLName);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
    EXPECT_EQ(level, c.anisotropy) << "stalls " << c.stalls << " anti-aliasing " << c.antiAliasing;
    // A frame with anti-aliasing leaves the multisample target bound, so drawing goes back to the
    // window before the next case.
    Render_BindDefaultFramebuffer();
  }
  AnisotropyStallsMultisample = stalls;
  ReleaseLevelImage(t);
}

TEST_F(RenderDisplayTest, ScreenQuadsMapPixelsAndTexels) {
  AnisotropicFilteringOption = 4;  // plain bilinear: exact at texel centres
  // Red tells the column and green the row, while the constant blue of 40 tells the texture from
  // the black background.
  RenderTexture* t = MakeTexture(2, 2, [](int x, int y) {
    return RGBA{x ? 255 : 0, y ? 255 : 0, 40, 255};
  });
  ASSERT_NE(CreateOGLTexture(t, nullptr), 0u);
  Render_ClearColour(0xFF000000u);
  // Stretched over the window, the 2x2 texture has its texel centres at a quarter and three
  // quarters of each side, exactly where the pixels are read, so no neighbour is mixed in.
  Render_ScreenImageQuad({0, 0, RenderW, RenderH}, t, {0, 0, 2, 2});
  // The four numbers are left, top, right and bottom edges, not a size. The next rectangle has its
  // top and bottom both at 30 and so covers nothing.
  Render_FilledRect(0xFF3366CCu, 20, 30, 40, 50);
  Render_FilledRect(0xFFFFFFFFu, 40, 30, 60, 30);  // empty: nothing
  Render_FlushBatch();
  ExpectNear(ReadPixel(RenderW / 4, RenderH / 4), {0, 0, 40}, "top left texel");
  ExpectNear(ReadPixel(3 * RenderW / 4, RenderH / 4), {255, 0, 40}, "top right texel");
  ExpectNear(ReadPixel(RenderW / 4, 3 * RenderH / 4), {0, 255, 40}, "bottom left texel");
  ExpectNear(ReadPixel(30, 40), {0x33, 0x66, 0xCC}, "filled rectangle");
  ExpectNear(ReadPixel(50, 30), {0, 0, 40}, "empty rectangle");
  Texture_Release(t);
}

TEST_F(RenderDisplayTest, AReleasedTextureIsNeverBoundAgain) {
  RenderTexture* a = MakeTexture(4, 4, [](int, int) { return RGBA{255, 0, 0, 255}; });
  ASSERT_NE(CreateOGLTexture(a, nullptr), 0u);
  FullQuad(a, 0, {255, 255, 255, 255});
  // No flush is called before the read below, so the red picture proves that the release drew the
  // queued quad first.
  Texture_Release(a);
  EXPECT_EQ(RenderBatch.BoundTexture, nullptr);
  ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), {255, 0, 0}, "queued quad drawn before the release");

  // The new record may land at the address just freed. Were the old pointer still cached, this
  // texture would be taken for the bound one and never be bound.
  RenderTexture* b = MakeTexture(4, 4, [](int, int) { return RGBA{0, 0, 255, 255}; });
  ASSERT_NE(CreateOGLTexture(b, nullptr), 0u);
  FullQuad(b, 0, {255, 255, 255, 255});
  Render_FlushBatch();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ((GLuint)bound, b->GLName);
  ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), {0, 0, 255}, "second texture");
  Texture_Release(b);
}

TEST_F(RenderDisplayTest, FragmentsBelowAlphaOneHundredthLeaveTheDepthBuffer) {
  struct Case {
    int nearAlpha;
    std::array<double, 3> want;
  };
  // An alpha of 1 is 1 / 255, about 0.004, so it is discarded just like 0, while 255 stays.
  for (const Case& c : std::vector<Case>{{0, {255, 0, 0}}, {1, {255, 0, 0}}, {255, {0, 255, 0}}}) {
    Render_ClearColour(0xFF000000u);
    Render_ClearDepth();
    // The near quad is drawn first, and mode 0 ignores alpha in blending. The red quad behind it
    // can therefore only show if the near one left neither colour nor depth.
    FullQuad(nullptr, 0, {0, 255, 0, c.nearAlpha}, {0, 0, 0, 0}, -0.5f);
    FullQuad(nullptr, 0, {255, 0, 0, 255}, {0, 0, 0, 0}, 0.5f);
    Render_FlushBatch();
    ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), c.want, "near alpha " + std::to_string(c.nearAlpha));
  }
}

// The device's sample maximum as the test wants it, and every multisample
// storage request seen.
GLint FakeMaxSamples;
// The real entry points are kept in globals because the replacements are plain functions and
// cannot capture them.
decltype(GL.glGetIntegerv) RealGetIntegerv;
decltype(GL.glRenderbufferStorageMultisample) RealStorage;
struct Storage {
  GLsizei samples, width, height;
  // Lets EXPECT_EQ compare whole lists of requests, count and order included.
  bool operator==(const Storage&) const = default;
};
std::vector<Storage> Storages;

// Only the sample maximum is faked; other queries must reach the driver, or the renderer would
// read values that were never written.
void FakeGetIntegerv(GLenum name, GLint* value) {
  if (name == GL_MAX_SAMPLES)
    *value = FakeMaxSamples;
  else
    RealGetIntegerv(name, value);
}
// The request is recorded and then carried out, so the target is really built and can be drawn
// into.
void RecordStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height) {
  Storages.push_back({samples, width, height});
  RealStorage(target, samples, format, width, height);
}

TEST_F(RenderDisplayTest, FourSamplesOnADeviceOfferingTwoBuildOneTwoSampleTargetRebuiltOnResize) {
  // Taken before the table is changed; read afterwards, they would hold the replacements, which
  // would then call themselves without end.
  RealGetIntegerv = GL.glGetIntegerv;
  RealStorage = GL.glRenderbufferStorageMultisample;
  GL.glGetIntegerv = FakeGetIntegerv;
  GL.glRenderbufferStorageMultisample = RecordStorage;
  FakeMaxSamples = 2;
  Storages.clear();
  AntiAliasing = 2;  // asks for 4

  // Three frames with the same settings must build the target once, so the list holds two requests
  // in all and not six. The pixel is read after the resolve, which brings the picture into the
  // window.
  for (int frame = 0; frame < 3; frame++) {
    Render_BeginFrame();
    ASSERT_EQ(MSAATarget.Active, 1);
    FullQuad(nullptr, 0, {10, 200, 30, 255});
    Render_EndFrame();
    Render_ResolveMSAA();
    ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), {10, 200, 30}, "resolved frame");
  }
  EXPECT_EQ(Storages, (std::vector<Storage>{{2, RenderW, RenderH}, {2, RenderW, RenderH}}));  // colour and depth, once
  // The target remembers the 4 samples asked for, not the 2 it got.
  EXPECT_EQ(MSAATarget.BuiltRequest, 4);

  // A new size counts as a change even with the same sample setting, so colour and depth are
  // requested again, now at 100 x 60.
  Render_SetMSAASize(RenderW / 2, RenderH / 2);
  Render_BeginFrame();
  Render_EndFrame();
  Render_ResolveMSAA();
  EXPECT_EQ(Storages, (std::vector<Storage>{{2, RenderW, RenderH}, {2, RenderW, RenderH}, {2, RenderW / 2, RenderH / 2}, {2, RenderW / 2, RenderH / 2}}));

  AntiAliasing = 0;  // off: drawn straight into the window, the target kept
  Render_BeginFrame();
  EXPECT_EQ(MSAATarget.Active, 0);
  EXPECT_NE(MSAATarget.Framebuffer, 0u);
}

TEST_F(RenderDisplayTest, AMultisampleFailureFallsBackToTheWindowForTheRun) {
  RealGetIntegerv = GL.glGetIntegerv;
  GL.glGetIntegerv = FakeGetIntegerv;
  struct Case {
    GLint maxSamples;
    bool withBlit;
  };
  // Two ways to fail: a device that offers only one sample, and an entry-point table without
  // glBlitFramebuffer, which is needed to resolve the target.
  for (const Case& c : std::vector<Case>{{1, true}, {4, false}}) {
    // Without this reset the second case would start with the first one's failure and prove
    // nothing about its own cause.
    Render_ResetMSAATarget();
    FakeMaxSamples = c.maxSamples;
    if (!c.withBlit) GL.glBlitFramebuffer = nullptr;
    AntiAliasing = 1;
    Render_BeginFrame();
    EXPECT_EQ(MSAATarget.Active, 0);
    EXPECT_EQ(MSAATarget.Failed, 1);
    // The entry point comes back before the next frame, so in the second case only the remembered
    // failure can keep multisampling off.
    GL.glBlitFramebuffer = saved_.glBlitFramebuffer;
    Render_BeginFrame();  // sticky, even once the cause is gone
    EXPECT_EQ(MSAATarget.Active, 0);
    EXPECT_EQ(MSAATarget.Framebuffer, 0u);
  }
}

TEST_F(RenderDisplayTest, TheMenuSurfaceIsPresentedBetweenFramesAndTheGameProgramComesBack) {
  MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  ASSERT_NE(MenuSurface, nullptr);
  uint8_t* pixels = static_cast<uint8_t*>(Sdl_LockSurface(MenuSurface));
  for (int y = 0; y < 480; y++) {
    // Rows are found through the pitch, since a surface may pad them beyond 640 * 2 bytes. In
    // RGB565 the top five bits are red, so 0xF800 is full red.
    uint16_t* row = reinterpret_cast<uint16_t*>(pixels + (size_t)y * Sdl_SurfacePitch(MenuSurface));
    for (int x = 0; x < 640; x++) row[x] = 0xF800;  // red
  }
  Sdl_UnlockSurface(MenuSurface);

  AntiAliasing = 1;
  Render_BeginFrame();  // a frame into the multisample target, then the menus
  Platform_PresentMenuScreen();
  // Mesa's software swap copies the back buffer out and keeps it, so the
  // presented picture can be read there.
  // The 4:3 picture is 160 wide in the 200 x 120 window: black bars of 20.
  ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), {255, 0, 0}, "menu surface");
  // The bars cover columns 0 to 19 and 180 to 199; columns 5 and 195 lie well inside them.
  ExpectNear(ReadPixel(5, RenderH / 2), {0, 0, 0}, "left bar");
  ExpectNear(ReadPixel(RenderW - 5, RenderH / 2), {0, 0, 0}, "right bar");

  AntiAliasing = 0;
  // Presenting the menus uses other GL state than the game, and beginning a frame has to restore
  // it. A plain blue quad shows that the batch draws correctly again.
  Render_BeginFrame();
  Render_ClearColour(0xFF000000u);
  FullQuad(nullptr, 0, {0, 0, 255, 255});
  Render_FlushBatch();
  ExpectNear(ReadPixel(RenderW / 2, RenderH / 2), {0, 0, 255}, "game frame after the menus");
  // The global is cleared along with the surface, so later code finds null and not a destroyed
  // surface.
  Sdl_DestroySurface(MenuSurface);
  MenuSurface = nullptr;
}

}  // namespace
