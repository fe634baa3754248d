// The lair's Mekrax in play on the kit's hive, under the real dynamics at
// 30 frames a second, its model the kit's: a player who stands before it
// wakes it, and it takes him for its target and fires.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/module.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kit_temple_stage.h"
#include "npc/bh_mekr.h"
#include "support/kit_hive_fixture.h"
#include "win95/trig_tables.h"

namespace {

using namespace kit_hive;

class KitHiveMekrax : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override {
    // As the game's start builds it: the aiming deltas' turns slerp through it.
    CosecantTable_Build();
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpc_mekrax.lof"}));
  }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  static StrategyBlock* LairMekrax() {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 8) return ActiveStrategyBlocks[i];
    return nullptr;
  }
};

// The Mekrax faces -x; the player stands d away, b degrees off its facing.
TEST_F(KitHiveMekrax, APlayerStandingBeforeItWakesItAndItTurnsOntoHim) {
  struct Case {
    int32_t distance;
    double degrees;
  };
  const Case cases[] = {{3000, 12}, {5000, 25}, {8000, 37}, {6000, -20}};
  StrategyBlock* first = LairMekrax();
  ASSERT_NE(first, nullptr);
  const Matrix facing = first->DynPtr->Orientation;
  const Euler angles = first->DynPtr->Angles;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.distance << " at " << c.degrees << " degrees");
    StrategyBlock* sb = LairMekrax();
    ASSERT_NE(sb, nullptr);
    MekraxStatus* k = Mekrax_Status(sb);
    ASSERT_NE(k, nullptr);
    sb->DynPtr->Orientation = facing;
    sb->DynPtr->Angles = angles;
    Mekrax_PowerDown(sb);
    k->State = MekraxState_Inactive;
    k->StateTimer = 0;
    const double a = c.degrees * 3.14159265 / 180;
    const Vector post = sb->DynPtr->Position;
    PlacePlayer({post.x - int32_t(c.distance * std::cos(a)), 0, post.z + int32_t(c.distance * std::sin(a))});
    ASSERT_EQ(player_->containingModule, Kit(Lair));
    // Five seconds' lockout, then a few frames to see him.
    std::vector<int32_t> states = {k->State};
    for (int frame = 0; frame < 6 * 30 + 10; ++frame) {
      Frame();
      player_->containingModule = Module_FindContaining(&player_->DynPtr->Position, nullptr);
      if (k->State != states.back()) states.push_back(k->State);
    }
    ASSERT_GE(states.size(), 2u) << "never woke";
    EXPECT_EQ(states[1], MekraxState_PowerUp);
    // Powered up (4 s), it takes him for its target and its lasers burn
    // him.
    const Fixed health = PlayerStatusPtr->Health;
    StrategyBlock* target = nullptr;
    for (int frame = 0; frame < 8 * 30 && PlayerStatusPtr->Health == health; ++frame) {
      Frame();
      if (k->Target) target = k->Target;
    }
    EXPECT_EQ(target, player_) << "state " << k->State;
    EXPECT_LT(PlayerStatusPtr->Health, health);
    EXPECT_NE(k->Flags & (MekraxFlag_LeftGunFiring | MekraxFlag_RightGunFiring), 0u);
    PlayerStatusPtr->Health = health;
  }
}

}  // namespace
