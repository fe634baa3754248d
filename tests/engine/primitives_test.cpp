// The special primitives through the recording emitter: the sphere tables,
// streaks, flares, the sky layers, the mirror, explosion seams, the stars
// and the display pieces drawn in 3D.
#include "engine/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "platform/window.h"
#include "support/engine_reset.h"
#include "support/screen_view.h"
#include "support/recording_emitter.h"
#include "win95/random.h"
#include "fixed_values.h"

namespace {

using engine_test::Emitted;
using engine_test::Emitter;
using engine_test::RecordingEmitter;

using kez_test::Identity;

using Primitives = engine_test::ScreenViewTest;

// The mesh is closed if each undirected edge belongs to exactly two triangles; one use would mean
// a hole, three a fin. The 288 triangles have 3 edges each, so 864 uses fall on 432 different
// edges.
TEST(SphereTables, ClosedMeshOfUnitVectors) {
  BuildSphereTables();
  for (const Vector& v : SphereVertices) {
    // Products are taken in double, since a component of 65536 squared is already 2^32 and would
    // not fit 32 bits.
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    EXPECT_NEAR(length, 65536.0, 2.0);
  }
  std::map<std::pair<int, int>, int> edges;
  for (const auto& t : SphereTriangleTable)
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(t[k], 0);
      ASSERT_LT(t[k], SpherePoints);
      const int a = t[k], b = t[(k + 1) % 3];
      ASSERT_NE(a, b);
      // Neighbouring triangles may run along their shared edge in either direction, so the smaller
      // index goes first and both uses land on one key.
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  for (const auto& [edge, count] : edges) EXPECT_EQ(count, 2) << edge.first << "-" << edge.second;
  // 146 vertices, 288 faces: Euler's formula gives 432 edges.
  EXPECT_EQ(edges.size(), 432u);
  // Every vertex is used.
  std::vector<int> used(SpherePoints, 0);
  for (const auto& t : SphereTriangleTable)
    for (int k = 0; k < 3; ++k) used[t[k]] = 1;
  EXPECT_EQ(std::count(used.begin(), used.end(), 1), SpherePoints);
}

// Cross products of consecutive edges all one sign (zero-length edges fail).
bool Convex(const std::vector<ClipVertex>& v) {
  // Stays 0 until the first corner sets it, so either winding passes. For four corners one common
  // sign is enough: each turn is under 180 degrees, so the total is under 720 and has to be a
  // single full turn. An empty list also returns true, so the caller checks the vertex count
  // first.
  int sign = 0;
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    // The indices wrap, so the corners at the end of the list are tested against the edges at its
    // start.
    const ClipVertex &a = v[i], &b = v[(i + 1) % n], &c = v[(i + 2) % n];
    const int64_t cross = int64_t(b.X - a.X) * (c.Y - b.Y) - int64_t(b.Y - a.Y) * (c.X - b.X);
    if (cross == 0) return false;
    const int s = cross > 0 ? 1 : -1;
    if (sign && s != sign) return false;
    sign = s;
  }
  return true;
}

TEST_F(Primitives, StreaksAreConvexQuadsWhateverTheirEnds) {
  struct Case {
    const char* name;
    Vector from, to;
  };
  // Coincident ends give the streak no direction to be widened across, yet it must still come out
  // as a quad with area. The other rows change which axis dominates, which end lies to the left
  // and which end is nearer.
  const Case cases[] = {
      {"coincident ends", {0, 0, 3000}, {0, 0, 3000}},
      {"along x", {-200, 0, 3000}, {300, 50, 3000}},
      {"backwards along x", {300, 0, 3000}, {-200, 50, 3200}},
      {"along y", {0, -300, 3000}, {40, 200, 2800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Particle p{};
    p.Kind = 0;
    p.Position = c.from;
    p.Offset = c.to;
    p.Size = 50;
    RecordingEmitter rec;
    Particle_Draw(&p);
    ASSERT_EQ(rec.calls().size(), 1u);
    const Emitted& e = rec.calls()[0];
    EXPECT_EQ(e.emitter, Emitter::Particle);
    ASSERT_EQ(e.vertices.size(), 4u);
    EXPECT_TRUE(Convex(e.vertices));
    const ParticleDesc& d = ParticleDescTable[0];
    // Kind picks the table row, here 0, and the texture rectangle comes from it: U0 at corner 0
    // and V1 at the opposite corner 2.
    EXPECT_EQ(e.vertices[0].U, d.U0);
    EXPECT_EQ(e.vertices[2].V, d.V1);
  }
}

TEST_F(Primitives, SpriteSquaresAreStretchedByFourThirds) {
  Particle p{};
  p.Kind = 5;
  p.Position = {0, 0, 3000};
  p.Size = 30;
  RecordingEmitter rec;
  Particle_Draw(&p);
  ASSERT_EQ(rec.calls().size(), 1u);
  const std::vector<ClipVertex>& v = rec.calls()[0].vertices;
  Vector centre = p.Position;
  // The corner offsets are added after the transform, in view space, so the square is parallel to
  // the screen. Size is the half width, 30, and the half height is 30 x 4 / 3 = 40.
  TransformPointToView(&centre);
  EXPECT_EQ(v[0].X, centre.x - 30);
  EXPECT_EQ(v[0].Y, centre.y - 40);
  EXPECT_EQ(v[2].X, centre.x + 30);
  EXPECT_EQ(v[2].Y, centre.y + 40);
}

TEST_F(Primitives, FlaresHaveAFixedScreenSizeAndNothingNearerThanSixtyFour) {
  // 63 and 64 lie on either side of the near limit; 64 itself is still drawn.
  for (int32_t z : {0, 63, 64, 5000}) {
    SCOPED_TRACE(z);
    const Vector at{0, 0, z};
    RecordingEmitter rec;
    DrawFlareSprite(&at, 0xFF102030);
    if (z < 64) {
      EXPECT_TRUE(rec.calls().empty());
      continue;
    }
    ASSERT_EQ(rec.calls().size(), 1u);
    const Emitted& e = rec.calls()[0];
    EXPECT_EQ(e.particle.Kind, 28);
    EXPECT_EQ(e.particle.Colour, 0xFF102030u);
    // The corners run round the square, so U changes between corners 0 and 1 and V between corners
    // 1 and 2. In 16.16 texels the picture covers 192 to 255 by 0 to 63.
    const int32_t expectedU[4] = {192 << 16, 255 << 16, 255 << 16, 192 << 16};
    const int32_t expectedV[4] = {0, 0, 63 << 16, 63 << 16};
    for (int i = 0; i < 4; ++i) {
      // The corners are emitted at a depth of 65536 whatever z was passed in, which is what keeps
      // the size on screen constant.
      EXPECT_EQ(e.vertices[i].Z, 65536);
      EXPECT_EQ(e.vertices[i].U, expectedU[i]);
      EXPECT_EQ(e.vertices[i].V, expectedV[i]);
    }
    // Half width: screen width x 8192 / x projection scale, whatever the depth.
    EXPECT_EQ(e.vertices[1].X - e.vertices[0].X, 2 * (640 * 8192 / vdb->ProjectionX));
  }
}

TEST_F(Primitives, SkyTilesOfTheThreeLayersShareOneGeometry) {
  {
    RecordingEmitter rec;
    // SkyLayers_Tile below works on the layers made by this call, so it has to come first. The
    // recorder lives only in this block.
    RenderSkyLayers();  // makes the layers
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls().size() % 3, 0u) << "every tile seen in one layer is seen in all";
    for (const Emitted& e : rec.calls()) {
      EXPECT_EQ(e.emitter, Emitter::Sky);
      EXPECT_EQ(e.mode, 4);
    }
  }
  // Indexed by layer. The geometry is shared, so alpha and the number of texels laid across a tile
  // are what tell the layers apart: the same 2048 units carry 128, 256 or 512 texels.
  const int alphas[3] = {255, 127, 63};
  const int spans[3] = {128, 256, 512};
  int tiles = 0;
  for (int l = -10; l <= 10; ++l)
    for (int m = -10; m <= 10; ++m) {
      ClipVertex first[4];
      // Layer 0 is the reference that all three layers, itself included, are compared with corner
      // by corner.
      SkyLayers_Tile(0, l, m, first);
      for (int layer = 0; layer < 3; ++layer) {
        ClipVertex c[4];
        SkyLayers_Tile(layer, l, m, c);
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(c[i].X, first[i].X);
          ASSERT_EQ(c[i].Y, first[i].Y);
          ASSERT_EQ(c[i].Z, first[i].Z);
          ASSERT_EQ(c[i].A, alphas[layer]);
          ASSERT_EQ(c[i].R, 200);
        }
        ASSERT_EQ(uint32_t(c[1].U - c[0].U), uint32_t(spans[layer]) << 16);
        ASSERT_EQ(uint32_t(c[3].V - c[0].V), uint32_t(spans[layer]) << 16);
        ++tiles;
      }
    }
  EXPECT_EQ(tiles, 3 * 21 * 21);
  // 1000 above the camera (up is -y), 2048 apart.
  ClipVertex a[4], b[4];
  SkyLayers_Tile(0, 0, 0, a);
  SkyLayers_Tile(0, 1, 0, b);
  EXPECT_EQ(b[0].X - a[0].X, 2048);
  // Tile (0, 0) is centred over the origin, so its corner 0 lies half a tile, 1024, back along
  // both x and z.
  Vector corner{-1024, -1000, -1024};
  TransformPointToView(&corner);
  EXPECT_EQ(a[0].Y, corner.y);
}

TEST_F(Primitives, SkyColourFollowsTheVisionMode) {
  SkyRed = 255, SkyGreen = 10, SkyBlue = 0;
  struct Case {
    int vision;
    int r, g, b;
  };
  // Modes 0 and 1 keep the stored colour, 2 gives pure green, and 3 and 5 pure blue. The stored
  // colour is mostly red, so the last three rows cannot pass by leaving it unchanged.
  const Case cases[] = {{0, 255, 10, 0}, {1, 255, 10, 0}, {2, 0, 255, 0}, {3, 0, 0, 255}, {5, 0, 0, 255}};
  for (const Case& c : cases) {
    VisionMode = c.vision;
    ClipVertex v[4];
    SkyLayers_Tile(1, 0, 0, v);
    EXPECT_EQ(v[0].R, c.r) << c.vision;
    EXPECT_EQ(v[0].G, c.g) << c.vision;
    EXPECT_EQ(v[0].B, c.b) << c.vision;
  }
}

TEST_F(Primitives, MirroringTwiceRestoresABlock) {
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {1234, -50, 777};
  // A rotation in 16.16, where 46341 is 65536 / sqrt(2). Its elements are a mix of zero, positive
  // and negative, so a sign changed in the wrong place shows up.
  block->Orientation = {0, 46341, 46341, 65536, 0, 0, 0, 46341, -46341};
  const DisplayBlock before = *block;
  View_MirrorObject(block);
  // The mirror plane is x = -5596, half of -11192. 1234 goes to -12426, and a second pass gives
  // -11192 + 12426 = 1234 again.
  EXPECT_EQ(block->Position.x, -11192 - 1234);
  EXPECT_EQ(block->Position.y, -50);
  EXPECT_EQ(block->Orientation.m21, -65536);
  EXPECT_EQ(block->Orientation.m12, 46341);
  View_MirrorObject(block);
  // The comparison can be bit for bit because integer subtraction and negation round nothing off.
  EXPECT_EQ(std::memcmp(&before.Position, &block->Position, sizeof(Vector)), 0);
  EXPECT_EQ(std::memcmp(&before.Orientation, &block->Orientation, sizeof(Matrix)), 0);
}

TEST_F(Primitives, ExplosionTrianglesAcrossTheSeamAreMadeAdjacent) {
  BuildSphereTables();
  VolExplosion e{};
  for (int i = 0; i < SpherePoints; ++i) {
    e.Directions[i] = SphereVertices[i];
    // Dividing by 128 shrinks the unit sphere to a radius of 512, centred 5000 in front on z, so
    // the whole of it is in view and all its triangles are expected below, those facing away
    // included.
    e.Positions[i] = {SphereVertices[i].x / 128, SphereVertices[i].y / 128, 5000 + SphereVertices[i].z / 128};
  }
  // Half of 65536, which comes out as 128 of 255: in alpha while Collides is set, in the colour
  // when it is not.
  e.Timer = 0x8000;
  e.Collides = 1;
  RecordingEmitter rec;
  VolExplosion_Draw(&e);
  ASSERT_EQ(rec.calls().size(), size_t(SphereTriangles));
  int raised = 0;
  for (const Emitted& c : rec.calls()) {
    ASSERT_EQ(c.vertices.size(), 3u);
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (const ClipVertex& v : c.vertices) {
      lo = std::min(lo, v.U), hi = std::max(hi, v.U);
      // 33554432 is 512 in 16.16. Corners at or past it are those moved beyond the seam, and at
      // least one must occur, or the span check below would never have met a seam triangle.
      if (v.U >= 33554432) ++raised;
      EXPECT_EQ(v.A, 128);
    }
    // The limit is 448 texels in 16.16 plus 1, so a span of exactly 448 still passes.
    EXPECT_LT(hi - lo, 0x1C00001);
    EXPECT_EQ(c.mode, 1);
  }
  EXPECT_GT(raised, 0);
  // Without the flag word: darkening, grey by the brightness.
  e.Collides = 0;
  // Without clearing, calls()[0] would still be the first draw's triangle.
  rec.clear();
  VolExplosion_Draw(&e);
  ASSERT_FALSE(rec.calls().empty());
  EXPECT_EQ(rec.calls()[0].mode, 2);
  EXPECT_EQ(rec.calls()[0].vertices[0].R, 128);
}

TEST_F(Primitives, StarsAreOpaqueBrightAndRepeatFromTheSeed) {
  Random_InitFromTicks(4242);
  StarField_Init();
  // Copied out because the next StarField_Init overwrites Stars in place.
  std::vector<Star> first(Stars, Stars + NumStars);
  for (const Star& s : first) {
    EXPECT_EQ(s.Colour >> 24, 255u);
    for (int shift : {0, 8, 16}) EXPECT_GE((s.Colour >> shift) & 255, 127u);
    const double length = std::sqrt(double(s.Direction.x) * s.Direction.x + double(s.Direction.y) * s.Direction.y +
                                    double(s.Direction.z) * s.Direction.z);
    EXPECT_NEAR(length, 65536.0, 4.0);
  }
  Random_InitFromTicks(4242);
  StarField_Init();
  EXPECT_EQ(std::memcmp(first.data(), Stars, sizeof Stars), 0);
  Random_InitFromTicks(4243);
  StarField_Init();
  EXPECT_NE(std::memcmp(first.data(), Stars, sizeof Stars), 0);

  // Drawn: those in view, as kind-29 sprites in their own colours.
  RecordingEmitter rec;
  // These are the stars of seed 4243, the last ones made. Fewer than NumStars are expected because
  // some directions fall outside the view.
  RenderStarField();
  ASSERT_FALSE(rec.calls().empty());
  EXPECT_LT(rec.calls().size(), size_t(NumStars));
  for (const Emitted& e : rec.calls()) {
    EXPECT_EQ(e.particle.Kind, 29);
    EXPECT_EQ(e.particle.Colour >> 24, 255u);
  }
}

TEST_F(Primitives, TheFullGaugeEndsAtNinety) {
  const Vector at{0, 0, 1000};
  for (int32_t value : {0, 32768, 65536}) {
    SCOPED_TRACE(value);
    RecordingEmitter rec;
    Hud_DrawWeaponBarGauge(value, &at, &Identity);
    ASSERT_EQ(rec.calls().size(), 1u);
    const std::vector<ClipVertex>& v = rec.calls()[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].X, -100);
    // The bar starts at -100 and is 190 long when full: 0 ends at -100, 32768 at 95 - 100 = -5,
    // and 65536 at 90. An empty gauge still emits its quad, with no width.
    EXPECT_EQ(v[1].X, int32_t(int64_t(value) * 190 / 65536 - 100));
    EXPECT_EQ(v[0].R, 32);
    EXPECT_EQ(rec.calls()[0].mode, 4);
  }
}

TEST_F(Primitives, TheLockOnTriangleComesInFromTwiceTheZoomedDepth) {
  // Width x 32768 is half the width in 16.16, so the aim point is the middle of the screen.
  HudAimPoint[0] = ScreenGeometry.Width * 32768;
  HudAimPoint[1] = ScreenGeometry.Height * 32768;
  ZoomDepthScale = 0.5f;
  struct Case {
    Fixed progress;
    int locked;
    int32_t depth;
    size_t quads;
  };
  // The second row is further in and locked: it lies nearer, 900 against 1024, and the lock adds a
  // second quad.
  const Case cases[] = {{0, 0, 1024, 1}, {4096, 1, 900, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    RecordingEmitter rec;
    Hud_DrawLockOnTriangle(0, c.progress, c.locked);
    ASSERT_EQ(rec.calls().size(), c.quads);
    for (const Emitted& e : rec.calls())
      for (const ClipVertex& v : e.vertices) EXPECT_EQ(v.Z, c.depth);
    const ClipVertex& corner = rec.calls()[0].vertices[2];
    // This corner has the same X and Y in both rows, so only the depth makes it move on screen.
    // The height is stretched by 4 / 3 like the sprites, in integers: 412 / 3 = 137.
    EXPECT_EQ(corner.X, 160);
    EXPECT_EQ(corner.Y, 103 * 4 / 3);
    EXPECT_EQ(corner.G, c.locked ? 0 : 255);
    EXPECT_EQ(corner.A, 128);
    if (c.locked) EXPECT_EQ(rec.calls()[1].vertices[0].A, 0);
  }
}

TEST_F(Primitives, TheOverlayBoxComesTowardTheViewerAsItRunsDown) {
  for (Fixed countdown : {65536, 32768}) {
    SCOPED_TRACE(countdown);
    RecordingEmitter rec;
    View_DrawTimedOverlayBox(countdown);
    // The near ends of the faces lie behind the viewer once the box comes in.
    ASSERT_EQ(rec.calls().size(), 4u);
    int32_t farZ = INT32_MIN;
    for (const Emitted& e : rec.calls()) {
      // Brightness falls with the countdown: 65536 gives 32 and 32768 gives 16.
      EXPECT_EQ(e.vertices[0].R, countdown / 2048);
      for (const ClipVertex& v : e.vertices) farZ = std::max(farZ, v.Z);
    }
    // The far end moves in by a sixteenth of the time elapsed: 4096 at the start and 4096 - 2048 =
    // 2048 half way.
    EXPECT_EQ(farZ, 4096 - (65536 - countdown) / 16);
  }
}

TEST_F(Primitives, OrientedSparksAreTwoCrossedTrianglesInTheParticlesColour) {
  // Both directions have unit length in 16.16; 37837 is 65536 / sqrt(3). The second has a part
  // along each axis, so the base is off the tip in x, y and z at once.
  for (Vector direction : {Vector{65536, 0, 0}, Vector{37837, 37837, 37837}}) {
    SCOPED_TRACE(direction.y);
    Particle p{};
    p.Kind = 30;
    p.Position = {0, 0, 3000};
    p.Offset = direction;
    // Packed as alpha, red, green, blue from the top byte down, as the four checks below unpack
    // it.
    p.Colour = 0x80C08040;
    RecordingEmitter rec;
    Particle_DrawOrientedQuad(&p);
    ASSERT_EQ(rec.calls().size(), 2u);
    for (const Emitted& e : rec.calls()) {
      EXPECT_EQ(e.emitter, Emitter::Gouraud);
      EXPECT_EQ(e.mode, 1);
      ASSERT_EQ(e.vertices.size(), 3u);
      for (const ClipVertex& v : e.vertices) {
        EXPECT_EQ(v.R, 0xC0);
        EXPECT_EQ(v.G, 0x80);
        EXPECT_EQ(v.B, 0x40);
        EXPECT_EQ(v.A, 0x80);
      }
    }
    // The tip is the particle's position; the base lies 128 back along the direction.
    Vector tip = p.Position;
    TransformPointToView(&tip);
    EXPECT_EQ(rec.calls()[0].vertices[2].X, tip.x);
    EXPECT_EQ(rec.calls()[1].vertices[0].Z, tip.z);
    const ClipVertex& base = rec.calls()[0].vertices[0];
    // 65536 / 512 = 128, the length of the spark. For the diagonal direction each component moves
    // back 73, since 37837 / 512 is truncated.
    Vector back{-direction.x / 512 + 0, -direction.y / 512, 3000 - direction.z / 512};
    TransformPointToView(&back);
    // The point 128 back is the middle of the base edge, so the two base corners are averaged;
    // halving in integers can be off by 1.
    EXPECT_NEAR((base.Z + rec.calls()[0].vertices[1].Z) / 2, back.z, 1);
  }
}

}  // namespace
