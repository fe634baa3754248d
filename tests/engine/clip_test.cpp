// Outcodes, polygon classification, the near and side clippers and the
// sphere tests.
#include "engine/clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "support/engine_reset.h"
#include "support/shape_builder.h"

namespace {

using engine_test::EngineTest;
using Clip = EngineTest;

// Zeroes the fields not given here, and the expected values count on it: an end whose colour a
// test leaves unset interpolates from or towards 0.
ClipVertex V(int32_t x, int32_t y, int32_t z) {
  ClipVertex v{};
  v.X = x, v.Y = y, v.Z = z;
  return v;
}

// Fills the clippers' input and sets ClipVertexCount, which the clippers then overwrite with the
// size of their result. Callers pass three or four vertices and load afresh for each polygon.
void Load(const std::vector<ClipVertex>& vs) {
  for (size_t i = 0; i < vs.size(); ++i) ClipInputBuffer[i] = vs[i];
  ClipVertexCount = int(vs.size());
}

// Copies the result out of the global buffer. Its length is the shared ClipVertexCount, so call it
// after a clipper has run and before the next Load.
std::vector<ClipVertex> Output() { return {ClipOutputBuffer, ClipOutputBuffer + ClipVertexCount}; }

// Only p0 lies in front of Z = 4, so the triangle becomes a quad: the new vertex on p0-p1, p1, p2,
// then the new vertex on p2-p0.
TEST_F(Clip, NearClipPutsNewVerticesOnZ4WithSixtyFourBitInterpolation) {
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    engine_test::ResetEngineGlobals();
    ClipVertex p0 = V(-100000, 50, 1), p1 = V(200000, -70000, 10), p2 = V(300000, -5000, 13);
    p0.R = 10, p0.SpecularR = 200;
    p1.R = 250, p1.U = 1 << 30, p1.V = -(1 << 29);
    p2.R = 30, p2.U = 1 << 20;
    Load({p0, p1, p2});
    // Marks the output first, so the untextured clipper can be seen to leave U and V alone: 777
    // must still be there afterwards.
    for (ClipVertex& v : ClipOutputBuffer) v.U = v.V = 777;
    (textured ? ClipPolygonTex_Near : ClipPolygon_Near)();
    std::vector<ClipVertex> out = Output();
    ASSERT_EQ(out.size(), 4u);
    const ClipVertex& a = out[0];
    // The fraction along p0-p1 is (4 - 1) / (10 - 1), held in 16 bits as 21845 / 65536, just under
    // a third. X is -100000 + 300000 * 21845 / 65536 = -100000 + 99998 = -2, where an exact third
    // would give 0. The product is about 6.5 billion, too large for 32 bits.
    EXPECT_EQ(a.X, -2);
    EXPECT_EQ(a.Y, -23299);
    EXPECT_EQ(a.Z, 4);
    EXPECT_EQ(a.R, 89);
    // The same fraction on a falling value: 200 - 66 = 134, as the step of -66.66 is cut towards
    // zero.
    EXPECT_EQ(a.SpecularR, 134);
    EXPECT_EQ(a.U, textured ? 357908480 : 777);
    EXPECT_EQ(a.V, textured ? -178954240 : 777);
    EXPECT_EQ(out[1].X, p1.X);
    EXPECT_EQ(out[2].X, p2.X);
    const ClipVertex& b = out[3];
    EXPECT_EQ(b.X, 0);
    // This edge is walked from p2 to p0, with fraction 9 / 12: -5000 + 5050 * 3 / 4 = -5000 + 3787
    // = -1213. Walking it from p0 would round to -1212, so the value also pins the direction.
    EXPECT_EQ(b.Y, -1213);
    EXPECT_EQ(b.Z, 4);
    EXPECT_EQ(b.R, 15);
    EXPECT_EQ(b.U, textured ? 262144 : 777);
  }
}

// Classification looks only for one plane that has every vertex outside it. The triangle off the
// corner has none, since (110, 95) fails in x alone and (95, 110) in y alone, so it counts as
// partly inside and the chain has to find that nothing is left.
TEST_F(Clip, ClassificationAndTheChainOverViewSpacePolygons) {
  struct Case {
    const char* name;
    int wide;
    std::vector<ClipVertex> polygon;
    int answer;
    int survivors;  // -1: at least 3, inside the planes; -2: only bounded by the buffer
  } cases[] = {
      {"behind the viewer", 0, {V(0, 0, 3), V(10, 0, -50), V(0, 10, 3)}, Clip_Reject, 0},
      {"wholly inside", 0, {V(0, 0, 100), V(10, 0, 100), V(0, 10, 100)}, Clip_Inside, 3},
      {"off a corner, outside different planes", 0, {V(110, 95, 100), V(95, 110, 100), V(110, 110, 100)},
       Clip_Partly, 0},
      {"inside the wide set only", 1, {V(250, 0, 100), V(260, 0, 100), V(250, 10, 100)}, Clip_Inside, 3},
      {"cut by all five planes", 0,
       {V(-5000, -5000, 1), V(5000, -5000, 1), V(5000, 5000, 100), V(-5000, 5000, 100)}, Clip_Partly, -1},
      {"crossed quad", 0, {V(-900, -900, 50), V(900, 900, 50), V(900, -900, 2), V(-900, 900, 2)}, Clip_Partly, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFrustumClipMode(c.wide);
    Load(c.polygon);
    // Triangles and quads have separate classifiers, both reading the loaded input buffer.
    const int answer = c.polygon.size() == 3 ? ClipBuffer_ClassifyTriangle() : ClipBuffer_ClassifyQuad();
    EXPECT_EQ(answer, c.answer);
    // The chain is run for cut polygons alone, so survivors matters only in the Clip_Partly cases.
    if (answer != Clip_Partly) continue;
    const int kept = ClipPolygon_Chain(true);
    // Checked before the survivors are looked at, so it also covers the crossed quad, whose edges
    // intersect and for which no exact shape is expected.
    EXPECT_LE(ClipVertexCount, ClipBufferSize);
    if (c.survivors == -2) continue;
    if (c.survivors == 0) {
      EXPECT_EQ(kept, 0);
      continue;
    }
    ASSERT_EQ(kept, 1);
    for (const ClipVertex& v : Output()) {
      EXPECT_GE(v.Z, 4);
      // Interpolated coordinates are whole numbers, so a vertex on a side plane may miss it by one
      // unit.
      EXPECT_LE(v.X, v.Z + 1);
      EXPECT_GE(v.X, -v.Z - 1);
      EXPECT_LE(v.Y, v.Z + 1);
      EXPECT_GE(v.Y, -v.Z - 1);
    }
  }
}

// At z = 100 the wide planes stand at x = -300 and 300, so both ends of the long edge are cut off.
// Each cut leaves two new vertices, which makes the four counted below; the untouched vertex at z
// = 500 is far inside and is not counted.
TEST_F(Clip, WideClipsLandOnPlusOrMinusThreeZ) {
  SetFrustumClipMode(1);
  Load({V(-3000, 0, 100), V(3000, 0, 100), V(0, 50, 500)});
  ASSERT_EQ(ClipBuffer_ClassifyTriangle(), Clip_Partly);
  ASSERT_EQ(ClipPolygon_Chain(false), 1);
  int onPlanes = 0;
  for (const ClipVertex& v : Output()) {
    // Distance past the nearer side plane: zero is on it, negative is inside. Rounding may push a
    // vertex out by up to 2, but a new vertex that fell short would drop out of the count.
    const int32_t over = (v.X < 0 ? -v.X : v.X) - 3 * v.Z;
    EXPECT_LE(over, 2) << v.X << "," << v.Z;
    if (over >= 0) ++onPlanes;
  }
  EXPECT_EQ(onPlanes, 4);
}

// A set bit means inside that plane, so 31 is inside all five, and z = 3 clears just the lowest
// bit. The extreme coordinates check that -z and 3 * z are not worked out in 32 bits, where they
// would wrap.
TEST_F(Clip, OutcodesOfBothSets) {
  struct Case {
    Vector v;
    int normal, wide;
  } cases[] = {
      {{0, 0, 4}, 31, 31},
      {{0, 0, 3}, 30, 30},
      {{10, -10, 10}, 31, 31},             // on the planes is inside
      {{11, 0, 10}, 31 & ~Outcode_PosX, 31},
      {{0, -31, 10}, 31 & ~Outcode_NegY, 31 & ~Outcode_NegY},
      {{0, 0, -1}, 0, 0},
      {{INT32_MIN, INT32_MIN, INT32_MIN}, Outcode_PosX | Outcode_PosY, 0},  // -z is 2^31
      {{5, 0, INT32_MIN}, 0, 0},
      {{-INT32_MAX, INT32_MAX, INT32_MAX}, 31, 31},
      {{-3, 3, 3}, 30, 30},
      {{-4, 4, 3}, 30 & ~Outcode_NegX & ~Outcode_PosY, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipOutcode_Normal(&c.v), c.normal) << c.v.x << "," << c.v.y << "," << c.v.z;
    EXPECT_EQ(ClipOutcode_Wide(&c.v), c.wide) << c.v.x << "," << c.v.y << "," << c.v.z;
  }
  // A shape's outcodes, several points at once where the machine allows:
  // each as the one-point functions give it, the odd ones at the end too.
  const int n = 2 * int(std::size(cases)) + 1;  // each case twice at different places in a group of four
  shapeheader shape{};
  shape.NumPoints = n;
  CurrentObject = {};
  CurrentObject.Shape = &shape;
  // Goes round the 11 cases to fill 23 points. A case comes back 11 places later, at another
  // position in its group of four, and the last three points do not fill a group.
  for (int i = 0; i < n; ++i) TransformedVertices[i] = cases[i % std::size(cases)].v;
  ComputeVertexOutcodes();
  for (int i = 0; i < n; ++i) EXPECT_EQ(VertexOutcodes[i], ClipOutcode_Normal(&TransformedVertices[i])) << i;
  ComputeVertexOutcodesWide();
  for (int i = 0; i < n; ++i) EXPECT_EQ(VertexOutcodes[i], ClipOutcode_Wide(&TransformedVertices[i])) << i;
}

TEST_F(Clip, BackFacesAreRejectedUnlessTheShapeOrPolygonOptsOut) {
  struct Case {
    const char* name;
    int32_t shapeFlags, polygonFlags, viewerZ;
    int expected;
  } cases[] = {
      {"facing the viewer", 0, 0, -1000, Clip_Inside},
      {"facing away", 0, 0, 1000, Clip_Reject},
      {"shape never back-face tested", ShapeFlag_NoBackFace, 0, 1000, Clip_Inside},
      {"polygon never back-face tested", 0, PolyFlag_NoBackFace, 1000, Clip_Inside},
      {"hidden", 0, PolyFlag_Hidden, -1000, Clip_Reject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wall = engine_test::WallQuad(100, 100);
    // Added to the flags the builder set rather than replacing them.
    wall->header()->Flags |= c.shapeFlags;
    wall->item(0)->PolyFlags |= c.polygonFlags;
    CurrentObject = {};
    CurrentObject.Shape = wall->header();
    CurrentObject.Points = *wall->header()->Points;
    CurrentObject.ViewerLocal = {0, -50, c.viewerZ};
    // With every vertex inside all planes, only the flags and the side the viewer is on can decide
    // the answer.
    for (int i = 0; i < 4; ++i) VertexOutcodes[i] = Outcode_Inside;
    EXPECT_EQ(PolygonItem_Classify(wall->item(0)), c.expected);
  }
}

TEST_F(Clip, AMorphingObjectIsBackFaceTestedOnItsBlendedPoint) {
  // The quad moves from z = 0 to z = 2000 past a viewer at z = 1000, so it
  // turns its back on the viewer during the morph.
  std::vector<Vector> near = {{0, 0, 0}, {1000, 0, 0}, {1000, -1000, 0}, {0, -1000, 0}};
  std::vector<Vector> far = {{0, 0, 2000}, {1000, 0, 2000}, {1000, -1000, 2000}, {0, -1000, 2000}};
  auto morph = engine_test::MorphPair(near, far, 0);
  const shapeheader* shape = morph->first->header();
  // Taken from the normal, so the expectations hold for either winding of the quad.
  const bool nearFaces = (*shape->Normals)[0].z > 0;  // the normal points towards z > 0
  DisplayBlock* block = DisplayBlock_Alloc();
  CurrentObject = {};
  CurrentObject.Shape = morph->first->header();
  CurrentObject.Points = *shape->Points;
  CurrentObject.Block = block;
  CurrentObject.ViewerLocal = {500, -500, 1000};
  for (int i = 0; i < 4; ++i) VertexOutcodes[i] = Outcode_Inside;
  const PolygonItem* item = shape->Items[0];
  struct Case {
    const char* name;
    MorphControl* control;
    uint16_t weight;
    bool faces;
  } cases[] = {
      {"no morph: the shape's own point", nullptr, 0, nearFaces},
      {"first frame", &morph->control, 0, nearFaces},
      {"second frame", &morph->control, 65535, !nearFaces},
      {"three quarters of the way", &morph->control, 49152, !nearFaces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The weight is a fraction of 65536: 49152 puts the quad at z = 1500, already past the viewer
    // at 1000, while 0 leaves it at z = 0.
    morph->control.Weight = c.weight;
    block->Morph = c.control;
    EXPECT_EQ(PolygonItem_Classify(item), c.faces ? Clip_Inside : Clip_Reject);
  }
}

TEST_F(Clip, PolygonsAreClassifiedFromTheOutcodeArray) {
  auto wall = engine_test::TwoSidedQuad(100, 100);
  CurrentObject.Shape = wall->header();
  CurrentObject.Points = *wall->header()->Points;
  // Inside needs all five bits in every code; rejection needs one bit missing from all of them. In
  // the last row 29 and 27 lack different bits, so no single plane excludes the quad and it is
  // partly inside.
  uint8_t codes[][4] = {{31, 31, 31, 31}, {31, 30, 31, 31}, {30, 30, 30, 30}, {29, 27, 31, 31}};
  int expected[] = {Clip_Inside, Clip_Partly, Clip_Reject, Clip_Partly};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 4; ++i) VertexOutcodes[i] = codes[k][i];
    EXPECT_EQ(PolygonItem_Classify(wall->item(0)), expected[k]) << k;
    EXPECT_EQ(ClipVertexCount, 4);
  }
  // A vertex index past the shape's points is refused.
  wall->item(0)->Vertices[2] = 4;
  // The codes left from the last row would give Clip_Partly, so the refusal comes from the index
  // alone.
  EXPECT_EQ(PolygonItem_Classify(wall->item(0)), Clip_Reject);
}

TEST_F(Clip, DecalsOutsideTheVisibilityArrayAreNotDrawn) {
  uint8_t vis[3] = {2, 1, 0};
  ModuleVisibility = vis;
  ModuleVisibilityCount = 3;
  // This quad lies well inside the planes, so any rejection below is due to the module index. Of
  // the values in vis, only the 2 lets a decal through.
  Load({V(0, 0, 100), V(10, 0, 100), V(10, 10, 100), V(0, 10, 100)});
  struct Case {
    int32_t module;
    int expected;
  } cases[] = {{0, Clip_Inside}, {1, Clip_Reject}, {2, Clip_Reject}, {3, Clip_Reject}, {-1, Clip_Reject},
               {1 << 30, Clip_Reject}};
  for (const Case& c : cases) {
    Decal d{};
    d.ModuleIndex = c.module;
    EXPECT_EQ(Decal_ClassifyQuad(&d), c.expected) << c.module;
  }
  // vis lives on this function's stack, so the global must not keep pointing at it once the test
  // returns.
  ModuleVisibility = nullptr;
  ModuleVisibilityCount = 0;
}

// For radius 100 the slack s is the radius times the length of the plane's normal, cut to a whole
// number: 100 * sqrt(2) gives 141 for the normal planes and 100 * sqrt(10) gives 316 for the wide
// ones. Hence 1141 - 1000 still touches and 1142 - 1000 does not.
TEST_F(Clip, SphereTestsAtTheirBoundaries) {
  struct Case {
    const char* name;
    int wide;
    int (*test)(const DisplayBlock*);
    Vector at;
    int32_t radius;
    int expected;
  } cases[] = {
      {"behind: z + r = 3", 0, Frustum_SpherePartlyInside, {0, 0, -97}, 100, 0},
      {"z + r = 4", 0, Frustum_SpherePartlyInside, {0, 0, -96}, 100, 1},
      {"x - z = s", 0, Frustum_SpherePartlyInside, {1141, 0, 1000}, 100, 1},
      {"x - z = s + 1", 0, Frustum_SpherePartlyInside, {1142, 0, 1000}, 100, 0},
      {"-z - x = s + 1", 0, Frustum_SpherePartlyInside, {-1142, 0, 1000}, 100, 0},
      {"y - z = s + 1", 0, Frustum_SpherePartlyInside, {0, 1142, 1000}, 100, 0},
      {"wide x - 3z = s", 1, Frustum_SpherePartlyInsideWide, {616, 0, 100}, 100, 1},
      {"wide x - 3z = s + 1", 1, Frustum_SpherePartlyInsideWide, {617, 0, 100}, 100, 0},
      {"wide -w - y = s + 1", 1, Frustum_SpherePartlyInsideWide, {0, -617, 100}, 100, 0},
      {"wholly: z - r = 3", 0, Frustum_SphereInside, {0, 0, 103}, 100, 0},
      {"wholly: z - x = s", 0, Frustum_SphereInside, {859, 0, 1000}, 100, 1},
      {"wholly: z - x = s - 1", 0, Frustum_SphereInside, {860, 0, 1000}, 100, 0},
      {"wholly: z + y = s - 1", 0, Frustum_SphereInside, {0, -860, 1000}, 100, 0},
      {"wholly, installed wide set", 1, nullptr, {0, 0, 1000}, 100, 0},
      {"wholly, installed normal set", 0, nullptr, {0, 0, 1000}, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFrustumClipMode(c.wide);
    DisplayBlock b{};
    b.ViewPosition = c.at;
    b.Radius = c.radius;
    // A null test stands for the function SetFrustumClipMode has just installed. The wide set's
    // answers 0 even for a sphere straight ahead, where the normal set's answers 1.
    EXPECT_EQ((c.test ? c.test : FrustumClip.SphereInside)(&b), c.expected);
  }
}

}  // namespace
