// The entrance of the demo temple as the player sees it (Xvfb, Mesa): its
// room shape and light read from the kit's temple.lof through the chunk
// classes, built in memory with white walls and drawn through the player's
// view. The back wall, seen square-on, must show the light's colour and
// specular as the vertex lighting formulas give them, interpolated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../platform/support/level_window.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "image/rendertexture.h"
#include "kez/player.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/screenshot.h"
#include "platform/window.h"
#include "support/engine_reset.h"
#include "support/one_room_level.h"
#include "support/shape_builder.h"
#include "test_support.h"

namespace {

constexpr int ScreenWidth = 320, ScreenHeight = 240;
constexpr int WhiteImage = 1;

// What the level file gives for the entrance: its shape and its light, the
// light as the level loader's light sets make it.
struct Entrance {
  ShapeData shape;
  ChunkVector min{}, max{};  // of the points
  LightBlock light{};
};

bool ReadEntrance(const std::string& bytes, Entrance& out) {
  RegisterAllChunkCreators();
  File_Chunk file(bytes.data(), bytes.size());
  if (file.error_code != 0) return false;
  List<Shape_Chunk*> shapes;
  file.ListShapes(shapes);
  bool found = false;
  for (int i = 0; i < shapes.Count(); ++i) {
    const char* name = shapes.At(i)->GetShapeName();
    if (name && std::strcmp(name, "entrance") == 0) {
      out.shape.Assign(shapes.At(i)->shape_data);
      found = true;
    }
  }
  if (!found || out.shape.points.empty()) return false;
  out.min = out.max = out.shape.points[0];
  for (const ChunkVector& p : out.shape.points) {
    out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z)};
    out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z)};
  }
  auto* env = static_cast<Chunk_With_Children*>(file.FindChild("ULVENVDT"));
  if (!env) return false;
  List<Chunk*> sets;
  env->ListChildren("LIGHTSET", sets);
  for (int i = 0; i < sets.Count(); ++i) {
    auto* set = static_cast<Chunk_With_Children*>(sets.At(i));
    auto* header = static_cast<Light_Set_Header_Chunk*>(set->FindChild("LTSETHDR"));
    if (!header || std::strncmp(header->light_set_name, "NORMALLT", 8) != 0) continue;
    List<Chunk*> lights;
    set->ListChildren("STDLIGHT", lights);
    for (int k = 0; k < lights.Count(); ++k) {
      auto* c = static_cast<Light_Chunk*>(lights.At(k));
      // The entrance module stands at the origin; its box is its shape's.
      const ChunkVector lo = out.min, hi = out.max;
      const bool inside = c->x >= lo.x && c->x <= hi.x && c->y >= lo.y && c->y <= hi.y && c->z >= lo.z && c->z <= hi.z;
      if (!(c->light_flags & LightFlag_InContainingModule) || !inside) continue;
      LightBlock& b = out.light;
      b.Flags = c->light_flags | 0x5C1;
      if (c->light_flags & 0x40) b.Flags &= ~0x40;
      b.Kind = 2;
      b.Position = {c->x, c->y, c->z};
      b.Brightness = c->brightness;
      b.Range = c->range;
      b.Red = int32_t((c->colour >> 16) & 255) * 257;
      b.Green = int32_t((c->colour >> 8) & 255) * 257;
      b.Blue = int32_t(c->colour & 255) * 257;
      return true;
    }
  }
  return false;
}

// The standard vertex light written out from its formulas, in doubles where
// the engine keeps integers only where the result cannot differ.
struct Lit {
  double r, g, b, sr, sg, sb;
};
Lit LightVertex(const Vector& p, const Vector& n, const LightBlock& l) {
  const int64_t dx = l.Position.x - p.x, dy = l.Position.y - p.y, dz = l.Position.z - p.z;
  const int64_t ax = std::llabs(dx), ay = std::llabs(dy), az = std::llabs(dz);
  int64_t d;
  if (ay < ax && az < ax)
    d = ax + (ay + az) / 4;
  else if (ay < ax || az >= ay)
    d = az + (ax + ay) / 4;
  else
    d = ay + (ax + az) / 4;
  if (d >= l.Range) return {0, 0, 0, 0, 0, 0};
  const int64_t bor = (int64_t(l.Brightness) << 16) / l.Range;
  int64_t I = (l.Range - d) * bor / 65536;
  const int64_t w = n.x * dx / 65536 + n.y * dy / 65536 + n.z * dz / 65536;
  if (d > 0) I = w < 1 ? I / 8 : (I * w / d + I / 4) / 2;
  const double r = double(l.Red * I / 65536), g = double(l.Green * I / 65536), b = double(l.Blue * I / 65536);
  const bool specular = !(l.Flags & (0x800 | 0x40));
  auto colour = [](double x) { return std::min(255.0, std::floor(x / 256)); };
  auto shine = [specular](double x) { return specular ? std::min(255.0, std::floor(x / 1024)) : 0.0; };
  return {colour(r), colour(g), colour(b), shine(r), shine(g), shine(b)};
}

class EntranceOnScreen : public engine_test::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(OpenLevelWindow(ScreenWidth, ScreenHeight)); }
  static void TearDownTestSuite() { Platform_ShutdownVideo(); }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(kez_test::PutKitInto(dir_.path()), "");
    // Read before the directory is marked as game data, which empties the
    // level files it uses as markers.
    temple_ = kez_test::ReadFile(dir_ / "kez_lofs/temple.lof");
    kez_test::UseAsGameData(dir_);
    InGameDisplay = 1;
    for (int i = 0; i < 256; ++i) BrightnessTable[i] = uint8_t(i);
  }
  void TearDown() override {
    for (LevelImageRecord*& r : LevelImages) r = nullptr;
    NumLevelImages = 0;
    if (white_) Texture_Release(white_);
    EngineTest::TearDown();
  }
  kez_test::TempDir dir_;
  std::string temple_;
  RenderTexture* white_ = nullptr;
};

TEST_F(EntranceOnScreen, TheBackWallShowsTheLightsColourAndSpecular) {
  Entrance entrance;
  ASSERT_TRUE(ReadEntrance(temple_, entrance));
  const ShapeData& s = entrance.shape;
  const ChunkVector lo = entrance.min, hi = entrance.max;

  // White walls: every polygon textured with one white image, two-sided.
  std::vector<Vector> points, normals;
  for (int i = 0; i < s.num_points; ++i) {
    points.push_back({s.points[i].x, s.points[i].y, s.points[i].z});
    const ChunkVectorFloat& n = s.point_normals[i];
    normals.push_back({int32_t(std::lround(n.x * 65536)), int32_t(std::lround(n.y * 65536)),
                       int32_t(std::lround(n.z * 65536))});
  }
  std::vector<engine_test::PolygonSpec> polygons;
  int backWall = -1;
  for (int k = 0; k < s.num_polys; ++k) {
    const ChunkPoly& p = s.polygons[k];
    std::vector<int32_t> vs(p.vert_ind, p.vert_ind + p.num_verts);
    polygons.push_back({PolygonType_Textured, vs, PolyFlag_NoBackFace, WhiteImage, {0, 0, 63, 0, 63, 63, 0, 63}});
    const bool atBack = std::all_of(vs.begin(), vs.end(), [&](int32_t v) { return s.points[v].z == lo.z; });
    if (atBack) backWall = k;
  }
  ASSERT_GE(backWall, 0);
  engine_test::TestShape shape(points, polygons);
  shape.SetVertexNormals(normals);
  const int slot = shape.PlaceInShapeList();

  white_ = RenderTexture_Allocate();
  white_->Width = white_->Height = 64;
  uint8_t* pixels = RenderTexture_AllocatePixels(64 * 64 * 4);
  std::memset(pixels, 255, 64 * 64 * 4);
  ASSERT_NE(CreateOGLTexture(white_, pixels), 0u);
  static LevelImageRecord records[2];
  records[0] = records[1] = LevelImageRecord{};
  records[WhiteImage].Texture = white_;
  LevelImages[0] = &records[0];
  LevelImages[WhiteImage] = &records[WhiteImage];
  NumLevelImages = 2;

  // The room as a module with its light, in a map of its own. The player
  // stands in the middle of the room, eye at half height, facing the back
  // wall (turned half round).
  static LightBlock lights[1];
  engine_test::OneRoomLevel level;
  ASSERT_TRUE(level.Build("entr", slot, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}));
  lights[0] = entrance.light;
  level.room.Lights = lights;
  level.room.NumLights = 1;
  const int32_t midY = (lo.y + hi.y) / 2, depth = -lo.z;
  level.PlacePlayer({0, midY + 1750, 0}, {-65536, 0, 0, 0, 65536, 0, 0, 0, -65536});

  auto DrawAndCheck = [&](const LightBlock& light, bool saveFrame) {
    RenderPlayerView();
    Render_EndFrame();
    int w = 0, h = 0;
    uint8_t* rgb = Platform_GrabScreen(&w, &h);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(w, ScreenWidth);
    ASSERT_EQ(h, ScreenHeight);
    if (saveFrame) {
      EXPECT_TRUE(Screenshot_WriteFrame(rgb, w, h));
      EXPECT_TRUE(std::filesystem::exists(dir_ / "kez00.bmp"));
    }

    // The wall's corners, lit; the fan's diagonal runs from its first corner
    // to its third.
    const PolygonItem* item = shape.item(backWall);
    Vector corner[4];
    Lit lit[4];
    for (int i = 0; i < 4; ++i) {
      corner[i] = points[item->Vertices[i]];
      lit[i] = LightVertex(corner[i], normals[item->Vertices[i]], light);
    }
    EXPECT_EQ(lit[0].sr > 0, !(light.Flags & 0x40));
    // A pixel back to the wall: the view x grows to the right, and the view
    // is turned half round, so world x runs the other way; view y is the
    // world's, stretched by 4/3 on screen.
    auto wallPoint = [&](int px, int py) {
      const double ndcX = (px + 0.5) / (ScreenWidth / 2.0) - 1.0, ndcY = 1.0 - (py + 0.5) / (ScreenHeight / 2.0);
      const double viewX = ndcX * depth * (ScreenWidth / 2.0) / (ScreenWidth / 2.0 + 1);
      const double viewY = -ndcY * depth * (ScreenHeight / 2.0) / (ScreenHeight / 2.0 + 1) * 3.0 / 4.0;
      return std::pair<double, double>{-viewX, midY + viewY};
    };
    // Barycentric weights of (x, y) in the triangle a, b, c (x and y of the wall).
    auto weights = [](double x, double y, const Vector& a, const Vector& b, const Vector& c, double* out) {
      const double det = double(b.y - c.y) * (a.x - c.x) + double(c.x - b.x) * (a.y - c.y);
      out[0] = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / det;
      out[1] = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / det;
      out[2] = 1 - out[0] - out[1];
    };
    int checked = 0;
    for (int py = 20; py < ScreenHeight; py += 50) {
      for (int px = 20; px < ScreenWidth; px += 70) {
        SCOPED_TRACE(::testing::Message() << "pixel " << px << ", " << py);
        const auto [x, y] = wallPoint(px, py);
        double wt[3];
        int tri[3] = {0, 1, 2};
        weights(x, y, corner[0], corner[1], corner[2], wt);
        if (wt[0] < 0 || wt[1] < 0 || wt[2] < 0) {
          tri[1] = 2, tri[2] = 3;
          weights(x, y, corner[0], corner[2], corner[3], wt);
        }
        double expected[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          const Lit& l = lit[tri[k]];
          expected[0] += wt[k] * (l.r + l.sr);
          expected[1] += wt[k] * (l.g + l.sg);
          expected[2] += wt[k] * (l.b + l.sb);
        }
        // Rows bottom first.
        const uint8_t* got = rgb + (size_t(ScreenHeight - 1 - py) * ScreenWidth + px) * 3;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], std::min(255.0, expected[c]), 4.0) << "channel " << c;
        ++checked;
      }
    }
    EXPECT_GT(checked, 10);
    std::free(rgb);
  };
  // As loaded the light has flag 0x40 and no specular; a light whose file
  // flags carry 0x40 loses it and adds specular too.
  for (bool specular : {false, true}) {
    SCOPED_TRACE(specular ? "with specular" : "as loaded");
    if (specular) lights[0].Flags &= ~0x40;
    DrawAndCheck(lights[0], !specular);
  }
}

}  // namespace
