// The kit's hive as one level played end to end: every kind of NPC stands
// somewhere in it, the sanctum beyond the vault ends the route and the
// level, and the queen behind her window wakes when it comes into view
// but never gets out of her pen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kez/gameflow.h"
#include "kez/hmodel_draw.h"
#include "kez/mission.h"
#include "kez/stats.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_queen.h"
#include "npc/npc_access.h"
#include "support/kit_hive_fixture.h"
#include "kit_temple_stage.h"

namespace {

using namespace kit_hive;

class KitHiveRoute : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override {
    ASSERT_TRUE(KitLevel_LoadOzrakModels());
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof",
                                         "kez_huds/hnpcvorrak.lof", "kez_huds/hnpcclutcher.lof", "kez_huds/queen.lof",
                                         "kez_huds/hnpc_mekrax.lof"}));
  }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  static StrategyBlock* Queen() {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 5) return ActiveStrategyBlocks[i];
    return nullptr;
  }
  // The statistics page's kind of a live NPC, -1 for anything else.
  static int KindOf(const StrategyBlock* sb) {
    switch (sb->BehaviourType) {
      case 4: {
        const int32_t k = Npc_OzrakKind(sb);
        return k == 1 ? StatKind_Vorrozrak : k == 2 ? StatKind_Warden : StatKind_Ozrak;
      }
      case 5: return StatKind_Queen;
      case 6: return StatKind_Clutcher;
      case 7: return StatKind_Vorrak;
      case 8: return StatKind_Mekrax;
      case 9:
      case 10: return LevelStats_HumanKindOf(sb);
      default: return -1;
    }
  }
};

TEST_F(KitHiveRoute, EveryKindTheStatisticsPageCountsIsPlaced) {
  std::set<int> kinds;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (const int k = KindOf(ActiveStrategyBlocks[i]); k >= 0) kinds.insert(k);
  std::set<int> every;
  for (int k = 0; k < NumStatKinds; ++k) every.insert(k);
  EXPECT_EQ(kinds, every);
}

TEST_F(KitHiveRoute, TheSanctumBeyondTheVaultCompletesTheOneObjectiveAndTheLevel) {
  // The player's own: NPCs see into it but take no way there.
  EXPECT_TRUE(Module_InVisibilityList(Kit(Vault), Kit(Sanctum)));
  EXPECT_FALSE(AIModule_CanPass(KitAI(Vault), KitAI(Sanctum), 0));
  ASSERT_EQ(MissionObjectives.Count(), 1);
  MissionObjective* objective = MissionObjectives.First();
  EXPECT_EQ(objective->GetState(), 3);
  Kez.StateFlags &= ~LevelCompleted;
  // The vault, next door: nothing yet.
  PlacePlayer({LairX, -AboveFloor, VaultZ});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(objective->GetState(), 3);
  EXPECT_FALSE(Kez.StateFlags & LevelCompleted);
  PlacePlayer({LairX, -AboveFloor, SanctumZ});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(objective->GetState(), 5);
  EXPECT_TRUE(Kez.StateFlags & LevelCompleted);
  Kez.StateFlags &= ~LevelCompleted;
}

TEST_F(KitHiveRoute, TheQueenWakesAsHerWindowComesIntoViewAndStaysInHerPen) {
  StrategyBlock* sb = Queen();
  ASSERT_NE(sb, nullptr);
  const auto* q = static_cast<const QueenStatus*>(sb->DataPtr);
  ASSERT_EQ(Module_FindContaining(&sb->DynPtr->Position, nullptr), Kit(QueenPen));
  // Seen from the lair: her pen is out of view, and she waits.
  PlacePlayer({LairX, -AboveFloor, -LairSize / 2 + 1000});
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(q->Activated);
  // Before the window she wakes and turns to him; she stays in her pen,
  // and her swipes cannot reach the corridor.
  // In the vault, by its window.
  const Vector before = {LairX + RoomSize / 2 - 500, -AboveFloor, VaultZ};
  // Alone with her: the corridors' other NPCs would fight him.
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (StrategyBlock* o = ActiveStrategyBlocks[i]; o->BehaviourType != 5 && o->BehaviourType >= 4 && o->BehaviourType <= 10)
      StrategyBlock_MarkDestroyed(o);
  PlacePlayer(before);
  const Fixed health = PlayerStatusPtr->Health;
  std::set<int32_t> manoeuvres;
  int32_t nearest = sb->DynPtr->Position.x;  // her pen lies at +x
  for (int i = 0; i < 20 * 30; ++i) {
    Frame();
    // What drawing her does: her sequences run on, her steps with them.
    if (sb->DisplayPtr) PROVEHMODEL(&static_cast<QueenStatus*>(sb->DataPtr)->Model, sb->DisplayPtr);
    PlacePlayer(before);
    manoeuvres.insert(q->Manoeuvre);
    nearest = std::min(nearest, sb->DynPtr->Position.x);
  }
  EXPECT_TRUE(q->Activated);
  EXPECT_GE(manoeuvres.size(), 2u);
  EXPECT_GE(nearest, LairX + RoomSize / 2 + WindowDepth + 1000);
  EXPECT_EQ(Module_FindContaining(&sb->DynPtr->Position, nullptr), Kit(QueenPen));
  EXPECT_EQ(PlayerStatusPtr->Health, health);
}

}  // namespace
