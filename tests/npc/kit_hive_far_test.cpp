// A far Ozrak in the kit's hive in play at 30 frames a second: made in the
// lair as a generator makes it, it follows the player's trail from module
// to module out of sight, becomes near as it comes into a module the
// player sees, and reaches the marine standing in the arena.
#include <gtest/gtest.h>

#include "engine/module.h"
#include "kez/hmodel_draw.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_vectors.h"
#include "support/kit_hive_fixture.h"

namespace {

using namespace kit_hive;

class KitHiveFar : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override { ASSERT_TRUE(KitLevel_LoadOzrakModels()); }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
};

TEST_F(KitHiveFar, AGeneratedOzrakFollowsTheTrailFromTheLairAndReachesTheMarine) {
  player_->containingModule = Module_FindContaining(&player_->DynPtr->Position, nullptr);
  ASSERT_EQ(player_->containingModule, Kit(Arena));
  PlayerStatusPtr->Status |= PlayerStatus_Immortal;
  // Only the generated creature hunts.
  for (const char* name : {"arena_ozrak", "corr_vorrozrak", "lair_warden", "lair_vorrozrak", "lair_sleeper"})
    if (StrategyBlock* other = Creature(name)) StrategyBlock_MarkDestroyed(other);
  StrategyBlock_RemoveMarked();

  GeneratorStatus status{};
  status.Position = {LairX, 0, 0};
  StrategyBlock generator{};
  generator.DataPtr = &status;
  Generator_CreateOzrak(&generator, OzrakKind_Ozrak);
  StrategyBlock* sb = nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (ActiveStrategyBlocks[i]->BehaviourType == 4) sb = ActiveStrategyBlocks[i];
  ASSERT_NE(sb, nullptr);
  ASSERT_EQ(sb->containingModule, Kit(Lair));
  const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
  EXPECT_EQ(o->State, OzrakState_Hunting);

  // Far it hops along the row toward the arena, never back; it comes near
  // where the player sees, then closes in.
  int lastRow = Lair, frames = 0;
  const Module* nearIn = nullptr;
  int32_t distance = 0;
  for (const int limit = 90 * 30; frames < limit; ++frames) {
    Frame();
    ASSERT_EQ(sb->BehaviourType, 4) << "after " << frames << " frames";
    if (sb->DisplayPtr) {
      if (!nearIn) nearIn = sb->containingModule;
      PROVEHMODEL(&static_cast<OzrakStatus*>(sb->DataPtr)->Model, sb->DisplayPtr);
    } else {
      for (int k = Arena; k <= Lair; ++k)
        if (sb->containingModule == Kit(k)) {
          EXPECT_LE(k, lastRow) << "far, it went back along the row after " << frames << " frames";
          lastRow = k;
        }
    }
    const Vector gap = npc_vec::Minus(player_->DynPtr->Position, sb->DynPtr->Position);
    distance = Vector_ApproxLength(&gap);
    if (sb->DisplayPtr && distance < 2500) break;
  }
  ASSERT_NE(nearIn, nullptr) << "still far in row module " << lastRow;
  EXPECT_NE(nearIn, Kit(Lair));
  EXPECT_LT(distance, 2500) << "after " << frames << " frames, near since " << (nearIn->NameText ? nearIn->NameText : "")
                            << ", at " << sb->DynPtr->Position.x << " " << sb->DynPtr->Position.z << " state "
                            << o->State;
}

}  // namespace
