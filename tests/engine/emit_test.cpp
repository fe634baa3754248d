// Vertex lighting, the object light list and polygon emission through the
// recording emitter: the lighting goldens, the per-object cache, the
// untextured and textured paths, the heat, highlight and cloaked paths, the
// translucent list and its limits.
#include "engine/emit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/lightsums.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_inanimate.h"
#include "npc/bh_marin.h"
#include "kez/bh_projectile.h"
#include "npc/bh_vorr.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"
#include "support/engine_reset.h"
#include "support/recording_emitter.h"
#include "support/shape_builder.h"
#include "fixed_values.h"

namespace {

using engine_test::Emitted;
using engine_test::Emitter;
using engine_test::EngineTest;
using engine_test::RecordingEmitter;
using engine_test::TestShape;

using kez_test::Identity;

// Fixture for lighting and drawing single shapes without the engine's own transform. A test places
// lamps, then calls Object, which collects the lights that reach the new block, picks the lighting
// function and writes the view-space points by hand. After that it lights single vertices or calls
// OutputShapePolygons under a RecordingEmitter. Lamps and VisionMode must be in place before
// Object, because both choices are made there.
class Emission : public EngineTest {
 protected:
  // Tests that loop over cases call this again after ResetEngineGlobals, so it has to set up the
  // view from scratch each time.
  void SetUp() override {
    EngineTest::SetUp();
    vdb = Vdb_Alloc();
    vdb->ViewMatrix = Identity;
    Global_VDB_Ptr = vdb;
  }
  // A lamp block at the point with one light.
  LightBlock* Lamp(Vector at, int32_t range, Fixed brightness, Fixed r, Fixed g, Fixed b, int32_t flags = 0) {
    // The flags are assigned last and replace whatever the attached light came with.
    // DisplayBlock_UpdateLights follows once all fields are set, so that it works from the
    // finished range, brightness and position.
    DisplayBlock* lamp = DisplayBlock_Alloc();
    lamp->Position = at;
    LightBlock* l = Light_AttachToDisplayBlock(lamp, nullptr);
    l->Range = range, l->Brightness = brightness, l->Red = r, l->Green = g, l->Blue = b, l->Flags = flags;
    DisplayBlock_UpdateLights(lamp);
    return l;
  }
  // An object at the position drawing the shape; its points are put in
  // view space as they are plus the offset.
  DisplayBlock* Object(TestShape& shape, Vector at, Vector viewOffset) {
    // Each call allocates another block, and earlier objects stay active beside it.
    DisplayBlock* block = DisplayBlock_Alloc();
    block->Position = at;
    block->Orientation = Identity;
    block->ShapeHeader = shape.header();
    Prepare(block, shape, viewOffset);
    return block;
  }
  void Prepare(DisplayBlock* block, TestShape& shape, Vector viewOffset) {
    // The object is set up first, then its lights are collected, then the lighting function is
    // chosen. Calling this again for the same block starts a new object as far as the vertex light
    // cache is concerned.
    ShapePipeline_SetupObject(block, shape.header(), vdb);
    Light_CollectForObject(block);
    CurrentVertexLight = VertexLight_Choose();
    // The points are only shifted: the block's position and orientation play no part in where they
    // end up in view space. One entry is written per shape point, so the shape must fit the
    // TransformedVertices array.
    const Vector* points = *shape.header()->Points;
    for (int i = 0; i < shape.header()->NumPoints; ++i)
      TransformedVertices[i] = {points[i].x + viewOffset.x, points[i].y + viewOffset.y, points[i].z + viewOffset.z};
  }
  ViewDescriptorBlock* vdb = nullptr;
};

std::unique_ptr<TestShape> Triangle(int32_t type = PolygonType_Untextured, int32_t flags = PolyFlag_NoBackFace) {
  // The farthest point lies 100 from the origin, which gives the shape the radius that the light
  // range test counts on. Vertex 0 is the origin, so in view space it lands exactly on the offset
  // given to Object.
  return std::make_unique<TestShape>(std::vector<Vector>{{0, 0, 0}, {0, -100, 0}, {100, 0, 0}},
                                     std::vector<engine_test::PolygonSpec>{{type, {0, 1, 2}, flags, 0, {}}});
}

// ---- lighting ---------------------------------------------------------------------------

TEST_F(Emission, StandardLightingGoldens) {
  // The lamp is 1000 away with a range of 2000, so about 32767 of its brightness arrives. Facing
  // it, the intensity is (32767 + 8191) / 2 = 20479; times red 0xFF00 that is 20399, giving 79
  // after division by 256 and a specular 19 after division by 1024. Facing away, an eighth (4095)
  // remains and gives 15 and 3. Burning halves the colour to 39 and quarters the specular to 4.
  struct Case {
    const char* name;
    Vector normal;
    bool burning;
    int32_t lightFlags;
    uint8_t r, g, b, sr, sg, sb;
  };
  const Case cases[] = {
      {"facing", {65536, 0, 0}, false, 0, 79, 39, 0, 19, 9, 0},
      {"facing away", {-65536, 0, 0}, false, 0, 15, 7, 0, 3, 1, 0},
      {"burning", {65536, 0, 0}, true, 0, 39, 19, 0, 4, 2, 0},
      {"no specular", {65536, 0, 0}, false, LightFlag_Term800, 79, 39, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its lamp to be the only one, so the engine is reset and the fixture's view
    // made anew.
    engine_test::ResetEngineGlobals();
    SetUp();
    Lamp({1000, 0, 0}, 2000, 65536, 0xFF00, 0x8000, 0, c.lightFlags);
    auto shape = Triangle();
    shape->SetVertexNormals({c.normal, c.normal, c.normal});
    DisplayBlock* object = Object(*shape, {0, 0, 0}, {0, 0, 1000});
    // The flag may be set after Object because it is read when a vertex is lit, not when the
    // object is prepared.
    if (c.burning) object->Flags4 = DBFlag4_Burning;
    ClipVertex v{};
    VertexLight_Standard(&v, 0);
    EXPECT_EQ(v.R, c.r);
    EXPECT_EQ(v.G, c.g);
    EXPECT_EQ(v.B, c.b);
    EXPECT_EQ(v.SpecularR, c.sr);
    EXPECT_EQ(v.SpecularG, c.sg);
    EXPECT_EQ(v.SpecularB, c.sb);
  }
}

// The standard lighting of one point written out plainly, light by light,
// to hold the lighting function's shortcuts (no facing terms for a point
// without a normal, specular sums by difference) to the sums they stand for.
struct PlainLit {
  // Used both for raw sums and for the final byte values. At 64 bits the sums of many strong
  // lights can't wrap before they are compared or clamped.
  int64_t r, g, b, sr, sg, sb;
};
// The light sums alone: colour and specular, before vertex colours and burning.
PlainLit PlainLightSums(const Vector& p, const Vector& n) {
  PlainLit s{0, 0, 0, 0, 0, 0};
  for (int i = 0; i < NumObjectLights; ++i) {
    const LightBlock* l = ObjectLights[i];
    // ObjectPosition is the light's place in the object's own space, as filled in by
    // Light_CollectForObject, so p and n are used untransformed.
    const Vector d{l->ObjectPosition.x - p.x, l->ObjectPosition.y - p.y, l->ObjectPosition.z - p.z};
    const int32_t ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    // The distance is an estimate without a square root: the largest offset plus a quarter of the
    // other two. Offsets of 1000, 400 and 200 give 1150, where the true length is about 1095.
    const int32_t most = std::max({ax, ay, az});
    const int32_t dist = most + (ax + ay + az - most) / 4;
    // A point exactly at the range gets nothing. Inside it the intensity grows in a straight line
    // towards the light.
    if (dist >= l->Range) continue;
    int64_t I = (int64_t)(l->Range - dist) * l->BrightnessOverRange / 65536;
    // At the light's own position there is no direction to face, so the full intensity stands, and
    // the division by dist is avoided.
    if (dist > 0) {
      // Each product is cut to a whole number before the three are added. Dividing the sum once
      // would round differently, and the results are compared exactly.
      const int64_t w = (int64_t)n.x * d.x / 65536 + (int64_t)n.y * d.y / 65536 + (int64_t)n.z * d.z / 65536;
      // A normal that is zero or turned away gives w below 1 and an eighth of the intensity.
      // Otherwise the result is the mean of the facing term and a quarter of the intensity: 32767
      // with w and dist both 1000 becomes 20479.
      I = w < 1 ? I / 8 : ((int32_t)((int64_t)(int32_t)I * (int32_t)w / dist) + I / 4) / 2;
    }
    const int64_t r = l->Red * I / 65536, g = l->Green * I / 65536, b = l->Blue * I / 65536;
    s.r += r, s.g += g, s.b += b;
    // A light with either flag still adds to the colour and is left out of the specular sums only.
    if (!(l->Flags & (LightFlag_Term800 | LightFlag_Term40))) s.sr += r, s.sg += g, s.sb += b;
  }
  return s;
}

PlainLit PlainStandardLight(const Vector& p, const Vector& n, const uint32_t* colour, bool burning) {
  PlainLit s = PlainLightSums(p, n);
  // Multiplying by 257 spreads a byte over 16 bits, so 255 becomes 65535. Vertex colours are added
  // to the colour alone, and before burning halves it, so the order of these two lines matters.
  if (colour) s.r += ((*colour >> 16) & 255) * 257, s.g += ((*colour >> 8) & 255) * 257, s.b += (*colour & 255) * 257;
  if (burning) s.r /= 2, s.g /= 2, s.b /= 2, s.sr /= 4, s.sg /= 4, s.sb /= 4;
  // The clamp works at both ends, because lights with negative colours can bring a sum below 0.
  auto byte = [](int64_t x) { return std::clamp<int64_t>(x, 0, 255); };
  return {byte(s.r / 256), byte(s.g / 256), byte(s.b / 256), byte(s.sr / 1024), byte(s.sg / 1024), byte(s.sb / 1024)};
}

void ExpectBytes(const ClipVertex& v, const PlainLit& want) {
  // The casts make a failure print numbers, since byte-sized values would be printed as
  // characters.
  EXPECT_EQ((int)v.R, want.r);
  EXPECT_EQ((int)v.G, want.g);
  EXPECT_EQ((int)v.B, want.b);
  EXPECT_EQ((int)v.SpecularR, want.sr);
  EXPECT_EQ((int)v.SpecularG, want.sg);
  EXPECT_EQ((int)v.SpecularB, want.sb);
}

TEST_F(Emission, StandardLightingMatchesThePlainSums) {
  // Points near and far from the lamps, normals none, along one axis,
  // slanted, towards and away from them; lamps of every flag, some out of
  // reach of some points, one of them dark in green and one at a point.
  const std::vector<Vector> points{{0, 0, 0},      {300, -200, 50}, {-250, 400, -120}, {900, 0, 0},
                                   {-600, -50, 700}, {120, 880, -40}, {40, -700, -650}, {1500, 20, 0}};
  // The normal (0, -1, 0) is not zero, yet at these distances its product with an offset is cut to
  // 0, so it must be lit just like a point with no normal.
  const std::vector<Vector> normals{{0, 0, 0},      {0, 65536, 0},   {0, 0, -65536},   {46341, 46341, 0},
                                    {-37837, 37837, 37837}, {65536, 0, 0}, {0, -1, 0}, {-65536, 0, 0}};
  struct LampSpec {
    Vector at;
    int32_t range;
    Fixed brightness, r, g, b;
    int32_t flags;
  };
  const LampSpec lamps[] = {
      {{1000, 0, 0}, 2000, 65536, 0xFF00, 0x8000, 0, 0},
      {{-800, 600, 300}, 1500, 98304, 0x4000, 0xFF00, 0x2000, LightFlag_Term800},
      {{200, -900, -400}, 1200, 40000, 0x9000, 0, 0xC000, LightFlag_Term40},
      {{0, 2500, 0}, 2600, 131072, 0xFFFF, 0xFFFF, 0xFFFF, 0},
      {{1500, 20, 0}, 900, 70000, 0x100, 0x7000, 0x3000, 0},
  };
  // All four combinations of vertex colours and burning run on the same points and lamps, each in
  // a freshly reset engine.
  for (const bool colours : {false, true})
    for (const bool burning : {false, true}) {
      SCOPED_TRACE(testing::Message() << "colours " << colours << " burning " << burning);
      engine_test::ResetEngineGlobals();
      SetUp();
      for (const LampSpec& l : lamps) Lamp(l.at, l.range, l.brightness, l.r, l.g, l.b, l.flags);
      engine_test::TestShape shape(points, {{PolygonType_Untextured, {0, 1, 2}, PolyFlag_NoBackFace, 0, {}}});
      shape.SetVertexNormals(normals);
      std::vector<uint32_t> vertexColours;
      // The unsigned product gives each point a colour of its own and may wrap. The top byte takes
      // no part in the lighting.
      for (size_t i = 0; i < points.size(); ++i) vertexColours.push_back(0x10305070u * (uint32_t)(i + 1));
      if (colours) {
        shape.SetVertexColours(vertexColours);
        shape.header()->Flags |= ShapeFlag_VertexColours;
      }
      DisplayBlock* object = Object(shape, {0, 0, 0}, {0, 0, 1000});
      if (burning) object->Flags4 = DBFlag4_Burning;
      // Without all five lamps on the list the comparison below would still pass, but it would
      // exercise fewer lights than intended.
      ASSERT_EQ(NumObjectLights, 5);
      for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        ClipVertex v{};
        VertexLight_Standard(&v, (int)i);
        const PlainLit want = PlainStandardLight(points[i], normals[i], colours ? &vertexColours[i] : nullptr, burning);
        ExpectBytes(v, want);
      }
    }
}

TEST_F(Emission, WideAndPlainLightSumsMatchThePlainSums) {
  // Each scene's lights and points are drawn at random from its limits;
  // both sums are forced in turn through the standard lighting, with and
  // without vertex colours and burning. The wide sums are exact only within
  // bounds on intensity, colour and normal: scenes sit at those bounds and
  // past them, where the wide sums must hand over to the plain.
  struct Scene {
    // The limits from which one scene's lights and normals are drawn.
    const char* name;
    int lights;
    int32_t reach;                 // light positions within +-reach of the origin
    int32_t minRange, maxRange;
    int64_t brightnessOverRange;   // +-; 0 picks the greatest within the intensity bound
    int32_t colour;                // colours within +-colour
    int32_t normal;                // normal components within +-normal
    // A first light whose sums doubles cannot hold exactly: its intensity
    // at its own position, or its facing term at a point 2^23 + 1 along x
    // with a normal of 2^31 - 1 (each product one short of a multiple of
    // 65536 and past 2^54, so a double rounds it up to the multiple).
    enum { NoTrap, IntensityTrap, FacingTrap } trap = NoTrap;
  };
  // The names tell which bound a scene is about. Two scenes lie one above a bound, (1 << 22) + 1
  // for colours and (1 << 21) + 1 for normals, so an off-by-one in the choice between wide and
  // plain sums shows in the results.
  const Scene scenes[] = {
      {"everyday", 12, 3000, 500, 4000, 100000, 0xFFFF, 65536},
      {"negative and dim", 20, 2000, 1, 3000, 3000, 0x20000, 65536},
      {"a hundred lights", 120, 1500, 4000, 6000, 70000, 0xFFFF, 65536},
      {"at the bounds", 16, 3000, 2000, 5000, 0, 1 << 22, 1 << 21},
      {"past the colour bound", 16, 3000, 2000, 5000, 0, (1 << 22) + 1, 65536},
      {"past the normal bound", 16, 3000, 2000, 5000, 70000, 0xFFFF, (1 << 21) + 1, Scene::FacingTrap},
      {"huge ranges", 10, 1 << 26, 1 << 29, 1 << 30, 0x7FFFFFFF, 0x1FFFF, 1 << 24, Scene::IntensityTrap},
      {"great colours", 10, 3000, 500, 4000, 2000, 0x7FFFFFFF, 65536},
  };
  struct Path {
    const char* name;
    LightColourSums (*sums)(const LightLayout&, const Vector&, const Vector&);
  };
  std::vector<Path> paths{{"plain", LightColourSums_Plain}};
  // The wide sums are tested only where the machine supports them; elsewhere the plain path runs
  // alone.
  if (LightColourSums_WideSupported()) paths.push_back({"wide", LightColourSums_Wide});
  // Puts the chosen sums back however the test ends.
  struct Restore {
    bool wide = LightSumsWide;
    ~Restore() { LightSumsWide = wide; }
  } restore;
  const int flagSet[] = {0, LightFlag_Term800, LightFlag_Term40, LightFlag_Term800 | LightFlag_Term40,
                         LightFlag_Term1000};
  // The fixed seed makes a failure repeatable with the same standard library. Another library may
  // draw other numbers, as the standard leaves the distribution's method open.
  std::mt19937 random(2718);
  auto in = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    std::vector<LightBlock> lights(scene.lights);
    for (LightBlock& l : lights) {
      // These lights live in the test's own vector and not in the engine's pool, and the flag says
      // so. One of five flag sets is added, of which Term1000 must leave the specular sums alone.
      l.Flags = LightFlag_NotPooled | flagSet[in(0, 4)];
      l.Position = {(int32_t)in(-scene.reach, scene.reach), (int32_t)in(-scene.reach, scene.reach),
                    (int32_t)in(-scene.reach, scene.reach)};
      l.Range = (int32_t)in(scene.minRange, scene.maxRange);
      l.Brightness = 65536;
      // The intensity bound is 2^24 for Range * |BrightnessOverRange| / 65536.
      const int64_t most = scene.brightnessOverRange ? scene.brightnessOverRange
                                                     : ((int64_t{1} << 40) - 65536) / l.Range;
      // A bound of 0 in the scene puts every light right at the limit, with either sign. For a
      // range of 2000 the value is 549755781, and 2000 times that divided by 65536 is 16777214,
      // just under 2^24.
      l.BrightnessOverRange = (Fixed)(scene.brightnessOverRange ? in(-most, most) : (in(0, 1) ? most : -most));
      l.Red = (Fixed)in(-scene.colour, scene.colour), l.Green = (Fixed)in(-scene.colour, scene.colour);
      // One light in four gets the greatest allowed blue, so the colour bound is actually reached
      // and not just approached.
      l.Blue = in(0, 3) ? (Fixed)in(-scene.colour, scene.colour) : scene.colour;
      // A light with no colour at all would be left off the object's list.
      if (!l.Red && !l.Green && !l.Blue) l.Red = 1;
    }
    if (scene.trap != Scene::NoTrap) {
      // The first light is overwritten with a range of nearly 2^30, so it reaches all the points.
      // Its colours of 65536 are 1.0 and pass the intensity on unchanged, so a sum that is off by
      // one stays visible.
      LightBlock& l = lights[0];
      l.Flags = LightFlag_NotPooled, l.Range = (1 << 30) - 1, l.Red = l.Green = l.Blue = 65536;
      l.BrightnessOverRange = scene.trap == Scene::IntensityTrap ? 0x7FFF0001 : ((int64_t{1} << 40) - 65536) / l.Range;
    }
    // Points at random, on each light and just inside and at each range
    // (along x); normals none in most, small, great, and along the way.
    std::vector<Vector> points, normals;
    for (int i = 0; i < 24; ++i) {
      points.push_back({(int32_t)in(-scene.reach, scene.reach), (int32_t)in(-scene.reach, scene.reach),
                        (int32_t)in(-scene.reach, scene.reach)});
    }
    // Up to eight lights add three points each: one on the light, where dist is 0, one exactly at
    // the range, which must stay dark, and one a unit inside it. The offset is along x only, so
    // the distance estimate is exact there.
    for (size_t i = 0; i < lights.size() && i < 8; ++i) {
      const LightBlock& l = lights[i];
      points.push_back(l.Position);
      for (const int32_t back : {l.Range, l.Range - 1})
        points.push_back({l.Position.x - back, l.Position.y, l.Position.z});
    }
    for (size_t i = 0; i < points.size(); ++i) {
      const int32_t m = scene.normal;
      // Two points in five have no normal, one a random one, one sits at the extreme of the
      // scene's limits, and one has components of at most 2, whose products are mostly cut to 0.
      switch (i % 5) {
        case 0: case 1: normals.push_back({0, 0, 0}); break;
        case 2: normals.push_back({(int32_t)in(-m, m), (int32_t)in(-m, m), (int32_t)in(-m, m)}); break;
        case 3: normals.push_back({m, -m, m}); break;
        default: normals.push_back({(int32_t)in(-2, 2), (int32_t)in(-2, 2), 0});
      }
    }
    // Added after the loop above so that the point is paired with this normal and not with one
    // chosen by its index.
    if (scene.trap == Scene::FacingTrap) {
      points.push_back({lights[0].Position.x - (1 << 23) - 1, lights[0].Position.y, lights[0].Position.z});
      normals.push_back({0x7FFFFFFF, 0, 0});
    }
    std::vector<uint32_t> vertexColours;
    for (size_t i = 0; i < points.size(); ++i) vertexColours.push_back((uint32_t)in(0, 0xFFFFFF));
    for (const Path& path : paths)
      for (const bool colours : {false, true})
        for (const bool burning : {false, true}) {
          SCOPED_TRACE(testing::Message() << path.name << " colours " << colours << " burning " << burning);
          // The lights are not affected by the scene loop's resets: the same vector is attached
          // again for each path and combination, so both paths are measured on identical input.
          engine_test::ResetEngineGlobals();
          SetUp();
          DisplayBlock* lamp = nullptr;
          for (size_t i = 0; i < lights.size(); ++i) {
            // A display block is given no more than 40 lights, so a new one is taken for every
            // further 40.
            if (i % 40 == 0) lamp = DisplayBlock_Alloc();
            ASSERT_EQ(Light_AttachToDisplayBlock(lamp, &lights[i]), &lights[i]);
          }
          TestShape shape(points, {{PolygonType_Untextured, {0, 1, 2}, PolyFlag_NoBackFace, 0, {}}});
          shape.SetVertexNormals(normals);
          if (colours) {
            shape.SetVertexColours(vertexColours);
            shape.header()->Flags |= ShapeFlag_VertexColours;
          }
          LightSumsWide = path.sums == LightColourSums_Wide;
          DisplayBlock* object = Object(shape, {0, 0, 0}, {0, 0, 1000});
          if (burning) object->Flags4 = DBFlag4_Burning;
          // The scene with 120 lights overfills the list. The plain sums run over ObjectLights as
          // well, so both sides leave out the same lights.
          if (scene.lights > MaxObjectLights) ASSERT_EQ(NumObjectLights, MaxObjectLights);
          static LightLayout layout;
          // The layout is built from the list that Object has just collected, so it must come
          // after it. It lets the sums be called directly below, apart from the lighting function.
          LightLayout_Build(&layout, ObjectLights, NumObjectLights);
          for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            const PlainLit want =
                PlainStandardLight(points[i], normals[i], colours ? &vertexColours[i] : nullptr, burning);
            // The cheat mode that shows depth in specular blue shares the
            // sums, and at depth 0 the bytes too (lit afresh, not cached).
            for (const VertexLightFunction light : {VertexLight_Standard, VertexLight_CheatMode11}) {
              // Without this the second function would be handed the bytes cached for this point
              // by the first and would not be tested at all.
              VertexLightCache_NextObject();
              ClipVertex v{};
              light(&v, (int)i);
              ExpectBytes(v, want);
            }
            // The sums themselves, which the bytes clamp.
            const LightColourSums got = path.sums(layout, points[i], normals[i]);
            const PlainLit sums = PlainLightSums(points[i], normals[i]);
            EXPECT_EQ(got.R, sums.r);
            EXPECT_EQ(got.G, sums.g);
            EXPECT_EQ(got.B, sums.b);
            EXPECT_EQ(got.R - got.NoSpecularR, sums.sr);
            EXPECT_EQ(got.G - got.NoSpecularG, sums.sg);
            EXPECT_EQ(got.B - got.NoSpecularB, sums.sb);
          }
        }
  }
}

TEST_F(Emission, LightsReachAnObjectByRangeAndRadiusInItsOwnSpace) {
  auto shape = Triangle();  // radius 100
  // With a range of 2000 and a shape radius of 100 the reach ends at 2100. The lamp at 2099 is
  // therefore taken and the one at exactly 2100 is not.
  Lamp({2099, 0, 0}, 2000, 65536, 0xFF00, 0, 0);
  Lamp({2100, 0, 0}, 2000, 65536, 0xFF00, 0, 0);  // just out of reach
  Lamp({0, 0, 500}, 2000, 0, 0xFF00, 0, 0);       // no brightness
  Lamp({0, 0, 500}, 2000, 65536, 0, 0, 0);        // no colour
  DisplayBlock* object = DisplayBlock_Alloc();
  object->ShapeHeader = shape->header();
  // Turned a quarter about y: the light, along world x, lies along the object's z.
  object->Orientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
  Light_CollectForObject(object);
  ASSERT_EQ(NumObjectLights, 1);
  // The lamp's world position (2099, 0, 0) has become (0, 0, 2099) in the turned object's space,
  // so the list carries converted positions.
  EXPECT_EQ(ObjectLights[0]->ObjectPosition.x, 0);
  EXPECT_EQ(ObjectLights[0]->ObjectPosition.z, 2099);
  // Light elements come after the blocks' lights.
  const Vector at{0, 0, 100};
  LightElement_New(&at, 3);
  // The new element is updated before the lights are collected again. The list is rebuilt by each
  // collection, so the lamp is not entered twice.
  LightElements_Update();
  Light_CollectForObject(object);
  ASSERT_EQ(NumObjectLights, 2);
  EXPECT_EQ(ObjectLights[1], &LightElements[0].Light);
}

TEST_F(Emission, TheObjectLightListStopsAtItsLimitInBlockOrder) {
  // Level lights on lamp blocks of 40, all in reach but a dark one, and a
  // light element after them: past the limit the list keeps the first in
  // block order; short of it the element takes the last place.
  for (const int count : {121, 100}) {
    SCOPED_TRACE(count);
    engine_test::ResetEngineGlobals();
    SetUp();
    auto shape = Triangle();
    std::vector<LightBlock> lights(count);
    // The expected list in block order, longer than the limit in the first case: 121 lights less
    // the dark one, and then the element.
    std::vector<LightBlock*> want;
    DisplayBlock* lamp = nullptr;
    for (int i = 0; i < count; ++i) {
      if (i % 40 == 0) lamp = DisplayBlock_Alloc();
      LightBlock& l = lights[i];
      // Light 7 has no brightness and must take up no place. With 100 lights that leaves 99, and
      // the element fills place 100; with 121 the list is full before the last 20 lights and the
      // element are reached.
      l.Flags = LightFlag_NotPooled, l.Range = 2000, l.Brightness = i == 7 ? 0 : 65536, l.Red = 0xFF00;
      l.Position = {100 + i, 0, 0};
      ASSERT_EQ(Light_AttachToDisplayBlock(lamp, &l), &l);
      if (i != 7) want.push_back(&l);
    }
    const Vector at{0, 0, 100};
    LightElement_New(&at, 3);
    LightElements_Update();
    want.push_back(&LightElements[0].Light);
    DisplayBlock* object = DisplayBlock_Alloc();
    object->ShapeHeader = shape->header();
    object->Orientation = Identity;
    Light_CollectForObject(object);
    ASSERT_EQ(NumObjectLights, MaxObjectLights);
    for (int i = 0; i < MaxObjectLights; ++i) EXPECT_EQ(ObjectLights[i], want[i]) << i;
  }
}

TEST_F(Emission, TheObjectLightListFollowsEveryChangeToTheBlocksLights) {
  // Each step changes which lights the active blocks carry, or the blocks'
  // order; after each the list is every light of the blocks in active order,
  // as a walk of the whole active list finds it.
  auto shape = Triangle();
  // The object itself is the first active block and carries no light, so the walk has to pass over
  // a dark block from the start.
  DisplayBlock* object = DisplayBlock_Alloc();
  object->ShapeHeader = shape->header();
  object->Orientation = Identity;
  // The lights lie close to the object and are bright, so range and brightness never keep one off
  // the list and only the bookkeeping is tested.
  auto lamp = [](DisplayBlock* b, int32_t flags = 0) {
    LightBlock* l = Light_AttachToDisplayBlock(b, nullptr);
    l->Range = 2000, l->Brightness = 65536, l->Red = 0xFF00, l->Flags = flags;
    return l;
  };
  DisplayBlock* a = DisplayBlock_Alloc();
  DisplayBlock* dark = DisplayBlock_Alloc();
  DisplayBlock* b = DisplayBlock_Alloc();
  DisplayBlock* c = DisplayBlock_Alloc();
  DisplayBlock* d = nullptr;
  LightBlock* placed = nullptr;
  lamp(a), lamp(c), lamp(c, LightFlag_Transient);
  // The steps run in this order and build on each other: the light on the new block needs the
  // block taken before it, and the cleared block c is later given a light again. A step inserted
  // or moved changes the state seen by those after it.
  const struct {
    const char* step;
    std::function<void()> change;
  } steps[] = {
      {"first look", [] {}},
      {"a light on a dark block", [&] { lamp(b); }},
      {"a second light on a lit block", [&] { lamp(a); }},
      {"a block taken", [&] { d = DisplayBlock_Alloc(); }},
      {"a light on the new block", [&] { lamp(d); }},
      {"a block freed, the last one moved to its place", [&] { DisplayBlock_Free(a); }},
      {"a dark block freed, the last moved ahead of lit ones, a dark one taken", [&] {
         DisplayBlock_Free(dark);
         DisplayBlock_Alloc();
       }},
      {"transient lights removed", [] { Lights_RemoveTransient(); }},
      {"a light removed", [&] { Light_RemoveFromDisplayBlock(b->Lights[0], b); }},
      {"a block's lights cleared", [&] { DisplayBlock_ClearLights(c); }},
      {"a placed light given back to a cleared block",
       [&] {
         placed = LightBlock_Alloc();
         placed->Range = 2000, placed->Brightness = 65536, placed->Blue = 0xFF00;
         Light_AttachToDisplayBlock(c, placed);
       }},
      {"the active list reset", [&] {
         // The reset drops every block, the object included, so the object is taken again before
         // the list is collected for it.
         InitialiseDisplayBlocks();
         object = DisplayBlock_Alloc();
         object->ShapeHeader = shape->header();
         object->Orientation = Identity;
         lamp(DisplayBlock_Alloc());
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.change();
    // The expectation is read from the active blocks after each change instead of being written
    // out per step, so new steps need no list of their own.
    std::vector<LightBlock*> want;
    for (int i = 0; i < NumActiveDisplayBlocks; ++i)
      for (int k = 0; k < ActiveDisplayBlocks[i]->NumLights; ++k) want.push_back(ActiveDisplayBlocks[i]->Lights[k]);
    // An empty expectation would let a collector that finds nothing pass.
    ASSERT_FALSE(want.empty());
    Light_CollectForObject(object);
    // Pointers are compared in order, so a missing light, a stale one and two exchanged ones all
    // fail.
    EXPECT_EQ(std::vector<LightBlock*>(ObjectLights, ObjectLights + NumObjectLights), want);
  }
}

TEST_F(Emission, APointIsLitOncePerObject) {
  LightBlock* l = Lamp({1000, 0, 0}, 2000, 65536, 0xFF00, 0x8000, 0);
  auto shape = Triangle();
  shape->SetVertexNormals({{65536, 0, 0}, {65536, 0, 0}, {65536, 0, 0}});
  DisplayBlock* object = Object(*shape, {0, 0, 0}, {0, 0, 1000});
  ClipVertex first{}, again{};
  VertexLight_Standard(&first, 0);
  // Colour is read from the light when a vertex is lit, so an uncached lighting of point 0 would
  // show the change at once. That the red stays the same proves the stored result was used.
  l->Red = 0;  // a change the cache must not see within this object
  VertexLight_Standard(&again, 0);
  EXPECT_EQ(again.R, first.R);
  // The next object (even the same shape) is lit afresh.
  Prepare(object, *shape, {0, 0, 1000});
  VertexLight_Standard(&again, 0);
  // Red is gone while green is unchanged: the light still reaches the object, and only the cached
  // result was dropped.
  EXPECT_EQ(again.R, 0);
  EXPECT_EQ(again.G, first.G);
}

TEST_F(Emission, LevelAtAPointIsBoundedByAmbientAndFull) {
  const Vector origin{0, 0, 0};
  // With no light the level is held at a floor of 2560, and a higher ambient light takes its
  // place.
  EXPECT_EQ(Light_LevelAt(&origin), 2560);
  CurrentAmbientLight = 10000;
  EXPECT_EQ(Light_LevelAt(&origin), 10000);
  Lamp({1000, 0, 0}, 2000, 65536, 0xFF00, 0, 0);
  // At half the lamp's range half its brightness arrives, 32768. The ambient 10000 is not added on
  // top, which would give 42768.
  EXPECT_EQ(Light_LevelAt(&origin), 32768);
  Lamp({0, 0, 0}, 2000, 65536, 0xFF00, 0, 0);
  // The second lamp stands on the point and gives the full 65536. Together with the first it would
  // come to 98304, so the level is held at full.
  EXPECT_EQ(Light_LevelAt(&origin), 65536);
}

TEST_F(Emission, TheImageIntensifierIgnoresFlag40Lights) {
  // The mode must be set before Object, which both collects the lights and picks the lighting
  // function by it.
  VisionMode = 2;
  Lamp({1000, 0, 0}, 2000, 65536, 0xFF00, 0xFF00, 0xFF00, LightFlag_Term40);
  auto shape = Triangle();
  Object(*shape, {0, 0, 0}, {0, 0, 1000});
  EXPECT_EQ(NumObjectLights, 0);
  EXPECT_EQ(CurrentVertexLight, &VertexLight_VisionMode2);
  ClipVertex v{};
  // The depth is filled in by hand because the function is called directly and not through the
  // polygon output. Green is full here although no light is on the list.
  v.Z = 1000;
  CurrentVertexLight(&v, 0);
  EXPECT_EQ(v.R, 0);
  EXPECT_EQ(v.G, 255);
  EXPECT_EQ(v.B, 0);
  EXPECT_EQ(v.SpecularG, 0);
}

// ---- emission -------------------------------------------------------------------------

TEST_F(Emission, UntexturedPolygonsComeOutYellowGrey) {
  // The lamp is strong in blue and weak in red, yet the polygon must come out with red equal to
  // green and no blue, so its colour can't simply be the lamp's.
  Lamp({0, 0, -500}, 5000, 65536, 0x2000, 0xFF00, 0xFF00);
  auto shape = Triangle();
  Object(*shape, {0, 0, 0}, {0, 0, 1000});
  RecordingEmitter rec;
  OutputShapePolygons(shape->header());
  ASSERT_EQ(rec.calls().size(), 1u);
  const Emitted& e = rec.calls()[0];
  EXPECT_EQ(e.emitter, Emitter::Gouraud);
  EXPECT_EQ(e.mode, 0);
  for (const ClipVertex& v : e.vertices) {
    EXPECT_EQ(v.R, v.G);
    EXPECT_GT(v.R, 0);
    EXPECT_EQ(v.B, 0);
  }
}

TEST_F(Emission, TexturedQuadsCrossingAPlaneAreSplitInTwo) {
  auto wall = engine_test::WallQuad(500, 1000);
  // The expected counts are the corners of each polygon emitted, in order.
  struct Case {
    const char* name;
    Vector offset;
    std::vector<size_t> counts;
  };
  const Case cases[] = {
      {"wholly inside", {0, 500, 5000}, {4}},
      {"across the right plane", {4800, 500, 5000}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block's position and the view offset are the same vector, so what the engine derives
    // from the block agrees with the points written by hand.
    DisplayBlock* object = Object(*wall, {c.offset.x, c.offset.y, c.offset.z}, c.offset);
    (void)object;
    RecordingEmitter rec;
    OutputShapePolygons(wall->header());
    std::vector<size_t> counts;
    for (const Emitted& e : rec.calls()) {
      EXPECT_EQ(e.emitter, Emitter::GouraudTextured);
      counts.push_back(e.vertices.size());
    }
    // The uncut quad stays one polygon of four corners. Split into triangles and cut by one plane,
    // a triangle with one corner inside keeps three corners and one with two inside gets a fourth,
    // hence 3 and 4.
    EXPECT_EQ(counts, c.counts);
  }
}

TEST_F(Emission, EveryPolygonKindTheLoaderMakesIsDrawn) {
  // 14 (texture not loaded) untextured, 21 (sprite) textured.
  for (int32_t type : {14, 21, 19, 22, 25, 7}) {
    SCOPED_TRACE(type);
    auto shape = Triangle(type);
    Object(*shape, {0, 0, 0}, {0, 0, 1000});
    RecordingEmitter rec;
    OutputShapePolygons(shape->header());
    // Type 7 stands for a kind that is not drawn at all, which shows that the output chooses by
    // type.
    if (type == 7) {
      EXPECT_TRUE(rec.calls().empty());
      continue;
    }
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].emitter, type == 14 || type == 19 ? Emitter::Gouraud : Emitter::GouraudTextured);
  }
}

TEST_F(Emission, ShapesBeyondThePointArraysAreNotDrawn) {
  for (int points : {MaxShapePoints, MaxShapePoints + 1}) {
    SCOPED_TRACE(points);
    // All points beyond the first three are unused copies of the origin, so the two shapes differ
    // in nothing but their number of points.
    std::vector<Vector> ps(points, Vector{0, 0, 0});
    ps[1] = {0, -100, 0};
    ps[2] = {100, 0, 0};
    TestShape shape(ps, {{PolygonType_Untextured, {0, 1, 2}, PolyFlag_NoBackFace, 0, {}}});
    // The block is set up by hand instead of through Object, whose Prepare writes a transformed
    // vertex for each point and would run past the arrays for the larger shape. Only the three
    // points in use are filled in.
    DisplayBlock* block = DisplayBlock_Alloc();
    block->Orientation = Identity;
    ShapePipeline_SetupObject(block, shape.header(), vdb);
    for (int i = 0; i < 3; ++i) TransformedVertices[i] = {ps[i].x, ps[i].y, ps[i].z + 1000};
    RecordingEmitter rec;
    OutputShapePolygons(shape.header());
    EXPECT_EQ(rec.calls().size(), points == MaxShapePoints ? 1u : 0u);
  }
}

TEST_F(Emission, TranslucentPolygonsWaitForTheEffectsPass) {
  auto shape = Triangle(PolygonType_Textured, PolyFlag_NoBackFace | PolyFlag_Translucent);
  Object(*shape, {0, 0, 0}, {0, 0, 1000});
  RecordingEmitter rec;
  OutputShapePolygons(shape->header());
  // Output only queues the polygon. It reaches the emitter when the list is drawn, in blend mode 1
  // and with an alpha of 128.
  EXPECT_TRUE(rec.calls().empty());
  ASSERT_EQ(NumTranslucentPolygons, 1);
  TranslucentList_Draw();
  ASSERT_EQ(rec.calls().size(), 1u);
  EXPECT_EQ(rec.calls()[0].mode, 1);
  EXPECT_EQ(rec.calls()[0].vertices[0].A, 128);
  EXPECT_EQ(rec.calls()[0].item.PolyFlags & PolyFlag_Translucent, PolyFlag_Translucent);
}

// Entries told apart by x; each a triangle at the given depth.
std::vector<int32_t> DrawOrder(const std::vector<int32_t>& depths) {
  // The list is global, so entries left from an earlier call would mix into this order.
  TranslucentList_Clear();
  PolygonItem item{PolygonType_Textured, 0, PolyFlag_Translucent, 0, {0, 1, 2, -1, -1}};
  for (size_t i = 0; i < depths.size(); ++i) {
    ClipVertex v[3] = {};
    // All three corners get the same depth, so the order can't depend on how the list derives one
    // depth from a polygon.
    for (ClipVertex& c : v) c.X = int32_t(i), c.Z = depths[i];
    TranslucentList_Add(&item, v, 3);
  }
  RecordingEmitter rec;
  TranslucentList_Draw();
  std::vector<int32_t> order;
  for (const Emitted& e : rec.calls()) order.push_back(e.vertices[0].X);
  return order;
}

TEST_F(Emission, TranslucentListDrawsFarthestFirstWithFixedTies) {
  EXPECT_EQ(DrawOrder({5, 9, 7, 9}), (std::vector<int32_t>{3, 1, 2, 0}));
  EXPECT_EQ(DrawOrder({9, 4, 9}), (std::vector<int32_t>{0, 2, 1}));
  EXPECT_EQ(DrawOrder({-5, 0, 3}), (std::vector<int32_t>{2, 0, 1}));  // negative depths count as 0
}

TEST_F(Emission, TranslucentPolygonsBeyondTheListAreDrawnAtOnce) {
  PolygonItem item{PolygonType_Textured, 0, PolyFlag_Translucent, 0, {0, 1, 2, -1, -1}};
  ClipVertex v[3] = {};
  RecordingEmitter rec;
  // Fills the list to its last place without drawing anything.
  for (int i = 0; i < MaxTranslucentPolygons; ++i) TranslucentList_Add(&item, v, 3);
  EXPECT_TRUE(rec.calls().empty());
  // The mark tells the one extra polygon from the queued ones. It must be drawn at once, in the
  // same blend mode as the later pass, while the full list stays as it is.
  v[0].X = 42;
  TranslucentList_Add(&item, v, 3);
  ASSERT_EQ(rec.calls().size(), 1u);
  EXPECT_EQ(rec.calls()[0].vertices[0].X, 42);
  EXPECT_EQ(rec.calls()[0].mode, 1);
  EXPECT_EQ(NumTranslucentPolygons, MaxTranslucentPolygons);
}

// ---- the vision paths -----------------------------------------------------------------

// A highlighted polygon's colours: red and green half its blue.
bool Highlighted(const Emitted& e) {
  // The halving is in whole numbers, so a blue of 255 goes with red and green of 127. A polygon
  // without vertices does not count as highlighted.
  for (const ClipVertex& v : e.vertices)
    if (v.R != v.G || v.R != v.B / 2) return false;
  return !e.vertices.empty();
}

// Each path classifies against the points of the object it draws, never
// against those of the object drawn before it by another path.
TEST_F(Emission, HeatAndHighlightPathsClassifyTheirOwnPoints) {
  // Both offsets are in view space, where a positive z lies in front of the viewer.
  const Vector visible{0, 0, 1000}, behind{0, 0, -1000};
  struct Case {
    const char* name;
    int vision;
    Vector first, second;
  };
  const Case cases[] = {
      {"heat: rejected, then visible", 3, behind, visible},
      {"heat: visible, then behind", 3, visible, behind},
      {"highlight: rejected, then visible", 4, behind, visible},
      {"highlight: visible, then behind", 4, visible, behind},
  };
  // Both objects use the same shape and so the same point indices. Results left over from the
  // first object would be taken for the second's and give the opposite of what is expected.
  auto shape = Triangle(PolygonType_Textured);
  StrategyBlock creature{};
  creature.BehaviourType = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisionMode = c.vision;
    // The first object, a plain one, goes through the ordinary path.
    NumHeatPoints = 0;
    Object(*shape, {0, 0, 0}, c.first);
    OutputShapePolygons(shape->header());
    // The second through the heat or highlight path.
    DisplayBlock* second = Object(*shape, {0, 0, 0}, c.second);
    // The first object had no strategy and so took the ordinary path. The behaviour type 4 is what
    // sends the second one down the path under test.
    second->Strategy = &creature;
    NumHeatPoints = 1;
    HeatPoints[0] = c.second;
    // The recorder is made only now, so that the first object's polygon is not counted.
    RecordingEmitter rec;
    OutputShapePolygons(shape->header());
    ASSERT_EQ(rec.calls().size(), c.second.z > 0 ? 1u : 0u);
    if (rec.calls().empty()) continue;
    for (const ClipVertex& v : rec.calls()[0].vertices) EXPECT_GT(v.Z, 0);
    EXPECT_EQ(rec.calls()[0].emitter, c.vision == 3 ? Emitter::FlatColour : Emitter::GouraudTextured);
    if (c.vision == 4) EXPECT_TRUE(Highlighted(rec.calls()[0]));
  }
}

// In heat vision a heat source glows by its distance from the heat points;
// everything else is cold.
TEST_F(Emission, HeatVisionGivesHeatSourcesTheDistanceColour) {
  VisionMode = 3;
  // The clock is pinned so that the colours can't vary with the time at which the test runs.
  ElapsedTimeUnits = 0;
  struct Case {
    const char* name;
    bool source;
    int32_t distance;  // from the heat point to the polygon's first vertex
    uint8_t r, g, b;
  };
  // A source far from the heat point fades to the very colour, (0, 0, 128), that anything which is
  // no source has even right at the point.
  const Case cases[] = {
      {"a source at the point", true, 0, 255, 0, 0},
      {"a source half way", true, 512, 192, 255, 0},
      {"a source far away", true, 5000, 0, 0, 128},
      {"not a source at the point", false, 0, 0, 0, 128},
  };
  auto shape = Triangle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayBlock* object = Object(*shape, {0, 0, 0}, {0, 0, 1000});
    object->Flags4 = c.source ? DBFlag4_HeatSource : 0;
    NumHeatPoints = 1;
    // The polygon's first vertex is at (0, 0, 1000) in view space, so a heat point moved along x
    // alone is exactly the wanted distance away. Only that vertex is checked, as the others lie at
    // other distances.
    HeatPoints[0] = {-c.distance, 0, 1000};
    RecordingEmitter rec;
    OutputShapePolygons(shape->header());
    ASSERT_EQ(rec.calls().size(), 1u);
    const ClipVertex& v = rec.calls()[0].vertices[0];
    EXPECT_EQ(v.R, c.r);
    EXPECT_EQ(v.G, c.g);
    EXPECT_EQ(v.B, c.b);
  }
}

// Which objects the hunter's vision modes 4 and 5 pick out, and which are
// drawn cloaked, by their behaviour data.
TEST_F(Emission, HighlightAndCloakFollowEachKindsData) {
  // One record per behaviour kind, shared by all the cases; each case's set function puts its
  // record into the wanted state just before the object is drawn.
  MarineStatus marine{};
  ModelFragmentStatus fragment{};
  SpearData spear{};
  NetGhostData ghost{};
  CorpseStatus corpse{};
  VorrakStatus vorrak{};
  InanimateData pickup{};
  PlayerStatus player{};
  enum Drawn { Plain, Highlight, Cloaked };
  // The type says which of the records data points to, so the two must match: the engine reads the
  // record by the behaviour type alone. A null data goes with the kinds picked out by their type
  // only.
  struct Case {
    const char* name;
    int vision;
    int type;  // 0: the player's own model
    void* data;
    std::function<void()> set;
    Drawn drawn;
  };
  // Cloaking goes before highlighting and does not depend on the vision mode: a cloaked Vorrak is
  // drawn cloaked in mode 5 and in normal vision alike. The two hunter modes are kept apart by the
  // Ozrak's corpse, which is highlighted in mode 4 and plain in mode 5.
  const Case cases[] = {
      {"creature", 4, 4, nullptr, [] {}, Highlight},
      {"android", 4, 9, &marine, [&] { marine.Android = 1; }, Highlight},
      {"human marine", 4, 9, &marine, [&] { marine.Android = 0; }, Plain},
      {"a queen's fragment", 4, 23, &fragment, [&] { fragment = {}, fragment.OwnerKind = 5; }, Highlight},
      {"an android's fragment", 4, 23, &fragment, [&] { fragment = {}, fragment.OwnerKind = 9, fragment.Synthetic = 1; }, Highlight},
      {"a Vorrak's fragment", 4, 23, &fragment, [&] { fragment = {}, fragment.OwnerKind = 7; }, Plain},
      {"a spear stuck in a sentry gun", 4, 32, &spear, [&] { spear.Flags = SpearFlag_Stuck, spear.SourceType = 19; }, Highlight},
      {"a flying spear", 4, 32, &spear, [&] { spear.Flags = 0, spear.SourceType = 19; }, Plain},
      {"an Ozrak player's ghost", 4, 40, &ghost, [&] { ghost = {}, ghost.Kind = 3; }, Highlight},
      {"an Ozrak corpse's ghost", 4, 40, &ghost, [&] { ghost = {}, ghost.Kind = 57, ghost.SubKind1 = 3; }, Highlight},
      {"a marine player's ghost", 4, 40, &ghost, [&] { ghost = {}, ghost.Kind = 1; }, Plain},
      {"an Ozrak's corpse", 4, 57, &corpse, [&] { corpse = {}, corpse.Kind = 4; }, Highlight},
      {"an android's corpse", 4, 57, &corpse, [&] { corpse = {}, corpse.Kind = 9, corpse.Synthetic = 1; }, Highlight},
      {"a marine's corpse", 4, 57, &corpse, [&] { corpse = {}, corpse.Kind = 9; }, Plain},
      {"a Vorrak", 5, 7, &vorrak, [&] { vorrak.CloakLevel = 0; }, Highlight},
      {"a cloaked Vorrak", 5, 7, &vorrak, [&] { vorrak.CloakLevel = 0x8000; }, Cloaked},
      {"a cloaked Vorrak, normal vision", 0, 7, &vorrak, [&] { vorrak.CloakLevel = 0x8000; }, Cloaked},
      {"a Vorrak's fragment", 5, 23, &fragment, [&] { fragment = {}, fragment.OwnerKind = 7; }, Highlight},
      {"a disc", 5, 34, nullptr, [] {}, Highlight},
      {"pickup class 3, 18", 5, 39, &pickup, [&] { pickup.Kind = 3, pickup.Subtype = 18; }, Highlight},
      {"pickup class 3, 5", 5, 39, &pickup, [&] { pickup.Kind = 3, pickup.Subtype = 5; }, Plain},
      {"pickup class 15", 5, 39, &pickup, [&] { pickup.Kind = 15, pickup.Subtype = 0; }, Highlight},
      {"a Vorrak player's ghost", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 2; }, Highlight},
      {"a disc's ghost", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 34; }, Highlight},
      {"a pickup ghost 3, 18", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 39, ghost.SubKind1 = 3, ghost.SubKind2 = 18; }, Highlight},
      {"a pickup ghost 3, 16", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 39, ghost.SubKind1 = 3, ghost.SubKind2 = 16; }, Plain},
      {"a Vorrak corpse's ghost", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 57, ghost.SubKind1 = 2; }, Highlight},
      {"a cloaked ghost", 5, 40, &ghost, [&] { ghost = {}, ghost.Kind = 2, ghost.Cloaked = 0x4000; }, Cloaked},
      {"a cloaked ghost, normal vision", 0, 40, &ghost, [&] { ghost = {}, ghost.Kind = 1, ghost.Cloaked = 0x4000; }, Cloaked},
      {"a Vorrak's corpse", 5, 57, &corpse, [&] { corpse = {}, corpse.Kind = 7; }, Highlight},
      {"an Ozrak's corpse, mode 5", 5, 57, &corpse, [&] { corpse = {}, corpse.Kind = 4; }, Plain},
      {"the player's own model", 5, 0, &player, [&] { player.CloakBits = 0; }, Highlight},
      {"the player's own model cloaked", 5, 0, &player, [&] { player.CloakBits = PlayerCloak_On; }, Cloaked},
  };
  auto shape = Triangle(PolygonType_Textured);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisionMode = c.vision;
    // Run for each case in turn. Fragments, ghosts and corpses are first reset as a whole, so that
    // a flag from an earlier case, such as Synthetic, does not carry over.
    c.set();
    StrategyBlock sb{};
    sb.BehaviourType = c.type;
    sb.DataPtr = c.data;
    DisplayBlock* object = Object(*shape, {0, 0, 0}, {0, 0, 1000});
    // Type 0 leaves the block without a strategy. That is the player's own model, whose cloak is
    // read through PlayerStatusPtr instead.
    object->Strategy = c.type ? &sb : nullptr;
    PlayerStatusPtr = &player;
    RecordingEmitter rec;
    OutputShapePolygons(shape->header());
    // The status is a local of this test, so the global must not keep pointing to it.
    PlayerStatusPtr = nullptr;
    ASSERT_EQ(rec.calls().size(), 1u);
    const Emitted& e = rec.calls()[0];
    EXPECT_EQ(e.emitter, c.drawn == Cloaked ? Emitter::Cloaked : Emitter::GouraudTextured);
    // For a cloaked polygon the emitter alone decides the case and its colours are not checked.
    // For the others the emitter is the same either way, so only the colours tell highlighted from
    // plain.
    if (c.drawn != Cloaked) EXPECT_EQ(Highlighted(e), c.drawn == Highlight);
  }
}

}  // namespace
