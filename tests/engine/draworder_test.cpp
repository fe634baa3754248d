// The module pass and object drawing, seen through the recording emitter:
// which room and object is drawn when, the mirror's second copies, model
// sections in the invisible-model cheats, the vertex transforms, the
// pickup sparkles and the creature's glow colours.
#include "engine/draworder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_inanimate.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/window.h"
#include "support/engine_reset.h"
#include "support/screen_view.h"
#include "support/recording_emitter.h"
#include "support/shape_builder.h"
#include "fixed_values.h"

namespace {

using engine_test::Emitted;
using engine_test::Emitter;
using engine_test::RecordingEmitter;
using engine_test::TestShape;

using kez_test::Identity;
// The mirror's plane lies at x = -5596.
constexpr int32_t MirrorX = -5596;

// Each test puts tagged blocks in the world, runs a drawing call and reads the tags back from the
// recorder in the order they were drawn. Blocks hold plain pointers to their shapes and modules,
// so the fixture owns both and keeps them until the test ends.
class DrawOrder : public engine_test::ScreenViewTest {
 protected:
  // A two-sided quad 200 wide, 2000 ahead of the view and viewX to its
  // right, drawn by a block at the position; its polygon's colour word is
  // the tag that tells the draws apart.
  shapeheader* TaggedQuad(int32_t tag, Vector blockAt, int32_t viewX = 0) {
    // Taking the block's position off each corner cancels its later addition, so the quad lands in
    // view wherever the block stands. With the view at x 0 and a block at 5000, the corners are
    // stored as -5100 and -4900 and come out at -100 and 100. This relies on the block keeping the
    // Identity orientation.
    const Vector& v = vdb->ViewPosition;
    auto local = [&](int32_t dx, int32_t dy) {
      return Vector{v.x + viewX + dx - blockAt.x, v.y + dy - blockAt.y, v.z + 2000 - blockAt.z};
    };
    shapes_.push_back(std::make_unique<TestShape>(
        std::vector<Vector>{local(-100, -100), local(100, -100), local(100, 100), local(-100, 100)},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, PolyFlag_NoBackFace, tag, {}}}));
    return shapes_.back()->header();
  }
  DisplayBlock* Block(int32_t tag, Vector at, int32_t viewX = 0) {
    DisplayBlock* b = DisplayBlock_Alloc();
    b->Position = at;
    b->Orientation = Identity;
    b->ShapeHeader = TaggedQuad(tag, at, viewX);
    // ViewPosition is worked out once, here. A test that moves the block or the view afterwards
    // has to compute it again.
    Vector_ToViewSpace(&b->Position, &vdb->ViewPosition, &vdb->ViewMatrix, &b->ViewPosition);
    return b;
  }
  // A room: a module whose box reaches half each way from its position.
  DisplayBlock* Room(int32_t tag, Vector at, int32_t half, int32_t viewX = 0) {
    Module& m = modules_.emplace_back();
    m.WorldPosition = at;
    m.MaxX = m.MaxY = m.MaxZ = half;
    m.MinX = m.MinY = m.MinZ = -half;
    DisplayBlock* b = Block(tag, at, viewX);
    b->OwnerModule = &m;
    // The order in which a test calls Room and Object is the order in the on-screen list, and the
    // ordering test depends on that.
    OnScreenBlocks[NumOnScreenBlocks++] = b;
    return b;
  }
  DisplayBlock* Object(int32_t tag, Vector at, int32_t radius, int32_t viewX = 0) {
    DisplayBlock* b = Block(tag, at, viewX);
    // An object gets a radius and no OwnerModule, while a room gets a module with a box.
    b->Radius = radius;
    OnScreenBlocks[NumOnScreenBlocks++] = b;
    return b;
  }
  static std::vector<int32_t> Tags(const RecordingEmitter& rec) {
    std::vector<int32_t> tags;
    // Each tagged quad is a single untextured polygon, so one Gouraud call stands for one draw.
    // Particles and decal offset switches are left out of the list.
    for (const Emitted& e : rec.calls())
      if (e.emitter == Emitter::Gouraud) tags.push_back(e.item.Colour);
    return tags;
  }

  // A deque, because adding at its end leaves the earlier modules where they are; a vector could
  // move them and leave OwnerModule pointing at freed memory.
  std::deque<Module> modules_;
  std::vector<std::unique_ptr<TestShape>> shapes_;
};

// Tags start at 1, so a colour word left at zero matches none of them.
enum : int32_t { A = 1, B, C, NearA, OutOfRooms, InC1, InC2 };

// Rooms are ranked by the distance from the player's block to their box, except the one holding
// the view, which counts as nearest. From x -20000, B's near face at 4000 is 24000 away and C's at
// -10000 is 10000 away, which gives B, C, A and, turned round, A, C, B.
TEST_F(DrawOrder, RoomsFarthestFromThePlayerFirstEachFollowedByItsObjects) {
  // The view stands in A; B lies nearer the camera than C, but the player's
  // block is far along -x, where C is the nearer.
  DisplayBlock* player = DisplayBlock_Alloc();
  player->Position = {-20000, 0, 0};
  PlayerDisplayBlock = player;
  Room(A, {0, 0, 0}, 2000);
  // It spans x 1800 to 4200, while A ends at 2000 and B begins at 4000. Both expected orders draw
  // it once, after A, so the choice does not hang on which of the two rooms is drawn first.
  Object(NearA, {3000, 0, 0}, 1200);  // reaches into A and B
  Room(B, {5000, 0, 0}, 1000);
  // The objects of C are listed before C itself, so an object must find its room even when the
  // room comes later in the list.
  Object(InC1, {-9000, 0, 0}, 100);
  // Its box touches no room, so its tag is missing from both expected orders.
  Object(OutOfRooms, {50000, 0, 0}, 100);
  Object(InC2, {-9100, 0, 0}, 100);
  Room(C, {-9000, 0, 0}, 1000);

  struct Case {
    const char* name;
    int cheat;
    std::vector<int32_t> order;
  };
  const Case cases[] = {
      {"farthest first", 22, {B, C, InC1, InC2, A, NearA}},
      {"cheat mode 10: nearest first", 10, {A, NearA, C, InC1, InC2, B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveCheatMode = c.cheat;
    RecordingEmitter rec;
    RenderVisibleModules(vdb);
    EXPECT_EQ(Tags(rec), c.order);
  }
  // These read what the last case, nearest first, left in the sorted list.
  EXPECT_EQ(SortedModules[0].Key, ViewerInsideKey);
  EXPECT_EQ(SortedModules[1].Key, 10000);  // C's near face, 10000 from the player
}

// The limit is all or nothing: 400 rooms are all drawn, and one more leaves the frame empty
// instead of dropping only the extra room.
TEST_F(DrawOrder, FourHundredAndOneVisibleRoomsDrawNothing) {
  for (int rooms : {400, 401}) {
    SCOPED_TRACE(rooms);
    // The list and the blocks start afresh before the modules are cleared, because the blocks of
    // the previous round still point at those modules.
    NumOnScreenBlocks = 0;
    InitialiseDisplayBlocks();
    modules_.clear();
    for (int i = 0; i < rooms; ++i) Room(A, {i * 100, 0, 0}, 10);
    // Last frame's translucent polygons go too.
    const ClipVertex v[3] = {{0, 0, 100}, {10, 0, 100}, {0, 10, 100}};
    PolygonItem item{};
    // Added before the pass, so the zero count below shows that the list is emptied even when no
    // room is drawn.
    TranslucentList_Add(&item, v, 3);
    RecordingEmitter rec;
    RenderVisibleModules(vdb);
    EXPECT_EQ(Tags(rec).size(), rooms == 400 ? 400u : 0u);
    EXPECT_EQ(NumTranslucentPolygons, 0);
  }
}

// Sorting makes the comparison independent of the order in which a reflected polygon lists its
// corners. A quad from -400 to -200 reflects to 200 to 400; with sign -1 that becomes -400 to -200
// again, and the two lists match.
std::vector<int32_t> SortedX(const Emitted& e, int sign) {
  std::vector<int32_t> xs;
  for (const ClipVertex& v : e.vertices) xs.push_back(sign * v.X);
  std::sort(xs.begin(), xs.end());
  return xs;
}

TEST_F(DrawOrder, WithTheMirrorRoomsAndPlainObjectsAreDrawnAgainReflected) {
  // Standing on the mirror's plane, a reflection lands on the other side of
  // the view.
  LookFrom({MirrorX, 0, 0});
  DisplayBlock* room = Room(A, {MirrorX, 0, 0}, 3000, -300);
  DisplayBlock* object = Object(B, {MirrorX + 300, 0, 2000}, 100, 300);
  // Copies taken before the pass, for comparing the blocks with afterwards.
  const Vector roomAt = room->Position, objectAt = object->Position;
  const Matrix roomMatrix = room->Orientation;
  MirrorActive = 1;
  // Twice MirrorX, since a point at x reflects to MirrorConstant - x. The object's quad is centred
  // on -5296, which goes to -5896: 300 to one side of the view becomes 300 to the other.
  MirrorConstant = -11192;
  RecordingEmitter rec;
  RenderVisibleModules(vdb);
  // Each reflection follows its original directly, so calls 0 and 1 belong to the room and calls 2
  // and 3 to the object.
  ASSERT_EQ(Tags(rec), (std::vector<int32_t>{A, A, B, B}));
  const std::vector<Emitted>& calls = rec.calls();
  EXPECT_EQ(SortedX(calls[0], 1), SortedX(calls[1], -1));
  EXPECT_EQ(SortedX(calls[2], 1), SortedX(calls[3], -1));
  // The reflection changes x alone. All four corners of the quad share one depth, so any corner
  // would do for this check.
  EXPECT_EQ(calls[0].vertices[0].Z, calls[1].vertices[0].Z);
  // The blocks are left as they were.
  EXPECT_EQ(room->Position.x, roomAt.x);
  EXPECT_EQ(object->Position.x, objectAt.x);
  EXPECT_EQ(room->Orientation.m11, roomMatrix.m11);
  // The flag has to be down again after the last reflected draw, or later drawing would still
  // count as mirrored.
  EXPECT_EQ(MirroredDrawing, 0);
}

TEST_F(DrawOrder, ModelSectionsOfObjectsVanishInTheInvisibleModelCheats) {
  LookFrom({MirrorX, 0, 0});
  StrategyBlock sb{};
  sb.BehaviourType = 9;
  struct Case {
    const char* name;
    int cheat;
    bool ofObject;
    int mirror;
    size_t draws;
  };
  // The Strategy pointer decides whether a section belongs to an object. With one, cheats 7 and 20
  // suppress the section and the mirror doubles it; without one it is drawn exactly once in the
  // cases tried.
  const Case cases[] = {
      {"plain", 22, true, 0, 1},         {"cheat 7", 7, true, 0, 0},
      {"cheat 20 burns instead", 20, true, 0, 0}, {"cheat 7, no object", 7, false, 0, 1},
      {"mirrored", 22, true, 1, 2},      {"mirrored, no object", 22, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveCheatMode = c.cheat;
    MirrorActive = c.mirror;
    DisplayBlock* section = Block(A, {MirrorX + 300, 0, 2000}, 300);
    section->Radius = 100;
    section->Strategy = c.ofObject ? &sb : nullptr;
    RecordingEmitter rec;
    RenderSectionWithMirror(section);
    // Tags counts Gouraud calls only, so the cheat 20 case says that the model itself is missing
    // and nothing about what is emitted in its place.
    EXPECT_EQ(Tags(rec).size(), c.draws);
    DisplayBlock_Free(section);
  }
}

TEST_F(DrawOrder, ASectionOutsideTheViewDrawsNothing) {
  DisplayBlock* section = Block(A, {0, 0, 2000});
  // Behind the view, with its small quad.
  section->Position.z = -5000;
  Vector_ToViewSpace(&section->Position, &vdb->ViewPosition, &vdb->ViewMatrix, &section->ViewPosition);
  RecordingEmitter rec;
  RenderSectionWithMirror(section);
  // Stricter than an empty tag list: no emitter of any kind may have been called.
  EXPECT_TRUE(rec.calls().empty());
}

TEST_F(DrawOrder, ViewSpaceModelsStretchYByFourThirdsTowardZero) {
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Flags = DBFlag_ViewSpaceShape;
  CurrentObject.Block = block;
  struct Case {
    Vector blockView, point, expected;
  };
  // The stretch cuts toward zero: -31 * 4 / 3 is -41.33 and gives -41, where rounding down would
  // give -42. The third case fixes the order of the steps. The block's y is added first, so -31 +
  // 3 = -28 stretches to -37; stretching first would give -41 + 3 = -38.
  const Case cases[] = {
      {{0, 0, 0}, {10, -31, 100}, {10, -41, 100}},
      {{0, 0, 0}, {10, 31, 100}, {10, 41, 100}},
      {{5, 3, 7}, {10, -31, 100}, {15, -37, 107}},
  };
  for (const Case& c : cases) {
    block->ViewPosition = c.blockView;
    Vector point = c.point;
    // The record carries the number of points and a pointer to them; the block they belong to is
    // taken from CurrentObject.
    const ShapeInstruction record{0, 1, &point};
    TransformShapeVertices(&record);
    EXPECT_EQ(TransformedVertices[0].x, c.expected.x);
    EXPECT_EQ(TransformedVertices[0].y, c.expected.y);
    EXPECT_EQ(TransformedVertices[0].z, c.expected.z);
  }
}

TEST_F(DrawOrder, WorldShapesAreTurnedMovedAndRoundedOnce) {
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {1000, -500, 3000};
  block->Orientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};  // a quarter turn about y
  CurrentObject.Block = block;
  Vector point{100, 20, 0};
  const ShapeInstruction record{0, 1, &point};
  TransformShapeVertices(&record);
  // The turn takes {100, 20, 0} to {0, 20, -100}, and adding the position gives this point. It is
  // a whole number in every axis, so the only rounding left is the one in the step to view space,
  // and the results can be compared exactly.
  Vector expected{1000, -480, 2900};
  TransformPointToView(&expected);
  EXPECT_EQ(TransformedVertices[0].x, expected.x);
  EXPECT_EQ(TransformedVertices[0].y, expected.y);
  EXPECT_EQ(TransformedVertices[0].z, expected.z);
}

// Points go two or four at a time where the machine allows; at every width
// each point must come out as the one-point formula gives it: halves
// rounded away from zero, points left over at the end, and a group with a
// point past the int32 range.
TEST_F(DrawOrder, ShapePointsMatchTheOnePointTransformAtEveryWidth) {
  // The loop overwrites the view rows and the point width, both globals, so each is kept and put
  // back at the end.
  const ViewTransform saved = ViewTransformRows;
  struct Case {
    const char* what;
    Matrix orientation;
    Vector position;
    ViewTransform rows;
  };
  // The halves case scales x by 0.5 and y by -0.5, so odd coordinates land exactly between two
  // integers. The turned case is an eighth of a turn about y, 46341 being about 0.7071 * 65536,
  // seen through the fixture's own view.
  const Case cases[] = {
      {"halves", {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}, {0, 0, 0}, {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}}},
      {"turned", {46341, 0, -46341, 0, 65536, 0, 46341, 0, 46341}, {1000, -500, 3000}, saved},
      {"odd terms", {40000, 12345, -7, -3, 50000, 99, 1, -2, 65535}, {-77, 5, 123457}, {{0.3f, -1.7f, 0.01f, 7.5f}, {1e-3f, 2, -0.5f, -0.25f}, {0.9f, 0.1f, 1.1f, 3}}},
      {"past int32", {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}, {0, 0, 0}, {{40000.0f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
  };
  std::vector<Vector> points;
  uint32_t seed = 12345;
  // The shift leaves 24 bits, so the cast cannot go negative and the remainder gives -100000 to
  // 100000. The seed is fixed, so every run tests the same points.
  const auto next = [&seed] { return (int32_t)((seed = seed * 1103515245u + 12345u) >> 8) % 200001 - 100000; };
  for (int i = 0; i < 43; ++i) points.push_back({next(), next(), next()});  // 4 x 10 + 2 + 1
  // Indexes 3 and 4 are the last place of one group of four and the first place of the next, so
  // the halves are tried at both ends of a group.
  points[3] = {5, 0, 0};                                                    // 2.5 by the halves
  points[4] = {-5, -3, 0};                                                  // -2.5 and 1.5
  // Indexes 6 and 7 share a group at both the two and the four width. In the last case 60000 *
  // 40000 overflows while its neighbour's 3 * 40000 = 120000 fits, and the neighbour must not
  // suffer.
  points[6] = {60000, 0, 0};                                                // 2.4e9 past int32 ...
  points[7] = {3, 0, 0};                                                    // ... beside one that is not
  DisplayBlock* block = DisplayBlock_Alloc();
  CurrentObject.Block = block;
  const ShapePointWidth widest = ShapePointsAtOnce;
  std::vector<ShapePointWidth> widths = {ShapePointWidth::One, ShapePointWidth::Two};
  // Four at a time is tried only where the machine offers it; the other two widths are tried
  // everywhere.
  if (ShapePoints_Widest() == ShapePointWidth::Four) widths.push_back(ShapePointWidth::Four);
  for (const ShapePointWidth width : widths)
  for (const Case& c : cases) {
    ShapePointsAtOnce = width;
    block->Orientation = c.orientation;
    block->Position = c.position;
    ViewTransformRows = c.rows;
    const ShapeInstruction record{0, (int)points.size(), points.data()};
    TransformShapeVertices(&record);
    const Matrix& m = c.orientation;
    const ViewTransform& t = c.rows;
    for (size_t i = 0; i < points.size(); ++i) {
      const double x = points[i].x, y = points[i].y, z = points[i].z;
      // The world position stays unrounded in double. Rounding here as well as at the end could
      // move a result by one, above all with the fractional rows of the odd terms.
      const double wx = (x * m.m11 + y * m.m21 + z * m.m31) / 65536.0 + c.position.x;
      const double wy = (x * m.m12 + y * m.m22 + z * m.m32) / 65536.0 + c.position.y;
      const double wz = (x * m.m13 + y * m.m23 + z * m.m33) / 65536.0 + c.position.z;
      // A row is three factors and an offset. Point 3 of the halves case gives 0.5 * 5 = 2.5 and
      // so 3, and point 4 gives -2.5 and so -3.
      const auto round = [&](const float* r) { return (int32_t)Round_HalfAway(r[0] * wx + r[1] * wy + r[2] * wz + r[3]); };
      const auto where = [&] { return std::string(c.what) + " width " + std::to_string((int)width) + " point " + std::to_string(i); };
      EXPECT_EQ(TransformedVertices[i].x, round(t.X)) << where();
      EXPECT_EQ(TransformedVertices[i].y, round(t.Y)) << where();
      EXPECT_EQ(TransformedVertices[i].z, round(t.Z)) << where();
    }
  }
  // Reached even after mismatches, because EXPECT reports a failure without leaving the test.
  ShapePointsAtOnce = widest;
  ViewTransformRows = saved;
}

TEST_F(DrawOrder, MorphedPointsAreBlendedAndMovedUnturned) {
  auto morph = engine_test::MorphPair({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}},
                                      {{0, 0, 200}, {300, 0, 200}, {300, 100, 200}, {0, 100, 200}}, 32768);
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {0, 0, 1000};
  block->Orientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};  // ignored: morphs are not turned
  block->Morph = &morph->control;
  CurrentObject.Block = block;
  // The record has no points of its own; they come from the block's morph control.
  const ShapeInstruction record{0, 4, nullptr};
  TransformMorphedVertices(&record);
  // A blend of 32768 is half of 65536, so point 2 lies midway between {100, 100, 0} and {300, 100,
  // 200}, at {200, 100, 100}, and the block adds 1000 to z. Had the orientation been applied, it
  // would have come to {100, 100, 800}.
  Vector expected{200, 100, 1100};
  TransformPointToView(&expected);
  EXPECT_EQ(TransformedVertices[2].x, expected.x);
  EXPECT_EQ(TransformedVertices[2].y, expected.y);
  EXPECT_EQ(TransformedVertices[2].z, expected.z);
  // The blended points also stay available in CurrentObject, here (100 + 300) / 2.
  EXPECT_EQ(CurrentObject.Points[1].x, 200);
}

TEST_F(DrawOrder, AFadingSectionSpreadsSidewaysAndSinksToItsBoxBottom) {
  StrategyBlock sb{};
  DisplayBlock* section = Block(A, {0, -1000, 4000});
  section->Radius = 500;
  section->Strategy = &sb;
  section->Flags4 = DBFlag4_Visibility;
  section->Flags2 = 32768;  // half faded: 1.25 wide, half way down
  // The height the section sinks to, in world space; it has to be set before the draw.
  ModelCentre.BoxBottomY = 0;
  const Vector local = (*section->ShapeHeader->Points)[0];
  RecordingEmitter rec;
  RenderSectionWithMirror(section);
  ASSERT_EQ(Tags(rec).size(), 1u);
  // x and z are widened about the block's own position, while y is taken in the world and moved
  // half way to 0. With the view at the origin the corner {-100, 900, -2000} goes to x -125, y -50
  // and z 4000 - 2500 = 1500. The integer divisions here cut fractions off, hence the tolerance of
  // 1 below.
  Vector expected{local.x * 5 / 4, (-1000 + local.y) / 2, 4000 + local.z * 5 / 4};
  TransformPointToView(&expected);
  const ClipVertex& got = rec.calls()[0].vertices[0];
  EXPECT_NEAR(got.X, expected.x, 1);
  EXPECT_NEAR(got.Y, expected.y, 1);
  EXPECT_NEAR(got.Z, expected.z, 1);
}

TEST_F(DrawOrder, AFieldChargeIsRingedBySixtyThreeOpaqueSparkles) {
  InanimateData data{};
  data.Kind = 15;
  StrategyBlock sb{};
  sb.BehaviourType = 39;
  sb.DataPtr = &data;
  // The pickup needs a room around it, since an object outside every room is not drawn.
  Room(B, {0, 0, 0}, 5000);
  DisplayBlock* pickup = Object(A, {0, 0, 3000}, 100);
  pickup->Strategy = &sb;
  RecordingEmitter rec;
  RenderVisibleModules(vdb);
  const std::vector<Emitted>& calls = rec.calls();
  // One call each for the room and the pickup, one to switch the decal offset on, 63 particles and
  // one to switch it off. It is an ASSERT because the fixed indexes below would otherwise run past
  // the end.
  ASSERT_EQ(calls.size(), 67u);
  EXPECT_EQ(calls[1].emitter, Emitter::Gouraud);
  EXPECT_EQ(calls[2].emitter, Emitter::DecalOffsetOn);
  EXPECT_EQ(calls[66].emitter, Emitter::DecalOffsetOff);
  for (int i = 3; i < 66; ++i) {
    const Particle& p = calls[i].particle;
    ASSERT_EQ(calls[i].emitter, Emitter::Particle);
    EXPECT_EQ(p.Kind, 4);
    EXPECT_EQ(p.Size, 40);
    EXPECT_EQ(p.Colour >> 24, 255u) << i;
    EXPECT_GE(p.Colour & 255, 127u) << i;
  }
  // Other pickups have none.
  data.Kind = 4;
  rec.clear();
  RenderVisibleModules(vdb);
  EXPECT_EQ(rec.calls().size(), 2u);
}

TEST(KindGlow, ColourByBehaviourType) {
  constexpr uint32_t R = 0x20FF8080, G = 0x2080FF80, Bl = 0x208080FF;
  struct Case {
    const char* name;
    int32_t type;
    int32_t kind;  // the fragment's owner, the ghost's or the corpse's kind
    int32_t sub;   // the ghost's sub-kind; for fragments and corpses the synthetic flag
    uint32_t colour;
  };
  // The fallbacks differ: an unlisted type of its own glows blue, but a fragment of one does not
  // glow. The synthetic flag beats the kind, so kind 9 gives blue without it and nothing with it.
  // Ghosts number the players 1 to 3, and a ghost of a corpse uses the same numbers in its
  // sub-kind.
  const Case cases[] = {
      {"creature", 4, 0, 0, R},
      {"Vorrak", 7, 0, 0, G},
      {"marine", 9, 0, 0, Bl},
      {"civilian", 10, 0, 0, Bl},
      {"sentry gun", 19, 0, 0, 0},
      {"other", 30, 0, 0, Bl},
      {"fragment of a creature", 23, 4, 0, R},
      {"fragment of a Vorrak", 23, 7, 0, G},
      {"fragment of a marine", 23, 9, 0, Bl},
      {"fragment of a sentry gun", 23, 19, 0, 0},
      {"fragment of an android", 23, 9, 1, 0},
      {"fragment of anything else", 23, 39, 0, 0},
      {"ghost of an Ozrak player", 40, 3, 0, R},
      {"ghost of a creature", 40, 4, 0, R},
      {"ghost of a Vorrak player", 40, 2, 0, G},
      {"ghost of a Vorrak", 40, 7, 0, G},
      {"ghost of a marine player", 40, 1, 0, Bl},
      {"ghost of an Ozrak corpse", 40, 57, 3, R},
      {"ghost of a Vorrak corpse", 40, 57, 2, G},
      {"ghost of another corpse", 40, 57, 1, Bl},
      {"corpse of an Ozrak player", 57, 3, 0, R},
      {"corpse of a creature", 57, 4, 0, R},
      {"corpse of a Vorrak", 57, 7, 0, G},
      {"corpse of a marine", 57, 9, 0, Bl},
      {"corpse of an android", 57, 9, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrategyBlock sb{};
    sb.BehaviourType = c.type;
    // All three are made for each case with their fields zeroed, but only the one matching the
    // type is attached. For the plain types DataPtr stays null, so their colour has to come from
    // the type alone.
    auto fragment = std::make_unique<ModelFragmentStatus>();
    auto ghost = std::make_unique<NetGhostData>();
    auto corpse = std::make_unique<CorpseStatus>();
    if (c.type == 23) {
      fragment->OwnerKind = c.kind, fragment->Synthetic = c.sub;
      sb.DataPtr = fragment.get();
    } else if (c.type == 40) {
      ghost->Kind = c.kind, ghost->SubKind1 = c.sub;
      sb.DataPtr = ghost.get();
    } else if (c.type == 57) {
      corpse->Kind = c.kind, corpse->Synthetic = c.sub;
      sb.DataPtr = corpse.get();
    }
    EXPECT_EQ(KindGlowColour(&sb), c.colour);
  }
  EXPECT_EQ(KindGlowColour(nullptr), 0u);
}

}  // namespace
