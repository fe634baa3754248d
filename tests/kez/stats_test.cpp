/*
 * Checks the level statistics counters: which event raises which counter, how they are reset and
 * how they are saved. Cast supplies bodies of the various behaviour types, and Block wraps one in
 * a strategy block as the counting functions expect it. The main test is a table in which act
 * raises events and expect writes the intended record by hand. Whole records are compared, so an
 * extra count fails as surely as a missing one. Counting also depends on the player's species and
 * on being alive, which the table sets for every case.
 */
#include "kez/stats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_projectile.h"
#include "kez/gameflow.h"
#include "npc/marine_weapons.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"

namespace {

// A small cast of bodies, each an object of its behaviour type with data.
struct Cast {
  HModelSectionTemplate headTemplate{}, chestTemplate{};
  HModelSection head{}, chest{};
  MarineWeapon military{}, civilian{}, android{};
  OzrakStatus ozrak{}, vorrozrak{}, warden{};
  MarineStatus marine{}, civ{}, droid{};
  CorpseStatus corpseWarden{}, corpseMarine{}, corpseVorrak{};
  NetGhostData ghost[4]{}, ghostCorpse{}, ghostPlayerCorpse{};
  ModelFragmentStatus fragment{}, soldierHead{}, civilianHead{};
  SpearData spear{}, soldierImpaled{}, civilianImpaled{};

  Cast() {
    headTemplate.SectionName = const_cast<char*>("HEAD");
    chestTemplate.SectionName = const_cast<char*>("chest");
    // The section's template name is what marks a hit as a head shot; the chest section is there
    // to show that other parts do not count.
    head.Template = &headTemplate;
    chest.Template = &chestTemplate;
    military.Flags = MarineWeaponFlag_Military;
    // Carries the military flag too, yet is expected under index 9 and not 7, so the android flag
    // has to be tested first.
    android.Flags = MarineWeaponFlag_Android | MarineWeaponFlag_Military;
    vorrozrak.Kind = 1;
    // Among type 4 bodies, Kind selects the counter: 0 goes to index 1, 1 to index 5 and 2 to
    // index 2.
    warden.Kind = 2;
    marine.Weapon = &military;
    civ.Weapon = &civilian;
    droid.Weapon = &android;
    // A corpse has its own behaviour type, 57, and keeps the type of the living body in Kind.
    // SubKind then plays the part Kind plays on a live type 4, so this one counts under index 2.
    corpseWarden.Kind = 4;
    corpseWarden.SubKind = 2;
    corpseMarine.Kind = 9;
    corpseMarine.Weapon = &military;
    corpseVorrak.Kind = 7;
    for (int k = 1; k <= 3; ++k) ghost[k].Kind = k;
    ghostCorpse.Kind = GhostKind_Corpse;
    // In a corpse ghost SubKind2 says what the body was and SubKind1 refines it: 4 with 1 counts
    // under index 5, while SubKind2 = 1 below counts as a marine, index 7.
    ghostCorpse.SubKind2 = 4;
    ghostCorpse.SubKind1 = 1;
    ghostPlayerCorpse.Kind = GhostKind_Corpse;
    ghostPlayerCorpse.SubKind2 = 1;
    fragment.OwnerKind = 9;
    // A severed piece with this mark counts under index 9; the two heads below leave it unset and
    // are told apart by OwnerWord.
    fragment.Synthetic = 1;
    spear.SourceType = 4;
    spear.SourceKind = 0;
    soldierHead.OwnerKind = civilianHead.OwnerKind = 9;
    soldierHead.OwnerWord = StatKind_Marine;
    civilianHead.OwnerWord = StatKind_Civilian;
    soldierImpaled.SourceType = civilianImpaled.SourceType = 9;
    // An impaled head has just this flag to tell soldier from civilian: set gives index 7, clear
    // gives index 8.
    soldierImpaled.Flags = SpearFlag_Military;
  }

  // A strategy block of the type showing data; kept alive by the cast.
  StrategyBlock* Block(int type, void* data = nullptr) {
    // The returned pointer points into the vector, so it is valid until the vector has to grow.
    auto& sb = blocks.emplace_back();
    sb = StrategyBlock{};
    sb.BehaviourType = type;
    sb.DataPtr = data;
    return &sb;
  }
  std::vector<StrategyBlock> blocks = std::vector<StrategyBlock>();
};

class Stats : public ::testing::Test {
 protected:
  void SetUp() override {
    player = PlayerStatus{};
    player.Status = PlayerStatus_Alive;
    PlayerStatusPtr = &player;
    Kez.PlayerSpecies = 0;
    // One fifth of a second in 16.16 fixed point (65536 / 5, rounded down); the timer results in
    // the table are built on it.
    FrameTime = 13107;
    LevelStats = LevelStatsRecord{};
    // Room for 64 blocks means none is moved while pointers to them are in use. The table makes 38
    // on one cast, so raise this if many more cases are added.
    cast.blocks.reserve(64);
  }
  void TearDown() override {
    PlayerStatusPtr = nullptr;
    LevelStats = LevelStatsRecord{};
  }
  PlayerStatus player;
  Cast cast;
};

TEST_F(Stats, EachEventCountsIntoItsOwnCounterOnly) {
  Cast& c = cast;
  struct Case {
    const char* name;
    int species;
    bool alive;
    std::function<void()> act;
    std::function<void(LevelStatsRecord&)> expect;
  };
  // Kills of the player's own species and events while dead leave the record at zero. Kill and
  // head shot indices differ: a warden counts in Kills[2] but in HeadShots[1].
  const std::vector<Case> cases = {
      {"kill while dead", 1, false, [&] { LevelStats_CountKill(c.Block(4, &c.ozrak), &c.head); }, [](auto&) {}},
      {"damage while dead", 0, false, [] { LevelStats_AddDamageTaken(ONE_FIXED, ONE_FIXED); }, [](auto&) {}},
      {"marine by a marine", 0, true,
       [&] {
         LevelStats_CountKill(c.Block(9, &c.marine), nullptr);
         LevelStats_CountKill(c.Block(10, &c.marine), nullptr);
       },
       [](auto&) {}},
      {"Ozrak by an Ozrak", 2, true, [&] { LevelStats_CountKill(c.Block(4, &c.warden), nullptr); }, [](auto&) {}},
      {"Vorrak by a Vorrak", 1, true, [&] { LevelStats_CountKill(c.Block(7), nullptr); }, [](auto&) {}},
      {"clutcher by a marine", 0, true, [&] { LevelStats_CountKill(c.Block(6), nullptr); },
       [](auto& e) { e.Kills[0] = 1; }},
      {"clutcher by an Ozrak", 2, true, [&] { LevelStats_CountKill(c.Block(6), nullptr); },
       [](auto& e) { e.Kills[0] = 1; }},
      {"warden head shot", 0, true, [&] { LevelStats_CountKill(c.Block(4, &c.warden), &c.head); },
       [](auto& e) { e.Kills[2] = 1, e.HeadShots[1] = 1; }},
      {"Vorrozrak chest shot", 0, true, [&] { LevelStats_CountKill(c.Block(4, &c.vorrozrak), &c.chest); },
       [](auto& e) { e.Kills[5] = 1; }},
      {"queen and Mekrax", 0, true,
       [&] {
         LevelStats_CountKill(c.Block(5), nullptr);
         LevelStats_CountKill(c.Block(8), nullptr);
       },
       [](auto& e) { e.Kills[3] = 1, e.Kills[4] = 1; }},
      {"humans by their weapon rows", 1, true,
       [&] {
         // Hit in the head, yet Kills[7] is all that is expected for it, with no head shot.
         LevelStats_CountKill(c.Block(9, &c.marine), &c.head);
         LevelStats_CountKill(c.Block(9, &c.civ), nullptr);
         LevelStats_CountKill(c.Block(9, &c.droid), nullptr);
       },
       [](auto& e) { e.Kills[7] = 1, e.Kills[8] = 1, e.Kills[9] = 1; }},
      // Type 10 is the same human NPC as type 9 (one data block, one damage
      // handler): its weapon row says which kind it is.
      {"type 10 humans by their weapon rows", 2, true,
       [&] {
         LevelStats_CountKill(c.Block(10, &c.marine), nullptr);
         LevelStats_CountKill(c.Block(10, &c.civ), nullptr);
         LevelStats_CountBite(c.Block(10, &c.droid));
       },
       [](auto& e) { e.Kills[7] = 1, e.Kills[8] = 1, e.Bites[9] = 1; }},
      {"a soldier's head stays a soldier's when severed or impaled", 1, true,
       [&] {
         LevelStats_CountHeadTaken(c.Block(23, &c.soldierHead));
         LevelStats_CountHeadTaken(c.Block(23, &c.civilianHead));
         LevelStats_CountHeadTaken(c.Block(32, &c.soldierImpaled));
         LevelStats_CountHeadTaken(c.Block(32, &c.civilianImpaled));
       },
       [](auto& e) { e.HeadsTaken[7] = 2, e.HeadsTaken[8] = 2; }},
      {"counters hold at their largest value", 0, true,
       [&] {
         // Every counter in this case is put just below or at INT32_MAX and then pushed over it.
         // Shots, for example, has room for 1 and is given 5; a plain addition would overflow,
         // which is undefined for signed integers.
         LevelStats.Shots[2] = INT32_MAX - 1;
         LevelStats_AddShots(2, 5);
         LevelStats.WeaponTime[3] = INT32_MAX - 100;  // 9.1 hours in a slot
         LevelStats_AddWeaponTime(3);
         LevelStats.Kills[0] = INT32_MAX;
         LevelStats_CountKill(c.Block(6), nullptr);
         LevelStats.Distance = INT32_MAX - 10;
         LevelStats_AddDistance(15000, ONE_FIXED);
         LevelStats.CloakHours = INT32_MAX;
         LevelStats.CloakMinutes = 59;
         // One tick fills the minute and the hour together. The hours are already at their limit
         // and hold, while minutes still wrap to 0 and seconds keep the remainder, 13106.
         LevelStats.CloakSeconds = 60 * ONE_FIXED - 1;
         LevelStats_TickCloakTime();
       },
       [](auto& e) {
         e.Shots[2] = e.WeaponTime[3] = e.Kills[0] = e.Distance = e.CloakHours = INT32_MAX;
         e.CloakSeconds = 13106;
       }},
      {"live bites", 2, true,
       [&] {
         LevelStats_CountBite(c.Block(9, &c.civ));
         LevelStats_CountBite(c.Block(4, &c.ozrak));
       },
       [](auto& e) { e.Bites[8] = 1, e.Bites[1] = 1; }},
      {"corpse bites by the body's kind", 2, true,
       [&] {
         LevelStats_CountBite(c.Block(57, &c.corpseWarden));
         LevelStats_CountBite(c.Block(57, &c.corpseMarine));
         LevelStats_CountBite(c.Block(57, &c.corpseVorrak));
       },
       [](auto& e) { e.CorpseBites[2] = 1, e.CorpseBites[7] = 1, e.CorpseBites[6] = 1; }},
      {"player ghosts", 2, true,
       [&] {
         // Ghost kinds 1, 2 and 3 are the player species and map to indices 7, 6 and 1. Element 0
         // of the array is left out because it has no kind.
         for (int k = 1; k <= 3; ++k) LevelStats_CountBite(c.Block(40, &c.ghost[k]));
       },
       [](auto& e) { e.Bites[7] = 1, e.Bites[6] = 1, e.Bites[1] = 1; }},
      {"corpse ghosts", 2, true,
       [&] {
         LevelStats_CountBite(c.Block(40, &c.ghostCorpse));
         LevelStats_CountBite(c.Block(40, &c.ghostPlayerCorpse));
       },
       [](auto& e) { e.CorpseBites[5] = 1, e.CorpseBites[7] = 1; }},
      {"heads taken from pieces and corpses", 1, true,
       [&] {
         LevelStats_CountHeadTaken(c.Block(23, &c.fragment));
         LevelStats_CountHeadTaken(c.Block(32, &c.spear));
         LevelStats_CountHeadTaken(c.Block(57, &c.corpseWarden));
         LevelStats_CountHeadTaken(c.Block(40, &c.ghostCorpse));
         LevelStats_CountHeadTaken(c.Block(4, &c.ozrak));  // not a dead body
         // The ghost of a living player has no head to take, so this call, like the one before it,
         // must add nothing.
         LevelStats_CountHeadTaken(c.Block(40, &c.ghost[1]));
       },
       [](auto& e) { e.HeadsTaken[9] = 1, e.HeadsTaken[1] = 1, e.HeadsTaken[2] = 1, e.HeadsTaken[5] = 1; }},
      {"cloak rolls into a minute", 1, true,
       [] {
         // A minute is 60 x 65536 = 3932160. Adding the frame's 13107 gives 3938713, which leaves
         // 6553 after the minute is carried.
         LevelStats.CloakSeconds = 3925606;
         LevelStats_TickCloakTime();
       },
       [](auto& e) { e.CloakSeconds = 6553, e.CloakMinutes = 1; }},
      {"cloak rolls into an hour", 1, true,
       [] {
         LevelStats.CloakSeconds = 60 * ONE_FIXED - 1;
         LevelStats.CloakMinutes = 59;
         LevelStats_TickCloakTime();
       },
       [](auto& e) { e.CloakSeconds = 13106, e.CloakHours = 1; }},
      {"distance", 0, true, [] { LevelStats_AddDistance(15000, 0x8000); }, [](auto& e) { e.Distance = 7500; }},
      {"slots and modes out of range", 0, true,
       [] {
         // Slots run from 0 to 10, so these are the nearest values outside on either side. They
         // must be ignored, since using them as an index would write into a neighbouring counter.
         for (int slot : {11, -1}) {
           LevelStats_AddWeaponTime(slot);
           LevelStats_AddShots(slot, 3);
           LevelStats_AddHits(slot, 2);
         }
         // Vision modes run from 0 to 5, checked in the same way at both ends.
         LevelStats_AddVisionTime(6);
         LevelStats_AddVisionTime(-1);
       },
       [](auto&) {}},
      {"the last slot and mode", 0, true,
       [] {
         LevelStats_AddWeaponTime(10);
         LevelStats_AddShots(10, 3);
         LevelStats_AddHits(10, 2);
         LevelStats_AddVisionTime(5);
       },
       [](auto& e) { e.WeaponTime[10] = 13107, e.Shots[10] = 3, e.Hits[10] = 2, e.VisionTime[5] = 13107; }},
      {"spotted, charge and damage", 1, true,
       [] {
         LevelStats_CountSpotted();
         LevelStats_AddChargeUsed(2 * ONE_FIXED);
         // Health comes first and armour second; the different amounts would expose a swap.
         LevelStats_AddDamageTaken(3, 4);
       },
       [](auto& e) { e.TimesSpotted = 1, e.ChargeUsed = 2 * ONE_FIXED, e.HealthDamageTaken = 3, e.ArmourDamageTaken = 4; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Cleared for each case, so the expected record can start from zero and list just what the
    // case changes.
    LevelStats = LevelStatsRecord{};
    Kez.PlayerSpecies = k.species;
    player.Status = k.alive ? PlayerStatus_Alive : 0;
    k.act();
    LevelStatsRecord expected{};
    k.expect(expected);
    EXPECT_EQ(std::memcmp(&LevelStats, &expected, sizeof expected), 0);
  }
}

// The play clock lives in Kez, outside the record, so clearing the record alone would carry the
// old time into the next level.
TEST_F(Stats, ResetClearsTheCountersAndThePlayClock) {
  LevelStats.Kills[4] = 9;
  LevelStats.Distance = 77;
  Kez.PlayHours = 1, Kez.PlayMinutes = 2, Kez.PlaySeconds = 3 * ONE_FIXED;
  LevelStats_Reset();
  LevelStatsRecord zero{};
  EXPECT_EQ(std::memcmp(&LevelStats, &zero, sizeof zero), 0);
  EXPECT_EQ(Kez.PlayHours, 0);
  EXPECT_EQ(Kez.PlayMinutes, 0);
  EXPECT_EQ(Kez.PlaySeconds, 0);
}

TEST_F(Stats, TheSavedRecordHoldsEveryFieldAtItsOffsetAndReadsBack) {
  auto* words = reinterpret_cast<int32_t*>(&LevelStats);
  // Gives the words different contents and uneven bytes, so swapped fields or a wrong byte order
  // show up. Word 1, for example, is 0x01010204.
  for (int i = 0; i < LevelStatsBytes / 4; ++i) words[i] = 0x01000000 * (i % 100) + 0x10203 * i + 1;
  const LevelStatsRecord before = LevelStats;
  // Four spare bytes let a writer that emits one word too many finish, so that the Used check
  // below reports the wrong size.
  uint8_t bytes[LevelStatsBytes + 4] = {};
  SaveWriter w(bytes, sizeof bytes);
  LevelStats_Write(w);
  ASSERT_TRUE(w.Ok());
  ASSERT_EQ(w.Used(), static_cast<size_t>(LevelStatsBytes));
  // Little-endian words in record order: byte i of the block is byte i of the record.
  for (int i = 0; i < LevelStatsBytes / 4; ++i) {
    const uint32_t v = static_cast<uint32_t>(words[i]);
    // Assembled by shifts, so the check does not depend on the byte order of the machine. The top
    // byte is widened to unsigned first, as shifting it by 24 in a signed int could run into the
    // sign bit.
    const uint32_t got = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                         static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    ASSERT_EQ(got, v) << "word " << i;
  }

  // Wiped before reading, or a reader that did nothing would still pass the comparison.
  LevelStats = LevelStatsRecord{};
  SaveReader r(bytes, LevelStatsBytes);
  LevelStats_Read(r);
  EXPECT_EQ(std::memcmp(&LevelStats, &before, sizeof before), 0);
}

}  // namespace
