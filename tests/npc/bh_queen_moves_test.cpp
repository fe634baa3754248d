// The queen's movement states: a closing step changes feet before a walk,
// the charge weaves, a stun stops a walk at its footfall, the planted foot
// stays put, and the airlock climb follows its curve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/hmodel_draw.h"
#include "kez/strategy.h"
#include "npc/bh_queen.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "support/queen_world.h"

using npc_test::QueenWorld;

namespace {

// The stepping, weaving and stun tests put the player at the same x and a greater z, so her line
// to the player runs straight along +z and any sideways motion shows up in x alone.
constexpr Vector MovesQueenAt = {26000, 0, -20000};

TEST(QueenMoves, ARightFootToldToChargeStepsClosingFirst) {
  QueenWorld world("temple", MovesQueenAt, {26000, 0, 5000});
  world.q->Target = world.player;
  world.q->TargetPoint = world.player->DynPtr->Position;
  // Foot 1 is what makes this test work: a charge told to begin on it first goes through Closing,
  // while the tests that set foot 0 stay in Charging from the first move.
  ASSERT_EQ(world.q->PlantedFoot, 1);
  world.q->Movement = QueenMove_Charging;
  world.q->MovementPhase = 0;
  world.Move();
  EXPECT_EQ(world.q->Movement, QueenMove_Closing);
  // Closing keeps the state it interrupted in NextMovement, and the loop below runs until that
  // state is handed back.
  EXPECT_EQ(world.q->NextMovement, QueenMove_Charging);
  // The cap turns a step that never finishes into a failure instead of a hang.
  int frames = 0;
  while (world.q->Movement == QueenMove_Closing && frames < 400) world.Move(), ++frames;
  EXPECT_LT(frames, 400);
  EXPECT_EQ(world.q->Movement, QueenMove_Charging);
  EXPECT_EQ(world.q->PlantedFoot, 0);
  // Closing ends with the charge still in phase 0, so one more move is needed before the phase
  // becomes 1 and sequence 19/16 is running.
  world.Move();
  EXPECT_EQ(world.q->MovementPhase, 1);
  EXPECT_EQ(world.q->Model.SequenceType, 19);
  EXPECT_EQ(world.q->Model.SequenceSubtype, 16);
}

TEST(QueenMoves, AButtChargeOnTheRightFootHandsOverToAPlainCharge) {
  QueenWorld butt("temple", MovesQueenAt, {26000, 0, 5000});
  // PlantedFoot is left at the set-up's 1 here. The stored follow-up is Charging, not
  // ButtCharging, so the butt charge is not resumed after the step.
  butt.q->Movement = QueenMove_ButtCharging;
  butt.Move();
  EXPECT_EQ(butt.q->Movement, QueenMove_Closing);
  EXPECT_EQ(butt.q->NextMovement, QueenMove_Charging);
}

TEST(QueenMoves, TheChargeWeavesFifteenDegreesToAlternatingSidesEveryHalfToTwoAndAHalfSeconds) {
  QueenWorld world("temple", MovesQueenAt, {26000, 0, 10000});
  world.q->Target = world.player;
  world.q->Movement = QueenMove_Charging;
  // Foot 0 avoids the closing step, which would fail the Charging assertion in the loop on the
  // first frame.
  world.q->PlantedFoot = 0;
  std::vector<int> flips;
  // -1 stands for no side seen yet, so the first side recorded is not counted as a flip.
  int side = -1;
  // Twelve seconds at 16 frames each is 192 frames. Even at the longest spacing allowed, 41
  // frames, that leaves room for the three flips required below.
  for (int frame = 0; frame < 16 * 12; ++frame) {
    // The player keeps 30000 ahead.
    const Vector& at = world.queen->DynPtr->Position;
    // Both positions are rewritten before every move, so she never closes the gap, which could end
    // the charge. Copying her x keeps the true line to the player along z.
    world.player->DynPtr->Position = world.player->DisplayPtr->Position = {at.x, 0, at.z + 30000};
    world.Move();
    ASSERT_EQ(world.q->Movement, QueenMove_Charging) << frame;
    // The weave fields are read only once the charge has reached phase 1.
    if (world.q->MovementPhase < 1) continue;
    if (side >= 0 && world.q->WeaveSide != side) flips.push_back(frame);
    side = world.q->WeaveSide;
    // The timer may run below zero by up to one frame before it is drawn again. The upper limit is
    // 2.5 seconds, 163840 in 16.16.
    EXPECT_GE(world.q->WeaveTimer, -FrameTime);
    EXPECT_LE(world.q->WeaveTimer, 2 * ONE_FIXED + ONE_FIXED / 2);
  }
  ASSERT_GE(flips.size(), 3u);
  for (size_t i = 1; i < flips.size(); ++i) {
    // 16 frames a second.
    EXPECT_GE(flips[i] - flips[i - 1], 8 - 1);
    // 2.5 seconds is 40 frames and half a second is 8; the extra frame each way allows for a timer
    // that runs out partway through a frame.
    EXPECT_LE(flips[i] - flips[i - 1], 40 + 1);
  }
  // She heads 15 degrees off the player's line: her facing leans to a side.
  const Vector f = npc_vec::Row(world.queen->DynPtr->Orientation, 2);
  // The sine of 15 degrees is about 16962 in 16.16. The limit of 8000, about 7 degrees, leaves
  // slack for a turn still in progress, and the absolute value accepts either side.
  EXPECT_GT(std::abs(f.x), 8000);
}

TEST(QueenMoves, AStunStopsEveryWalkingStateAtItsNextFootfall) {
  for (int32_t state : {QueenMove_ComeToPoint, QueenMove_Charging, QueenMove_ButtCharging}) {
    QueenWorld world("temple", MovesQueenAt, {26000, 0, 20000});
    world.q->Target = world.player;
    world.q->TargetPoint = world.player->DynPtr->Position;
    world.q->Movement = state;
    world.q->PlantedFoot = 0;
    world.Move();
    ASSERT_EQ(world.q->Movement, state);
    // The flag is set directly because a stun given through Queen_OnDamage changes Movement
    // itself, and the state would then end without reaching a footfall.
    world.q->Flags |= QueenFlag_HitReaction;
    int frames = 0;
    uint32_t keyframes = 0;
    while (world.q->Movement == state && frames < 200) {
      world.Move(), ++frames;
      // Read after each move, so when the loop ends this holds the keyframes of the very frame
      // that left the state. Zero would mean she stopped in mid-stride.
      keyframes = world.q->Model.KeyframeFlags & 3;
    }
    EXPECT_LT(frames, 200) << state;
    EXPECT_EQ(world.q->Movement, QueenMove_Standby) << state;
    EXPECT_NE(keyframes, 0u) << "stopped on a footfall";
  }
}

TEST(QueenMoves, StepingKeepsThePlantedFootStillAndNeverStepsBack) {
  for (int32_t slip : {100, -100}) {
    QueenWorld world("temple", MovesQueenAt, {26000, 0, 20000});
    Queen_PlantFoot(world.queen, 1);
    HModelSection* foot = world.q->PlantedFootSection;
    ASSERT_NE(foot, nullptr);
    // This makes the planted foot appear to have slipped: with 100, the recorded spot lies 100
    // units ahead of where the foot is now, and with -100 the same distance behind.
    world.q->PlantedFootPosition = npc_vec::Plus(foot->WorldPosition, {0, 0, slip});
    Queen_StepOnPlantedFoot(world.queen);
    if (slip > 0) {
      // Dividing the slip by the frame time gives the speed that covers exactly those 100 units in
      // one frame, bringing the foot back over its spot.
      EXPECT_EQ(world.queen->DynPtr->Velocity.z, Fixed_Div(slip, FrameTime));
      EXPECT_EQ(world.queen->DynPtr->Velocity.x, 0);
    } else {
      // A backward correction is dropped, and the planted spot is taken again from the foot's
      // present position so that the error does not build up over later frames.
      EXPECT_TRUE(npc_vec::IsZero(world.queen->DynPtr->Velocity));
      EXPECT_EQ(world.q->PlantedFootPosition.z, foot->WorldPosition.z);
    }
  }
}

// Once her butt has landed she reconsiders on her feet, free to move again.
TEST(QueenMoves, AfterTheButtSheStandsAndReconsiders) {
  QueenWorld world("temple", MovesQueenAt, {26000, 0, -18000});
  world.q->Manoeuvre = QueenManoeuvre_Engage;
  world.q->Movement = QueenMove_ButtAttack;
  world.q->MovementPhase = 0;
  world.q->PlantedFoot = 0;
  int frames = 0;
  while (world.q->Movement == QueenMove_ButtAttack && frames < 200) {
    world.Move(), ++frames;
    // This also covers the frame on which the attack ends, so no speed carries over into Standby.
    EXPECT_TRUE(npc_vec::IsZero(world.queen->DynPtr->Velocity));
  }
  EXPECT_LT(frames, 200);
  EXPECT_GT(frames, 10);  // the butt's sequence ran first
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider);
  EXPECT_EQ(world.q->Movement, QueenMove_Standby);
  EXPECT_EQ(world.q->PlantedFoot, 1);
}

TEST(QueenMoves, TheClimbCurve) {
  struct Case {
    int32_t t;
    Vector offset;
  };
  // The curve is two moves with a rest at each end: y goes from 0 to -6771 between 7597 and 16146,
  // then x and z travel until 42740. At 29442, halfway through the second move, x and z are at
  // half their final values.
  for (const Case& c : {Case{7597, {0, 0, 0}}, Case{12000, {0, -3486, 0}}, Case{16146, {0, -6771, 0}},
                        Case{29442, {-1632, -6771, -185}}, Case{42740, {-3266, -6771, -372}},
                        Case{65535, {-3266, -6771, -372}}}) {
    const Vector o = Queen_ClimbOffset(c.t);
    EXPECT_NEAR(o.x, c.offset.x, 1) << c.t;
    EXPECT_NEAR(o.y, c.offset.y, 1) << c.t;
    EXPECT_NEAR(o.z, c.offset.z, 1) << c.t;
  }
}

TEST(QueenMoves, TheClimbLiftsHerOutThenSheStandsAndReconsiders) {
  // Negative y is up, so starting at 6771 and rising by 6771 brings her to height 0.
  QueenWorld world("hangar", {36000, 6771, -10101}, {26000, 0, -10000});
  world.Frame();
  world.q->Manoeuvre = QueenManoeuvre_ClimbOut;
  world.q->AirlockExit = 1;
  world.q->Movement = QueenMove_Climbing;
  world.q->MovementPhase = 0;
  const Vector start = world.queen->DynPtr->Position;
  int frames = 0;
  while (world.q->Movement == QueenMove_Climbing && frames < 400) {
    world.Move(), ++frames;
    // The move that finishes the climb has already put the flags back, so they are checked only
    // while she is still climbing.
    if (world.q->Movement == QueenMove_Climbing) {
      EXPECT_FALSE(world.queen->DynPtr->Flags & DynFlag_Gravity);
      EXPECT_TRUE(world.queen->DynPtr->Flags & DynFlag_Pusher);
    }
  }
  EXPECT_LT(frames, 400);
  EXPECT_EQ(world.q->Movement, QueenMove_Standby);
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider);
  EXPECT_TRUE(world.queen->DynPtr->Flags & DynFlag_Gravity);
  EXPECT_FALSE(world.queen->DynPtr->Flags & DynFlag_Pusher);
  EXPECT_EQ(world.q->PlantedFoot, 1);
  // The whole displacement equals the last offset of the climb curve, which shows that the offsets
  // are applied from the start point and do not add up frame by frame.
  const Vector moved = npc_vec::Minus(world.queen->DynPtr->Position, start);
  EXPECT_NEAR(moved.x, -3266, 2);
  EXPECT_NEAR(moved.y, -6771, 2);
  EXPECT_NEAR(moved.z, -372, 2);
}

}  // namespace
