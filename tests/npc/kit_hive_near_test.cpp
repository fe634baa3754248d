// The arena's Ozrak in play, under the real dynamics at 30 frames a
// second: it finds the marine standing in the arena, comes for him and
// claws him.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/module.h"
#include "kez/bh_corpse.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/hmodel_draw.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ozrak.h"
#include "support/kit_hive_fixture.h"

namespace {

using namespace kit_hive;

class KitHiveNear : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override { ASSERT_TRUE(KitLevel_LoadOzrakModels()); }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  // A game frame, then what drawing the view does to the creatures'
  // models: their sequences run on, passing the keyframes that strike.
  static void FrameAndDraw() {
    Frame();
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (StrategyBlock* sb = ActiveStrategyBlocks[i]; sb->BehaviourType == 4 && sb->DisplayPtr)
        PROVEHMODEL(&static_cast<OzrakStatus*>(sb->DataPtr)->Model, sb->DisplayPtr);
  }
  // How far above the floor (y 0) the model's lowest and highest section
  // centres are, and its root's.
  struct Heights {
    int32_t lowest = INT_MAX, highest = INT_MIN, root = 0;
  };
  static void Measure(const HModelSection* s, Heights& h) {
    h.lowest = std::min(h.lowest, -s->WorldPosition.y);
    h.highest = std::max(h.highest, -s->WorldPosition.y);
    for (const HModelSection* c = s->FirstChild; c; c = c->NextSibling) Measure(c, h);
  }
  static Heights Measure(const HModelController* model) {
    Heights h;
    Measure(model->SectionRoot, h);
    h.root = -model->SectionRoot->WorldPosition.y;
    return h;
  }
};

TEST_F(KitHiveNear, TheArenaOzrakStandsOnTheFloorAndLiesOnItDead) {
  StrategyBlock* sb = Creature("arena_ozrak");
  ASSERT_NE(sb, nullptr);
  ASSERT_EQ(sb->DynPtr->Position.y, 0);
  FrameAndDraw();
  ASSERT_NE(sb->DisplayPtr, nullptr);
  // Its feet on the floor, its head well above it.
  const Heights standing = Measure(&static_cast<OzrakStatus*>(sb->DataPtr)->Model);
  EXPECT_GE(standing.lowest, 0);
  EXPECT_LT(standing.lowest, 300);
  EXPECT_GT(standing.highest, 1000);

  const DamageProfile& round = AmmoTemplates[WeaponTemplateDefaults[0].PrimaryAmmo].Profiles[Kez.Difficulty];
  const Vector fromThePlayer = {0, 0, -65536};
  for (int shot = 0; shot < 200 && sb->BehaviourType == 4; ++shot)
    Damage_ToObject(sb, &round, ONE_FIXED, &fromThePlayer);
  Kez.StateFlags &= ~LevelCompleted;
  ASSERT_EQ(sb->BehaviourType, 57);
  // Once its death has played (1.5 s) the body lies low on the floor.
  HModelController* model = &static_cast<CorpseStatus*>(sb->DataPtr)->Model;
  for (int frame = 0; frame < 60; ++frame) {
    Frame();
    ASSERT_EQ(sb->BehaviourType, 57);
    if (sb->DisplayPtr) PROVEHMODEL(model, sb->DisplayPtr);
  }
  ASSERT_NE(sb->DisplayPtr, nullptr);
  const Heights dead = Measure(model);
  EXPECT_GE(dead.root, 0);
  EXPECT_LT(dead.root, 250);
  EXPECT_LT(dead.highest, 700);
}

TEST_F(KitHiveNear, TheArenaOzrakComesForTheMarineAndClawsHim) {
  StrategyBlock* sb = Creature("arena_ozrak");
  ASSERT_NE(sb, nullptr);
  // The player's own frame, which finds its module, is not run here.
  player_->containingModule = Module_FindContaining(&player_->DynPtr->Position, nullptr);
  ASSERT_EQ(player_->containingModule, Kit(Arena));
  const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
  const Fixed health = PlayerStatusPtr->Health;
  // The states it went through, each once in a row.
  std::vector<int32_t> states = {o->State};
  int frames = 0;
  for (const int limit = 20 * 30; frames < limit && PlayerStatusPtr->Health == health; ++frames) {
    FrameAndDraw();
    ASSERT_EQ(sb->BehaviourType, 4);
    if (o->State != states.back()) states.push_back(o->State);
  }
  EXPECT_LT(PlayerStatusPtr->Health, health) << "after " << frames << " frames, the Ozrak at "
                                             << sb->DynPtr->Position.x << " " << sb->DynPtr->Position.z << " states "
                                             << ::testing::PrintToString(states);
  EXPECT_NE(sb->DisplayPtr, nullptr);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], OzrakState_Waiting);
  EXPECT_EQ(states[1], OzrakState_Approaching);
  EXPECT_EQ(states.back(), OzrakState_Attacking);
}

}  // namespace
