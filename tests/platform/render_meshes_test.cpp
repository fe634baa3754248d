// The renderer's own meshes through the batch capture: the 16 x 16 grid,
// the rope's three tubes, the water grids, the pools and rain of the
// levels' special scenes chosen by the names of the rooms in view.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "batch_capture.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/input_requests.h"
#include "kez/win95/levelnames.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

using batch_capture::Batch2DTest;
using batch_capture::Draw;

// Filled through the GL table by the recorder below, in call order, so a test can check when depth
// writes go off and come back on.
std::vector<bool> DepthWrites;
void RecordDepthMask(GLboolean on) { DepthWrites.push_back(on == GL_TRUE); }

// At namespace scope because the stub emitters in SetUp capture nothing and so cannot reach
// members of the fixture.
int ParticleCalls, TexturedCalls;

class SpecialMeshes : public Batch2DTest {
 protected:
  // The two water images take the indices just past NoTextureImage. MeshImages is one past the
  // last of them, so it serves both as loop bound and as the value of NumLevelImages.
  enum { WaterA = NoTextureImage + 1, WaterB, MeshImages };

  void SetUp() override {
    Batch2DTest::SetUp();
    savedGL_ = GL;
    // One entry of the table is swapped, after the base set-up has filled it; the others stay as
    // the capture needs them. TearDown puts back this same entry.
    GL.glDepthMask = RecordDepthMask;
    DepthWrites.clear();
    ScreenGeometry.ProjectionScaleX = 320;
    ScreenGeometry.ProjectionScaleY = 240;
    Global_VDB_Ptr = nullptr;
    ViewDepthOffset = 0;
    RememberedWorldTexture = nullptr;
    // The view at the world's origin looking along +z.
    savedRows_ = ViewTransformRows;
    // With identity rows and no translation a point's view depth is its world z, so the tests can
    // compare a vertex's w with world coordinates directly.
    ViewTransformRows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int i = WaterA; i < MeshImages; ++i) {
      water_[i - WaterA] = RenderTexture{};
      water_[i - WaterA].GLName = 200 + i;
      waterRecords_[i - WaterA] = LevelImageRecord{};
      waterRecords_[i - WaterA].Texture = &water_[i - WaterA];
      // The table now points into members of this fixture, so TearDown has to null these entries
      // before the fixture is destroyed.
      LevelImages[i] = &waterRecords_[i - WaterA];
    }
    NumLevelImages = MeshImages;
    LevelWaterImage = WaterA;
    LevelWaterImage2 = WaterB;
    ElapsedTimeUnits = 0;
    FrameTime = 4096;
    VisionMode = 0;
    // A fixed seed makes whatever the scenes draw at random the same on each run.
    Random_InitFromTicks(99);
    Particles_Reset();
    // Saved before the stubs go in. The stubs count calls and put nothing in the batch, so what a
    // test flushes comes from the meshes and rain, not from particles or textured polygons.
    savedEmitters_ = RenderWorld;
    ParticleCalls = TexturedCalls = 0;
    RenderWorld.Render_ParticlePolygon = [](const Particle*, const ClipVertex*, int, int) { ++ParticleCalls; };
    RenderWorld.Render_GouraudTexturedPolygon = [](const PolygonItem*, const ClipVertex*, int, int) {
      ++TexturedCalls;
    };
    std::strcpy(CurrentLevelName, "temple");
  }
  void TearDown() override {
    RenderWorld = savedEmitters_;
    // The on-screen list holds pointers into blocks_, which dies with the fixture, so the list is
    // emptied here.
    NumOnScreenBlocks = 0;
    Particles_Reset();
    LevelWaterImage = LevelWaterImage2 = -1;
    for (int i = WaterA; i < MeshImages; ++i) LevelImages[i] = nullptr;
    ViewTransformRows = savedRows_;
    ViewDepthOffset = 1517128;
    RememberedWorldTexture = nullptr;
    CurrentLevelName[0] = 0;
    GL.glDepthMask = savedGL_.glDepthMask;
    Batch2DTest::TearDown();
  }

  // Rooms of the given names drawn this frame.
  void RoomsInView(const std::vector<std::string>& names) {
    // All three vectors get their final size before a pointer is taken. The modules point at the
    // strings in names_, the blocks at the modules and the global list at the blocks, so resizing
    // one of them later would leave those pointers dangling.
    modules_.assign(names.size(), Module{});
    blocks_.assign(names.size(), DisplayBlock{});
    names_ = names;
    for (size_t i = 0; i < names.size(); ++i) {
      modules_[i].NameText = names_[i].c_str();
      modules_[i].MinX = modules_[i].MinZ = -1000;
      modules_[i].MaxX = modules_[i].MaxZ = 1000;
      blocks_[i].OwnerModule = &modules_[i];
      OnScreenBlocks[i] = &blocks_[i];
    }
    NumOnScreenBlocks = (int)names.size();
  }
  RenderTexture* Water(int image) { return &water_[image - WaterA]; }

  static int RainDropsFalling() {
    int n = 0;
    // A y of INT32_MAX marks a slot of the table with no drop in it; the other slots count as
    // falling.
    for (const Particle& d : RainDrops) n += d.Position.y != INT32_MAX;
    return n;
  }

 private:
  GLEntryPoints savedGL_;
  ViewTransform savedRows_;
  WorldEmitters savedEmitters_;
  RenderTexture water_[MeshImages - WaterA];
  LevelImageRecord waterRecords_[MeshImages - WaterA];
  std::vector<Module> modules_;
  std::vector<DisplayBlock> blocks_;
  std::vector<std::string> names_;
};

TEST_F(SpecialMeshes, TheGridIsTwoTrianglesACellInTheBuildersTextureAndMode) {
  GridMeshState& g = GridMesh;
  for (int i = 0; i < GridPoints; ++i) {
    g.Positions[i] = {i, -i, i - 10};  // the first ten at or behind the eye
    // The index goes into the low byte, the blue one, so each point has its own colour. Point 100
    // holds 0x80102094 as alpha, red, green, blue, and is read back below as 0x10209480 in red,
    // green, blue, alpha order.
    g.Colours[i] = 0x80102030u + (uint32_t)i;
    g.U[i] = i, g.V[i] = 2 * i;
  }
  g.UScale = 0.5f, g.VScale = 0.25f;
  g.Texture = Texture(SheetImage);
  g.Mode = TRANSLUCENCY_ALPHA_BLEND;
  Render_GridMesh();
  const Draw d = FlushOne();
  ASSERT_EQ(d.vertices.size(), 256u);
  // 16 x 16 points enclose 15 x 15 cells, and two triangles a cell make 450.
  ASSERT_EQ(d.triangles.size(), 450u);
  EXPECT_EQ(d.texture, Texture(SheetImage));
  EXPECT_EQ(d.mode, TRANSLUCENCY_ALPHA_BLEND);
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 15; ++c) {
      // e is the cell's first point and e + 16 the one in the next row. The two triangles share
      // the diagonal from e + 1 to e + 16. For r = 1, c = 2, e is 18 and t is 34, giving {18, 19,
      // 34} and {19, 35, 34}.
      const int e = 16 * r + c;
      const size_t t = 2 * (15 * r + c);
      EXPECT_EQ(d.triangles[t], (batch_capture::Tri{e, e + 1, e + 16}));
      EXPECT_EQ(d.triangles[t + 1], (batch_capture::Tri{e + 1, e + 17, e + 16}));
    }
  EXPECT_FLOAT_EQ(d.vertices[0].w, 1.0f);  // z -10 pulled to 1
  EXPECT_FLOAT_EQ(d.vertices[10].w, 1.0f);
  // Point 11 has z = 1 of its own accord, so the clamp leaves it as it is; point 10, at z = 0, had
  // to be raised.
  EXPECT_FLOAT_EQ(d.vertices[11].w, 1.0f);
  EXPECT_FLOAT_EQ(d.vertices[100].w, 90.0f);
  // The scale is applied to the stored coordinate first and the 1/256 is added after it, unscaled:
  // point 100 gets u = 50 + 1/256.
  EXPECT_FLOAT_EQ(d.vertices[100].u, 100 * 0.5f + 1.0f / 256);
  EXPECT_FLOAT_EQ(d.vertices[100].v, 200 * 0.25f + 1.0f / 256);
  EXPECT_EQ(d.Rgba(100), 0x10203080u + (100u << 8));
  EXPECT_EQ(d.vertices[100].Specular[3], 0);
}

TEST_F(SpecialMeshes, TheGridFlushesFirstWhenTheBatchCannotTakeIt) {
  struct Case {
    int vertices, triangles;
    bool flushes;
  };
  // The grid adds 256 vertices and 450 triangles, and either total must stay below 2048. 1791 +
  // 256 and 1597 + 450 both make 2047 and fit; one more of either makes 2048 and flushes.
  const Case cases[] = {{1791, 0, false}, {1792, 0, true}, {0, 1597, false}, {0, 1598, true}};
  GridMesh.Texture = nullptr;
  // Taking over the batch's current mode keeps a change of mode from causing the flush, so that
  // the counts decide it.
  GridMesh.Mode = RenderBatch.CurrentMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertices << " " << c.triangles);
    Render_EmptyBatch();
    // The counts alone are set, to stand for a part-filled batch with no real geometry behind
    // them. That is why the batch is emptied again at the end of the pass instead of being flushed
    // and captured.
    RenderBatch.VertexCount = c.vertices;
    RenderBatch.TriangleCount = c.triangles;
    Render_GridMesh();
    EXPECT_EQ(RenderBatch.VertexCount, (c.flushes ? 0 : c.vertices) + 256);
    EXPECT_EQ(RenderBatch.TriangleCount, (c.flushes ? 0 : c.triangles) + 450);
    const int first = c.flushes ? 0 : c.triangles;
    // Indices are offset by the vertices already in the batch: with 1791 there the grid's first
    // corner is 1791, and after a flush it is 0.
    EXPECT_EQ(RenderBatch.Triangles[first][0], c.flushes ? 0 : c.vertices);
    Render_EmptyBatch();
  }
}

TEST_F(SpecialMeshes, TheRopeIsThreeGlowingTubesSharingTheirEndPoints) {
  Vector rope[RopePoints];
  // The rope runs straight along z, so the w of a whole ring equals the z of the rope point it
  // surrounds.
  for (int i = 0; i < RopePoints; ++i) rope[i] = {0, 0, 1000 + 100 * i};
  const Matrix identity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  // Set to a real texture first, so the null afterwards shows that the rope clears it.
  RememberedWorldTexture = Texture(SheetImage);
  Render_RopeTube(rope, &identity);
  EXPECT_EQ(RememberedWorldTexture, nullptr);
  EXPECT_EQ(DepthWrites, (std::vector<bool>{false, true}));
  EXPECT_EQ(RenderBatch.VertexCount, 0);  // drawn before depth writes came back
  const std::vector<Draw> draws = Flush();
  std::vector<BatchVertex> v;
  for (const Draw& d : draws) {
    EXPECT_EQ(d.mode, TRANSLUCENCY_ADDITIVE);
    EXPECT_EQ(d.texture, nullptr);
    // The vertices are joined in draw order, so tube t starts at 256 t however many draws the
    // tubes were split into.
    v.insert(v.end(), d.vertices.begin(), d.vertices.end());
  }
  ASSERT_EQ(v.size(), 3u * 256);
  for (int t = 0; t < 3; ++t)
    for (int j : {0, 15}) {
      // Ring j of tube t goes round rope point 15 t + j.
      SCOPED_TRACE(testing::Message() << "tube " << t << " ring " << j);
      const BatchVertex& first = v[256 * t + 16 * j];
      // The last ring of one tube and the first of the next share a rope point: tube 0 ring 15 and
      // tube 1 ring 0 are both at point 15, with w = 2500.
      EXPECT_FLOAT_EQ(first.w, 1000.0f + 100 * (15 * t + j));
      // Point 0 of each ring lies straight above the rope (cosine 1) at radius s^2 / 4096 + 20.
      const int64_t s = SineTable[(960 * t + 64 * j) & 4095];
      // The product is 64-bit because a sine of 65536 squares to 2^32. That entry gives s2 =
      // 65536, hence a radius of 36 and a green of 128.
      const int32_t s2 = (int32_t)((s * s) >> 16);
      // The 240/241 undoes the projection's vertical factor of 241/240, which leaves the plain
      // ratio of radius to depth.
      EXPECT_NEAR(first.y / first.w * 240.0f / 241.0f, -(s2 / 4096 + 20) / first.w, 1e-4);
      EXPECT_EQ(first.Colour[0], 0);
      EXPECT_EQ(first.Colour[1], s2 / 512);
      EXPECT_EQ(first.Colour[2], 255);
      EXPECT_EQ(first.Colour[3], 128);
    }
}

TEST_F(SpecialMeshes, WaterGridsRippleAndTakeTheirColourFromTheVisionMode) {
  struct Case {
    int vision;
    uint32_t rgb;
  };
  const Case cases[] = {{0, 0xFFFFFF}, {1, 0xFFFFFF}, {2, 0x003300}, {3, 0x00001C}, {5, 0x00001C}};
  GridMesh.OriginX = 100, GridMesh.OriginZ = 400;
  GridMesh.SpanX = 1500, GridMesh.SpanZ = 3000;
  GridMesh.UScale = GridMesh.VScale = 1.0f;
  GridMesh.Texture = nullptr;
  // A ripple is running, so the height, alpha and texture shift are not checked on still water
  // alone.
  Ripple_Start(500, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vision);
    VisionMode = c.vision;
    Render_WaterGrid(100, 50, 400);
    const Draw d = FlushOne();
    ASSERT_EQ(d.vertices.size(), 256u);
    for (int i : {0, 17, 255}) {
      const int k = i % 16, l = i / 16;
      // The origin plus fifteenths of the span: point 17 is column 1 of row 1, so x = 100 + 100 =
      // 200 and z = 400 + 200 = 600.
      const int32_t x = 100 + 1500 * k / 15, z = 400 + 3000 * l / 15;
      const int32_t ripple = Ripple_HeightAt(x, z);
      EXPECT_FLOAT_EQ(d.vertices[i].w, (float)z);
      // A higher ripple makes the point more transparent: a height of 40 gives an alpha of 118.
      // The vision mode changes the colour but not the alpha.
      EXPECT_EQ(d.Rgba(i), (c.rgb << 8) | (uint32_t)(128 - ripple / 4));
      const int32_t h = 50 + ripple;
      // A quarter of the distance from the grid's origin, plus a wobble that repeats after 256
      // units of height (256 * 16 = 4096 table entries). For point 17 the first parts are 25 for u
      // and 50 for v; v runs the same wave 200 entries ahead.
      EXPECT_FLOAT_EQ(d.vertices[i].u, (float)((x - 100) / 4 + SineTable[(h & 255) * 16] / 512) + 1.0f / 256);
      EXPECT_FLOAT_EQ(d.vertices[i].v, (float)((z - 400) / 4 + SineTable[(h * 16 + 200) & 4095] / 512) + 1.0f / 256);
    }
  }
}

// What the special scenes of a level do for the rooms in view.
struct Scene {
  const char* level;
  std::vector<std::string> rooms;
  int grids;          // water grids drawn
  int waterImage;     // 0 none, 1 or 2
  bool rain;          // rain drops falling
  int waterfall;      // particles made
  // Seen as calls of the textured-polygon stub, since the panes go through that emitter and not
  // into the captured batch.
  bool mirror;
};

// The level's name gates the rooms: well03 and shaft03 do nothing in hangar. Letter case counts
// for some names and not for others: WELL03 and SHAFTBOT match nothing, while SHAFT06 works in
// capitals. Several matching well rooms still make one waterfall of 15 particles.
TEST_F(SpecialMeshes, LevelScenesFollowTheNamesOfTheRoomsInView) {
  const Scene scenes[] = {
      {"fall", {"well03"}, 0, 0, false, 15, false},
      {"fall_m", {"fall01", "well", "well08"}, 0, 0, false, 15, false},  // once a frame
      {"fall", {"well09"}, 0, 0, false, 0, false},
      {"fall", {"WELL03"}, 0, 0, false, 0, false},
      {"fall", {"stream02", "watergate"}, 8, 1, false, 0, false},
      {"invasion_a", {"hivepool04"}, 8, 1, false, 0, false},
      {"invasion_a", {"shaft03"}, 8, 2, true, 0, false},
      {"invasion_a", {"SHAFT06"}, 8, 2, true, 0, false},
      {"invasion_a", {"shaft07"}, 0, 0, false, 0, false},
      {"invasion_a", {"shaftbot"}, 8, 2, false, 0, false},
      {"invasion_a", {"SHAFTBOT"}, 0, 0, false, 0, false},
      {"derelict", {"Start"}, 0, 0, false, 0, true},
      {"derelict", {"WATER-01"}, 4, 1, true, 0, false},
      {"genshd1", {"room", "Trench05"}, 0, 0, true, 0, false},
      {"genshd1", {"trench10"}, 0, 0, false, 0, false},
      {"hangar", {"well03", "shaft03"}, 0, 0, false, 0, false},
  };
  // The mirror's panes in front of the view.
  ViewTransformRows = {{1, 0, 0, 5596}, {0, 1, 0, 1000}, {0, 0, 1, 6000}};
  for (const Scene& s : scenes) {
    SCOPED_TRACE(testing::Message() << s.level << " " << s.rooms[0]);
    // Clears the drops and particles of the previous scene, which would otherwise count towards
    // this one.
    Particles_Reset();
    std::strcpy(CurrentLevelName, s.level);
    RoomsInView(s.rooms);
    TexturedCalls = 0;
    Render_LevelSpecialScenes();
    const std::vector<Draw> draws = Flush();
    size_t vertices = 0;
    for (const Draw& d : draws) {
      if (!d.texture) continue;  // rain streaks
      vertices += d.vertices.size();
      // For a waterImage of 0 this would name WaterB, but such a scene should have no textured
      // draw at all, and the vertex total of 0 below checks that.
      EXPECT_EQ(d.texture, Water(s.waterImage == 1 ? WaterA : WaterB));
    }
    EXPECT_EQ(vertices, 256u * s.grids);
    EXPECT_EQ(RainDropsFalling() > 0, s.rain);
    EXPECT_EQ(NumActiveParticles, s.waterfall);
    EXPECT_EQ(TexturedCalls > 0, s.mirror);  // the mirror's panes
  }
}

TEST_F(SpecialMeshes, TheRoomPoolOfOneLevelSitsInItsRoom) {
  std::strcpy(CurrentLevelName, "genshd1");
  Module room{};
  room.NameText = "05";
  room.WorldPosition = {1000, -500, 2000};
  room.MinX = -100, room.MinZ = -200, room.MaxY = 300;
  room.MaxX = room.MaxZ = 15000;
  Render_SpecialWaterModule(&room);
  const std::vector<Draw> draws = Flush();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].texture, Water(WaterB));
  EXPECT_FLOAT_EQ(draws[0].vertices[0].w, 1800.0f);  // z0 = 2000 - 200
  // The wobble again follows the surface height, here -700 plus the ripple at the pool's corner.
  // That corner is the room's position plus its minimum: x = 1000 - 100 = 900, z = 2000 - 200 =
  // 1800.
  const int32_t u = SineTable[((-700 + Ripple_HeightAt(900, 1800)) & 255) * 16] / 512;
  EXPECT_FLOAT_EQ(draws[0].vertices[0].u, (float)u * (4.0f / 15585) + 1.0f / 256);
  size_t vertices = 0;
  // Rain streaks carry no texture and are left out, so four full grids remain.
  for (const Draw& d : draws) vertices += d.texture ? d.vertices.size() : 0;
  EXPECT_EQ(vertices, 4u * 256);
  EXPECT_EQ(RainDropsFalling(), 1);
  // Another room, or the same room in another level: nothing.
  for (const char* level : {"genshd1", "derelict"}) {
    // Without the reset the drop made by the first call would still be counted.
    Particles_Reset();
    std::strcpy(CurrentLevelName, level);
    // Each pass breaks one condition and keeps the other: room 06 in the right level, then room 05
    // in the wrong one.
    room.NameText = std::strcmp(level, "genshd1") == 0 ? "06" : "05";
    Render_SpecialWaterModule(&room);
    EXPECT_TRUE(Flush().empty());
    EXPECT_EQ(RainDropsFalling(), 0);
  }
}

}  // namespace
