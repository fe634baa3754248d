// Sequence playback: timers, tweens, keyframe steps and their events,
// interpolation, and the mended cases that used to hang or divide by zero.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../engine/support/engine_reset.h"
#include "../engine/support/shape_builder.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"
#include "support/model_fixture.h"
#include "win95/trig_tables.h"

using namespace kez_test;

namespace {

// Members are initialised in declaration order before SetUp runs, so templates_ has to come before
// model_, which is attached to its root, and model_ before c_, which refers to its controller.
class HModelPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    CosecantTable_Build();
    // FrameTime is a global that the tests overwrite, so its value is kept here and put back in
    // TearDown.
    saved_ = FrameTime;
    HModel_PrepareTemplate(templates_.root(), "x");
  }
  void TearDown() override { FrameTime = saved_; }
  ModelTemplates templates_{WalkingLegs()};
  AttachedModel model_{templates_.root()};
  HModelController& c_ = model_.controller;
  Fixed saved_ = 0;
};

// A frame moves the timer by FrameTime * 65536 / length. The first case moves it 12288 * 8 =
// 98304, which wraps to 32768. Backwards, 0x1000 - 0x3000 falls below zero and becomes 0xE000 when
// looped or 0 when not. Forwards without looping, 0x12000 is held at 0xFFFF.
TEST_F(HModelPlay, TimersWrapOrHoldByDirectionAndLooping) {
  struct Case {
    Fixed length;
    uint32_t extraFlags;  // on top of playing and looped
    bool looped;
    int32_t start;
    Fixed frameTime;
    int32_t expected;
  };
  const Case cases[] = {
      {8192, 0, true, 0, 12288, 32768},            // one and a half lengths in one frame
      {65536, 0x2, true, 0x1000, 0x3000, 0xE000},  // backwards, wrapping
      {65536, 0x2, false, 0x1000, 0x3000, 0},      // backwards, holding the start
      {65536, 0, false, 0xF000, 0x3000, 0xFFFF},   // forwards, holding the end
      {16384, 0, true, 0, 0x4000 * 3, 0},          // three whole lengths
  };
  for (const Case& k : cases) {
    // Starting the sequence again has to drop the backward bit of the case before and turn looping
    // back on: the fourth case runs forwards after two backward ones, and the fifth loops after
    // two that did not.
    HModel_SetSequence(&c_, 5, 0, k.length);
    c_.Flags |= k.extraFlags;
    if (!k.looped) c_.Flags &= ~HModelFlag_Looped;
    c_.Timer = k.start;
    FrameTime = k.frameTime;
    HModel_AdvanceTimers(&c_);
    EXPECT_EQ(c_.Timer, k.expected) << k.length << " " << k.start;
  }
}

// The tween has its own length of 16384, so a frame adds 1093 * 4 = 4372 to the timer: 61208 after
// fourteen frames, and 65580 after fifteen, which is held at 0x10000. A sequence that does not
// loop stops one lower, at 0xFFFF.
TEST_F(HModelPlay, TweenFinishesAtTheFifteenthFrameAndSwitchesAtTheNext) {
  HModel_SetSequence(&c_, 5, 0, 65536);
  FrameTime = 1093;  // a sixtieth of a second
  HModel_TweenToSequence(&c_, 16384, 7, 0, 3 * 65536, 1);
  EXPECT_EQ(c_.Flags & 0x1F, 0xDu);
  EXPECT_EQ(c_.SequenceType, 7);
  EXPECT_EQ(c_.AfterTweenTimer, 0);
  for (int frame = 1; frame <= 14; ++frame) HModel_AdvanceTimers(&c_);
  EXPECT_LT(c_.Timer, 0x10000);
  EXPECT_TRUE(c_.Flags & HModelFlag_Tweening);
  HModel_AdvanceTimers(&c_);
  EXPECT_EQ(c_.Timer, 0x10000);
  // 0x18 covers the tweening bit and the bit that marks the tween as finished. The finished pose
  // stands for one frame with 0x10 set; the next advance clears both and starts the target
  // sequence.
  EXPECT_EQ(c_.Flags & 0x18, 0x10u);
  HModel_AdvanceTimers(&c_);
  EXPECT_EQ(c_.Flags & 0x9F, 0x5u);
  EXPECT_EQ(c_.SequenceLength, 3 * 65536);
  EXPECT_EQ(c_.AfterTweenType, -1);
  EXPECT_EQ(model_.Section("Lthigh")->TweenFlags, 0);
}

// The reversed form starts its sequence from the end, so the timer to use after the tween is
// 0xFFFF. HModel_TweenToSequenceAt wraps its start into one length: 70000 - 65536 = 4464. Bit 0x20
// carries the loop argument through the tween, clear for 0 and set for 1.
TEST_F(HModelPlay, TweenVariantsSetTheirAfterTweenTimers) {
  HModel_TweenToSequenceReversed(&c_, 16384, 7, 0, 65536, 0);
  EXPECT_EQ(c_.AfterTweenTimer, 0xFFFF);
  EXPECT_EQ(c_.Flags & 0x2F, 0xFu);
  FrameTime = 0x4000;
  HModel_AdvanceTimers(&c_);
  EXPECT_EQ(c_.Timer, 0x10000);
  HModel_AdvanceTimers(&c_);
  EXPECT_TRUE(c_.Flags & HModelFlag_Backwards);
  EXPECT_FALSE(c_.Flags & HModelFlag_Looped);
  HModel_TweenToSequenceAt(&c_, 16384, 5, 0, 65536, 70000, 1);
  EXPECT_EQ(c_.AfterTweenTimer, 4464);
  EXPECT_EQ(c_.Flags & 0x3F, 0x2Du);
}

TEST_F(HModelPlay, StopAfterTweenLeavesTheSequenceNotPlaying) {
  HModel_TweenToSequence(&c_, 16384, 7, 0, 65536, 0);
  c_.Flags |= HModelFlag_StopAfterTween;  // object code asks after starting the tween
  FrameTime = 0x4000;
  // The first advance completes the tween, since 0x4000 is its whole length, and the second makes
  // the switch. There the stop request takes effect: the timer stands at 0 and nothing plays.
  HModel_AdvanceTimers(&c_);
  HModel_AdvanceTimers(&c_);
  EXPECT_FALSE(c_.Flags & HModelFlag_Playing);
  EXPECT_EQ(c_.Timer, 0);
}

// The second keyframe starts at 0x8000, and its flag shows on the frame that reaches or passes
// that point. The third frame jumps over it, from 0x6000 to 0x9000; the eighth lands on it
// exactly, and the ninth must not fire it again. A frame that crosses nothing reads 0.
TEST_F(HModelPlay, FrameFlagsFireOncePerForwardCrossing) {
  templates_.keyframe(1, 0, 0)->Flags |= KeyframeFlag_Events;
  templates_.keyframe(1, 0, 0)->FrameFlags = 0x1;
  templates_.keyframe(1, 0, 1)->Flags |= KeyframeFlag_Events;
  templates_.keyframe(1, 0, 1)->FrameFlags = 0x2;
  HModel_SetSequence(&c_, 5, 0, 65536);
  EXPECT_EQ(c_.KeyframeFlags, 0x1u);  // the first keyframe at the start
  FrameTime = 0x3000;
  std::vector<uint32_t> seen;
  for (int frame = 0; frame < 12; ++frame) {
    // No game loop runs here, so the test steps FrameCounter itself; HModel_AdvanceKeyframes moves
    // the timer.
    ++FrameCounter;
    HModel_AdvanceKeyframes(&c_);
    seen.push_back(c_.KeyframeFlags);
  }
  // Timers 0x3000, 0x6000, 0x9000 (past the second keyframe), 0xC000, 0xF000,
  // 0x2000 (wrapped: the first), 0x5000, 0x8000 (the second), ..., 0x1000 (the first).
  const std::vector<uint32_t> expected = {0, 0, 2, 0, 0, 1, 0, 2, 0, 0, 1, 0};
  EXPECT_EQ(seen, expected);
}

TEST_F(HModelPlay, SingleKeyframeHoldsItsPoseAndOppositeKeyframesBlendLinearly) {
  Vector offset;
  Matrix m;
  HModelSection* shin = model_.Section("Lshin");
  HModel_SetSequence(&c_, 7, 0, 65536);
  for (int32_t t : {0, 0x4000, 0xFFFF}) {
    NEW_ANALYSE_KEYFRAME_DATA(&c_, shin, templates_.keyframe(2, 1, 0), t, &offset, &m);
    EXPECT_EQ(offset.y, 400);
    EXPECT_EQ(m.m11, 65536);
  }
  HModelKeyframe k{}, n{};
  SetKeyRotation(&k, 0, 0);
  n = k;
  // A quaternion and its negative describe the same rotation, but a plain blend half way between w
  // = 65536 and w = -65536 would give 0. With KeyframeFlag_NegateNext the second one is flipped
  // first, so both ends and the middle are 65536.
  n.QW = -n.QW;  // the same rotation, negated
  k.Next = &n;
  n.Next = &k;
  n.Flags = KeyframeFlag_Last;
  k.Flags = KeyframeFlag_NegateNext;  // angle 0: linear
  Quat q;
  HModel_SlerpKeyframes(&k, 32768, &q);
  EXPECT_EQ(q.w, 65536);
  EXPECT_EQ(q.x, 0);
}

// A section keeps the poses of its model's held deltas and the orientation
// made of them. A kept pose must still follow the delta's timer and
// sequence and the section's template, a walk over a keyframe with events
// plays them on every evaluation, and a kept orientation follows the base
// pose and the number of deltas.
TEST_F(HModelPlay, KeptDeltaPosesFollowTimerSequenceTemplateAndEvents) {
  // Sequence 5 has keyframes at 0, 0x5000 and 0xA000, and the second carries the event flags. The
  // two sections turn about different axes, so giving the root the arm's template changes the pose
  // at the same timer.
  const auto turns = [](int axis, uint32_t events) {
    return std::vector<SeqSpec>{
        {5, 0, 65536, {{{0, 0, 0}, axis, 0, 0x5000}, {{100, 0, 0}, axis, 512, 0x5000, events}, {{0, 100, 0}, axis, 1024, 0x6000}}},
        {6, 0, 65536, {{{0, 0, 50}, axis, 256, 0x8000}, {{0, 0, 0}, axis, 0, 0x8000}}},
        {7, 0, 65536, {{{0, 0, 0}, 0, 0, 0xFFFF}}},
        {8, 0, 65536, {{{0, 0, 0}, axis, 300, 0xFFFF}}}};
  };
  ModelTemplates t({{"root", -1, turns(1, 0x4)}, {"arm", 0, turns(2, 0)}});
  HModel_PrepareTemplate(t.root(), "x");
  struct Model {
    explicit Model(HModelSectionTemplate* root) : m(root) {
      HModel_SetSequence(&m.controller, 7, 0, 65536);
      held = HModel_AddDeltaSequence(&m.controller, "held", 5, 0, 65536);
      other = HModel_AddDeltaSequence(&m.controller, "other", 6, 0, 65536);
      held->Timer = 0x4000;
      other->Timer = 0x3000;
    }
    void Hold(int type, int32_t timer) {
      HModel_SetDeltaSequence(held, type, 0, 65536);
      held->Timer = timer;
    }
    AttachedModel m;
    HModelDelta* held;
    HModelDelta* other;
    int base = 2;  // the sequence whose single keyframe is the base pose
  };
  Model kept(t.root());
  HModelSection* s = kept.m.controller.SectionRoot;
  struct Pose {
    Vector offset;
    Matrix m;
    uint32_t flags;
  };
  const auto pose = [&t](Model& model, bool restart) {
    HModelController& c = model.m.controller;
    // With the previous timer back at 0, a held delta at 0x9000 crosses the event keyframe at
    // 0x5000 again.
    if (restart) model.held->PrevTimer = 0;
    c.KeyframeFlags = 0;
    Pose p;
    NEW_ANALYSE_KEYFRAME_DATA(&c, c.SectionRoot, t.keyframe(0, model.base, 0), 0, &p.offset, &p.m);
    p.flags = c.KeyframeFlags;
    return p;
  };
  struct Step {
    const char* what;
    void (*change)(Model&);
    bool restart;  // the held delta starts again from 0 before each evaluation
  };
  // Each step starts from the state the one before left, so the later ones run on the swapped
  // template.
  const Step steps[] = {
      {"first", [](Model&) {}, false},
      {"events", [](Model& k) { k.held->Timer = 0x9000; }, true},
      {"timer", [](Model& k) { k.held->Timer = 0x2000; }, false},
      {"template", [](Model& k) { k.m.Section("root")->Template = k.m.Section("arm")->Template; }, false},
      {"sequence", [](Model& k) { k.Hold(6, 0x2000); }, false},
      {"base", [](Model& k) { k.base = 3; }, false},
      {"one delta", [](Model& k) { k.other->Flags &= ~DeltaFlag_Active; }, false},
  };
  Matrix previous{};
  for (const Step& step : steps) {
    step.change(kept);
    pose(kept, step.restart);
    // The first evaluation after a change can renew the kept pose; the second is the one that may
    // reuse it, so that one is compared with a new model, which has nothing kept.
    const Pose again = pose(kept, step.restart);
    Model fresh(t.root());
    fresh.m.controller.SectionRoot->Template = s->Template;
    fresh.Hold(kept.held->Type, kept.held->Timer);
    fresh.base = kept.base;
    fresh.other->Flags = kept.other->Flags;
    const Pose expected = pose(fresh, step.restart);
    EXPECT_EQ(std::memcmp(&again.offset, &expected.offset, sizeof(Vector)), 0) << step.what;
    EXPECT_EQ(std::memcmp(&again.m, &expected.m, sizeof(Matrix)), 0) << step.what;
    EXPECT_EQ(again.flags, expected.flags) << step.what;
    if (step.restart) {
      EXPECT_EQ(again.flags, 0x4u) << step.what;
    }
    // Without this check a stale pose could pass unnoticed, because it would equal a fresh pose
    // that had not moved.
    EXPECT_NE(std::memcmp(&again.m, &previous, sizeof(Matrix)), 0) << step.what << ": the step changes nothing";
    previous = again.m;
  }
}

// Angles run to 4096 for a full turn, so 1024 is a quarter turn. Half way is an eighth, and as a
// quaternion holds half the angle, w is 65536 * cos(pi / 8), about 60547, and y about 25080. For
// the same reason the angle between the two keyframes, kept in Flags, is 512.
TEST_F(HModelPlay, SlerpOfAQuarterTurnPassesTheEighth) {
  HModelKeyframe k{}, n{};
  SetKeyRotation(&k, 1, 0);
  SetKeyRotation(&n, 1, 1024);
  k.Next = &n;
  n.Next = &k;
  n.Flags = KeyframeFlag_Last;
  k.Flags = 512;  // as prepared
  Quat q;
  HModel_SlerpKeyframes(&k, 32768, &q);
  EXPECT_NEAR(q.w, 65536 * std::cos(M_PI / 8), 64);
  EXPECT_NEAR(q.y, 65536 * std::sin(M_PI / 8), 64);
}

TEST(HModelQuat, FromMatrixInvertsMatrixFromQuat) {
  const Quat cases[] = {
      {65536, 0, 0, 0}, {46341, 46341, 0, 0}, {0, 65536, 0, 0}, {0, 0, 65536, 0},
      {0, 0, 0, 65536}, {32768, 32768, 32768, 32768}, {6000, -40000, 30000, 38000},
  };
  for (Quat q : cases) {
    Quat_Normalise(&q);
    Matrix m;
    Matrix_FromQuat(&q, &m);
    Quat back;
    Quat_FromMatrix(&m, &back);
    // A quaternion and its negative make the same matrix, so the result may come back with either
    // sign, and the sign of the dot product lines it up. The products need 64 bits, since 65536 *
    // 65536 already overflows an int32_t.
    const int sign = (int64_t)back.w * q.w + (int64_t)back.x * q.x + (int64_t)back.y * q.y + (int64_t)back.z * q.z < 0
                         ? -1 : 1;
    EXPECT_NEAR(back.w * sign, q.w, 8) << q.w << " " << q.x << " " << q.y << " " << q.z;
    EXPECT_NEAR(back.x * sign, q.x, 8);
    EXPECT_NEAR(back.y * sign, q.y, 8);
    EXPECT_NEAR(back.z * sign, q.z, 8);
  }
}

TEST(HModelQuat, NormaliseRoundsEachComponentAsTheExactQuotientDoes) {
  // The reference: each component's exact quotient, rounded half away from zero.
  const auto expected = [](const Quat& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length == 0) return q;
    const auto r = [length](double c) { return (Fixed)std::lround(c * 65536.0 / length); };
    return Quat{r(w), r(x), r(y), r(z)};
  };
  std::vector<Quat> cases = {
      {0, 0, 0, 0}, {65536, 0, 0, 0}, {-1, 0, 0, 0}, {3, 4, 0, 0}, {1, 1, 1, 1},
      {131072, -131072, 131071, 1}, {INT32_MAX, INT32_MIN + 1, 0, 7},
      // Components whose quotient lies within 1e-6 of a half.
      {-42093, 47058, 64174, 50934}, {27067, 48439, -14813, 13564}, {58592, 45388, 16598, 356},
      {3230, 5525, -18024, -48345}, {-34995, -28199, 69044, -40332}, {-61069, 8222, 22868, 42463},
  };
  // Blended and multiplied quaternions: components up to twice a unit.
  uint32_t seed = 12345;
  // The fixed seed gives the same cases on each run. The low eight bits are dropped because they
  // repeat quickly in a generator of this kind. A range of 300 leaves 601 remainders, which become
  // -300 to 300 with both ends included.
  const auto next = [&seed](int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (int32_t)((seed >> 8) % (uint32_t)(2 * range + 1)) - range;
  };
  for (int i = 0; i < 100000; ++i) {
    const int32_t range = i % 3 == 0 ? 140000 : i % 3 == 1 ? 70000 : 300;
    cases.push_back({next(range), next(range), next(range), next(range)});
  }
  for (const Quat& c : cases) {
    Quat q = c;
    Quat_Normalise(&q);
    const Quat e = expected(c);
    ASSERT_TRUE(q.w == e.w && q.x == e.x && q.y == e.y && q.z == e.z)
        << c.w << " " << c.x << " " << c.y << " " << c.z << " -> " << q.w << " " << q.x << " " << q.y << " " << q.z;
  }
}

TEST(HModelQuat, MultiplyComposesRotations) {
  Quat a{46341, 0, 46341, 0};  // a quarter turn about y
  Quat twice;
  // Two quarter turns make a half turn: the products for w cancel to 0, and y is 2 * 46341 * 46341
  // / 65536, about 65536.
  Quat_Multiply(&a, &a, &twice);
  EXPECT_NEAR(twice.w, 0, 4);
  EXPECT_NEAR(twice.y, 65536, 4);
  EXPECT_EQ(Quat_Dot(&a, &a), 65536);
}

// ---- mended cases ----------------------------------------------------------------

class HModelMended : public engine_test::EngineTest {};

// The pelvis plays (0, 2) over 2 * 65536 and the shin over 65536; for a length of 0 or -1 the
// controller takes the pelvis's. Its speed is then 65536 * 65536 / 131072 = 32768, and the shape
// animation shares the same 131072 among its frames.
TEST_F(HModelMended, LengthsBelowOneUseTheNaturalLength) {
  // Shape animation on the shin: sequence (0, 2) plays its shape's sequence
  // (0 << 16) + 2; (0, 3) names one without frames.
  auto box = engine_test::BoxRoom(50, 100, 50);
  std::vector<Vector> pts(8, Vector{0, 0, 0});
  std::vector<engine_test::AnimSequenceSpec> seqs(4);
  seqs[2] = {pts, pts, pts, pts};
  box->AnimateShape(seqs);
  ShapeList_Init();
  const int slot = box->PlaceInShapeList();
  const std::vector<KeySpec> pose = {{{0, 0, 0}, 0, 0, 0xFFFF}};
  std::vector<SectionSpec> sections = {
      {"pelvis", -1, {{0, 2, 2 * 65536, pose}, {0, 3, 65536, pose}}},
      {"Lshin", 0, {{0, 2, 65536, pose}, {0, 3, 65536, pose}}, nullptr, slot},
  };
  ModelTemplates t(sections);
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  HModelSection* shin = m.Section("Lshin");
  ASSERT_NE(shin->ShapeAnim, nullptr);
  const int frames = shin->ShapeAnim->SequenceTable->Sequences[2].FrameCount;
  ASSERT_GT(frames, 0);
  for (Fixed length : {0, -1}) {
    HModel_SetSequence(&m.controller, 0, 2, length);
    EXPECT_EQ(m.controller.SequenceLength, 2 * 65536);
    EXPECT_EQ(m.controller.SequenceSpeed, 32768);
    EXPECT_EQ(shin->ShapeAnim->FrameTime, 2 * 65536 / frames);
    EXPECT_EQ(shin->ShapeAnim->SequenceIndex, 2);
    ShapeAnim_Step(shin->ShapeAnim);
  }
  HModel_SetSequence(&m.controller, 0, 3, 65536);
  // A sequence without frames is not taken up, so the shape animation stays on the one it had.
  EXPECT_EQ(shin->ShapeAnim->SequenceIndex, 2);
  // The tween's end resolves the same way.
  HModel_TweenToSequence(&m.controller, 8192, 0, 2, 0, 1);
  FrameTime = 0x4000;
  HModel_AdvanceTimers(&m.controller);
  HModel_AdvanceTimers(&m.controller);
  EXPECT_EQ(m.controller.SequenceLength, 2 * 65536);
  EXPECT_EQ(shin->ShapeAnim->FrameTime, 2 * 65536 / frames);
}

// A tween of length 0 has no time to spread over, so it starts out finished, with the timer at
// 0x10000, and the first advance makes the switch.
TEST_F(HModelMended, AZeroTweenFinishesAtOnce) {
  ModelTemplates t(WalkingLegs());
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  HModel_TweenToSequence(&m.controller, 0, 7, 0, 65536, 1);
  EXPECT_EQ(m.controller.Timer, 0x10000);
  EXPECT_EQ(m.controller.Flags & 0x18, 0x10u);
  HModel_AdvanceTimers(&m.controller);
  EXPECT_EQ(m.controller.Flags & 0x18, 0u);
  EXPECT_EQ(m.controller.SequenceType, 7);
}

// The durations sum to 0 instead of 65536, so no keyframe covers the timer and a walk that looked
// for one would never end. Evaluation and the tween's target must settle on the first pose, x =
// 10, and the delta's evaluation must return.
TEST_F(HModelMended, AllZeroDurationsHoldTheFirstPose) {
  std::vector<SectionSpec> sections = {
      {"s", -1, {{5, 0, 65536, {{{10, 0, 0}, 0, 0, 0}, {{20, 0, 0}, 0, 0, 0}, {{30, 0, 0}, 0, 0, 0}}}}}};
  ModelTemplates t(sections);
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  HModelSection* s = m.controller.SectionRoot;
  Vector offset;
  Matrix mat;
  for (int32_t timer : {0, 0x8000, 0xFFFF}) {
    NEW_ANALYSE_KEYFRAME_DATA(&m.controller, s, t.keyframe(0, 0, 0), timer, &offset, &mat);
    EXPECT_EQ(offset.x, 10);
  }
  HModelDelta* d = HModel_AddDeltaSequence(&m.controller, "d", 5, 0, 65536);
  d->Timer = 0x8000;
  Quat q;
  HModel_EvaluateDelta(s, d, &offset, &q);
  HModel_TweenToSequenceAt(&m.controller, 8192, 5, 0, 65536, 0x9000, 1);
  EXPECT_EQ(s->TweenTargetOffset.x, 10);
}

TEST_F(HModelMended, ASectionWithoutSequencesStaysAtItsParent) {
  std::vector<SectionSpec> sections = WalkingLegs();
  sections[2].sequences.clear();
  ModelTemplates t(sections);
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  HModel_TweenToSequence(&m.controller, 8192, 7, 0, 65536, 1);
  HModelSection* shin = m.Section("Lshin");
  EXPECT_EQ(shin->Sequence, nullptr);
  // Starting from ones shows that the call writes the offset even when it is given no keyframe.
  Vector offset{1, 1, 1};
  Matrix mat;
  NEW_ANALYSE_KEYFRAME_DATA(&m.controller, shin, nullptr, 0x4000, &offset, &mat);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0);
  EXPECT_EQ(mat.m11, 65536);
  EXPECT_EQ(mat.m22, 65536);
}

// ---- keyframe sounds -----------------------------------------------------------------

class HModelSound : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    Load(40);
    GameSoundsEnabled = 1;
    sound_.SoundIndex = 40;
    sound_.Volume = 100;
    sound_.Pitch = 0;
    sound_.Position.OuterRange = 100000;
    sound_.Position.InnerRange = 1000;
  }
  void TearDown() override {
    GameSound_HaltAll();
    SoundFixture::TearDown();
  }
  HModelKeyframeSound sound_{};
};

// Stepping from the first keyframe to 0x9000 crosses the second at 0x8000, which carries the
// sound. A voice starts when there is a view and the mute flag is clear; lacking either condition,
// none does.
TEST_F(HModelSound, KeyframeSoundsNeedAViewAndNoMute) {
  ModelTemplates t(WalkingLegs());
  HModelKeyframe* second = t.keyframe(1, 0, 1);
  second->Flags |= KeyframeFlag_Events;
  second->Sound = &sound_;
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  struct Case {
    uint32_t flags;
    bool view;
    int sounds;
  };
  const Case cases[] = {{0, true, 1}, {HModelFlag_NoKeyframeSounds, true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    GameSound_HaltAll();
    Global_VDB_Ptr = c.view ? &View : nullptr;
    HModel_SetSequence(&m.controller, 5, 0, 65536);
    m.controller.Flags |= c.flags;
    HModelSection* thigh = m.Section("Lthigh");
    HModel_StepKeyframes(&m.controller, thigh, t.keyframe(1, 0, 0), 0x9000);
    EXPECT_EQ(InUse(), c.sounds) << c.flags << " " << c.view;
  }
  // The last case leaves the pointer null, so it is set back for the tests that follow.
  Global_VDB_Ptr = &View;
}

}  // namespace
