// The marine weapon table and the human NPCs' firing: the rounds of a
// burst, the hit roll, the rifle's grenade, the minigun's spin-up, the
// flamer's range and fuel, the bottle throw, the panic bands and the
// elevation of the aim.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/trails.h"
#include "kez/bh_projectile.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "support/npc_objects.h"
#include "support/npc_world.h"

namespace {

using npc_test::NpcTestWorld;

// ------------------------------------------------------------------ table

struct RowSpec {
  // What a table row is expected to hold, in the order the braces below fill it. Null strings
  // stand for rows that have no such section, and extra only says whether the row has the
  // additional flame function, since there is just one such function to compare with.
  int32_t id;
  MarineFireFunction fire, panic;
  bool extra;
  const char *file, *hierarchy, *muzzle, *gun, *clip, *templ;
  int32_t flash, minRange, firingRange, maxRange, accuracy;
  Fixed rate, burst;
  int32_t burstMin, ammo, clipSize, reload, side, start, loop, end;
  uint32_t flags;
};

// Each row is fetched by its id and compared field by field, so a changed number, a dropped row or
// a swapped function fails under that id. Anyone who alters the weapon table on purpose has to
// alter the copy here too.
TEST(MarineWeaponTable, EveryRowAsTheTablesGiveIt) {
  // The order here is not by id (11 stands between 5 and 6, and 17 and 18 before 15). That does no
  // harm, because the rows are looked up by id and not by place. Together they cover ids 0 to 18
  // without a gap.
  const RowSpec rows[] = {
      {0, MarineWeapon_FireAssaultRifle, MarineWeapon_PanicFireAutomatic, false, "hnpcmarine",
       "marine with assault rifle", "dum flash", "assault rifle", "pulse mag", "Template", 2, 0, 3000, -1, 0, 1092266,
       65536, 10, 51, 99, 45, 300, 802, 7, 802, 15},
      {1, MarineWeapon_FireFlamer, MarineWeapon_PanicFireFlamer, true, "hnpcmarine", "marine with flame thrower",
       "dum flash", "flamer", "flamer mag", "Template", 0, 0, 5000, 10000, 65536, 200, 262144, 0, 3, 196608, 45, 0, 75,
       76, 77, 14},
      {2, MarineWeapon_FireAutoGun, MarineWeapon_PanicFireAutomatic, false, "hnpcmarine", "marine with auto gun",
       "dum flash", "auto gun", "smart mag", "Template", 1, 0, 3000, 36000, 65536, 3276800, 65536, 50, 52, 300, 45, 0,
       802, 80, 802, 14},
      {3, MarineWeapon_FireRamok, MarineWeapon_NoPanicFire, false, "hnpcmarine", "marine with Ramok", "dum flame",
       "Ramok Tube", "Ramok", "Template", 2, 5000, 3000, -1, 0, 1092266, 65536, 0, 0, 1, 45, 300, 78, 802, 802, 15},
      {4, MarineWeapon_FireGrenadeLauncher, MarineWeapon_PanicFireGrenadeLauncher, false, "hnpcmarine",
       "marine + grenade launcher", "dum flash", "gren stock", "gren mag", "Template", 2, 9000, 3000, -1, 0, 1092266,
       65536, 0, 0, 6, 45, 0, 78, 802, 802, 15},
      {5, MarineWeapon_FireMinigun, MarineWeapon_PanicFireMinigun, false, "hnpcmarine", "Marine with Mini Gun",
       "dum flash", "mini gun", "mini mag", "Template", 2, 0, 3000, -1, 0, 6553600, 65536, 25, 53, 500, 45, 0, 802, 88,
       87, 14},
      {11, MarineWeapon_FirePistol, MarineWeapon_PanicFirePistol, false, "hnpcmarine", "PISTOL", "dum flash",
       "Rbicep", nullptr, "Template", 2, 0, 3000, -1, 30000, 1, 65536, 0, 47, 12, 45, 250, 79, 802, 802, 10},
      {6, MarineWeapon_FireShotgun, MarineWeapon_PanicFireShotgun, false, "hnpc_civvie", "male_shotgun",
       "flash dummy", "shot gun", nullptr, "TEMPLATE", 2, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79, 802, 802, 2},
      {7, MarineWeapon_FirePistol, MarineWeapon_PanicFirePistol, false, "hnpc_civvie", "male_pistol", "flash dummy",
       "male right bicep", nullptr, "TEMPLATE", 2, 0, 3000, -1, 10000, 1, 65536, 0, 51, 8, 45, 0, 79, 802, 802, 2},
      {8, MarineWeapon_FireFlamer, MarineWeapon_PanicFireFlamer, true, "hnpc_civvie", "male_flamer", "flash dummy",
       "male right bicep", "flame canaster", "TEMPLATE", 0, 0, 5000, 10000, 65536, 200, 262144, 0, 3, 131072, 45, 0,
       75, 76, 77, 2},
      {9, nullptr, MarineWeapon_PanicUnarmed, false, "hnpc_civvie", "male_unarmed", nullptr, nullptr, nullptr,
       "TEMPLATE", 0, 0, 3000, -1, 0, 1, 65536, 0, -1, -1, 0, 0, 802, 802, 802, 0},
      {10, MarineWeapon_ThrowMolotov, MarineWeapon_NoPanicFire, false, "hnpc_civvie", "male_bottle", "bottle",
       nullptr, nullptr, "TEMPLATE", 0, 0, 3000, 10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0},
      {12, MarineWeapon_FireShotgun, MarineWeapon_PanicFireShotgun, false, "hnpc_civvie", "Android shotgun",
       "flash dummy", "shot gun", nullptr, "Android template", 2, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79, 802, 802,
       18},
      {13, MarineWeapon_FireShotgun, MarineWeapon_PanicFireShotgun, false, "hnpc_civvie", "Android Shotgun Special",
       "flash dummy", "male right bicep", nullptr, "Android template", 2, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 79,
       802, 802, 18},
      {14, MarineWeapon_FirePistol, MarineWeapon_PanicFirePistol, false, "hnpc_civvie", "Android Pistol Special",
       "flash dummy", "male right bicep", nullptr, "Android template", 2, 0, 3000, -1, 10000, 1, 65536, 0, 51, 8, 45,
       0, 79, 802, 802, 18},
      {17, MarineWeapon_FireTwoPistols, MarineWeapon_PanicFirePistol, false, "hnpcmarine", "Two Pistol",
       "dum flash", "Rbicep", nullptr, "Template", 2, 0, 3000, -1, 30000, 12, 16384, 0, 47, 24, 45, 250, 79, 802, 802,
       10},
      {18, MarineWeapon_FireSkeeter, MarineWeapon_NoPanicFire, false, "hnpcmarine", "skeeter", "dum flash",
       "Skeeter Tube", "Skeeter", "Template", 6, 5000, 3000, -1, 0, 65536, 53248, 0, 0, 1, 45, 300, 189, 802, 185, 15},
      {15, nullptr, MarineWeapon_NoPanicFire, false, "scientist", "clip", "clip board", nullptr, nullptr, "Template",
       0, 0, 3000, 10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0},
      {16, nullptr, MarineWeapon_NoPanicFire, false, "scientist", "testtube", "test tube", nullptr, nullptr,
       "Template", 0, 0, 3000, 10000, -10000, 1, 65536, 0, 0, -1, 0, 0, 802, 802, 802, 0},
  };
  // Two nulls are equal and a null never equals a string. The null tests must come first, because
  // strcmp may not be given a null pointer.
  auto same = [](const char* a, const char* b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); };
  for (const RowSpec& s : rows) {
    SCOPED_TRACE(s.id);
    const MarineWeapon* r = MarineWeapon_Find(s.id);
    // This has to be an ASSERT, as the lines after it read through r.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Id, s.id);
    EXPECT_EQ(r->Fire, s.fire);
    EXPECT_EQ(r->PanicFire, s.panic);
    EXPECT_EQ(r->Extra, s.extra ? MarineWeapon_EmitFlame : nullptr);
    // The first entry spells out std::pair so that the list's type can be deduced; the braced
    // entries after it are converted to that type.
    for (auto [got, want] : {std::pair{r->ModelFile, s.file}, {r->Hierarchy, s.hierarchy},
                             {r->MuzzleSection, s.muzzle}, {r->GunSection, s.gun}, {r->ClipSection, s.clip},
                             {r->TemplateHierarchy, s.templ}})
      EXPECT_TRUE(same(got, want)) << (got ? got : "null") << " / " << (want ? want : "null");
    // The two arrays must keep the same order, because a failure reports only the index: value 5,
    // for example, is the rate. The flags are cast so that they fit a list of signed numbers
    // without narrowing, and the last entry requires Spare to be zero in each row.
    const int32_t got[] = {r->FlashKind, r->MinimumRange, r->FiringRange, r->MaximumRange, r->Accuracy, r->Rate,
                           r->BurstTime, r->BurstMinimum, r->Ammo, r->ClipSize, r->ReloadSubtype, r->SideOffset,
                           r->StartSound, r->LoopSound, r->EndSound, int32_t(r->Flags), r->Spare};
    const int32_t want[] = {s.flash, s.minRange, s.firingRange, s.maxRange, s.accuracy, s.rate,
                            s.burst, s.burstMin, s.ammo, s.clipSize, s.reload, s.side,
                            s.start, s.loop, s.end, int32_t(s.flags), 0};
    for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], want[i]) << "value " << i;
  }
  // 19 is the first id past the highest row, and -1 lies below the lowest. Both must give null and
  // not a neighbouring row.
  for (int32_t none : {-1, 19, 20, 99}) EXPECT_EQ(MarineWeapon_Find(none), nullptr) << none;
}

// ----------------------------------------------------------------- firing

// Rooms along +z, each 10000 deep: 1 about 0 (seeing 2), 2 about 10000,
// 3 about 20000 unseen from 1.
class MarineFiringTest : public npc_test::MarineFixture {
 protected:
  void BuildRooms(NpcTestWorld& world) override {
    // The second vector is half the size of the room, so the rooms span -5000 to 5000, 5000 to
    // 15000 and 15000 to 25000 and touch without overlapping.
    for (int32_t z : {0, 10000, 20000}) world.AddRoom({0, 0, z}, {5000, 3000, 5000});
    // Connection and sight are set apart from each other: room 3 can be reached through 2, but no
    // Sees call links it to another room. The lost target test depends on that. Rooms are numbered
    // from 1 in the order they were added.
    world.Connect(1, 2);
    world.Connect(2, 3);
    for (int n = 1; n <= 3; ++n) world.Sees(n, n);
    world.Sees(1, 2);
    world.Sees(2, 1);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    Sfx_InitPool();
    // About a thirtieth of a second, with 65536 to the second. The frame counts and rounds
    // expected in the tests below are worked out from this value.
    FrameTime = 2184;
  }
  // A near NPC of the row at the origin facing +z, firing at the player.
  StrategyBlock* Shooter(int32_t row, Vector player = {0, 0, 2000}) {
    // The player is put in first, since the NPC needs it as its target. The caller may place it
    // elsewhere to choose the range.
    StrategyBlock* target = w.AddPlayer(player);
    StrategyBlock* sb = Level(row, {0, 0, 0}, 1);
    // Callers check for null with ASSERT_NE, so a failed set-up ends the test there and does not
    // crash here.
    if (!sb) return nullptr;
    Marine_MakeNear(sb);
    MarineStatus* m = M(sb);
    m->Target = target;
    m->TargetName = target->Name;
    m->State = MarineState_Firing;
    // A full timer with no rounds fired is the first frame of a burst. The timer counts down, and
    // the firing functions take the time gone as BurstTime less what is left.
    m->StateTimer = m->Weapon->BurstTime;
    m->BurstRounds = 0;
    // Standing still, not tweening out of the idle the entry chose.
    HModel_SetSequence(&m->Model, 5, 0, ONE_FIXED);
    return sb;
  }
  // Counts the active objects of one behaviour type; the comparison adds 1 for a match and 0
  // otherwise.
  static int Count(int type) {
    int n = 0;
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) n += ActiveStrategyBlocks[i]->BehaviourType == type;
    return n;
  }
};

// The rounds due are the rate times the part of the burst that has gone, rounded down, less those
// already fired and no more than the clip holds. Row 0 has a rate of 1092266, or 16.67 a second:
// one frame of 2184 gives 0.56, so none, and a whole second gives 16. Row 5 fires 100 a second, so
// one frame gives 3.33, hence 3 rounds and a clip of 497.
TEST_F(MarineFiringTest, TheRoundsDueFollowTheBurstsTimer) {
  struct Case {
    int32_t row;
    Fixed timerLeft;
    int32_t clip, due, clipAfter;
  } cases[] = {
      {0, 65536 - 2184, 99, 0, 99}, {5, 65536 - 2184, 500, 3, 497}, {0, 0, 99, 16, 83},
      {2, 0, 300, 50, 250},         {5, 0, 500, 100, 400},          {5, 0, 7, 7, 0},
      {9, 0, -1, 0, -1},
  };
  // One marine serves for all the cases. Only its weapon row, timer, round count and clip are
  // changed, as these are what the calculation is tried on.
  StrategyBlock* sb = Shooter(0);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " timer " << c.timerLeft);
    m->Weapon = MarineWeapon_Find(c.row);
    m->StateTimer = c.timerLeft;
    m->BurstRounds = 0;
    // With 7 left in the clip, the 100 rounds due are cut to 7 and the clip stops at 0. The
    // unarmed row's clip of -1 must come through unchanged, not be counted down further.
    m->Clip = c.clip;
    EXPECT_EQ(Marine_RoundsDue(sb), c.due);
    EXPECT_EQ(m->Clip, c.clipAfter);
  }
  // Rounds already fired in the burst are not due again.
  m->Weapon = MarineWeapon_Find(2);
  // At the end of its burst row 2 owes 50 rounds in all. With 45 counted as fired, 5 are left, and
  // the call itself brings BurstRounds up to 50.
  m->Clip = 300;
  m->StateTimer = 0;
  m->BurstRounds = 45;
  EXPECT_EQ(Marine_RoundsDue(sb), 5);
  EXPECT_EQ(m->BurstRounds, 50);
}

// The aim value is the number a random roll must stay below for a round to hit. It starts from
// 20000, or from 9999 against a player who is hard to see, and loses 1000 at this distance of
// 4000.
TEST_F(MarineFiringTest, TheHitRoll) {
  StrategyBlock* sb = Shooter(0, {0, 0, 4000});
  ASSERT_NE(sb, nullptr);
  StrategyBlock* player = M(sb)->Target;
  // Movement is read as the difference between the two positions. Making them equal keeps the
  // target still, so that only the distance counts.
  player->DynPtr->PrevPosition = player->DynPtr->Position;
  EXPECT_EQ(Marine_AimValue(sb), 19000);
  struct Case {
    int lastHit;
    int32_t roll;
    int hits;
  } cases[] = {{0, 18999, 1}, {0, 19000, 0}, {1, 27191, 1}, {1, 27192, 0}};
  // A roll equal to the value misses. After a hit the next round gets 8192 more, so the limit
  // rises from 19000 to 27192, and 27191 is the highest roll that still hits.
  for (const Case& c : cases) EXPECT_EQ(Marine_RoundHits(19000, c.lastHit, c.roll), c.hits) << c.roll;

  // A dark Ozrak player is harder to hit; so is a cloaked Vorrak.
  Kez.PlayerSpecies = 2;
  PlayerLight = 0;
  EXPECT_EQ(Marine_AimValue(sb), 9999 - 1000);
  // The light is still 0 here, yet the value returns to 19000: darkness counts for species 2
  // alone. The cloak bit set next is likewise left on after the species goes back to 0, where it
  // has no effect.
  Kez.PlayerSpecies = 1;
  EXPECT_EQ(Marine_AimValue(sb), 19000);
  PlayerStatusPtr->CloakBits = PlayerCloak_On;
  EXPECT_EQ(Marine_AimValue(sb), 9999 - 1000);
  Kez.PlayerSpecies = 0;

  // A target moving across the line of fire drifts off the aim; one
  // touching the NPC has no distance to divide by.
  player->DynPtr->PrevPosition.x -= 400;
  EXPECT_LT(Marine_AimValue(sb), 19000);
  player->DynPtr->Position = player->DynPtr->PrevPosition = sb->DynPtr->Position;
  player->DynPtr->PrevPosition.x -= 400;
  // With no distance there is neither a deduction for range nor one for drift, although the target
  // still counts as moving, so the full 20000 remains.
  EXPECT_EQ(Marine_AimValue(sb), 20000);
}

// While the barrels gather speed the burst must not run down, or the spin-up would use up part of
// the burst's rounds.
TEST_F(MarineFiringTest, TheMinigunSpinsUpBeforeItsFirstRound) {
  StrategyBlock* sb = Shooter(5);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  Fixed elapsed = 0;
  // Frames that end no later than 10240 only spin. At 2184 a frame that is four frames, ending at
  // 8736; the fifth would end at 10920 and is the first to fire.
  while (elapsed + FrameTime <= 10240) {
    EXPECT_EQ(MarineWeapon_FireMinigun(sb), MarineResult_None);
    elapsed += FrameTime;
    EXPECT_EQ(m->Clip, 500) << elapsed;
    EXPECT_EQ(m->StateTimer, ONE_FIXED);
  }
  MarineWeapon_FireMinigun(sb);
  // The spin stands at exactly 0x140000, and the timer has lost just this one frame. At 100 rounds
  // a second the frame yields 3 rounds, which takes the clip from 500 to 497.
  EXPECT_EQ(m->Spin, 0x140000);
  EXPECT_EQ(m->StateTimer, ONE_FIXED - FrameTime);
  EXPECT_EQ(m->Clip, 497);
}

// A burst is not broken off the moment the target goes out of sight. It fires on until the row's
// BurstMinimum, 10 for the rifle, has been reached, and only then reports the loss.
TEST_F(MarineFiringTest, ABurstAtALostTargetRunsOnToItsMinimum) {
  StrategyBlock* sb = Shooter(0);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // Straight ahead, in a room the NPC's does not see.
  m->Target = npc_test::MakeTestObject(21, {0, 0, 20000}, false);
  m->Crouched = 1;  // no grenade
  int32_t result = MarineResult_None;
  int frames = 0;
  // The condition does all the work: each call is one frame and counts the burst's timer down
  // itself. The limit of 100 frames keeps a burst that never ends from hanging the test.
  while ((result = MarineWeapon_FireAssaultRifle(sb)) == MarineResult_None && ++frames < 100) {
  }
  EXPECT_EQ(result, MarineResult_LostSight);
  // At 0.56 rounds a frame the tenth falls due on the nineteenth frame, well inside the burst of
  // about thirty, so it is the minimum and not the timer that ends it. The clip goes from 99 to
  // 89.
  EXPECT_EQ(m->BurstRounds, 10);
  EXPECT_EQ(m->Clip, 89);
  // Ending the burst must also clear away what it left: the flash is gone, and the bonus for a
  // previous hit does not carry over to the next burst.
  EXPECT_EQ(m->MuzzleFlash, nullptr);
  EXPECT_EQ(m->LastRoundHit, 0);
}

// Each condition is tried on both sides of its limit: the distance must be above 3000, the height
// difference may be 2500 but not 2501, the timer must still be full and the NPC must be standing.
TEST_F(MarineFiringTest, TheRifleLobsAGrenadeOnlyAtADistantTargetFromItsBurstsFirstFrame) {
  struct Case {
    const char* what;
    Vector target;
    Fixed timer;
    int crouched;
    Vector shooterAt;
    bool launched;
  } cases[] = {
      {"3001 away", {0, 0, 3001}, ONE_FIXED, 0, {0, 0, 0}, true},
      {"3000 away", {0, 0, 3000}, ONE_FIXED, 0, {0, 0, 0}, false},
      {"mid burst", {0, 0, 4000}, ONE_FIXED - 1, 0, {0, 0, 0}, false},
      {"crouched", {0, 0, 4000}, ONE_FIXED, 1, {0, 0, 0}, false},
      // The player's aim point stands 1500 above its feet.
      {"2500 below it", {0, -1000, 4000}, ONE_FIXED, 0, {0, 0, 0}, true},
      {"2501 below it", {0, -1001, 4000}, ONE_FIXED, 0, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrategyBlock* sb = Shooter(0, c.target);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    int results1 = 0;
    // A single call need not launch even when the conditions are met, so forty are made. For the
    // cases that forbid a grenade, all forty must come to nothing.
    for (int tries = 0; tries < 40; ++tries) {
      // The call changes the timer and the count of rounds, so both are put back each time.
      // Otherwise only the first try would be a burst's first frame.
      m->StateTimer = c.timer;
      m->BurstRounds = 0;
      m->Crouched = c.crouched;
      Marine_RemoveMuzzleFlash(sb);
      // A launch shows itself as the end of the burst with at least a full second on the timer; an
      // ordinary frame would have taken 2184 off it.
      results1 += MarineWeapon_FireAssaultRifle(sb) == MarineResult_BurstEnd && m->StateTimer >= ONE_FIXED;
    }
    EXPECT_EQ(Count(41) > 0, c.launched);
    if (c.launched) {
      EXPECT_GT(results1, 0);
      // The player and the NPC are in the same list, so other types are passed over before the
      // data is read as a projectile's. A grenade starts with a timer of five seconds.
      for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
        StrategyBlock* g = ActiveStrategyBlocks[i];
        if (g->BehaviourType != 41) continue;
        EXPECT_EQ(static_cast<ProjectileData*>(g->DataPtr)->Timer, 5 * ONE_FIXED);
        EXPECT_NEAR(Vector_ApproxLength(&g->DynPtr->Velocity), 100000, 30000);
      }
    }
    // The grenades, the player and the NPC must go before the next case, or its count of type 41
    // would include this one's.
    StrategyBlock_DestroyAll();
  }
}

// The flamer's clip holds burning time and not rounds: 196608 is three seconds. A target one unit
// past the row's MaximumRange of 10000 ends the burst at once and costs no fuel.
TEST_F(MarineFiringTest, TheFlamerBurnsOnlyInRangeAndRunsOutOfFuel) {
  StrategyBlock* sb = Shooter(1, {0, 0, 10001});
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(MarineWeapon_FireFlamer(sb), MarineResult_BurstEnd);
  EXPECT_EQ(M(sb)->Clip, 3 * ONE_FIXED);
  StrategyBlock_DestroyAll();

  // Row 1 has 196608 of fuel: 90 frames of 2184 use 196560, and the 91st burns the last 48. Row 8
  // has 131072, where 60 frames leave 32 for the 61st. The call after that finds the clip empty
  // and asks for a reload. Both run dry before the four seconds of the burst are over.
  for (auto [row, frames] : std::vector<std::pair<int32_t, int>>{{1, 91}, {8, 61}}) {
    SCOPED_TRACE(row);
    StrategyBlock* flamer = Shooter(row, {0, 0, 9000});
    ASSERT_NE(flamer, nullptr);
    int burning = 0;
    int32_t result;
    while ((result = MarineWeapon_FireFlamer(flamer)) == MarineResult_None && burning < 200) ++burning;
    EXPECT_EQ(result, MarineResult_Reload);
    EXPECT_EQ(burning, frames);
    // The last frame takes more than is left, so the clip must be stopped at 0 and not go
    // negative.
    EXPECT_EQ(M(flamer)->Clip, 0);
    StrategyBlock_DestroyAll();
  }
}

// The throw waits for a flag in the animation. Until KeyframeFlags is set the call does nothing
// and can be repeated each frame.
TEST_F(MarineFiringTest, AThrownBottleLeavesAnUnarmedNoncombatant) {
  StrategyBlock* sb = Shooter(10);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  ASSERT_NE(m->MuzzleSection, nullptr);
  m->Model.KeyframeFlags = 0;
  EXPECT_EQ(MarineWeapon_ThrowMolotov(sb), MarineResult_None);
  m->Model.KeyframeFlags = 1;
  EXPECT_EQ(MarineWeapon_ThrowMolotov(sb), MarineResult_Retreat);
  // The NPC changes to row 9, the unarmed one, and gives up fighting in the same call, so it
  // cannot throw again.
  EXPECT_EQ(m->Weapon->Id, 9);
  EXPECT_EQ(m->Mission, MarineMission_Noncombatant);
  // The bottle was the muzzle section. Once it has left the model the pointer must be null,
  // because later code would otherwise use a section that is no longer there.
  EXPECT_EQ(m->MuzzleSection, nullptr);
  EXPECT_EQ(HModel_FindSectionByName(m->Model.SectionRoot, "bottle"), nullptr);
  EXPECT_NE(HModel_FindDeltaSequence(&m->Model, "HitDelta"), nullptr);
}

TEST_F(MarineFiringTest, AMovedMuzzleFlashLightsAgain) {
  std::vector<int> lights;
  // The lambda captures nothing and can therefore reach only a static, not the local vector.
  static std::vector<int>* seen;
  seen = &lights;
  Flow.Light_AddObjectEffect = [](DisplayBlock*, int kind) { seen->push_back(kind); };
  const Vector at = {0, -1000, 0};
  const Matrix identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  DisplayBlock* flash = MuzzleFlash_Create(&at, &identity, 2);
  ASSERT_NE(flash, nullptr);
  MuzzleFlash_Move(flash, &at, &identity);
  // One light comes from the creation and one from the move, both of kind 1 for a flash of kind 2.
  EXPECT_EQ(lights, (std::vector<int>{1, 1}));
  MuzzleFlash_Destroy(flash);
}

// ------------------------------------------------------- panic, elevation

TEST(MarinePanic, TheBandHoldsOnceChosen) {
  // The band chosen depends on the one already playing, so that an angle near a limit does not
  // switch the animation back and forth. At e 740 an automatic weapon stays in 44 or in 43,
  // whichever it is in, while 769 moves it from 34 to 44. Other weapons use 44, 42 and 34 alone:
  // at 740 band 44 holds, and at 724 it gives way to 42.
  struct Case {
    bool automatic;
    int32_t e, playing, band;
  } cases[] = {
      {true, 740, 44, 44},  {true, 740, 43, 43},   {true, 500, 42, 42},   {true, 80, 52, 52},  {true, 80, 34, 34},
      {true, 769, 34, 44},  {true, 513, 34, 43},   {true, 257, 34, 42},   {true, 91, 34, 52},  {true, 71, 44, 52},
      {false, 740, 44, 44}, {false, 740, 34, 42},  {false, 100, 42, 42},  {false, 100, 34, 34}, {false, 769, 42, 44},
      {false, 724, 44, 42}, {false, -500, 44, 34},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Marine_PanicBand(c.automatic, c.e, c.playing), c.band)
        << (c.automatic ? "automatic" : "other") << " e " << c.e << " playing " << c.playing;
}

TEST(MarineElevation, TheDeltaTimerRunsFromStraightUpToStraightDown) {
  // Each unit of elevation is worth 32 of the timer, counted down from straight up: (1024 - 512) *
  // 32 is 0x4000. Straight down would come to 0x10000 and is held at 0xFFFF, the last value below
  // a full 1.0.
  for (auto [e, timer] : std::vector<std::pair<int32_t, int32_t>>{{0, 0x8000}, {1024, 0}, {-1024, 0xFFFF}, {512, 0x4000}})
    EXPECT_EQ(Marine_ElevationTimer(e), timer) << e;
  // Up is negative y, so a point at -6000 is 5000 above this origin. A quarter turn is 1024, which
  // makes 5000 up and 5000 ahead an elevation of 512. The last case has the same slope at a
  // distance whose square does not fit in 32 bits.
  const Vector origin = {0, -1000, 0};
  struct Case {
    Vector point;
    int32_t e;
  } cases[] = {{{0, -1000, 5000}, 0},
               {{0, -6000, 0}, 1024},
               {{0, 4000, 0}, -1024},
               {{0, -6000, 5000}, 512},
               {{0, -1000 - 0x40000, 0x40000}, 512}};
  for (const Case& c : cases) EXPECT_EQ(Marine_Elevation(&origin, &c.point), c.e) << c.point.y << " " << c.point.z;
}

TEST_F(MarineFiringTest, OnlyAFrightenedHumanRollsToFlee) {
  StrategyBlock* sb = Shooter(0);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // The result is a random roll, so fifty are added up: none may succeed at full courage and more
  // than 40 must at none.
  int yes = 0;
  for (int i = 0; i < 50; ++i) yes += Marine_ShouldRetreat(sb);
  EXPECT_EQ(yes, 0);  // courage 1.0
  m->Courage = 0;
  for (int i = 0; i < 50; ++i) yes += Marine_ShouldRetreat(sb);
  EXPECT_GT(yes, 40);
  yes = 0;
  // Courage stays at 0 from here on, so the refusals come from the mission and then from the
  // android flag, each tried without the other.
  m->Mission = MarineMission_OnFire;
  for (int i = 0; i < 50; ++i) yes += Marine_ShouldRetreat(sb);
  m->Mission = MarineMission_Wander;
  m->Android = 1;
  for (int i = 0; i < 50; ++i) yes += Marine_ShouldRetreat(sb);
  EXPECT_EQ(yes, 0);
  EXPECT_EQ(MarineWeapon_NoPanicFire(sb), MarineResult_LostSight);
}

}  // namespace
