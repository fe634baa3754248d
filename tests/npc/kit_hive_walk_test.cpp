// Walkers find their way through the kit's hive in play, under the real
// dynamics at 30 frames a second: from the lair down the corridors and
// through the proximity door to the arena, smashing the breakable crate
// and going round the heavy one and the arena's pillar; across the lair
// by its waypoints, round the ledge; and, far, hop by hop along the
// player's trail from the lair to the door of the arena.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "support/kit_hive_fixture.h"
#include "support/npc_walker.h"
#include "npc/bh_ais_waypoint.h"

namespace {

using namespace kit_hive;
using npc_test::WalkerData;

class KitHiveWalk : public npc_test::KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    Dynamics_Reset();
    // Objects made near get their shapes, which the walker runs into.
    Flow.MakeModuleObject = MakeModuleObject;
    player_ = KitTemple_MakeObjects();
    QuietHive();
    ASSERT_NE(player_, nullptr);
    // As the level start leaves them: near where the player sees.
    ObjectVisibility_InitAll();
    npc_test::WalkerRow();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    FrameTime = UnscaledFrameTime = 4096;
    KitHiveTest::TearDown();
  }

  // The objects of the level of that inanimate kind.
  static StrategyBlock* Crate(int kind) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == 39 && static_cast<const InanimateData*>(sb->DataPtr)->Kind == kind) return sb;
    }
    return nullptr;
  }

  // One game frame of what the walk needs, as the game frame orders it.
  static void Frame() {
    ++FrameCounter;
    RouteSearchNumber = 0;
    UpdateModuleVisibility();
    UpdatePheromoneSystem();
    CountNpcsPerAIModule();
    Behaviours_RunAll();
    StrategyBlock_RemoveMarked();
    Dynamics_UpdateAll();
  }

  StrategyBlock* player_ = nullptr;
};

TEST_F(KitHiveWalk, AWalkerGoesFromTheLairToTheArenaWithinAMinute) {
  StrategyBlock* breakable = Crate(0);
  StrategyBlock* heavy = Crate(1);
  ASSERT_TRUE(breakable && heavy);
  const Vector arenaPoint = {ArenaX - 2500, 0, -2500};
  StrategyBlock* walker =
      npc_test::MakeWalker({LairX + 6000, 0, 0}, {KitAI(Corridor2), KitAI(Arena)}, arenaPoint);
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(walker->containingModule, Kit(Lair));
  WalkerData* w = npc_test::WalkerOf(walker);
  // The rooms it walked through, in order.
  std::string rooms = Kit(Lair)->NameText;
  int frames = 0;
  for (const int limit = 60 * 30; frames < limit && !w->Arrived; ++frames) {
    Frame();
    const Module* m = walker->containingModule;
    if (m && m->NameText && rooms.substr(rooms.rfind(' ') + 1) != m->NameText) rooms += std::string(" ") + m->NameText;
  }
  EXPECT_TRUE(w->Arrived) << "after " << frames << " frames at " << walker->DynPtr->Position.x << " "
                          << walker->DynPtr->Position.z << " through " << rooms;
  EXPECT_EQ(rooms, "lair corr6 corr5 corr4 corr3 corr2 corr1 hivedoor arena");
  EXPECT_EQ(walker->containingModule, Kit(Arena));
  EXPECT_FALSE(w->EverBlocked) << "blocked " << w->LongestBlockedRun << " frames running";
  // The breakable crate is gone, the heavy one stands where it stood.
  EXPECT_EQ(Crate(0), nullptr);
  EXPECT_EQ(Crate(1), heavy);
  EXPECT_EQ(heavy->DynPtr->Position.x, LairX + CrateKind1X);
  EXPECT_GE(w->AvoidancesStarted, 2);  // the heavy crate and the pillar
}

TEST_F(KitHiveWalk, AWalkerCrossesTheLairByItsWaypointsRoundTheLedge) {
  // North of the ledge, bound for a point south-west of it: the straight
  // line cuts the ledge's corner.
  const Vector target = {LairX + 1000, 0, -6000};
  StrategyBlock* walker = npc_test::MakeWalker({LairX + 5500, 0, -1800}, {KitAI(Lair)}, target);
  ASSERT_NE(walker, nullptr);
  DisplayBlock* d = walker->DisplayPtr;
  d->MinX = d->MinZ = -450, d->MaxX = d->MaxZ = 450, d->MinY = -1950, d->MaxY = 0;
  WalkerData* w = npc_test::WalkerOf(walker);
  w->ByWaypoints = true;
  WaypointState_Clear(&w->Marine.Waypoints);
  bool byTheMiddle = false, overTheLedge = false;
  int frames = 0;
  for (const int limit = 20 * 30; frames < limit && !w->Arrived; ++frames) {
    Frame();
    const Vector at = {walker->DynPtr->Position.x - LairX, 0, walker->DynPtr->Position.z};
    byTheMiddle |= std::abs(at.x) < 1500 && std::abs(at.z) < 1500;
    overTheLedge |= at.x + 450 > LedgeX0 && at.z - 450 < LedgeZ1 && at.z + 450 > LedgeZ0;
  }
  EXPECT_TRUE(w->Arrived) << "after " << frames << " frames at " << walker->DynPtr->Position.x - LairX << " "
                          << walker->DynPtr->Position.z;
  EXPECT_EQ(walker->containingModule, Kit(Lair));
  EXPECT_GT(w->FramesByWaypoints, 0);
  EXPECT_TRUE(byTheMiddle);
  EXPECT_FALSE(overTheLedge);
  EXPECT_EQ(w->AvoidancesStarted, 0);
  EXPECT_FALSE(w->EverBlocked);
}

TEST_F(KitHiveWalk, AFarWalkerFollowsThePlayersTrailFromTheLairToTheArenasDoor) {
  npc_test::FarWalkerRow();
  InitPheromoneSystem();
  StrategyBlock* walker = npc_test::MakeFarWalker({LairX + 4000, 0, 4000});
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(walker->containingModule, Kit(Lair));
  // The player stands in the arena near its door, which therefore stays
  // open once it has opened.
  player_->DynPtr->Position.x = player_->DisplayPtr->Position.x = ArenaX + ArenaSize / 2 - 2500;
  ASSERT_EQ(Module_FindContaining(&player_->DynPtr->Position, nullptr), Kit(Arena));
  std::string rooms = Kit(Lair)->NameText;
  int frames = 0;
  for (const int limit = 30 * 30; frames < limit && walker->containingModule != Kit(HiveDoor); ++frames) {
    Frame();
    const Module* m = walker->containingModule;
    if (m && m->NameText && rooms.substr(rooms.rfind(' ') + 1) != m->NameText) rooms += std::string(" ") + m->NameText;
    ASSERT_EQ(walker->DisplayPtr, nullptr);
  }
  EXPECT_EQ(walker->containingModule, Kit(HiveDoor)) << "after " << frames << " frames, through " << rooms;
  EXPECT_EQ(rooms, "lair corr6 corr5 corr4 corr3 corr2 corr1 hivedoor");
  EXPECT_EQ(npc_test::FarWalkerOf(walker)->Hops, 7);
  // It faces the way it went: toward the arena, -x.
  EXPECT_EQ(walker->DynPtr->Angles.y, 3072);
}

}  // namespace
