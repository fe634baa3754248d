// A walker finds its way through the kit's hive in play: from the lair
// down the corridors and through the proximity door to the arena, under
// the real dynamics at 30 frames a second, smashing the breakable crate
// and going round the heavy one and the arena's pillar.
#include <gtest/gtest.h>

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

}  // namespace
