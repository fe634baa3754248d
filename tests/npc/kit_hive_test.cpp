// The kit's hive through the real loader: the rooms the NPC services tell
// apart, its far positions and its visibility lists.
#include <gtest/gtest.h>

#include "engine/module.h"
#include "kez/PVisible.h"
#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_ais.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/pheromone.h"
#include "support/kit_hive_fixture.h"
#include "kit_temple_stage.h"

namespace {

using namespace kit_hive;

class KitHive : public npc_test::KitHiveTest {};

TEST_F(KitHive, EachRoomIsWhatItsNameSays) {
  ASSERT_EQ(Named("arena"), Kit(Arena));
  ASSERT_EQ(Named("duct"), Kit(Duct));
  EXPECT_TRUE(Kit(Duct)->Flags & Module_Low);
  EXPECT_TRUE(Kit(Gallery)->Flags & Module_NoPortalSteering);
  EXPECT_FALSE(Kit(Lair)->Flags & (Module_Low | Module_NoPortalSteering));
  // The annex's two rooms make one AI module, the master first.
  EXPECT_EQ(KitAI(AnnexSlave), KitAI(Annex));
  EXPECT_EQ(KitAI(Annex)->Modules[0], Kit(Annex));
  EXPECT_EQ(KitAI(Annex)->Modules[1], Kit(AnnexSlave));
  // Only an Ozrak enters the duct from the lair, or leaves it.
  EXPECT_FALSE(AIModule_CanPass(KitAI(Duct), KitAI(Lair), 0));
  EXPECT_TRUE(AIModule_CanPass(KitAI(Duct), KitAI(Lair), 1));
  EXPECT_FALSE(AIModule_CanPass(KitAI(Lair), KitAI(Duct), 0));
  EXPECT_TRUE(AIModule_CanPass(KitAI(Corridor2), KitAI(Corridor1), 0));
  // The lair's waypoints.
  ASSERT_NE(KitAI(Lair)->Waypoints, nullptr);
  EXPECT_EQ(KitAI(Lair)->Waypoints->NumWaypoints, 9);
  int modeOne = 0, randomPoint = 0;
  for (int i = 0; i < 9; ++i)
    for (int k = 0; k < KitAI(Lair)->Waypoints->Waypoints[i].NumLinks; ++k) {
      const int32_t flags = KitAI(Lair)->Waypoints->Waypoints[i].Links[k].Flags;
      modeOne += (flags & WaypointLinkFlag_ModeOneOnly) != 0;
      randomPoint += (flags & WaypointLinkFlag_RandomPoint) != 0;
    }
  EXPECT_EQ(modeOne, 4);  // onto the ledge and off it, both ways
  EXPECT_EQ(randomPoint, 2);
}

TEST_F(KitHive, TheLairsCheapestChainChangesAsItsWaypointsGrowHeavier) {
  WaypointHeader* set = KitAI(Lair)->Waypoints;
  ASSERT_NE(set, nullptr);
  Waypoint* wp = set->Waypoints;
  // The ledge's waypoint stands on it.
  EXPECT_EQ(KitAI(Lair)->Position.y + wp[LedgeWaypoint].Centre.y, -LedgeHeight - AboveFloor);
  WaypointRoute r{};
  // From the middle of the -x side to the middle of the -z side: round
  // either corner, at equal cost; a weight more on the one taken turns the
  // next search the other way.
  Waypoint_ClearLastRoute(0);
  ASSERT_EQ(Waypoint_FindRoute(set, &r, &wp[3], &wp[1]), 1);
  EXPECT_EQ(r.Cost, 6);
  Waypoint* first = r.Next;
  ASSERT_TRUE(first == &wp[0] || first == &wp[4]);
  ++first->Cost;
  ASSERT_EQ(Waypoint_FindRoute(set, &r, &wp[3], &wp[1]), 1);
  EXPECT_EQ(r.Cost, 6);
  EXPECT_NE(r.Next, first);
  // From the +x side past the ledge: round it by the middle, unless a
  // climber takes the ledge when the middle has grown heavier.
  ASSERT_EQ(Waypoint_FindRoute(set, &r, &wp[5], &wp[1]), 1);
  EXPECT_EQ(r.Next, &wp[4]);
  wp[4].Cost = 9;
  ASSERT_EQ(Waypoint_FindRoute(set, &r, &wp[5], &wp[1]), 1);
  EXPECT_EQ(r.Next, &wp[4]);
  Waypoint_ClearLastRoute(1);
  ASSERT_EQ(Waypoint_FindRoute(set, &r, &wp[5], &wp[1]), 1);
  EXPECT_EQ(r.Next, &wp[LedgeWaypoint]);
  EXPECT_EQ(r.Cost, 6);
  Waypoint_ClearLastRoute(0);
}

TEST_F(KitHive, FarPositionsComeFiveToARoomButNoneInTheShortCorridorOrADoor) {
  struct Case {
    int module, count;
  };
  for (const Case& c : {Case{Arena, 5}, {Corridor1, 5}, {Corridor6, 0}, {HiveDoor, 0}, {Lair, 5}, {Duct, 5},
                        {Annex, 10}})
    EXPECT_EQ(FarModuleLocs[KitAI(c.module)->Index].Count, c.count) << Kit(c.module)->NameText;
  // The duct is low: a clearance of 1200 is enough there.
  const FarModuleLocList& duct = FarModuleLocs[KitAI(Duct)->Index];
  for (int i = 0; i < duct.Count; ++i) EXPECT_EQ(KitAI(Duct)->Position.y + duct.Positions[i].y, -10);
}

TEST_F(KitHive, ARoomSeesTwoRoomsAwayAndNoFurtherAndNotPastAShutDoor) {
  Module* door = Kit(HiveDoor);
  door->Flags |= Module_SightPasses;  // open
  EXPECT_TRUE(Module_InVisibilityList(Kit(Arena), Kit(Corridor1)));
  EXPECT_TRUE(Module_InVisibilityList(Kit(Corridor1), Kit(Corridor3)));
  EXPECT_FALSE(Module_InVisibilityList(Kit(Corridor1), Kit(Corridor4)));
  EXPECT_FALSE(Module_InVisibilityList(Kit(Arena), Kit(Lair)));
  EXPECT_TRUE(Module_InVisibilityList(Kit(Annex), Kit(AnnexSlave)));
  door->Flags &= ~Module_SightPasses;  // shut

  EXPECT_FALSE(Module_InVisibilityList(Kit(Arena), Kit(Corridor1)));
  EXPECT_TRUE(Module_InVisibilityList(Kit(Arena), Kit(Gallery)));
}

TEST_F(KitHive, TheDoorsGiveTheirKindsAndTheShutVaultKeepsTheTrailOut) {
  ASSERT_NE(KitTemple_MakeObjects(), nullptr);
  EXPECT_EQ(AIModule_DoorKind(KitAI(HiveDoor)), DoorKind_Proximity);
  EXPECT_EQ(AIModule_DoorKind(KitAI(VaultDoor)), DoorKind_Request);
  EXPECT_EQ(AIModule_DoorKind(KitAI(Lair)), DoorKind_None);
  EXPECT_FALSE(AIModule_IsPassable(KitAI(VaultDoor)));
  // Scent left in the lair reaches the duct beside it but never the vault
  // behind its shut door.
  for (int f = 0; f < 20; ++f) {
    UpdatePheromoneSystem();
    AddOzrakReadablePheromones(KitAI(Lair));
  }
  EXPECT_GT(Pheromone_OzrakReadable(KitAI(Duct)), 0u);
  EXPECT_EQ(Pheromone_OzrakReadable(KitAI(VaultDoor)), 0u);
  EXPECT_EQ(Pheromone_OzrakReadable(KitAI(Vault)), 0u);
  KitTemple_ClearObjects();
}

TEST_F(KitHive, ThePatrolPathRunsToTheLairAndBackWithAnEmptySlotBesideIt) {
  ASSERT_EQ(NumAIPaths, 3);
  EXPECT_EQ(AIPaths[EmptyPath].NumModules, 0);
  // The pathfinder's: through the low short corridor into the lair.
  EXPECT_EQ(LevelPath_StepModule(1, MissionPath), KitAI(Corridor6));
  EXPECT_TRUE(Kit(Corridor6)->Flags & Module_Low);
  EXPECT_TRUE(AIModule_CanPass(KitAI(Corridor6), KitAI(Corridor5), 0));
  EXPECT_TRUE(AIModule_CanPass(KitAI(Lair), KitAI(Corridor6), 0));
  const int steps = AIPaths[PatrolPath].NumModules;
  ASSERT_EQ(steps, 16);  // there and back, the ends once
  EXPECT_EQ(LevelPath_StepModule(0, PatrolPath), KitAI(Arena));
  EXPECT_EQ(LevelPath_StepModule(8, PatrolPath), KitAI(Lair));
  EXPECT_EQ(LevelPath_StepModule(9, PatrolPath), KitAI(Corridor6));
  EXPECT_EQ(LevelPath_NextStep(steps - 1, PatrolPath), 0);
  // The vault is off the path: the lair is nearest.
  EXPECT_EQ(LevelPath_NearestStep(PatrolPath, Kit(Vault)), 8);
  EXPECT_EQ(LevelPath_NextStep(0, EmptyPath), -1);
  EXPECT_EQ(LevelPath_StepModule(0, EmptyPath), nullptr);
  EXPECT_EQ(LevelPath_NearestStep(EmptyPath, Kit(Lair)), -1);
}

TEST_F(KitHive, TheLairHasABreakableAndAHeavyCrateOnTheWayToTheCorridors) {
  ASSERT_NE(KitTemple_MakeObjects(), nullptr);
  int found = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != 39) continue;
    const auto* d = static_cast<const InanimateData*>(sb->DataPtr);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(sb->DynPtr, nullptr);
    EXPECT_EQ(Module_FindContaining(&sb->DynPtr->Position, nullptr), Kit(Lair));
    EXPECT_EQ(sb->DynPtr->Position.x, LairX + (d->Kind == 0 ? CrateKind0X : CrateKind1X)) << d->Kind;
    EXPECT_EQ(sb->DynPtr->Position.z, 0);
    EXPECT_FALSE(d->Indestructible);
    found |= 1 << d->Kind;
  }
  EXPECT_EQ(found, 3);
  KitTemple_ClearObjects();
}

}  // namespace
