// The weapon and ammunition tables, GIVEALLWEAPONS and the magazine refill.
#include "kez/weapons.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/console_game.h"
#include "frontend/console_symbols.h"
#include "kez/gameflow.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "win95/scstring.h"
#include "fixed_values.h"

namespace {

using kez_test::F;

// ------------------------------------------------------------- ammunition

TEST(AmmoTemplates, IdsKindsAndEqualProfiles) {
  for (int row = 0; row < NumAmmoTemplates; ++row) {
    SCOPED_TRACE(row);
    const AmmoTemplate& a = AmmoTemplates[row];
    // Row 58 is the one exception to the rule that a row's first profile carries the row's own
    // index; it carries 30. Rows 30 and 58 therefore share an Id, and a profile's Id does not lead
    // back to a single row.
    EXPECT_EQ(a.Profiles[0].Id, row == 58 ? 30 : row);
    // The three further profiles must match the first byte for byte, so what is checked on
    // Profiles[0] here and in RowsAsListed holds for the whole set of four.
    for (int d = 1; d < 4; ++d) EXPECT_EQ(std::memcmp(&a.Profiles[d], &a.Profiles[0], sizeof(DamageProfile)), 0);
    // The bit of value 2 in Kind is checked both ways: a listed row must have it and an unlisted
    // row must not. Among the rows listed below it shows as kind 3, in rows 6, 18, 54 and 62.
    const bool noFalloff = row == 6 || row == 8 || row == 10 || row == 11 || row == 18 || row == 31 || row == 54 ||
                           row == 62;
    EXPECT_EQ((a.Kind & 2) != 0, noFalloff);
    // Effect bits stay within the low eleven, 0 to 0x7ff: 0x470 shifts down to 0, while 0x800
    // would leave 1.
    EXPECT_EQ(a.Profiles[0].EffectBits >> 11, 0u);
  }
}

// The id in the first column is also the index into AmmoTemplates. Rounds are 16.16 fixed point,
// so F(99) is 99 whole rounds, while the bare 10 of row 21 is a raw value of 10/65536.
TEST(AmmoTemplates, RowsAsListed) {
  struct Row {
    int id;
    Fixed rounds;
    int16_t amounts[6];
    uint32_t bits;
    int32_t range, nameText;
    uint32_t kind;
  } rows[] = {
      {0, F(99), {2, 0, 8, 0, 0, 0}, 0x400, 0, 1204, 0},
      {3, F(100), {0, 0, 0, 25, 0, 0}, 0, 500, 1207, 1},
      {6, F(6), {110, 0, 1, 5, 0, 0}, 0x2, 10000, 1209, 3},
      {16, F(20), {0, 0, 200, 0, 20, 0}, 0x470, 0, 1203, 1},
      {17, F(99), {50, 0, 300, 50, 100, 0}, 0x124, 0, 1203, 1},
      {18, F(1), {0, 300, 0, 0, 0, 0}, 0x18, 1000, 1034, 3},
      {21, 10, {0, 30, 0, 0, 0, 20}, 0, 0, 1203, 1},
      {26, 0, {0, 0, 0, 0, 0, 10}, 0, 0, 1203, 0},
      {46, 0, {0, 80, 0, 0, 0, 60}, 0x8, 2500, 1203, 0},
      {50, F(99), {15, 0, 65, 15, 25, 0}, 0x124, 2000, 1203, 1},
      {54, F(6), {1, 0, 1, 5, 0, 0}, 0x5, 5000, 1209, 3},
      {58, F(1), {0, 0, 501, 0, 0, 0}, 0x128, 5000, 1203, 1},
      {60, F(1), {0, 0, 500, 0, 0, 0}, 0x6, 14000, 1213, 1},
      {62, F(5), {50, 0, 1, 0, 0, 0}, 0x1, 5000, 1203, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    const AmmoTemplate& a = AmmoTemplates[r.id];
    EXPECT_EQ(a.RoundsPerMagazine, r.rounds);
    EXPECT_EQ(std::memcmp(a.Profiles[0].Amount, r.amounts, sizeof r.amounts), 0);
    EXPECT_EQ(a.Profiles[0].EffectBits, r.bits);
    EXPECT_EQ(a.Range, r.range);
    EXPECT_EQ(a.NameText, r.nameText);
    EXPECT_EQ(a.Kind, r.kind);
  }
}

// ------------------------------------------------------------------ weapons

TEST(WeaponTemplates, TriggersRatesAndFlagsOfEveryRow) {
  // A row's position in the table is its weapon id, so the order matters. The trigger columns are
  // indices into AmmoTemplates, with -1 for a side that takes no ammunition. Rates are fixed
  // point: 1092266 / 65536 is about 16.67 rounds per second, and 2184533 is about 33.33.
  struct Row {
    int primary, secondary, jam;
    Fixed roundsPerSecond;
    uint32_t flags;
  } rows[NumWeaponTemplates] = {
      {0, 8, 32, 1092266, 0x3cc0c}, {1, -1, 32, F(1), 0xcc01},   {2, -1, 32, F(50), 0x34c0e},
      {3, -1, 32, F(15), 0xfc0c},   {4, -1, 32, F(1), 0xcc01},   {5, -1, 32, F(1), 0x3cc00},
      {6, -1, 32, F(1), 0x24c00},   {7, -1, 32, F(100), 0x3cc0d}, {13, -1, 32, F(1), 0xcc01},
      {12, -1, 32, 1092266, 0xcc0d}, {2, 8, 32, 2184533, 0xcc0f}, {14, 46, 0, F(1), 0x4f8},
      {15, -1, 32, F(16), 0x3e060}, {16, -1, 32, F(1), 0x30008}, {17, -1, 32, F(1), 0x33c6e},
      {18, -1, 0, F(1), 0x2},       {-1, -1, 32, F(1), 0x3800},  {43, -1, 0, F(1), 0x494},
      {19, 20, 0, F(1), 0xcfa},     {20, -1, 0, F(1), 0xcf2},    {21, -1, 32, F(1), 0xc02},
      {57, 57, 0, F(1), 0x4f8},     {59, 59, 32, F(12), 0x3cc40}, {60, -1, 32, F(1), 0x3cc00},
      {59, 59, 32, F(12), 0x3cc40},
  };
  for (int id = 0; id < NumWeaponTemplates; ++id) {
    SCOPED_TRACE(id);
    // The built-in table is read here, not the working copy, so the result does not depend on what
    // earlier cases did to WeaponTemplates.
    const WeaponTemplate& w = WeaponTemplateDefaults[id];
    EXPECT_EQ(w.PrimaryAmmo, rows[id].primary);
    EXPECT_EQ(w.SecondaryAmmo, rows[id].secondary);
    EXPECT_EQ(w.JamChance, rows[id].jam);
    EXPECT_EQ(w.RoundsPerSecond, rows[id].roundsPerSecond);
    EXPECT_EQ(w.Flags, rows[id].flags);
  }
  // The disc and SD launcher triggers always fire; no other row has one yet.
  EXPECT_EQ(WeaponTemplateDefaults[15].PrimaryFire(nullptr), 1);
  EXPECT_EQ(WeaponTemplateDefaults[23].PrimaryFire(nullptr), 1);

  // A row has thirteen state rates in fixed point. Plain numbers are raw 65536ths: 49152 is 0.75
  // and 43690 is about two thirds. The size of the expected array decides how many bytes are
  // compared, so it must keep the full thirteen entries.
  const Fixed rate6[] = {F(1), 0, 49152, 49152, 0, 49152, 0, F(4), F(4), F(1), 0, 0, 0};
  const Fixed rate23[] = {F(1), 80659, 65000, 43690, 0, 0, 0, F(1), F(1), F(1), 0, 0, 0};
  const Fixed rate14[] = {F(1), 0, F(8), F(4), 0, F(8), 0, F(3), F(3), F(1), 0, 31208, 40960};
  EXPECT_EQ(std::memcmp(WeaponTemplateDefaults[6].StateRate, rate6, sizeof rate6), 0);
  EXPECT_EQ(std::memcmp(WeaponTemplateDefaults[23].StateRate, rate23, sizeof rate23), 0);
  EXPECT_EQ(std::memcmp(WeaponTemplateDefaults[14].StateRate, rate14, sizeof rate14), 0);
  EXPECT_EQ(WeaponTemplateDefaults[12].StateRate[7], 54613);
  EXPECT_EQ(WeaponTemplateDefaults[7].StateRate[12], F(1));
}

TEST(WeaponTemplates, HudAimAndMovementFields) {
  const WeaponTemplate* w = WeaponTemplateDefaults;
  EXPECT_EQ(w[21].NameText, 1019);  // the cudgel shares the assault rifle's text
  EXPECT_EQ(w[0].NameText, 1019);
  EXPECT_STREQ(w[0].HudHierarchy, "Assault Rifle");
  EXPECT_STREQ(w[0].MuzzleFlashShape, "Sntrymuz");
  EXPECT_EQ(w[3].MuzzleFlashShape, nullptr);
  EXPECT_EQ(w[3].HudOffset[0], -350);
  EXPECT_EQ(w[23].HudOffset[0], 200);
  EXPECT_STREQ(w[19].HudShapeName, "claw");
  EXPECT_EQ(w[19].HudIdleSubsequence, 13);
  EXPECT_EQ(w[20].HudShapeName, nullptr);
  EXPECT_EQ(w[1].HudModelFile, nullptr);
  EXPECT_EQ(w[1].JitterX, -31);
  EXPECT_EQ(w[7].RecoilMask, 31);
  EXPECT_STREQ(w[13].HudModelFile, "vorr_HUD");
  EXPECT_EQ(w[13].AimSmoothingRate, 640);
  EXPECT_EQ(w[18].AimSmoothingRate, 1500);
  EXPECT_EQ(w[18].AimRange, 55000);
  EXPECT_EQ(w[14].SightTrackingRate, 0);
  EXPECT_EQ(w[18].HudSequenceType, 20);
  // Nonzero values in the Unused fields are part of the table's data, so these three rows pin
  // them; row 0 stands for the rows that hold zero.
  const int32_t unused18[] = {600, -100, 400}, unused19[] = {300, 0, 500}, unused15[] = {300, 350, 0};
  EXPECT_EQ(std::memcmp(w[18].Unused, unused18, sizeof unused18), 0);
  EXPECT_EQ(std::memcmp(w[19].Unused, unused19, sizeof unused19), 0);
  EXPECT_EQ(std::memcmp(w[15].Unused, unused15, sizeof unused15), 0);
  EXPECT_EQ(w[0].Unused[0], 0);

  EXPECT_EQ(w[7].MoveScales[1].ForwardStrafe, 0);  // no walking while the minigun fires
  // Movement scales are fractions of ONE_FIXED: 43690 is about two thirds, 32768 is one half, and
  // the 57344 below is 0.875.
  EXPECT_EQ(w[0].MoveScales[1].ForwardStrafe, 43690);
  EXPECT_EQ(w[0].MoveScales[2].ForwardStrafe, 32768);
  EXPECT_EQ(w[24].MoveScales[0].Turn, 57344);
  // Weapons 11 to 20 leave movement unscaled. The three parts of a MoveScale are added up and
  // compared with 3 * ONE_FIXED = 196608, the sum that three whole scales give.
  for (int id = 11; id <= 20; ++id)
    for (const MoveScale& m : w[id].MoveScales) EXPECT_EQ(m.ForwardStrafe + m.Turn + m.Jump, 3 * ONE_FIXED) << id;
}

// The values the weapon code changes while the game runs.
bool WorkingCopyIsBuiltIn() {
  // Only Flags and the complete StateRate array are compared, and the first difference ends the
  // search. If the game starts changing another template field at run time, it has to be added
  // here, or the reset test will not notice it.
  for (int id = 0; id < NumWeaponTemplates; ++id) {
    const WeaponTemplate &w = WeaponTemplates[id], &d = WeaponTemplateDefaults[id];
    if (w.Flags != d.Flags || std::memcmp(w.StateRate, d.StateRate, sizeof w.StateRate) != 0) return false;
  }
  return true;
}

TEST(WeaponTemplates, TheWorkingCopyChangesAndResets) {
  // Other cases run their weapons from the working copy and may leave it
  // changed: start from the built-in tables.
  WeaponTemplates_Reset();
  EXPECT_TRUE(WorkingCopyIsBuiltIn());
  // Three kinds of change are made to three different weapons: a flag cleared, a rate replaced and
  // a flag set. The reset has to undo them together.
  WeaponTemplates[18].Flags &= ~WeaponFlag_NoHoldPrimary;
  WeaponTemplates[19].StateRate[1] = F(3);
  WeaponTemplates[11].Flags |= WeaponFlag_NoHoldSecondary;
  EXPECT_FALSE(WorkingCopyIsBuiltIn());
  // The built-in row still holds its flags after the edit above, which shows that the two tables
  // do not share storage.
  EXPECT_EQ(WeaponTemplateDefaults[18].Flags, 0xcfau);
  WeaponTemplates_Reset();
  EXPECT_TRUE(WorkingCopyIsBuiltIn());
}

// ------------------------------------------------------- give all, refill

class Inventory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole game state is copied, because Loadout changes the species in it.
    saved_ = Kez;
    // The grenade store starts with 6 in its first member and zeros in the rest, so magazines
    // found there after a test were put there by that test.
    GrenadeAmmoStore = {6, {}};
  }
  void TearDown() override {
    Kez = saved_;
    // The player record is a local variable of the test body. Its address must not outlive the
    // test, and later tests count on finding no player.
    PlayerStatusPtr = nullptr;
    GrenadeAmmoStore = {6, {}};
  }
  // The species' loadout, nothing owned, nothing loaded.
  PlayerStatus Loadout(int species) {
    // The species goes into the game state as well as choosing the slots. A second call therefore
    // changes the species for records made earlier in the same test.
    Kez.PlayerSpecies = species;
    PlayerStatus p{};
    for (int k = 0; k < NumWeaponSlots; ++k) p.Slots[k].WeaponId = WeaponLoadouts[species][k];
    return p;
  }
  GameState saved_;
};

TEST_F(Inventory, GiveAllWeaponsToAMarine) {
  PlayerStatus p = Loadout(0);
  p.Slots[2].Possession = 3;  // the flamethrower withheld: left alone
  p.Slots[2].PrimaryMagazines = 7;
  GiveAllWeapons(&p);
  for (int k = 0; k < NumWeaponSlots; ++k) {
    SCOPED_TRACE(k);
    const WeaponSlot& s = p.Slots[k];
    if (k == 9) {
      EXPECT_EQ(s.Possession, 0u);
    } else if (k == 2) {
      EXPECT_EQ(s.Possession, 3u);
      // The refill works apart from the giving: one of the 7 magazines goes into the empty weapon
      // as 100 rounds, leaving 6, although possession stays at 3.
      EXPECT_EQ(s.PrimaryRounds, F(100));  // its own magazine still loads
      EXPECT_EQ(s.PrimaryMagazines, 6);
    } else if (k == 10) {
      EXPECT_EQ(s.Possession, 1u);
      EXPECT_EQ(s.PrimaryMagazines, 0);
    } else {
      EXPECT_EQ(s.Possession, 1u);
      EXPECT_EQ(s.PrimaryMagazines, 49);  // 50, one loaded
      EXPECT_EQ(s.PrimaryRounds, AmmoTemplates[WeaponTemplates[s.WeaponId].PrimaryAmmo].RoundsPerMagazine);
    }
  }
  // A single magazine on this side holds 5, as the refill test below shows, so the 99 comes from
  // the giving itself and not from a loaded magazine.
  EXPECT_EQ(p.Slots[0].SecondaryRounds, F(99));  // grenades
  EXPECT_EQ(p.Slots[8].SecondaryMagazines, 49);
  EXPECT_EQ(p.Slots[8].SecondaryRounds, F(12));
  for (const GrenadeAmmoPair& kind : GrenadeAmmoStore.Kinds) EXPECT_EQ(kind.Magazines, 50);
}

TEST_F(Inventory, GiveAllWeaponsToAVorrakCapsSpearsAt99) {
  PlayerStatus p = Loadout(1);
  // Thirty spears are added and the sum is cut at 99: 80 + 30 = 110 becomes 99, while the 10 used
  // further down becomes 40.
  p.Slots[1].PrimaryRounds = F(80);
  p.Slots[6].WeaponId = 17;  // a staff is passed over
  GiveAllWeapons(&p);
  EXPECT_EQ(p.Slots[1].PrimaryRounds, F(99));
  EXPECT_EQ(p.Slots[1].Possession, 1u);
  EXPECT_EQ(p.Slots[5].PrimaryRounds, F(1));  // the disc
  EXPECT_EQ(p.Slots[4].PrimaryRounds, F(1));  // the pistol, both sides
  EXPECT_EQ(p.Slots[4].SecondaryRounds, F(1));
  EXPECT_EQ(p.Slots[0].Possession, 1u);
  EXPECT_EQ(p.Slots[3].Possession, 1u);
  EXPECT_EQ(p.Slots[6].Possession, 0u);

  // A fresh record is used, so the second sum starts from 10 and not from the capped 99.
  PlayerStatus few = Loadout(1);
  few.Slots[1].PrimaryRounds = F(10);
  GiveAllWeapons(&few);
  EXPECT_EQ(few.Slots[1].PrimaryRounds, F(40));
}

TEST_F(Inventory, TheConsoleCommandGivesThePlayersRecordEverything) {
  PlayerStatus p = Loadout(1);
  p.Slots[1].PrimaryRounds = F(80);
  PlayerStatusPtr = &p;
  // The symbol table is emptied before the commands are registered and again after use, so this
  // test neither meets nor leaves registered symbols.
  ConsoleSymbols_DestroyAll();
  GameCommands_Register();
  SCString* line = new SCString("giveallweapons");
  line->ProcessCommandLine();
  line->Release();
  ConsoleSymbols_DestroyAll();
  // 80 spears becoming 99 shows that the typed line reached the record behind PlayerStatusPtr.
  EXPECT_EQ(p.Slots[1].PrimaryRounds, F(99));
  EXPECT_EQ(p.Slots[0].Possession, 1u);
}

TEST_F(Inventory, GiveAllWeaponsLeavesAnOzrakAlone) {
  PlayerStatus p = Loadout(2);
  p.Slots[1].PrimaryMagazines = 1;  // only the refill acts
  GiveAllWeapons(&p);
  for (const WeaponSlot& s : p.Slots) EXPECT_EQ(s.Possession, 0u);
  EXPECT_EQ(p.Slots[1].PrimaryMagazines, 0);
  EXPECT_EQ(p.Slots[1].PrimaryRounds, 0);  // jaws' ammunition holds no rounds
  // A null record must be accepted; the call only has to return.
  GiveAllWeapons(nullptr);
}

TEST_F(Inventory, RefillLoadsOnlyEmptySidesWithMagazinesAndAmmunition) {
  PlayerStatus p = Loadout(0);
  p.Slots[0].PrimaryMagazines = 2;  // empty: loads 99 rounds
  p.Slots[0].SecondaryMagazines = 3;
  p.Slots[1].PrimaryRounds = F(5);  // not empty: kept
  p.Slots[1].PrimaryMagazines = 4;
  p.Slots[2].PrimaryMagazines = 0;  // nothing to load
  p.Slots[9].PrimaryMagazines = 5;  // an empty slot
  // This second Loadout call sets the species to 1, so both refills below run as a Vorrak. The
  // marine's results must not depend on the species.
  PlayerStatus vorrak = Loadout(1);
  vorrak.Slots[3].PrimaryMagazines = 2;  // the healkit takes no ammunition
  Inventory_RefillMagazines(&p);
  Inventory_RefillMagazines(&vorrak);
  EXPECT_EQ(p.Slots[0].PrimaryRounds, F(99));
  EXPECT_EQ(p.Slots[0].PrimaryMagazines, 1);
  // One magazine moves into the empty side: the count falls from 3 to 2 and 5 rounds appear. The
  // two sides of a slot are refilled independently.
  EXPECT_EQ(p.Slots[0].SecondaryRounds, F(5));
  EXPECT_EQ(p.Slots[0].SecondaryMagazines, 2);
  EXPECT_EQ(p.Slots[1].PrimaryRounds, F(5));
  EXPECT_EQ(p.Slots[1].PrimaryMagazines, 4);
  EXPECT_EQ(p.Slots[2].PrimaryRounds, 0);
  EXPECT_EQ(p.Slots[9].PrimaryRounds, 0);
  // With no weapon in the slot there is no ammunition row to load from, so the five magazines stay
  // unspent.
  EXPECT_EQ(p.Slots[9].PrimaryMagazines, 5);
  EXPECT_EQ(vorrak.Slots[3].PrimaryRounds, 0);
  EXPECT_EQ(vorrak.Slots[3].PrimaryMagazines, 2);
}

TEST_F(Inventory, TheCommandAndTheAbilityWordWorkOnThePlayersRecord) {
  // PlayerStatusPtr is still null here, because TearDown clears it after each test. Both functions
  // have to check it before use.
  Cmd_GiveAllWeapons();  // no player: nothing
  Player_ClearAbilityBits();
  PlayerStatus p = Loadout(0);
  p.Abilities = 0xffff;
  PlayerStatusPtr = &p;
  Cmd_GiveAllWeapons();
  EXPECT_EQ(p.Slots[0].Possession, 1u);
  Player_ClearAbilityBits();
  EXPECT_EQ(p.Abilities, 0u);
}

}  // namespace
