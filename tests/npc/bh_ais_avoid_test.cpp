// Obstacle detection and avoidance: the blocked count, the side step, the
// reversal test, smashing breakable objects, and the three phases of the
// avoidance manoeuvre with its probe search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_inanimate.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "npc/bh_ais_avoid.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"

using npc_test::NpcTestWorld;

namespace {

// One room shown (so rays meet its walls), the NPC in it facing +z,
// walking at 4000.
struct Room {
  NpcTestWorld w;
  StrategyBlock* npc = nullptr;
  explicit Room(int type = 4, int32_t half = 4000, Vector at = {0, -100, 0}) {
    w.AddRoom({0, 0, 0}, {half, 3000, half});
    w.Build();
    w.ShowRoom(1);
    npc = w.AddObject(type, at, true);
    npc->DynPtr->Velocity = {0, 0, 4000};
  }
  // The contacts the last dynamics step reported for the NPC.
  void Contacts(const std::vector<CollisionReport>& reports) {
    DynBlock_ResetReports();
    npc->DynPtr->Reports = nullptr;
    for (const CollisionReport& r : reports) {
      CollisionReport* added = Dynamics_AddCollisionReport(npc->DynPtr);
      ASSERT_NE(added, nullptr);
      added->Obstacle = r.Obstacle;
      added->Normal = r.Normal;
    }
  }
  // An object of the type standing in the room, near.
  StrategyBlock* Thing(int type, void* data = nullptr) {
    StrategyBlock* sb = w.AddObject(type, {0, -100, 1000}, true, data);
    sb->Damage = {100 * ONE_FIXED, 0, 0, 0};
    return sb;
  }
};

// A contact whose normal gives dot with the motion (+z).
CollisionReport Facing(int32_t dot, StrategyBlock* obstacle = nullptr) {
  return {obstacle, {46341, 0, dot}, {}, nullptr};
}

// ------------------------------------------------------------ blocked test

TEST(NpcBlocked, TheEleventhFrameAgainstAWallBlocksAndRestartsTheCount) {
  Room r;
  r.Contacts({Facing(-46342)});
  int32_t count = 0;
  uint32_t flags = 0xF0;
  StrategyBlock* obstacle = r.npc;
  for (int frame = 1; frame <= 10; ++frame) {
    NearAi_CheckBlocked(r.npc, &count, &flags, &obstacle);
    EXPECT_EQ(count, frame);
    EXPECT_EQ(flags, 0xF0u) << frame;
    EXPECT_EQ(obstacle, nullptr);
  }
  NearAi_CheckBlocked(r.npc, &count, &flags, &obstacle);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(flags, 0xF0u | NpcBlocked | NpcBlockedReport);
  EXPECT_EQ(obstacle, nullptr);
  // A frame without contact clears the bits and the count.
  r.Contacts({});
  count = 4;
  NearAi_CheckBlocked(r.npc, &count, &flags, &obstacle);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(flags, 0xF0u);
}

TEST(NpcBlocked, WhatCountsTowardABlock) {
  struct Case {
    const char* what;
    int obstacleType;  // 0 the level
    int32_t dot;
    uint32_t flagsAfterEleven;
    bool handedBack;
  };
  const Case cases[] = {
      {"a wall at 45 degrees", 0, -46341, 0, false},
      {"a wall along the motion", 0, 30000, 0, false},
      {"an object whatever its normal", 30, 30000, NpcBlocked | NpcBlockedReport, false},
      {"its own kind", 4, -65536, NpcBrushedOwnKind | NpcBlockedReport, false},
      {"the player", 1, -65536, 0, false},
      {"an intact crate", 39, -65536, NpcBlockedBreakable | NpcBlockedReport, true},
  };
  for (const Case& c : cases) {
    Room r;
    InanimateData crate{};
    StrategyBlock* obstacle = nullptr;
    if (c.obstacleType == 1)
      obstacle = r.w.AddPlayer({0, -100, 1000});
    else if (c.obstacleType)
      obstacle = r.Thing(c.obstacleType, c.obstacleType == 39 ? &crate : nullptr);
    r.Contacts({Facing(c.dot, obstacle)});
    int32_t count = 0;
    uint32_t flags = 0;
    StrategyBlock* out = nullptr;
    for (int frame = 0; frame < 11; ++frame) NearAi_CheckBlocked(r.npc, &count, &flags, &out);
    EXPECT_EQ(flags, c.flagsAfterEleven) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(out, c.handedBack ? obstacle : nullptr) << c.what;
  }
}

TEST(NpcBlocked, StandingStillRestartsTheCount) {
  Room r;
  r.Contacts({Facing(-65536)});
  int32_t count = 7;
  uint32_t flags = NpcBlockedBits;
  StrategyBlock* out = nullptr;
  r.npc->DynPtr->Velocity = {};
  NearAi_CheckBlocked(r.npc, &count, &flags, &out);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(flags, 0u);
}

TEST(NpcSideStep, TheLeftStepWinsOnlyWhenStrictlyFreer) {
  struct Case {
    int32_t x;    // across the room, its walls at -4000 and 4000
    int32_t side; // +1 toward +x, -1 toward -x
  };
  for (const Case& c : {Case{0, -1}, Case{-1000, 1}, Case{1000, -1}}) {
    Room r(4, 4000, {c.x, -100, 0});
    Vector out{};
    Npc_ChooseSideStep(r.npc, &out, NpcBlocked);
    EXPECT_EQ(out.x > 0 ? 1 : -1, c.side) << c.x;
    // To the side and a little back.
    EXPECT_LT(out.z, 0) << c.x;
    EXPECT_GT(std::abs(out.x), 4 * std::abs(out.z) - 100) << c.x;
  }
  Room r;
  Vector out{1, 2, 3};
  Npc_ChooseSideStep(r.npc, &out, 0xF0);
  EXPECT_TRUE(Vector_Equal(out, {0, 0, 0}));
  r.npc->containingModule = nullptr;
  Npc_ChooseSideStep(r.npc, &out, NpcBlocked);
  EXPECT_TRUE(Vector_Equal(out, {0, 0, 0}));
}

TEST(NpcReversal, TwoReversalsTowardOneTargetAreReportedOnTheSecond) {
  const Vector ahead = {0, 0, 65536};
  const Vector back = {34044, 0, -56001};       // dot with ahead -56001
  const Vector almostBack = {34046, 0, -56000};  // dot with ahead -56000
  const Vector t1 = {100, 0, 100}, t2 = {200, 0, 200};
  struct Step {
    const Vector* target;
    const Vector* direction;
    int answer;
    int reversals;
  };
  const std::vector<std::vector<Step>> runs = {
      {{&t1, &ahead, 0, 0}, {&t1, &back, 0, 1}, {&t1, &ahead, 1, 0}, {&t1, &back, 0, 1}},
      {{&t1, &ahead, 0, 0}, {&t1, &almostBack, 0, 0}, {&t1, &ahead, 0, 0}},
      {{&t1, &ahead, 0, 0}, {&t1, &back, 0, 1}, {&t2, &ahead, 0, 0}, {&t2, &back, 0, 1}},
  };
  for (size_t run = 0; run < runs.size(); ++run) {
    NpcNavigation nav{};
    for (size_t i = 0; i < runs[run].size(); ++i) {
      const Step& s = runs[run][i];
      EXPECT_EQ(NearAi_DetectDirectionFlip(&nav, s.target, s.direction), s.answer) << run << ":" << i;
      EXPECT_EQ(nav.Reversals, s.reversals) << run << ":" << i;
      EXPECT_TRUE(Vector_Equal(nav.LastSteeringDirection, *s.direction));
    }
  }
}

// ------------------------------------------------------------- avoidance

TEST(NpcAvoidance, CreaturesSmashAnyCrateAndOthersOnlyTheBreakableKind) {
  struct Case {
    int npcType;  // 4 smashes with ammunition 55, 8 with 25
    int32_t kind;
    int answer;
  };
  for (const Case& c : {Case{4, 1, 0}, Case{4, 0, 0}, Case{8, 0, 0}, Case{8, 1, 1}}) {
    Room r(c.npcType);
    InanimateData data{};
    data.Kind = c.kind;
    StrategyBlock* crate = r.Thing(39, &data);
    r.Contacts({Facing(-65536, crate)});
    NpcAvoidance a{};
    NearAi_ResetAvoidance(r.npc, &a);
    EXPECT_EQ(a.SmashAmmo, c.npcType == 4 ? 55 : 25);
    EXPECT_EQ(NearAi_DetectObstacle(r.npc, &a), c.answer) << c.npcType << " kind " << c.kind;
    EXPECT_EQ(a.Phase, c.answer) << c.npcType << " kind " << c.kind;
    EXPECT_EQ(crate->Damage.Health < 100 * ONE_FIXED, c.answer == 0) << c.npcType << " kind " << c.kind;
  }
}

TEST(NpcAvoidance, TheFirstContactStartsASideStepOfThreeThousandFromSceneryAndTwoFromAnObject) {
  struct Case {
    const char* what;
    int obstacle;  // 0 the level, 1 an object, 2 a door drawn as its module
    int32_t distance;
  };
  for (const Case& c : {Case{"level", 0, 3000}, Case{"object", 1, 2000}, Case{"module object", 2, 3000}}) {
    Room r;
    StrategyBlock* obstacle = nullptr;
    if (c.obstacle == 1) obstacle = r.Thing(30);
    if (c.obstacle == 2) {
      // The door's module shown again, now with the door drawn as it.
      obstacle = r.w.AddDoor(1, 12, 3);
      DisplayBlock_Free(r.w.Room(1)->DisplayPtr);
      r.w.ShowRoom(1);
    }
    // Two contacts: the object's (first) and a glancing one that does not count.
    r.Contacts({Facing(-50000, obstacle), Facing(-20000)});
    NpcAvoidance a{};
    ASSERT_EQ(NearAi_DetectObstacle(r.npc, &a), 1) << c.what;
    EXPECT_EQ(a.Phase, 1);
    EXPECT_EQ(a.Obstacle, obstacle) << c.what;
    EXPECT_EQ(a.DistanceToGo, c.distance) << c.what;
    EXPECT_EQ(a.Timer, 5 * ONE_FIXED);
    EXPECT_TRUE(Vector_Equal(a.StartPosition, r.npc->DynPtr->Position));
    EXPECT_TRUE(Vector_Equal(a.BlockedDirection, {0, 0, 65536}));
    EXPECT_EQ(a.ProbeStep, 0);
    EXPECT_FALSE(Vector_Equal(a.AvoidDirection, {0, 0, 0})) << c.what;
  }
}

TEST(NpcAvoidance, EachFurtherContactMovesThePhaseOnAndTheAvoidedObjectIsIgnoredWhileSideStepping) {
  Room r;
  StrategyBlock* thing = r.Thing(30);
  NpcAvoidance a{};
  r.Contacts({Facing(-60000, thing)});
  ASSERT_EQ(NearAi_DetectObstacle(r.npc, &a), 1);
  ASSERT_EQ(a.Phase, 1);
  // The same object again changes nothing; a wall moves on to phase 2.
  EXPECT_EQ(NearAi_DetectObstacle(r.npc, &a), 0);
  EXPECT_EQ(a.Phase, 1);
  r.Contacts({Facing(-60000)});
  a.Timer = ONE_FIXED;
  EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
  EXPECT_EQ(a.Phase, 2);
  EXPECT_EQ(a.Timer, 5 * ONE_FIXED);
  // Phase 2: any contact starts the probe search.
  r.Contacts({Facing(-60000, thing)});
  EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
  EXPECT_EQ(a.Phase, 3);
  EXPECT_EQ(a.ProbeStep, 0);
  EXPECT_TRUE(Vector_Equal(a.ProbeOrigin, r.npc->DynPtr->Position));
}

TEST(NpcAvoidance, ASideStepEndsPastTheDistanceToGoOrProbesWhenItsTimeRunsOut) {
  Room r;
  NpcAvoidance a{};
  r.Contacts({Facing(-60000)});
  ASSERT_EQ(NearAi_DetectObstacle(r.npc, &a), 1);
  r.Contacts({});
  // 3000 away is not past it; 3001 is.
  r.npc->DynPtr->Position.x += 3000;
  EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
  r.npc->DynPtr->Position.x += 1;
  EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Done);
  EXPECT_EQ(a.Phase, 0);

  r.npc->DynPtr->Position.x = 0;
  r.Contacts({Facing(-60000)});
  ASSERT_EQ(NearAi_DetectObstacle(r.npc, &a), 1);
  r.Contacts({});
  FrameTime = ONE_FIXED;
  for (int second = 1; second <= 4; ++second) {
    EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
    EXPECT_EQ(a.Phase, 1) << second;
  }
  EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
  EXPECT_EQ(a.Phase, 3);
  FrameTime = 4096;
}

TEST(NpcAvoidance, TheProbeSearchTakesNineFramesThenWalksTheFreestWayOrFailsInACloset) {
  struct Case {
    int32_t half;
    bool found;
  };
  // A closet 2800 square: no wall lies 2000 or more from its middle.
  for (const Case& c : {Case{4000, true}, Case{1400, false}}) {
    Room r(4, c.half);
    r.Contacts({});
    NpcAvoidance a{};
    NearAi_ResetAvoidance(r.npc, &a);
    NearAi_ChooseAvoidanceDirection(r.npc, &a);
    EXPECT_TRUE(Vector_Equal(a.ProbeDirection, {0, 0, 65536}));
    for (int frame = 1; frame <= 9; ++frame) {
      EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
      EXPECT_EQ(a.ProbeStep, frame);
    }
    // The nine turns of 22.5 degrees go round half a turn and a step.
    EXPECT_NEAR(a.ProbeDirection.z, -60547, 60);
    EXPECT_NE(a.BestProbeStep, 0);
    const int answer = NearAi_AvoidObstacle(r.npc, &a);
    EXPECT_EQ(answer, c.found ? Avoidance_Going : Avoidance_Failed) << c.half;
    if (!c.found) {
      EXPECT_EQ(a.Phase, 0);
      continue;
    }
    EXPECT_EQ(a.ProbeStep, 10);
    EXPECT_GE(a.BestFreeDistance, 4000);
    EXPECT_TRUE(Vector_Equal(a.AvoidDirection, a.BestProbeDirection));

    // Walking it: done past half the best free distance from where probing began.
    a.StartPosition = a.ProbeOrigin;
    a.DistanceToGo = 3000;
    r.npc->DynPtr->Position.x += a.BestFreeDistance / 2;
    EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Going);
    NpcAvoidance walking = a;
    r.npc->DynPtr->Position.x += 1;
    EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &a), Avoidance_Done);
    EXPECT_EQ(a.Phase, 0);
    // A contact while walking fails it.
    r.Contacts({Facing(-60000)});
    EXPECT_EQ(NearAi_AvoidObstacle(r.npc, &walking), Avoidance_Failed);
    EXPECT_EQ(walking.Phase, 0);
  }
}

TEST(NpcAvoidance, TheGroundPlaneDropsTheGravityComponent) {
  Room r;
  Vector v = {3000, 4000, 0};
  Npc_ProjectOntoGroundPlane(r.npc, &v);
  EXPECT_TRUE(Vector_Equal(v, {65536, 0, 0}));
  r.npc->DynPtr->Flags &= ~DynFlag_WorldGravity;
  r.npc->DynPtr->GravityDirection = {65536, 0, 0};
  v = {3000, 4000, 0};
  Npc_ProjectOntoGroundPlane(r.npc, &v);
  EXPECT_TRUE(Vector_Equal(v, {0, 65536, 0}));
}

}  // namespace
