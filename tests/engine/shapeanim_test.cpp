// Shape and texture animation, morphing and the polygon walker.
#include "engine/shapeanim.h"

#include <gtest/gtest.h>

#include <tuple>

#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "support/engine_reset.h"
#include "platform/frametimer.h"
#include "support/shape_builder.h"
#include "win95/trig_tables.h"

namespace {

using engine_test::EngineTest;
using engine_test::TestShape;

// Three frames in sequence 0, two in sequence 1, none in sequence 2.
class ShapeAnim : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    shape_ = engine_test::WallQuad(100, 100);
    // Each frame is a unit square whose x says which frame it is, so one coordinate or extent
    // identifies what is showing. The four points match the four corners of the wall quad.
    auto frame = [](int32_t x) { return std::vector<Vector>{{x, 0, 0}, {x, -1, 0}, {x + 1, -1, 0}, {x + 1, 0, 0}}; };
    shape_->AnimateShape({{frame(0), frame(10), frame(20)}, {frame(100), frame(200)}, {}});
    block_ = DisplayBlock_Alloc();
    block_->ShapeIndex = shape_->PlaceInShapeList();
    block_->ShapeHeader = shape_->header();
    block_->ShapeAnim = &control_;
    // Binding leaves the control frozen; it runs only after a successful start.
    ShapeAnim_BindToShape(&control_, shape_->header());
  }

  void Start(int sequence, int32_t flags, Fixed frameTime) {
    ShapeAnimStartParams p{};
    ShapeAnim_DefaultStartParams(&p);
    // The caller's flags are added to the defaults, and the start and end frames are left at their
    // defaults, which take in the whole sequence.
    p.SequenceIndex = sequence;
    p.Flags |= flags;
    p.FrameTime = frameTime;
    ASSERT_EQ(ShapeAnim_StartOnObject(block_, &p), 1);
  }

  std::unique_ptr<TestShape> shape_;
  DisplayBlock* block_ = nullptr;
  // The block points at this member and at the header owned by shape_, so both have to outlive its
  // use; here they last as long as the fixture.
  ShapeAnimControl control_{};
};

TEST_F(ShapeAnim, ALoopWrapsBothWaysAndNeverEnds) {
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    Start(0, backwards ? ShapeAnimStart_Backwards : 0, 4096);
    // Equal to the time per frame, so the timer reaches exactly 0 at each update. That already
    // counts as used up: the animation steps and the timer is refilled to 4096. Backwards starts
    // on frame 2, so the first frame seen is 1.
    FrameTime = 4096;  // one frame each update
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
      ShapeAnim_UpdateAll();
      seen.push_back(control_.CurrentFrame);
    }
    EXPECT_EQ(seen, backwards ? (std::vector<int>{1, 0, 2, 1, 0, 2, 1}) : (std::vector<int>{1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(control_.State, ShapeAnimState_Running);
  }
}

TEST_F(ShapeAnim, StartTakesTheWholeSequenceAndTheBlockItsExtents) {
  // A value that is clearly wrong, so the check below shows that starting replaced it.
  block_->Radius = 1;
  Start(1, ShapeAnimStart_Backwards | ShapeAnimStart_Stop, 5000);
  // Running backwards swaps the ends: the sequence starts on its last frame, 1, and ends on 0.
  EXPECT_EQ(control_.StartFrame, 1);
  EXPECT_EQ(control_.EndFrame, 0);
  EXPECT_EQ(control_.CurrentFrame, 1);
  EXPECT_EQ(control_.Timer, 5000);
  EXPECT_EQ(control_.Flags, ShapeAnimFlag_Backwards | ShapeAnimFlag_Stop);
  // The extents cover the whole sequence, not the current frame: 100 is from frame 0, and 201 is
  // the right edge, 200 + 1, of frame 1.
  EXPECT_EQ(block_->MaxX, 201);
  EXPECT_EQ(block_->MinX, 100);
  EXPECT_EQ(block_->Radius, control_.Sequence->Radius);
  ShapeAnim_ApplyFrame(&control_, block_);
  EXPECT_EQ((*shape_->header()->Points)[0].x, 200);
}

TEST_F(ShapeAnim, StartRefusesSequencesWithoutFramesAndFramesOutsideTheSequence) {
  ShapeAnimStartParams p{};
  p.FrameTime = 4096;
  // In order: a sequence with no frames, one past the table, a negative one, an end frame past the
  // last (0 to 2 exist), and a negative start frame.
  const std::tuple<int, int, int> cases[] = {{2, 0, 0}, {3, 0, 0}, {-1, 0, 0}, {0, 0, 3}, {0, -1, 2}};
  for (auto [sequence, start, end] : cases) {
    p.SequenceIndex = sequence;
    p.StartFrame = start;
    p.EndFrame = end;
    EXPECT_EQ(ShapeAnim_Start(&control_, &p), 0) << sequence << " " << start << " " << end;
  }
  EXPECT_EQ(control_.Flags & ShapeAnimFlag_Frozen, ShapeAnimFlag_Frozen);  // untouched: still as bound
  ShapeAnimControl unbound{};
  EXPECT_EQ(ShapeAnim_Start(&unbound, &p), 0);
}

TEST_F(ShapeAnim, AQueuedStartTakesOverAtTheEndKeepingTheTimeLeft) {
  Start(1, ShapeAnimStart_Stop, 10000);  // frames 0..1, then stop
  // Written straight into the control: 20000 a frame, up to frame 2. The flags are 0, without the
  // frozen bit that marks the queue as empty once the start has been taken.
  control_.Queued = {20000, 0, 0, 2, 0, &shape_->header()->AnimSequences->Sequences[0], 0, 0};
  FrameTime = 16000;
  ShapeAnim_UpdateAll();  // -6000 + 10000: frame 1 with 4000 to go
  EXPECT_EQ(control_.CurrentFrame, 1);
  EXPECT_EQ(control_.Timer, 4000);
  ShapeAnim_UpdateAll();  // 12000 too many: the queued sequence starts 12000 into its first frame
  EXPECT_EQ(control_.SequenceIndex, 0);
  EXPECT_EQ(control_.CurrentFrame, 0);
  // The overrun is charged to the new sequence, leaving 8000, so no time is lost at the change.
  EXPECT_EQ(control_.Timer, 20000 - 12000);
  EXPECT_EQ(control_.Queued.Flags, ShapeAnimFlag_Frozen);
  EXPECT_EQ(block_->MaxX, 21);  // the new sequence's extents
}

TEST_F(ShapeAnim, AQueuedStartTakenAfterAStepStaysQueued) {
  Start(1, ShapeAnimStart_Stop, 4096);
  ShapeAnimQueuedStart queued = {4096, 0, 0, 2, ShapeAnimFlag_Stop, &shape_->header()->AnimSequences->Sequences[0], 0, 0};
  control_.Queued = queued;
  // Trace: 4096 - 8192 = -4096, and the step to frame 1 brings the timer to 0. That is still used
  // up, so the end is met within the same update and the queued sequence is taken there.
  FrameTime = 8192;  // the step reaches the end frame with time to spare
  ShapeAnim_UpdateAll();
  EXPECT_EQ(control_.SequenceIndex, 0);
  // Unlike the case above, where the end frame was already showing when the update began, the
  // queue is not marked frozen here.
  EXPECT_EQ(control_.Queued.Flags, ShapeAnimFlag_Stop);  // taken again at the next end
}

TEST_F(ShapeAnim, EndNowFinishesAtTheNextStepAndStopStaysOnTheEndFrame) {
  Start(0, 0, 4096);
  control_.Flags |= ShapeAnimFlag_EndNow;
  // 4096 - 1000 leaves 3096, so the flag has no effect yet. The next update brings the timer to
  // -1000, and the animation finishes without moving off frame 0.
  FrameTime = 1000;
  ShapeAnim_UpdateAll();  // the timer is still above 0
  EXPECT_EQ(control_.State, ShapeAnimState_Running);
  FrameTime = 4096;
  ShapeAnim_UpdateAll();
  EXPECT_EQ(control_.State, ShapeAnimState_Finished);
  EXPECT_EQ(control_.CurrentFrame, 0);

  Start(0, ShapeAnimStart_Stop, 4096);
  // Three updates are enough: to frame 1, to frame 2, then finished. The other two show that it
  // stays there.
  for (int i = 0; i < 5; ++i) ShapeAnim_UpdateAll();
  EXPECT_EQ(control_.CurrentFrame, 2);
  EXPECT_EQ(control_.State, ShapeAnimState_Finished);
}

TEST_F(ShapeAnim, AFrameTimeOfZeroOrLessStillEndsTheStep) {
  for (Fixed frameTime : {0, -5000}) {
    SCOPED_TRACE(frameTime);
    Start(0, 0, frameTime);
    // With the timer at -3 and each frame counted as 1, it takes four steps to get above 0, since
    // 0 itself is not enough. Adding the real frame time of 0 or -5000 would never get there.
    control_.Timer = -3;
    ShapeAnim_Step(&control_);  // returns: each frame counts as 1
    EXPECT_EQ(control_.Timer, 1);
    EXPECT_EQ(control_.CurrentFrame, 1);  // 0 -> 1 -> 2 -> 0 -> 1
    FrameTime = 4096;
    ShapeAnim_UpdateAll();
    EXPECT_EQ(control_.State, ShapeAnimState_Running);
  }
}

// ---- morphing and the walker ----------------------------------------------------------

TEST(Morph, WeightsZeroAndTopAreExactAndEqualValuesAreKept) {
  // A weight of 65535 has to be treated as the full end: scaled plainly, 6000 x 65535 / 65536
  // truncates to 5999 and would give 4999 instead of 5000. In the last row 14 / 65536 truncates to
  // 0, so the first value stays.
  struct Case {
    int32_t a, b, weight, expected;
  } cases[] = {
      {-1000, 5000, 0, -1000}, {-1000, 5000, 65535, 5000}, {7, 7, 30000, 7},
      {0, 100, 32768, 50},     {100, 0, 32768, 50},        {-7, 7, 1, -7},  // truncates toward the first
  };
  for (const Case& c : cases) EXPECT_EQ(Morph_Blend(c.a, c.b, c.weight), c.expected) << c.a << " " << c.b << " " << c.weight;
}

class Walker : public EngineTest {};

TEST_F(Walker, ABoxRoomIsWalkedPolygonByPolygonWithItsNormalsAndPoints) {
  auto room = engine_test::BoxRoom(1000, 3000, 2000);
  int slot = room->PlaceInShapeList();
  // Returns the number of polygons and sets the walker on the first one. The calls that follow
  // take no shape argument, so they refer to the shape set up last.
  ASSERT_EQ(Shape_SetupPoints(slot), 6);
  Vector normal, points[4];
  Shape_CurrentPolygonNormal(&normal);
  EXPECT_EQ(normal.y, -65536);  // the floor faces up into the room
  ASSERT_EQ(Shape_CurrentPolygonVertices(points), 4);
  EXPECT_EQ(points[2].x, 1000);
  EXPECT_EQ(points[2].z, 2000);
  // Five steps lead from the first of the six polygons to the last; the one after the next check
  // steps past the end, where the item is null and the vertex count 0.
  for (int i = 0; i < 5; ++i) Shape_NextPolygonItem();
  Shape_CurrentPolygonNormal(&normal);
  EXPECT_EQ(normal.x, 65536);  // the -x wall faces +x
  Shape_NextPolygonItem();
  EXPECT_EQ(Shape_CurrentPolygonItem(), nullptr);
  EXPECT_EQ(Shape_CurrentPolygonVertices(points), 0);
  EXPECT_EQ(Shape_SetupPoints(slot + 1), 0);  // an empty slot
  EXPECT_EQ(Shape_SetupPoints(-1), 0);
}

TEST_F(Walker, TwoSidedPolygonsCarryTheirFlag) {
  auto quad = engine_test::TwoSidedQuad(50, 50);
  Shape_SetupPoints(quad->PlaceInShapeList());
  EXPECT_EQ(PolygonItem_GetFlags(Shape_CurrentPolygonItem()), PolyFlag_NoBackFace);
}

TEST_F(Walker, AMorphShowsEitherShapeExactlyAndBlendsBetween) {
  // A quad in the z = 0 plane that tips back into z as it morphs.
  std::vector<Vector> flat = {{0, 0, 0}, {1000, 0, 0}, {1000, -1000, 0}, {0, -1000, 0}};
  std::vector<Vector> tipped = {{0, 0, 0}, {1000, 0, 0}, {1000, -1000, 1000}, {0, -1000, 1000}};
  DisplayBlock* block = DisplayBlock_Alloc();
  // Weight 65535 must show the second shape exactly, with z 1000 and not 999.
  struct Case {
    uint16_t weight;
    Vector third;
  } cases[] = {{0, {1000, -1000, 0}}, {65535, {1000, -1000, 1000}}, {32768, {1000, -1000, 500}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    auto morph = engine_test::MorphPair(flat, tipped, c.weight);
    block->Morph = &morph->control;
    ASSERT_EQ(Shape_SetupMorphedPoints(block), 1);
    Vector points[4], normal, expected;
    ASSERT_EQ(Shape_CurrentPolygonVertices(points), 4);
    EXPECT_EQ(points[2].z, c.third.z);
    Shape_CurrentPolygonNormal(&normal);
    // The normal has to be that of the blended corners, not a blend of the two stored normals.
    // Half way the edge rises 1000 and tips back 500, so y is half of z in size; averaging the
    // unit normals would give about 0.354 to 0.854.
    Vector_PlaneNormal(&points[0], &points[1], &points[2], &expected);
    EXPECT_EQ(normal.y, expected.y);
    EXPECT_EQ(normal.z, expected.z);
    // Empties the list while the pair is still alive, because both shapes go at the end of this
    // pass and the next pass places new ones.
    ShapeList_Reset();
  }
}

TEST_F(Walker, AMorphBetweenShapesWithTheSameNormalKeepsTheStoredOne) {
  std::vector<Vector> small = {{0, 0, 0}, {100, 0, 0}, {100, -100, 0}, {0, -100, 0}};
  std::vector<Vector> large = {{0, 0, 0}, {900, 0, 0}, {900, -900, 0}, {0, -900, 0}};
  auto morph = engine_test::MorphPair(small, large, 20000);
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Morph = &morph->control;
  Shape_SetupMorphedPoints(block);
  Vector normal;
  Shape_CurrentPolygonNormal(&normal);
  // Both squares lie in the plane z = 0 and differ only in size, so their normals agree and the
  // first shape's is returned as it stands.
  const Vector stored = (*morph->first->header()->Normals)[0];
  EXPECT_EQ(normal.z, stored.z);
  MorphFrames frames;
  ASSERT_EQ(MorphControl_GetFrames(&frames, block), 1);
  EXPECT_EQ(frames.OneMinusWeight, 65536 - 20000);
  EXPECT_EQ(frames.SecondHeader, morph->second->header());
  morph->control.FrameIndex = 1;  // past the table
  EXPECT_EQ(MorphControl_GetFrames(&frames, block), 0);
}

// ---- texture animation --------------------------------------------------------------

class TxAnimUVs : public EngineTest {
 protected:
  // Two frames of one quad, images 4 and 5; the header is the quad's
  // second texture table entry.
  TxAnimHeader* Animate(engine_test::TxFrameSpec a, engine_test::TxFrameSpec b, int32_t flags) {
    // Replaces the quad of an earlier call, so a header returned before is no longer valid.
    quad_ = engine_test::WallQuad(10, 10);
    a.image = 4;
    b.image = 5;
    engine_test::TxSequenceSpec s;
    s.flags = flags;
    s.frames = {a, b};
    return quad_->AnimateTexture(0, {s});
  }
  std::unique_ptr<TestShape> quad_;
  // Room for the largest polygon, with U and V stored alternately.
  int32_t out_[2 * TxAnimMaxUVPairs] = {};
};

TEST_F(TxAnimUVs, PositionIsClampedFramesBlendAndTheImageIsTheCurrentFramesOne) {
  auto a = engine_test::PlainFrame(0, {0, 0, 64 << 16, 0, 64 << 16, 64 << 16});
  auto b = engine_test::PlainFrame(0, {32 << 16, 0, 96 << 16, 0, 96 << 16, 32 << 16});
  TxAnimHeader* header = Animate(a, b, TxAnimFlag_Running | TxAnimFlag_Interpolate);
  TxAnimSequence* s = header->Sequences[0];

  // Position is a 16.16 frame number. At 0x4000 the first U is 32 / 4 = 8, and the last V is 64 x
  // 3/4 + 32 x 1/4 = 56.
  s->Position = 0x4000;  // a quarter of the way to frame 1
  ASSERT_EQ(TxAnim_ComputeUVs(header, out_, quad_->item(0), nullptr), 3);
  EXPECT_EQ(out_[0], 8 << 16);
  EXPECT_EQ(out_[5], 56 << 16);
  EXPECT_EQ(uint32_t(quad_->item(0)->Colour), 0x00010004u);  // the texture table index stays

  s->Position = 5 * ONE_FIXED;  // beyond the length
  TxAnim_ComputeUVs(header, out_, quad_->item(0), nullptr);
  // The clamped value is written back to the sequence. With two frames the highest position is
  // 131071: frame 1 with a fraction of 65535.
  EXPECT_EQ(s->Position, 2 * ONE_FIXED - 1);
  EXPECT_EQ(quad_->item(0)->Colour & 0xFFFF, 5);
  // Frame 1 blends towards frame 0 (its next), 65535/65536 of the way from frame 1.
  EXPECT_EQ(out_[0], Fixed_SumOfProductsDiv(32 << 16, 1, 0, 65535, 65536));

  s->Position = -7;
  s->Flags = TxAnimFlag_Running;  // no blending: frame 0's own pairs
  TxAnim_ComputeUVs(header, out_, quad_->item(0), nullptr);
  EXPECT_EQ(s->Position, 0);
  EXPECT_EQ(out_[2], 64 << 16);
}

TEST_F(TxAnimUVs, RotationTakesTheShortWayRound) {
  struct Case {
    // A full turn is 4096. From 4000 to 100 the short way is +196, so half way is 4000 + 98 =
    // 4098, which wraps to 2. The second row goes the other way: 100 - 98 = 2.
    Angle first, next;
    Angle expected;
  } cases[] = {{4000, 100, 2}, {100, 4000, 2}, {1000, 1200, 1100}, {300, 300, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    auto a = engine_test::PlainFrame(0, {10 << 16, 0}), b = a;
    a.rotation = c.first;
    b.rotation = c.next;
    // Interpolation is not asked for, yet the rotation is still taken half way between the frames;
    // the flag governs the blending of the UV pairs.
    TxAnimHeader* header = Animate(a, b, TxAnimFlag_Running);
    header->Sequences[0]->Position = 0x8000;  // half way
    TxAnim_ComputeUVs(header, out_, quad_->item(0), nullptr);
    // The point (10, 0) turned by the angle is 10 times its cosine and sine. The product needs 64
    // bits, since 65536 x 655360 is far beyond 32.
    EXPECT_EQ(out_[0], int32_t((int64_t(CosineTable[c.expected]) * (10 << 16)) >> 16));
    EXPECT_EQ(out_[1], int32_t((int64_t(SineTable[c.expected]) * (10 << 16)) >> 16));
  }
}

TEST_F(TxAnimUVs, ScaleWorksAboutItsCentre) {
  auto a = engine_test::PlainFrame(0, {10 << 16, 20 << 16});
  a.scale = 2 * ONE_FIXED;
  a.scaleCentreU = 8 << 16;
  a.scaleCentreV = 8 << 16;
  TxAnimHeader* header = Animate(a, a, TxAnimFlag_Running);
  TxAnim_ComputeUVs(header, out_, quad_->item(0), nullptr);
  // Each coordinate is scaled as an offset from 8: (10 - 8) x 2 + 8 = 12 and (20 - 8) x 2 + 8 =
  // 32.
  EXPECT_EQ(out_[0], 12 << 16);
  EXPECT_EQ(out_[1], 32 << 16);
}

TEST(SpriteView, TheViewIndexComesFromElevationAndAzimuth) {
  TxAnimSequence s{};
  s.ElevationShift = 0;
  s.AzimuthShift = 0;
  // Straight above: elevation 2048 is taken as 2047.
  EXPECT_EQ(SpriteFrame_ViewIndex(&s, {0, -1000, 0}), 2047);
  // Eight directions, one picture each: the index is the azimuth's eighth.
  s.ElevationShift = 11;
  s.AzimuthShift = 9;
  struct Case {
    Vector relative;
    int view;
  } cases[] = {{{0, 0, -1000}, 0}, {{-1000, 0, 0}, 2}, {{0, 0, 1000}, 4}, {{1000, 0, 0}, 6}};
  for (const Case& c : cases) EXPECT_EQ(SpriteFrame_ViewIndex(&s, c.relative), c.view) << c.relative.x << "," << c.relative.z;
}

TEST_F(TxAnimUVs, ASpriteTakesTheViewItIsSeenFrom) {
  engine_test::TxSequenceSpec s;
  s.numViews = 8;
  s.elevationShift = 11;
  s.azimuthShift = 9;
  engine_test::TxFrameSpec f;
  for (int v = 0; v < 8; ++v) {
    // The image number and the first U both carry the view number, so the result shows that
    // picture and coordinates came from the same view.
    f.viewImages.push_back(10 + v);
    f.viewUVs.push_back({v << 16, 0, 0, 0, 0, 0, 0, 0});
  }
  s.frames = {f};
  auto sprite = engine_test::SpriteShape(50, 50, {s});
  DisplayBlock* block = DisplayBlock_Alloc();
  block->ShapeHeader = sprite->header();
  block->Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  ViewDescriptorBlock* view = Vdb_Alloc();
  view->ViewPosition = {0, 0, 5000};  // behind the sprite: view 4
  // The viewpoint is read from this global, not from an argument, so it must be set before the UVs
  // are computed. The block supplies the sprite's own position and orientation.
  Global_VDB_Ptr = view;
  TxAnim_ComputeUVs(static_cast<TxAnimHeader*>(sprite->header()->UVTables[0]), out_, sprite->item(0), block);
  // View 4 has image 10 + 4, found in the low half of the colour word.
  EXPECT_EQ(sprite->item(0)->Colour & 0xFFFF, 14);
  EXPECT_EQ(out_[0], 4 << 16);
}

}  // namespace
