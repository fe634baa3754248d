// The starting loadouts and the pickups the player touches.
#include "kez/inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/profiles.h"
#include "kez/bh_inanimate.h"
#include "kez/dynamics.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/weapons.h"
#include "kez/win95/lofcopy.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/sound_openal.h"
#include "support/game_sounds.h"
#include "support/object_world.h"
#include "win95/mem.h"

namespace {

// Collects the messages shown. It is a global because the hook that fills it is a lambda without
// captures.
std::vector<std::string> Shown;

class Pickups : public kez_test::ObjectWorld {
 protected:
  // The game's outputs are replaced by observable ones. Messages go to Shown and a text is just
  // its number, so an expected "1204" means text 1204. The player gets a dynamics block because
  // pickups are found through its collision reports.
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    DynBlock_ResetReports();
    sounds_ = std::make_unique<kez_test::GameSoundsOn>(std::initializer_list<int>{38, 117, 118, 119, 120, 121});
    Shown.clear();
    Flow.Hud_ShowMessage = [](const char* text) { Shown.push_back(text ? text : ""); };
    Flow.Text_Get = [](int id) -> const char* {
      // Static so that the returned pointer outlives the call. The next call overwrites it, which
      // is harmless here because Shown keeps copies.
      static std::string t;
      t = std::to_string(id);
      return t.c_str();
    };
    NetGame = NetGameState{};
    LevelEquipmentFlags = 0;
    LevelEquipmentCount = 0;
    AutoWeaponChange = 0;
    AllWeaponsCheat = DisableJetpack = 0;
    status_ = PlayerStatus{};
    PlayerStatusPtr = &status_;
    player_ = StrategyBlock_TakeLinked(nullptr, nullptr, DisplayBlock_Alloc());
    PlayerDisplayBlock = player_->DisplayPtr;
    player_->BehaviourType = 1;
    player_->DynPtr = DynBlock_Take(DynTemplate_Player);
  }
  // The pointers to the player and its status go first, and the sounds are shut down before the
  // world beneath them.
  void TearDown() override {
    PlayerDisplayBlock = nullptr;
    PlayerStatusPtr = nullptr;
    Kez.PlayerSpecies = 0;
    NetGame = NetGameState{};
    sounds_.reset();
    ObjectWorld::TearDown();
  }
  static std::vector<int> Playing() { return kez_test::GameSoundsOn::Playing(); }
  static void StopSounds() { GameSound_HaltAll(); }

  void Loadout(int species) {
    Kez.PlayerSpecies = species;
    Inventory_InitLoadout(&status_);
  }
  // A missing weapon is reported by EXPECT, since ASSERT cannot be used in a function that returns
  // a value. Slot 0 then stands in, so the test goes on without indexing at -1.
  WeaponSlot& Slot(int weaponId) {
    const int k = Inventory_SlotOfWeapon(weaponId);
    EXPECT_GE(k, 0) << "weapon " << weaponId;
    return status_.Slots[k < 0 ? 0 : k];
  }
  // The two low bits must be exactly 1; a value of 3 does not count as owned.
  static bool Owned(const WeaponSlot& s) { return (s.Possession & 3u) == 1u; }

  // A pickup object touching the player this frame.
  StrategyBlock* Touching(int kind, int subtype) {
    StrategyBlock* sb = kez_test::MakeObject(39);
    // AllocMem gives raw memory, so the whole record is assigned before any field is set.
    auto* d = static_cast<InanimateData*>(AllocMem(sizeof(InanimateData)));
    *d = InanimateData{};
    d->Kind = kind;
    d->Subtype = subtype;
    sb->DataPtr = d;
    Touch(sb);
    return sb;
  }
  void Touch(StrategyBlock* sb) {
    CollisionReport* r = Dynamics_AddCollisionReport(player_->DynPtr);
    ASSERT_NE(r, nullptr);
    r->Obstacle = sb;
  }
  // One frame of contact with whatever touches; the reports are then spent.
  void Collect() {
    Inventory_CollectPickups();
    // Clearing the reports ends the contact, so a pickup left lying must be touched again before
    // the next call can see it.
    player_->DynPtr->Reports = nullptr;
  }
  static bool Taken(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }

  std::unique_ptr<kez_test::GameSoundsOn> sounds_;
  PlayerStatus status_;
  StrategyBlock* player_ = nullptr;
};

TEST_F(Pickups, ASinglePlayerMarineStartsWithTheLoadedRifleAndTheCudgel) {
  Loadout(0);
  const WeaponSlot& rifle = Slot(0);
  EXPECT_TRUE(Owned(rifle));
  // Rounds are 16.16 fixed-point numbers, while magazines are plain counts.
  EXPECT_EQ(rifle.PrimaryRounds, 99 * ONE_FIXED);
  EXPECT_EQ(rifle.PrimaryMagazines, 4);
  EXPECT_EQ(rifle.SecondaryRounds, 5 * ONE_FIXED);
  EXPECT_TRUE(Owned(Slot(21)));
  for (int other : {2, 3, 5, 6, 7, 22, 23, 24}) EXPECT_FALSE(Owned(Slot(other))) << other;
  EXPECT_EQ(status_.Slots[0].State, 7);
  EXPECT_EQ(GrenadeAmmoStore.LoadedKind, 6);
}

TEST_F(Pickups, AVorrakLoadoutFollowsTheLevelEquipment) {
  LevelEquipmentFlags = 0x1E;
  // The count is a separate condition from the flags: at 0 the speargun is withheld although four
  // equipment flags are set.
  LevelEquipmentCount = 0;
  Loadout(1);
  const WeaponSlot& pistol = Slot(12);
  EXPECT_TRUE(Owned(pistol));
  EXPECT_EQ(pistol.PrimaryRounds, ONE_FIXED);
  EXPECT_EQ(pistol.SecondaryRounds, ONE_FIXED);
  EXPECT_EQ(Slot(14).PrimaryRounds, 99 * ONE_FIXED);
  EXPECT_EQ(Slot(14).PrimaryMagazines, 4);
  EXPECT_EQ(Slot(15).PrimaryRounds, ONE_FIXED);
  EXPECT_EQ(Slot(15).PrimaryMagazines, 0);
  EXPECT_EQ(Slot(16).PrimaryRounds, 4 * ONE_FIXED);
  EXPECT_TRUE(Owned(Slot(11)));
  EXPECT_FALSE(Owned(Slot(13)));  // no speargun without a count
  EXPECT_FALSE(status_.Status & PlayerStatus_HasJetpack);
}

// Each subtype is given either the cudgel or the pistol, never both, in these cases. Subtype 9
// gets the same as subtype 0. Selecting the main weapon shows in SwapSlot.
TEST_F(Pickups, NetworkMarineSubtypesOwnTheirMainWeaponAndSwapToIt) {
  Kez.NetworkMode = 1;
  NetGame.AllowPistols = 1;
  struct Case {
    int subtype, main, mags;
    bool cudgel;
  } cases[] = {{0, 0, 4, true}, {2, 2, 4, false}, {4, 5, 9, false}, {7, 23, 4, false}, {9, 0, 4, true}};
  for (const Case& c : cases) {
    NetGame.CharacterSubtype = c.subtype;
    Loadout(0);
    EXPECT_TRUE(Owned(Slot(c.main))) << c.subtype;
    EXPECT_EQ(Slot(c.main).PrimaryMagazines, c.mags) << c.subtype;
    EXPECT_EQ(status_.SwapSlot, Inventory_SlotOfWeapon(c.main)) << c.subtype;
    EXPECT_EQ(Owned(Slot(21)), c.cudgel) << c.subtype;
    EXPECT_EQ(Owned(Slot(22)), !c.cudgel) << c.subtype;
  }
}

TEST_F(Pickups, ALoadoutStepForAWeaponTheTableLacksIsSkipped) {
  // The Ozrak's table has no weapon 24: a subtype-8 marine loadout run for
  // it must not write outside the slots.
  Kez.NetworkMode = 1;
  NetGame.CharacterSubtype = 8;
  Loadout(2);
  EXPECT_TRUE(Owned(Slot(18)));
  Kez.PlayerSpecies = 0;
  // The same subtype run for the marine, whose table does have weapon 24, shows that the step was
  // skipped for lack of a slot and not because it does nothing.
  Loadout(0);
  EXPECT_EQ(status_.SwapSlot, Inventory_SlotOfWeapon(24));
}

TEST_F(Pickups, AmmunitionPickupsStopAtNinetyNineMagazines) {
  Loadout(0);
  Slot(0).PrimaryMagazines = 99;
  StrategyBlock* full = Touching(3, 0);
  Collect();
  EXPECT_FALSE(Taken(full));
  EXPECT_EQ(Slot(0).PrimaryMagazines, 99);

  // Room for two magazines is left, and the pickup must fill it and stop at 99. The single sound
  // and single message checked below also prove that the refused pickup made neither.
  Slot(0).PrimaryMagazines = 97;
  StrategyBlock* more = Touching(3, 0);
  Collect();
  EXPECT_TRUE(Taken(more));
  EXPECT_EQ(Slot(0).PrimaryMagazines, 99);
  EXPECT_EQ(Playing(), std::vector<int>{118});
  EXPECT_EQ(Shown, std::vector<std::string>{"1204"});
}

TEST_F(Pickups, HealthAtFullLeavesThePickupUnlessThePlayerBurns) {
  Loadout(0);
  player_->Damage.Health = 100 * ONE_FIXED;  // above any marine row
  // Full health depends on the difficulty and is stored in whole units, so it is looked up and
  // scaled instead of written as a number.
  const ToughnessRecord* row = Toughness_FindById(Toughness_PlayerRow(Kez.Difficulty, 0));
  player_->Damage.Health = row->Health * ONE_FIXED;
  // Left lying, it is in reach frame after frame: nothing is shown.
  StrategyBlock* left = Touching(4, 0);
  Collect();
  Touch(left);
  Collect();
  EXPECT_FALSE(Taken(left));
  EXPECT_TRUE(Shown.empty());

  // Bit 1 of the damage status is burning. It makes the pickup useful at full health, and taking
  // it puts the fire out.
  player_->Damage.Status |= 1;
  StrategyBlock* put = Touching(4, 0);
  Collect();
  EXPECT_TRUE(Taken(put));
  EXPECT_FALSE(player_->Damage.Status & 1);
  EXPECT_EQ(Shown, std::vector<std::string>{"1017"});

  Shown.clear();
  // Missing the smallest possible fraction of a point is enough for the pickup to be taken, and
  // health then stops at the full value.
  player_->Damage.Health = row->Health * ONE_FIXED - 1;
  StrategyBlock* healed = Touching(4, 0);
  Collect();
  EXPECT_TRUE(Taken(healed));
  EXPECT_EQ(player_->Damage.Health, row->Health * ONE_FIXED);
  EXPECT_EQ(Shown, std::vector<std::string>{"1017"});

  // Armour that is already full is never taken, and nothing is shown.
  Shown.clear();
  player_->Damage.Armour = row->Armour * ONE_FIXED;
  StrategyBlock* armour = Touching(5, 0);
  Collect();
  EXPECT_FALSE(Taken(armour));
  EXPECT_TRUE(Shown.empty());
}

// The first pickup gives weapon 22, the second weapon 24, the pair. After that both gain
// ammunition: ten magazines for the single pistol count as five for the pair, which uses them two
// at a time.
TEST_F(Pickups, PistolPickupsGiveOnePistolThenTwoThenMagazinesForBoth) {
  Loadout(0);
  Touching(2, 22);
  Collect();
  EXPECT_TRUE(Owned(Slot(22)));
  EXPECT_FALSE(Owned(Slot(24)));
  Touching(2, 22);
  Collect();
  EXPECT_TRUE(Owned(Slot(24)));
  const int one = Slot(22).PrimaryMagazines, two = Slot(24).PrimaryMagazines;
  Touching(2, 22);
  Collect();
  EXPECT_EQ(Slot(22).PrimaryMagazines, one + 10);
  EXPECT_EQ(Slot(24).PrimaryMagazines, two + 5);
}

TEST_F(Pickups, AutoWeaponChangeSwitchesWithoutTheNameOtherwiseShowsIt) {
  Loadout(0);
  AutoWeaponChange = 1;
  Touching(2, 2);
  Collect();
  // The request field holds the slot number plus one, which leaves 0 to mean that no weapon change
  // is asked for.
  EXPECT_EQ((status_.Requests & Request_WeaponMask) >> Request_WeaponShift, uint32_t(Inventory_SlotOfWeapon(2) + 1));
  EXPECT_TRUE(Shown.empty());

  AutoWeaponChange = 0;
  status_.Requests = 0;
  Touching(2, 3);
  Collect();
  EXPECT_EQ(status_.Requests & Request_WeaponMask, 0u);
  EXPECT_EQ(Shown, std::vector<std::string>{"1021"});
}

TEST_F(Pickups, AFullyChargedVorrakLeavesFieldChargeButItsHealkitFillsPerFrame) {
  LevelEquipmentFlags = 0x10;
  Loadout(1);
  Slot(16).PrimaryRounds = 2 * ONE_FIXED;
  // Field charge starts at its full 30, so the pickup has no reason to be used up, yet contact
  // still refills weapon 16 from 2 rounds to its limit of 4.
  status_.FieldCharge = 30 * ONE_FIXED;
  StrategyBlock* charge = Touching(15, 0);
  for (int frame = 0; frame < 4; ++frame) {
    Collect();
    // Touching again after each call prepares the next frame, so after the loop one contact is
    // still waiting for the Collect that takes the pickup.
    Touch(charge);
  }
  EXPECT_FALSE(Taken(charge));
  EXPECT_EQ(Slot(16).PrimaryRounds, 4 * ONE_FIXED);

  status_.FieldCharge = 10 * ONE_FIXED;
  Collect();
  EXPECT_TRUE(Taken(charge));
  EXPECT_EQ(status_.FieldCharge, 30 * ONE_FIXED);
  EXPECT_EQ(Playing(), std::vector<int>{120});
}

// All three pickups are touched in the same frame, so refusing the two rifle items must not stop
// the pistol ammunition from being taken.
TEST_F(Pickups, ANetworkSubtypeEightMarineTakesOnlyPistolItems) {
  Kez.NetworkMode = 1;
  NetGame.CharacterSubtype = 8;
  Loadout(0);
  StrategyBlock* rifleAmmo = Touching(3, 0);
  StrategyBlock* rifle = Touching(2, 0);
  StrategyBlock* pistolAmmo = Touching(3, 59);
  Collect();
  EXPECT_FALSE(Taken(rifleAmmo));
  EXPECT_FALSE(Taken(rifle));
  // Taken in a network game: hidden to respawn, not destroyed.
  EXPECT_NE(static_cast<InanimateData*>(pistolAmmo->DataPtr)->RespawnTimer, 0);
  EXPECT_FALSE(static_cast<InanimateData*>(rifle->DataPtr)->RespawnTimer);
}

TEST_F(Pickups, EachKindOfPickupMakesItsOwnSound) {
  struct Case {
    int species, kind, subtype, sound;
  } cases[] = {{0, 2, 2, 117}, {1, 2, 12, 121}, {0, 3, 2, 118}, {0, 5, 0, 119}, {0, 6, 0, 38}};
  for (const Case& c : cases) {
    StopSounds();
    LevelEquipmentFlags = 0;
    // A fresh loadout for each case, and armour at 0, make sure the pickup is wanted; one that is
    // refused would make no sound.
    Loadout(c.species);
    player_->Damage.Armour = 0;
    StrategyBlock* sb = Touching(c.kind, c.subtype);
    Collect();
    EXPECT_TRUE(Taken(sb)) << c.kind;
    EXPECT_EQ(Playing(), std::vector<int>{c.sound}) << c.kind;
  }
}

// The ghost carries the remote object's kind and subtype in SubKind1 and SubKind2, here ammunition
// for weapon 2. Taking it sets SubKind1 to -1, so the second contact adds nothing and the count
// rises by one, not two.
TEST_F(Pickups, AGhostOfARemotePickupIsTakenOnce) {
  Loadout(0);
  StrategyBlock* ghost = kez_test::MakeObject(40);
  auto* g = static_cast<NetGhostData*>(AllocMem(sizeof(NetGhostData)));
  *g = NetGhostData{};
  g->Kind = 39;
  g->SubKind1 = 3;
  g->SubKind2 = 2;
  ghost->DataPtr = g;
  const int before = Slot(2).PrimaryMagazines;
  Touch(ghost);
  Collect();
  Touch(ghost);
  Collect();
  EXPECT_EQ(Slot(2).PrimaryMagazines, before + 1);
  EXPECT_EQ(g->SubKind1, -1);
}

}  // namespace
