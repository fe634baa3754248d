#pragma once
// A fixture for 2D drawing without a GL context: a 640x480 screen, level
// images with fake 256x256 textures for the heads-up display handles, and
// every batch draw captured with its texture, mode, filter, vertices and
// triangles, in order with the depth-function changes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/shapelist.h"
#include "kez/gameflow.h"
#include "kez/hud.h"
#include "kez/hud_draw.h"
#include "kez/win95/loadingbar.h"
#include "platform/gl_setup.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"

namespace batch_capture {

using Tri = std::array<int, 3>;

// A corner back in screen pixels and texels (of a 256 x 256 texture).
struct Corner {
  long x, y, u, v;
  bool operator==(const Corner&) const = default;
};
using Quad = std::array<Corner, 4>;

inline void PrintTo(const Corner& c, std::ostream* os) {
  *os << "(" << c.x << "," << c.y << " uv " << c.u << "," << c.v << ")";
}

// The quad of a screen rectangle showing a texel rectangle, corners in the
// order top-left, top-right, bottom-right, bottom-left.
inline Quad Rect(long x0, long y0, long x1, long y1, long u0, long v0, long u1, long v1) {
  return {Corner{x0, y0, u0, v0}, Corner{x1, y0, u1, v0}, Corner{x1, y1, u1, v1}, Corner{x0, y1, u0, v1}};
}

struct Draw {
  RenderTexture* texture;
  int mode;
  int filter;
  std::vector<BatchVertex> vertices;
  std::vector<Tri> triangles;

  // The vertices as quads of screen pixels and texels.
  std::vector<Quad> Quads() const {
    std::vector<Quad> quads;
    for (size_t i = 0; i + 4 <= vertices.size(); i += 4) {
      Quad q;
      for (int k = 0; k < 4; k++) {
        const BatchVertex& v = vertices[i + k];
        q[k] = {std::lround(v.x * 320 + 320), std::lround(240 - v.y * 240), std::lround(v.u * 256),
                std::lround(v.v * 256)};
      }
      quads.push_back(q);
    }
    return quads;
  }
  // The colour bytes red, green, blue, alpha of vertex i.
  uint32_t Rgba(size_t i) const {
    const uint8_t* c = vertices.at(i).Colour;
    return (uint32_t)c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3];
  }
};

struct Capture {
  std::vector<Draw> draws;
  std::vector<std::string> events;  // "draw", "depth ALWAYS", "depth LEQUAL"
};
inline Capture Captured;

inline void RecordDraw(GLenum, GLsizei count, GLenum, const void* indices) {
  const RenderBatchState& b = RenderBatch;
  // The second pass of a flush draws the same vertices again: keep the first.
  if (indices != b.Triangles) return;
  Draw d{b.BoundTexture, b.CurrentMode, b.CurrentFilter, {}, {}};
  d.vertices.assign(b.Vertices, b.Vertices + b.VertexCount);
  const uint16_t* i = static_cast<const uint16_t*>(indices);
  for (GLsizei t = 0; t + 2 < count; t += 3) d.triangles.push_back({i[t], i[t + 1], i[t + 2]});
  Captured.draws.push_back(d);
  Captured.events.push_back("draw");
}
inline void RecordDepth(GLenum f) {
  Captured.events.push_back(f == GL_ALWAYS ? "depth ALWAYS" : f == GL_LEQUAL ? "depth LEQUAL" : "depth other");
}

// Level images 0..5 with textures for the display's handles; image 6 has
// a record but no texture.
class Batch2DTest : public ::testing::Test {
 protected:
  enum { FontImage, SheetImage, FxImage, BurnImg, StaticImg, NumbersImage, NoTextureImage, ImageCount };

  void SetUp() override {
    saved_ = GL;
    GL_LoadEntryPoints(0);
    GL.glDrawElements = RecordDraw;
    GL.glDepthFunc = RecordDepth;
    Render_InitDefaultState();
    RenderBatch.CurrentFilter = FILTER_CONFIGURED;
    Captured = Capture{};
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    ScreenGeometry.CentreX = 320;
    ScreenGeometry.CentreY = 240;
    Render_SetScreenScale(1.0f, 0, 0);
    for (int i = 0; i < ImageCount; i++) {
      textures_[i] = RenderTexture{};
      textures_[i].GLName = 100 + i;
      textures_[i].Width = textures_[i].Height = 256;
      textures_[i].UScale = textures_[i].VScale = 1.0f / 256;
      textures_[i].FilterTag = FILTER_CONFIGURED;
      records_[i] = LevelImageRecord{};
      records_[i].Texture = i == NoTextureImage ? nullptr : &textures_[i];
      LevelImages[i] = &records_[i];
    }
    NumLevelImages = ImageCount;
    HudFontImage = FontImage;
    HudSheetImage = SheetImage;
    ParticleFxImage = FxImage;
    BurnImage = BurnImg;
    StaticImage = StaticImg;
    VorrNumbersImage = NumbersImage;
    HudTextScale = ONE_FIXED;
    ImageQuadSmooth = 0;
    Kez.PlayerSpecies = 0;
  }
  void TearDown() override {
    Render_EmptyBatch();
    RenderBatch.BoundTexture = nullptr;
    for (int i = 0; i < ImageCount; i++) LevelImages[i] = nullptr;
    NumLevelImages = 0;
    HudFontImage = HudSheetImage = ParticleFxImage = BurnImage = StaticImage = VorrNumbersImage = -1;
    ImageScaleTable = {};
    Render_SetScreenScale(1.0f, 0, 0);
    GL = saved_;
  }

  // Draws what is batched and answers every draw since the last call.
  static std::vector<Draw> Flush() {
    Render_FlushBatch();
    std::vector<Draw> d = std::move(Captured.draws);
    Captured.draws.clear();
    return d;
  }
  // The one draw the flush makes (fails the test when there are others).
  static Draw FlushOne() {
    std::vector<Draw> d = Flush();
    EXPECT_EQ(d.size(), 1u);
    return d.empty() ? Draw{} : d[0];
  }
  RenderTexture* Texture(int image) { return &textures_[image]; }

 private:
  GLEntryPoints saved_;
  RenderTexture textures_[ImageCount];
  LevelImageRecord records_[ImageCount];
};

}  // namespace batch_capture
