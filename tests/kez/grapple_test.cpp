// The grappling hook: firing, anchoring or letting go on contact, the pull,
// the rope and the save block.
#include "kez/grapple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/module.h"
#include "engine/shapeanim.h"
#include "kez/dynamics.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "support/placed_world.h"

using namespace kez_test;

// These two operators stand at global scope, outside the anonymous namespace below, so that
// gtest's templates can compare and print vectors. With them a failed EXPECT_EQ shows coordinates.
bool operator==(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
std::ostream& operator<<(std::ostream& o, const Vector& v) { return o << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace {

// The slots SetUp loads and the tests count; they have to agree with the ids the hook itself
// plays, or CountPlaying finds nothing.
enum : int { AnchorSound = 178, FireSound = 179 };

// Kept at namespace scope because the lambdas installed in SetUp capture nothing. A test sets
// Containing to null to make the module lookup fail.
Module GrappleRoom{};
Module* Containing = &GrappleRoom;
int RopeDraws = 0;

class GrapplingHook : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    LoadSound(AnchorSound, "anchor.wav");
    LoadSound(FireSound, "fire.wav");
    Containing = &GrappleRoom;
    RopeDraws = 0;
    Flow.Module_FindContaining = [](const Vector*, Module*) { return Containing; };
    // Places the new block at its module's origin, so a hook found at the camera's position must
    // have been moved there afterwards. An exhausted pool gives null.
    Flow.MakeModuleObject = [](Module* d) -> DisplayBlock* {
      DisplayBlock* b = DisplayBlock_Alloc();
      if (b) b->Position = d->WorldPosition;
      return b;
    };
    // Counts the draws instead of rendering. TearDown has to put Render_RopeTube back, since the
    // pointer is global.
    GrappleRopeDraw = [](const Vector*, const Matrix*) { ++RopeDraws; };
    Grapple = GrappleState{};
    Grapple.SpearShape = 7;
    Player->DynPtr = DynBlock_Take(DynTemplate_Player);
    View.ViewPosition = {100, -1700, 300};
  }
  void TearDown() override {
    GrappleRopeDraw = Render_RopeTube;
    // Drops the pointer to the hook's display block before the world beneath it is torn down.
    Grapple = GrappleState{};
    PlacedWorld::TearDown();
  }
  static StrategyBlock* Hook() { return Grapple.Hook ? Grapple.Hook->Strategy : nullptr; }
  static int HookObjects() {
    int n = 0;
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) n += ActiveStrategyBlocks[i]->BehaviourType == 65;
    return n;
  }
  // Fires and lets the hook touch what is given (null: a wall).
  void FireInto(StrategyBlock* obstacle) {
    // The press fires only when no hook is out; with one active it would let go instead, so
    // callers release between shots.
    Grapple_Toggle();
    ASSERT_NE(Hook(), nullptr);
    Hook()->DynPtr->Position = {2000, -2500, 300};
    report = CollisionReport{obstacle, {-65536, 0, 0}, Hook()->DynPtr->Position, nullptr};
    // The report is a member of the fixture because the dynamics block keeps a pointer to it. It
    // is unhooked after one frame so that later frames do not see the same contact again; a hook
    // that let go is already gone, hence the test for null.
    Hook()->DynPtr->Reports = &report;
    Behaviours_RunAll();
    if (Hook()) Hook()->DynPtr->Reports = nullptr;
  }
  CollisionReport report{};
};

TEST_F(GrapplingHook, ItFliesFromTheCameraAlongTheViewsForwardRowWithItsSound) {
  // Looking along +x: the view matrix's third column is the forward row.
  View.ViewMatrix = {0, 0, 65536, 0, 65536, 0, -65536, 0, 0};
  Grapple_Toggle();
  ASSERT_NE(Hook(), nullptr);
  EXPECT_EQ(Grapple.Active, 1);
  EXPECT_EQ(Grapple.Anchored, 0);
  EXPECT_EQ(Grapple.Slack, 65536);
  const DynBlock* dyn = Hook()->DynPtr;
  EXPECT_EQ(dyn->Position, View.ViewPosition);
  EXPECT_EQ(dyn->PrevPosition, View.ViewPosition);
  EXPECT_EQ(dyn->Velocity, (Vector{65536, 0, 0}));
  // The view matrix has -65536 at m31 and +65536 at m13, so a positive value here shows that the
  // launch orientation is the transpose.
  EXPECT_EQ(Grapple.LaunchOrientation.m31, 65536);
  EXPECT_EQ(Hook()->ShapeIndex, 7);
  EXPECT_EQ(Grapple.Hook->Radius, 10);
  EXPECT_EQ(Grapple.Hook->MinY, -10);
  EXPECT_EQ(Grapple.Hook->MaxZ, 10);
  EXPECT_EQ(CountPlaying(FireSound), 1);
  // The second press lets go at once.
  Grapple_Toggle();
  EXPECT_EQ(Grapple.Active, 0);
  EXPECT_EQ(HookObjects(), 0);
}

TEST_F(GrapplingHook, AHookThatCannotBeMadeLeavesNothingAndPlaysNothing) {
  Containing = nullptr;
  Grapple_Toggle();
  EXPECT_EQ(Grapple.Active, 0);
  EXPECT_EQ(HookObjects(), 0);
  // With the module found again, the second attempt gets further and fails at the display object.
  // Nothing may be left from that later stage either.
  Containing = &GrappleRoom;
  Flow.MakeModuleObject = [](Module*) -> DisplayBlock* { return nullptr; };
  Grapple_Toggle();
  EXPECT_EQ(Grapple.Active, 0);
  EXPECT_EQ(HookObjects(), 0);
  EXPECT_EQ(CountPlaying(FireSound), 0);
}

TEST_F(GrapplingHook, SceneryAnchorsItAndAnyOtherObjectLetsGoTheSameFrame) {
  // The wall has a display block owned by a module and no morph control. Each object after it
  // lacks one part of that: the door has a morph control, the creature's block has no module, and
  // the last object has no display block.
  StrategyBlock* wall = MakeObject(50);
  DisplayBlock* wallBlock = DisplayBlock_Alloc();
  wall->DisplayPtr = wallBlock;
  wallBlock->OwnerModule = &GrappleRoom;
  StrategyBlock* door = MakeObject(12);
  door->DisplayPtr = DisplayBlock_Alloc();
  door->DisplayPtr->OwnerModule = &GrappleRoom;
  MorphControl morph{};
  door->MorphCtrl = &morph;
  StrategyBlock* creature = MakeObject(4);
  creature->DisplayPtr = DisplayBlock_Alloc();
  StrategyBlock* bodiless = MakeObject(39);
  struct Case {
    StrategyBlock* obstacle;
    bool anchors;
  };
  for (const Case& c : {Case{nullptr, true}, Case{wall, true}, Case{door, false}, Case{creature, false},
                        Case{bodiless, false}}) {
    // Silences the previous case, so the counts below belong to this shot alone.
    GameSound_HaltAll();
    FireInto(c.obstacle);
    EXPECT_EQ(Grapple.Anchored, int(c.anchors));
    EXPECT_EQ(Grapple.Active, int(c.anchors));
    EXPECT_EQ(HookObjects(), int(c.anchors));
    if (c.anchors) {
      EXPECT_TRUE(Hook()->DynPtr->Flags & DynFlag_Frozen);
      EXPECT_EQ(Grapple.Anchor, (Vector{2000, -2500, 300}));
      EXPECT_EQ(Hook()->DynPtr->PrevPosition, Grapple.Anchor);
      EXPECT_EQ(CountPlaying(AnchorSound), 1);
      // Without this the next case's toggle would let go of the hook instead of firing one.
      Grapple_Release();
    } else {
      EXPECT_EQ(CountPlaying(AnchorSound), 0);
    }
  }
  // The morph control is a local of this test, so the door must not point at it during teardown.
  door->MorphCtrl = nullptr;
}

TEST_F(GrapplingHook, TheSlackRunsOutAQuarterOfASecondAfterAnchoring) {
  FireInto(nullptr);
  std::vector<Fixed> slack;
  // The frame of contact takes nothing off the slack. After it each frame takes 16384 from 65536,
  // so the fourth reaches 0, and the fifth shows that it stays there.
  for (int i = 0; i < 5; ++i) {
    Behaviours_RunAll();
    slack.push_back(Grapple.Slack);
  }
  EXPECT_EQ(slack, (std::vector<Fixed>{49152, 32768, 16384, 0, 0}));
}

TEST_F(GrapplingHook, ThePullIsConstantFarAwayADampedSpringNearerAndNothingClose) {
  struct Case {
    int32_t below;
    Vector impulse;
  };
  for (const Case& c : {Case{10000, {0, -4096, 0}}, Case{4000, {0, -2883, 0}}, Case{1000, {0, 0, 0}}}) {
    Grapple.Anchored = 1;
    Grapple.Anchor = {500, -3000, 700};
    // Y grows downwards, so the player hangs `below` units under a point 1000 under the anchor:
    // for 10000 that is y = 8000. An upward pull is therefore negative.
    Player->DynPtr->Position = {500, -3000 + 1000 + c.below, 700};
    Player->DynPtr->Impulse = {0, 0, 0};
    Grapple_PullPlayer();
    EXPECT_EQ(Player->DynPtr->Impulse, c.impulse) << c.below;
  }
  // Not anchored: no pull.
  Grapple.Anchored = 0;
  Grapple_PullPlayer();
  EXPECT_EQ(Player->DynPtr->Impulse, (Vector{0, 0, 0}));
}

TEST_F(GrapplingHook, AnImpulseAboveOneIsCutBackToOne) {
  Grapple.Anchored = 1;
  Grapple.Anchor = {0, -20000, 0};
  Player->DynPtr->Position = {0, 0, 0};
  // With the far pull of 4096 added, the impulse is (70000, -4096, 0), about 70120 long. Cut to
  // 65536 it keeps its direction, roughly (65424, -3828, 0), which is why x stays above 65000.
  Player->DynPtr->Impulse = {70000, 0, 0};
  Grapple_PullPlayer();
  const Vector& v = Player->DynPtr->Impulse;
  EXPECT_NEAR(std::hypot(double(v.x), double(v.y), double(v.z)), 65536.0, 64.0);
  EXPECT_GT(v.x, 65000);
  EXPECT_LT(v.y, 0);
}

TEST_F(GrapplingHook, TheRopeRunsStraightWithoutSlackAndWrigglesOnlyBetweenItsEnds) {
  FireInto(nullptr);
  // Moves the hook away from its anchor, which shows that the rope ends at the hook's own
  // position.
  Hook()->DynPtr->Position = {4500, -1000, 9000};
  View.ViewPosition = {0, 0, 0};
  View.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  const Vector start = {0, 500, -512};
  auto straight = [&](int i) {
    // Both products are summed before the single division, because the comparison is exact and
    // rounding counts. For point 22, x is 22 * 4500 / 45 = 2200 and y is (23 * 500 - 22 * 1000) /
    // 45 = -233, truncated towards zero.
    const Vector& h = Hook()->DynPtr->Position;
    return Vector{((45 - i) * start.x + i * h.x) / 45, ((45 - i) * start.y + i * h.y) / 45,
                  ((45 - i) * start.z + i * h.z) / 45};
  };
  Grapple.Slack = 0;
  Grapple_BuildRope();
  EXPECT_EQ(RopeDraws, 1);
  for (int i = 0; i <= 45; ++i) EXPECT_EQ(GrappleRope[i], straight(i)) << i;
  Grapple.Slack = 65536;
  for (int t : {0, 700, 1900}) {
    ElapsedTimeUnits = t;
    Grapple_BuildRope();
    EXPECT_EQ(GrappleRope[0], straight(0));
    EXPECT_EQ(GrappleRope[45], straight(45));
    EXPECT_NE(GrappleRope[22], straight(22)) << t;
  }
  ElapsedTimeUnits = 0;
  Grapple_Release();
  // A released hook draws no rope: the count stays at one straight and three slack draws.
  Grapple_BuildRope();
  EXPECT_EQ(RopeDraws, 4);
}

TEST_F(GrapplingHook, AnAnchoredHookSavedAndLoadedHoldsAndPullsAgain) {
  FireInto(nullptr);
  // A value partly run out, so that a restored slack cannot be mistaken for the 65536 of a fresh
  // shot.
  Grapple.Slack = 16384;
  std::vector<uint8_t> saved = SaveOf(Hook());
  ASSERT_EQ(saved.size(), size_t(GrappleSaveBytes));
  const GrappleState before = Grapple;
  Grapple_Release();
  ASSERT_EQ(HookObjects(), 0);
  // Moves the camera, so the position after loading can only come from the saved block.
  View.ViewPosition = {9, 9, 9};
  LoadFrom(saved);
  ASSERT_NE(Hook(), nullptr);
  EXPECT_EQ(Grapple.Anchored, 1);
  EXPECT_EQ(Grapple.Active, 1);
  EXPECT_EQ(Grapple.Slack, 16384);
  EXPECT_EQ(Grapple.Anchor, before.Anchor);
  EXPECT_EQ(Hook()->DynPtr->Position, before.Anchor);
  EXPECT_EQ(SaveOf(Hook()), saved);
  Player->DynPtr->Position = {2000, -1500 + 10000, 300};
  Grapple_PullPlayer();
  EXPECT_EQ(Player->DynPtr->Impulse, (Vector{0, -4096, 0}));
  // A block of another size is ignored.
  Grapple_Release();
  saved[4] = 0x9f;
  LoadFrom(saved);
  EXPECT_EQ(Grapple.Active, 0);
}

TEST_F(GrapplingHook, WithNoObjectFreeALoadedHookStaysInactive) {
  FireInto(nullptr);
  const std::vector<uint8_t> saved = SaveOf(Hook());
  Grapple_Release();
  // Empties the pool until it gives null, after the release so that the hook's own block is used
  // up too. The blocks are returned at the end for the fixture.
  std::vector<StrategyBlock*> filler;
  while (StrategyBlock* sb = StrategyBlock_Take()) filler.push_back(sb);
  LoadFrom(saved);
  EXPECT_EQ(Grapple.Active, 0);
  EXPECT_EQ(Grapple.Anchored, 0);
  EXPECT_EQ(Grapple.Hook, nullptr);
  for (StrategyBlock* sb : filler) StrategyBlock_Return(sb);
}

}  // namespace
