// The kit's hangar played to its airlock ending under the real dynamics at
// 30 frames a second: the queen waits in the pit under the open upper
// hatch; the player, shut in the locker, opens the lower hatch; the wind
// takes her down the shaft, she dies there, and the level is complete.
#include <gtest/gtest.h>

#include <string>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/los.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/level_services.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/npcfiles.h"
#include "kit_hangar_layout.h"
#include "kit_temple_stage.h"
#include "npc/bh_ais.h"
#include "npc/bh_queen.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"
#include "../kez/support/kit_temple_fixture.h"

// A namespace of its own keeps the hangar's layout names from meeting the
// hive's where the tests are compiled together.
namespace hangar_test {
namespace {

using namespace kit_hangar;

class KitHangar : public kez_test::LevelServicesTest {
 protected:
  void SetUp() override {
    kez_test::LevelServicesTest::SetUp();
    objects_.SetUp();
    kez_test::KitData();
    // Her model file, which a level copy otherwise leaves unloaded.
    Level.LoadNPCsForLevel = LoadNPCsForLevel;
    ASSERT_TRUE(KitLevel_Load("hangar"));
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "hangar");
    LinkModuleVisibilityLists();
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    Dynamics_Reset();
    Flow.MakeModuleObject = MakeModuleObject;
    player_ = KitTemple_MakeObjects();
    ASSERT_NE(player_, nullptr);
    ObjectVisibility_InitAll();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    FrameTime = UnscaledFrameTime = 4096;
    objects_.TearDown();
    KillFarModuleLocs();
    KitTemple_Unload();
    UnloadAllNPCs();
    CurrentLevelName[0] = 0;
    QueenLevel = {};
    QueenLevel.ObjectCount = -1;
    kez_test::LevelServicesTest::TearDown();
  }

  static StrategyBlock* Named(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->NameText && std::string(ActiveStrategyBlocks[i]->NameText) == name)
        return ActiveStrategyBlocks[i];
    return nullptr;
  }
  static StrategyBlock* Queen() {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 5) return ActiveStrategyBlocks[i];
    return nullptr;
  }

  static void Frame() {
    ++FrameCounter;
    UpdateModuleVisibility();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    Dynamics_UpdateAll();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  kez_test::KitTempleObjects objects_;
  StrategyBlock* player_ = nullptr;
};

TEST_F(KitHangar, FromTheLockerTheAirlockIsSeenThroughItsWindowOnly) {
  UpdateModuleVisibility();
  // Looks from just inside the locker's +x wall, beside its door, at the
  // queen's middle on the pit's floor: at the window's height (a standing
  // player's eye is about 2100 above the floor) the look runs under the
  // hall into the pit; below or above it the locker's wall stops it.
  struct Case {
    int height;
    bool through;
  };
  for (const Case& c : {Case{1000, true}, Case{2100, true}, Case{LockerWindowLow + 100, true}, Case{LockerWindowLow - 100, false},
                        Case{LockerWindowHigh + 100, false}}) {
    SCOPED_TRACE(c.height);
    const Vector from = {LockerX1 - 30, LockerFloorY - c.height, LockerWindowZ0 + 20};
    Vector toward = {QueenX - from.x, PitFloor - 1300 - from.y, QueenZ - from.z};
    Vector_NormaliseFixed(&toward);
    Los_FirstHit(&toward, &from, 0, nullptr);
    if (c.through) {
      EXPECT_GT(LosHit.Point.x, PitX0);
      EXPECT_GT(LosHit.Point.z, PitZ0);
      EXPECT_GT(LosHit.Point.y, 0) << "below the hall's floor";
    } else {
      EXPECT_LT(LosHit.Point.x, LockerX1 + 1);
    }
  }
}

TEST_F(KitHangar, ThePlayerClimbsTheLockersStepsIntoTheHall) {
  // The locker's floor is sunk below the hall's: with its door open, a
  // player walking +x at the door's z goes up the steps and through.
  StrategyBlock* locker = Named("locker door");
  ASSERT_NE(locker, nullptr);
  Behaviour_SendRequest(locker, 1, player_);
  DynBlock* d = player_->DynPtr;
  d->Position = d->PrevPosition = {StartX, d->Position.y, LockerDoorZ};
  for (int f = 0; f < 8 * 30; ++f) {
    ++FrameCounter;
    UpdateModuleVisibility();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    d->Velocity = {8000, d->Velocity.y, 0};
    Dynamics_UpdateAll();
  }
  EXPECT_GT(d->Position.x, HallX0 + 1000);
  EXPECT_LT(d->Position.y, 0) << "on the hall's floor";
  EXPECT_TRUE(d->Flags & DynFlag_OnGround);
}

TEST_F(KitHangar, ThePlayerShutInTheLockerBlowsTheQueenOutAndTheLevelEnds) {
  StrategyBlock* queen = Queen();
  ASSERT_NE(queen, nullptr);
  auto* q = static_cast<QueenStatus*>(queen->DataPtr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(queen->DynPtr->Position.x, QueenX);
  EXPECT_TRUE(Queen_InAirlockBox(&queen->DynPtr->Position));
  EXPECT_TRUE(Queen_InBox(QueenLockerBox, &player_->DynPtr->Position));
  StrategyBlock* lower = Named("a3door");
  StrategyBlock* locker = Named("locker door");
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(locker, nullptr);

  npc_test::LogCapture log;
  PlayerTraceEnabled = 1;
  // The upper hatch opens as the level starts; her objects are found.
  Frames(3 * 30);
  EXPECT_EQ(QueenLevel.ObjectCount, 3);
  EXPECT_EQ(QueenLevel.FirstDoor, Named("a1door"));
  EXPECT_EQ(QueenLevel.SecondDoor, lower);
  EXPECT_EQ(QueenLevel.LockerDoor, locker);
  EXPECT_EQ(QueenLevel.FirstDoorOpen, 1);
  EXPECT_EQ(QueenLevel.SecondDoorOpen, 0);
  EXPECT_NE(q->Manoeuvre, QueenManoeuvre_Dead);
  EXPECT_EQ(Kez.StateFlags & LevelCompleted, 0);

  // The locker's door shut (it starts so), the lower hatch opened.
  ASSERT_TRUE(Queen_LockerClosed());
  Behaviour_SendRequest(lower, 1, player_);
  int frames = 0;
  while (frames < 60 * 30 && !(Kez.StateFlags & LevelCompleted)) Frame(), ++frames;
  PlayerTraceEnabled = 0;
  EXPECT_TRUE(Kez.StateFlags & LevelCompleted) << "after " << frames << " frames, the queen at "
                                               << queen->DynPtr->Position.x << " " << queen->DynPtr->Position.y
                                               << " " << queen->DynPtr->Position.z;
  EXPECT_EQ(q->Manoeuvre, QueenManoeuvre_Dead);
  EXPECT_GT(queen->DynPtr->Position.y, QueenFallOutLine);
  EXPECT_EQ(log.Starting("NPC: queen queen dies").size(), 1u);
  // The player, shut in, is unhurt.
  EXPECT_TRUE(Queen_InBox(QueenLockerBox, &player_->DynPtr->Position));
  EXPECT_GT(player_->Damage.Health, 0);
}

}  // namespace
}  // namespace hangar_test
