// The world emitters through the batch capture: the view-to-clip mapping,
// textures chosen by image index, the video-screen white, particle and
// decal depths and colours, and polygons of every clip count.
#include "platform/render_world.h"

#include <gtest/gtest.h>

#include <cstring>

#include "batch_capture.h"
#include "engine/clip.h"
#include "engine/decals.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"

namespace {

using batch_capture::Batch2DTest;
using batch_capture::Draw;

class WorldEmitters : public Batch2DTest {
 protected:
  void SetUp() override {
    Batch2DTest::SetUp();
    // An identity table, so vertex colours reach the batch unchanged and can be compared with the
    // values given to V.
    for (int i = 0; i < 256; ++i) BrightnessTable[i] = uint8_t(i);
    ScreenGeometry.ProjectionScaleX = 320;
    ScreenGeometry.ProjectionScaleY = 240;
    Global_VDB_Ptr = nullptr;
    ViewDepthOffset = 0;
    // The fixture starts with no remembered texture, which the test of image zero relies on for
    // its first call.
    RememberedWorldTexture = nullptr;
  }
  void TearDown() override {
    ViewDepthOffset = 1517128;
    RememberedWorldTexture = nullptr;
    ActiveCheatMode = 22;
    Batch2DTest::TearDown();
  }
  static ClipVertex V(int32_t x, int32_t y, int32_t z, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30, uint8_t a = 40) {
    ClipVertex v{};
    v.X = x, v.Y = y, v.Z = z;
    // 16.16 fixed point in 256ths of the texture: 64 and 128 arrive in the batch as 0.25 and 0.5.
    v.U = 64 << 16, v.V = 128 << 16;
    v.R = r, v.G = g, v.B = b, v.A = a;
    v.SpecularR = 1, v.SpecularG = 2, v.SpecularB = 3;
    return v;
  }
  static PolygonItem Item(int32_t image, int32_t flags = 0) {
    return PolygonItem{PolygonType_Textured, 0, flags, image, {0, 1, 2, -1, -1}};
  }
  // Two corners lie on the near plane at depth 64 and the third at twice that depth, so one
  // triangle shows both the near limit and a depth inside the range.
  const ClipVertex tri[3] = {V(0, 0, 64), V(64, 0, 64), V(0, 64, 128)};
};

TEST_F(WorldEmitters, ViewSpaceMapsToClipSpace) {
  const PolygonItem item = Item(SheetImage);
  Render_GouraudTexturedPolygon(&item, tri, 3, 0);
  const Draw d = FlushOne();
  ASSERT_EQ(d.vertices.size(), 3u);
  const BatchVertex& a = d.vertices[0];
  EXPECT_FLOAT_EQ(a.w, 64.0f);
  EXPECT_FLOAT_EQ(a.z / a.w, -1.0f);  // z = N at offset 0
  const BatchVertex& b = d.vertices[1];
  // x / z is 64 / 64 = 1, widened by the projection's factor of 321/320. The third corner's y has
  // the factor 241/240 and the opposite sign, since view y and clip y run in opposite directions.
  EXPECT_NEAR(b.x / b.w, 321.0f / 320.0f, 1e-6);
  const BatchVertex& c = d.vertices[2];
  EXPECT_NEAR(c.y / c.w, -241.0f / 240.0f * 64 / 128, 1e-6);
  EXPECT_NEAR(c.z / c.w, 0.0f, 1e-6);  // 1 - 128 / 128
  EXPECT_FLOAT_EQ(a.u, 0.25f);
  EXPECT_FLOAT_EQ(a.v, 0.5f);
  EXPECT_EQ(d.texture, Texture(SheetImage));
  EXPECT_EQ(d.Rgba(0), 0x0A141E28u);
  EXPECT_EQ(a.Specular[0], 1);
  // The fourth specular byte carries the vertex's alpha, 40; V sets no specular alpha of its own.
  EXPECT_EQ(a.Specular[3], 40);
  // The start-up offset pushes every depth toward the far end.
  ViewDepthOffset = 1517128;
  Render_GouraudTexturedPolygon(&item, tri, 3, 0);
  const Draw far = FlushOne();
  EXPECT_GT(far.vertices[0].z / far.vertices[0].w, 0.99f);
}

TEST_F(WorldEmitters, VideoScreensAreWhiteAndKeepTheirSpecular) {
  // The image's file name is what makes it a video screen; the polygon itself has no flag for it.
  std::strcpy(LevelImages[StaticImg]->FileName, "graphics/FMVs/screen.bmp");
  const PolygonItem item = Item(StaticImg);
  Render_GouraudTexturedPolygon(&item, tri, 3, 0);
  // White replaces the vertex colour and its alpha, but the specular is kept, and the triangle is
  // queued for a second pass as well.
  EXPECT_EQ(RenderBatch.SecondPassTriangleCount, 1);
  const Draw d = FlushOne();
  EXPECT_EQ(d.Rgba(0), 0xFFFFFFFFu);
  EXPECT_EQ(d.vertices[0].Specular[2], 3);
  // The name is cleared again so that the record does not go on counting as a video screen.
  std::memset(LevelImages[StaticImg]->FileName, 0, sizeof LevelImages[StaticImg]->FileName);
}

TEST_F(WorldEmitters, ImageZeroReusesTheLastTextureAndNothingWithoutOne) {
  const PolygonItem zero = Item(0);
  Render_GouraudTexturedPolygon(&zero, tri, 3, 0);
  EXPECT_EQ(RenderBatch.VertexCount, 0);
  const PolygonItem sheet = Item(SheetImage);
  Render_GouraudTexturedPolygon(&sheet, tri, 3, 0);
  // Image 0 takes the sheet's texture from the call before, so both triangles land in one draw of
  // six vertices.
  Render_GouraudTexturedPolygon(&zero, tri, 3, 0);
  const Draw d = FlushOne();
  EXPECT_EQ(d.texture, Texture(SheetImage));
  EXPECT_EQ(d.vertices.size(), 6u);
}

TEST_F(WorldEmitters, ImagesOutsideTheTableOrWithoutTextureDrawUntextured) {
  // A table entry that has no texture, the first index past the table, and one far beyond it.
  for (int32_t image : {int32_t(NoTextureImage), int32_t(ImageCount), 0xFFFF}) {
    SCOPED_TRACE(image);
    const PolygonItem item = Item(image);
    Render_GouraudTexturedPolygon(&item, tri, 3, 0);
    const Draw d = FlushOne();
    EXPECT_EQ(d.texture, nullptr);
    EXPECT_EQ(d.vertices.size(), 3u);
  }
}

TEST_F(WorldEmitters, UntexturedPolygonsAreOpaqueUnlessTranslucent) {
  const PolygonItem plain = Item(0, 0), see = Item(0, PolyFlag_Translucent);
  Render_GouraudPolygon(&plain, tri, 3, 0);
  Render_GouraudPolygon(&see, tri, 3, 0);
  const Draw d = FlushOne();
  EXPECT_EQ(d.texture, nullptr);
  // The vertex alpha of 40 (0x28) becomes 255 for the plain polygon and is kept for the
  // translucent one, whose vertices start at index 3 of the shared draw.
  EXPECT_EQ(d.Rgba(0), 0x0A141EFFu);
  EXPECT_EQ(d.Rgba(3), 0x0A141E28u);
}

TEST_F(WorldEmitters, EveryClipCountUpToNineIsDrawn) {
  ClipVertex ring[ClipBufferSize];
  for (int i = 0; i < ClipBufferSize; ++i) ring[i] = V(i * 10, i * 5, 100 + i);
  const PolygonItem item = Item(SheetImage);
  for (int n = 3; n <= ClipBufferSize; ++n) {
    SCOPED_TRACE(n);
    Render_GouraudTexturedPolygon(&item, ring, n, 0);
    const Draw d = FlushOne();
    EXPECT_EQ(d.vertices.size(), size_t(n));
    // A polygon of n corners is cut into n - 2 triangles: 3 corners give 1, 5 give 3.
    EXPECT_EQ(d.triangles.size(), size_t(n - 2));
  }
  // Two corners enclose no area, and nothing may be left in the batch.
  Render_GouraudTexturedPolygon(&item, ring, 2, 0);
  EXPECT_EQ(RenderBatch.VertexCount, 0);
}

TEST_F(WorldEmitters, ParticlesAtTheNearOrFarPlane) {
  struct Case {
    int kind;
    float depth;  // z' / w
  };
  // Kinds are found by their flags, so the test does not depend on the order of the table. -1
  // means none found yet and fails the assertions below.
  int nearKind = -1, farKind = -1, plainKind = -1;
  for (int k = 0; k < NumParticleKinds; ++k) {
    const uint8_t f = ParticleDescTable[k].Flags;
    if ((f & ParticleDescFlag_Near) && nearKind < 0) nearKind = k;
    if ((f & ParticleDescFlag_Far) && farKind < 0) farKind = k;
    // Lit kinds are passed over because the plain kind is expected to show the particle's own
    // colour unchanged.
    if (!(f & (ParticleDescFlag_Near | ParticleDescFlag_Far | ParticleDescFlag_Lit)) && plainKind < 0) plainKind = k;
  }
  ASSERT_GE(nearKind, 0);
  ASSERT_GE(farKind, 0);
  ASSERT_GE(plainKind, 0);
  ViewDepthOffset = 1517128;  // particles ignore it
  // The corner tested lies on the near plane, where a plain particle gets exactly -1. The near
  // kind differs from it by 0.00001, ten times the tolerance, so the two cannot be confused.
  const Case cases[] = {{nearKind, -0.99999f}, {farKind, 0.99999f}, {plainKind, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Particle p{};
    p.Kind = c.kind;
    p.Colour = 0x80112233;
    Render_ParticlePolygon(&p, tri, 3, 0);
    const Draw d = FlushOne();
    ASSERT_EQ(d.vertices.size(), 3u);
    EXPECT_NEAR(d.vertices[0].z / d.vertices[0].w, c.depth, 1e-6);
    EXPECT_EQ(d.texture, Texture(FxImage));
    if (c.kind == plainKind) {
      // The colour comes from the particle, 0x80112233 with alpha first, and not from the
      // vertices' 10, 20, 30, 40.
      EXPECT_EQ(d.Rgba(0), 0x11223380u);
    }
  }
}

TEST_F(WorldEmitters, DecalsOfKindZeroAreNotDrawn) {
  Decal decal{};
  Render_DecalPolygon(&decal, tri, 3, 0);
  EXPECT_EQ(RenderBatch.VertexCount, 0);
  // The first call must leave the batch empty, so the single draw flushed below belongs to this
  // kind alone.
  decal.Kind = 8;  // untextured, coordinates in 256ths
  Render_DecalPolygon(&decal, tri, 3, 0);
  const Draw d = FlushOne();
  EXPECT_EQ(d.texture, nullptr);
  EXPECT_FLOAT_EQ(d.vertices[0].u, 0.25f);
  // The alpha is the one in the kind's table entry; the 40 in the vertices is ignored.
  EXPECT_EQ(d.vertices[0].Colour[3], DecalDescTable[8].Alpha);
}

}  // namespace
