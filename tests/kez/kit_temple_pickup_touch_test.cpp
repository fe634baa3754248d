// The kit temple's hall pickups touched by a marine in play: the real
// dynamics step reports them, the status step's collection takes them, and
// the kit's own texts are shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "frontend/texts.h"
#include "kez/bh_inanimate.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/weapons.h"
#include "platform/frametimer.h"
#include "support/kit_temple_fixture.h"

using namespace kez_test;

namespace {

std::vector<std::string> PickupShown;

class KitTemplePickupTouch : public KitTempleTest<> {
 protected:
  void SetUp() override {
    KitTempleTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Texts_LoadLanguageFile(), 0);
    PickupShown.clear();
    Flow.Hud_ShowMessage = [](const char* text) { PickupShown.push_back(text); };
    // The level start's visibility tables, so that the rooms near the
    // player get their display blocks and with them their floors.
    LinkModuleVisibilityLists();
    ASSERT_EQ(GetModuleVisArrays(), 1);
    DynBlock_InitPool();
    player_ = KitTemple_MakeObjects();
    ASSERT_NE(player_, nullptr);
    ASSERT_NE(player_->DynPtr, nullptr);
    FrameTime = UnscaledFrameTime = ONE_FIXED / 30;
  }
  void TearDown() override {
    KitTemple_ClearObjects();
    DeallocateModuleVisArrays();
    Texts_Reset();
    KitTempleTest::TearDown();
  }

  // The marine's pickup of that kind, given the display block an object
  // in view has (only objects with one are moved and report).
  StrategyBlock* Pickup(int kind) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType != 39 || !sb->DynPtr) continue;
      if (static_cast<const InanimateData*>(sb->DataPtr)->Kind != kind) continue;
      if (!sb->DisplayPtr) {
        sb->DisplayPtr = DisplayBlock_Alloc();
        sb->DisplayPtr->Strategy = sb;
        sb->DisplayPtr->Position = sb->DynPtr->Position;
      }
      return sb;
    }
    ADD_FAILURE() << "no pickup of kind " << kind;
    return nullptr;
  }
  // Stands the player on the hall's floor this far along x from at.
  void StandBeside(const StrategyBlock* at, int dx) {
    DynBlock* d = player_->DynPtr;
    d->Position = d->PrevPosition = {at->DynPtr->Position.x + dx, d->Position.y, at->DynPtr->Position.z};
    d->Velocity = d->Impulse = {};
    player_->DisplayPtr->Position = d->Position;
  }
  // Frames of the visibility pass (the rooms near the player get display
  // blocks, so their floors hold), the dynamics step and the status step's
  // collection.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      UpdateModuleVisibility();
      Dynamics_UpdateAll();
      Inventory_CollectPickups();
    }
  }
  static bool Reported(const StrategyBlock* player, const StrategyBlock* sb) {
    for (const CollisionReport* r = player->DynPtr->Reports; r; r = r->Next)
      if (r->Obstacle == sb) return true;
    return false;
  }
  static bool Taken(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

  StrategyBlock* player_ = nullptr;
};

TEST_F(KitTemplePickupTouch, AMarineFullInEverythingLeavesTheHallsPickupsAndIsShownNothing) {
  StrategyBlock* ammo = Pickup(3);
  StrategyBlock* medikit = Pickup(4);
  StrategyBlock* armour = Pickup(5);
  ASSERT_TRUE(ammo && medikit && armour);
  PlayerStatusPtr->Slots[Inventory_SlotOfWeapon(0)].PrimaryMagazines = 99;
  // A pickup reports itself every frame while it is less than 1600 units
  // away, so the medikit already does 1100 units off; the armour, 1600
  // away, does not.
  StandBeside(medikit, -1100);
  Frames(30);
  EXPECT_TRUE(Reported(player_, medikit));
  EXPECT_TRUE(Reported(player_, ammo));
  EXPECT_FALSE(Reported(player_, armour));
  for (const StrategyBlock* sb : {ammo, medikit, armour}) EXPECT_FALSE(Taken(sb));
  StandBeside(medikit, 300);
  Frames(30);
  EXPECT_TRUE(Reported(player_, armour));
  for (const StrategyBlock* sb : {ammo, medikit, armour}) EXPECT_FALSE(Taken(sb));
  EXPECT_EQ(PickupShown, std::vector<std::string>{});
}

TEST_F(KitTemplePickupTouch, AHurtMarineTakesTheMedikitWithOneHealthMessage) {
  StrategyBlock* medikit = Pickup(4);
  ASSERT_NE(medikit, nullptr);
  PlayerStatusPtr->Slots[Inventory_SlotOfWeapon(0)].PrimaryMagazines = 99;
  const Fixed full = player_->Damage.Health;
  player_->Damage.Health = full / 2;
  StandBeside(medikit, -1100);
  Frames(30);
  EXPECT_TRUE(Taken(medikit));
  EXPECT_EQ(player_->Damage.Health, full);
  ASSERT_EQ(PickupShown.size(), 1u);
  EXPECT_EQ(PickupShown[0], Text_Get(1017));
  EXPECT_NE(PickupShown[0].find("Health"), std::string::npos) << PickupShown[0];
}

}  // namespace
