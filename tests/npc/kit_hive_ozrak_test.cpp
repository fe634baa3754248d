// The kit's hive with its Ozrak family: where each creature waits, and a
// marine's rifle killing the arena's Ozrak into a corpse that counts; the
// level's objective waits for the sanctum.
#include <gtest/gtest.h>

#include <string>

#include "../kez/support/level_fixture.h"
#include "kez/bh_corpse.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/hits.h"
#include "kez/mission.h"
#include "kez/PVisible.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ozrak.h"
#include "support/kit_hive_fixture.h"

namespace {

using namespace kit_hive;

// Checks the placed Ozraks at rest, without running any frames. SetUp loads the models before it
// makes the level's objects, and each test then finds its creatures by name and reads their status
// through DataPtr. The second test applies damage directly to one creature and follows the same
// strategy block as it changes from Ozrak to corpse.
class KitHiveOzrak : public npc_test::KitHiveTest {
 protected:
  void SetUp() override {
    KitHiveTest::SetUp();
    if (HasFatalFailure()) return;
    // A level copy loads no NPC models; the creatures need theirs.
    ASSERT_TRUE(KitLevel_LoadOzrakModels());
    player_ = KitTemple_MakeObjects();
    QuietHive();
    ASSERT_NE(player_, nullptr);
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    FreeAllHierarchyStores();
    KitHiveTest::TearDown();
  }
  StrategyBlock* player_ = nullptr;
};

TEST_F(KitHiveOzrak, TheFamilyWaitsAlongTheRow) {
  struct Case {
    const char* name;
    int32_t kind, state;
    int module;
  } cases[] = {{"arena_ozrak", OzrakKind_Ozrak, OzrakState_Waiting, Arena},
               {"corr_vorrozrak", OzrakKind_Vorrozrak, OzrakState_Waiting, Corridor3},
               {"lair_warden", OzrakKind_Warden, OzrakState_Waiting, Lair},
               {"lair_vorrozrak", OzrakKind_Vorrozrak, OzrakState_Waiting, Lair},
               {"lair_sleeper", OzrakKind_Ozrak, OzrakState_Dormant, Lair}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrategyBlock* sb = Creature(c.name);
    ASSERT_NE(sb, nullptr);
    const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
    EXPECT_EQ(o->Kind, c.kind);
    EXPECT_EQ(o->State, c.state);
    // The room is worked out from the position itself, not taken from the block's
    // containingModule.
    EXPECT_EQ(Module_FindContaining(&sb->DynPtr->Position, nullptr), Kit(c.module));
  }
  EXPECT_EQ(Creature("arena_ozrak")->DynPtr->Position.x, ArenaOzrakX);
  EXPECT_EQ(Creature("arena_ozrak")->DynPtr->Position.z, ArenaOzrakZ);
}

TEST_F(KitHiveOzrak, TheRifleKillsTheArenaOzrakIntoACorpseThatCountsButLeavesTheObjectiveToTheSanctum) {
  StrategyBlock* sb = Creature("arena_ozrak");
  ASSERT_NE(sb, nullptr);
  // The one objective, shown from the start.
  ASSERT_EQ(MissionObjectives.Count(), 1);
  MissionObjective* objective = MissionObjectives.First();
  EXPECT_EQ(objective->GetState(), 3);
  // Cleared first, so that the flag's state at the end can only come from the kill.
  Kez.StateFlags &= ~LevelCompleted;
  // A copy, because the block's own position is compared with it after the death.
  const Vector at = sb->DynPtr->Position;
  const DamageProfile& round = AmmoTemplates[WeaponTemplateDefaults[0].PrimaryAmmo].Profiles[Kez.Difficulty];
  const Vector fromThePlayer = {0, 0, -65536};
  // Stops at the shot that changes the behaviour type; the cap of 200 keeps an Ozrak that will not
  // die from looping forever, and the assertion below then fails.
  for (int shot = 0; shot < 200 && sb->BehaviourType == 4; ++shot)
    Damage_ToObject(sb, &round, ONE_FIXED, &fromThePlayer);
  // From here DataPtr is read as a CorpseStatus; the cast is right only once the type is 57.
  ASSERT_EQ(sb->BehaviourType, 57);
  EXPECT_EQ(sb->DynPtr->Position.x, at.x);
  EXPECT_EQ(sb->DynPtr->Position.z, at.z);
  EXPECT_NE(static_cast<const CorpseStatus*>(sb->DataPtr)->Death, nullptr);
  EXPECT_EQ(LevelStats.Kills[StatKind_Ozrak], 1);
  // The objective is still in the state it had before the shooting, so the kill alone has not
  // moved it on.
  EXPECT_EQ(objective->GetState(), 3);
  EXPECT_FALSE(Kez.StateFlags & LevelCompleted);
}

}  // namespace
