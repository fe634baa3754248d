// The Ozrak's weapons: swipe times, the bite and what it heals, the tail's
// wind-up, strike and aim, and the claws' push.
#include "kez/weapons_ozrak.h"

#include <gtest/gtest.h>

#include <vector>

#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_marin.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/inventory.h"
#include "kez/targeting.h"
#include "kez/weapon_state.h"
#include "kez/weapons_marine.h"
#include "platform/frametimer.h"
#include "support/alien_weapons_world.h"

namespace {

using kez_test::F;

// One call of the damage hook: who was hurt and by what multiple of the profile's damage.
struct Struck {
  StrategyBlock* object;
  Fixed multiplier;
};
// The hook is a plain function without access to the fixture, so it finds the running test's log
// through this pointer, which is null between tests.
std::vector<Struck>* StruckLog;
void RecordStruck(StrategyBlock* object, const DamageProfile*, Fixed multiplier, const Vector*) {
  if (StruckLog) StruckLog->push_back({object, multiplier});
}

// An Ozrak player with 100 health in a world of targets made by the tests. Damage dealt through
// the Flow hook is logged and not applied, so a test reads strikes from struck, while a bite shows
// directly in the health of the victim's head and of the player.
class OzrakWeapons : public kez_test::AlienWeaponWorld {
 protected:
  void SetUp() override {
    AlienWeaponWorld::SetUp();
    Kez.PlayerSpecies = 2;
    Inventory_InitLoadout(&status);
    player.Damage = {100 * ONE_FIXED, 0, 0, 0};
    StruckLog = &struck;
    Flow.Damage_ToObject = RecordStruck;
  }
  void TearDown() override {
    StruckLog = nullptr;
    AlienWeaponWorld::TearDown();
  }
  // The first frame of a swipe.
  void Swipe(WeaponSlot& slot) {
    slot.State = WeaponState_FirePrimary;
    // A full timer marks the first frame, where the swipe's speed, damage and bite target are
    // chosen. The tests then lower the timer by hand to reach later moments.
    slot.StateTimer = ONE_FIXED;
    OzrakClaws_StateSwipe(&status, &slot);
  }
  std::vector<Struck> struck;
};

// The falling and leaping rows differ by one unit of speed: 22000 still gives the plain damage,
// 22001 adds 10 to both amounts (0 to 10, 21 to 31) and slows the swipe from a fifth to a third of
// a second.
TEST_F(OzrakWeapons, TheSwipeTimeFollowsStanceSpeedAndSurface) {
  struct Case {
    const char* what;
    int32_t speed;
    int32_t crouched;
    bool ground, clinging;
    Vector gravity;
    Fixed swipe;
    int16_t amount0, amount1;
    bool repeats;  // flag 0x8: the held trigger swipes again
  } cases[] = {
      {"standing", 0, 0, true, false, {0, ONE_FIXED, 0}, ONE_FIXED / 3, 0, 21, true},
      {"walking", 10000, 0, true, false, {0, ONE_FIXED, 0}, ONE_FIXED / 5, 0, 21, true},
      {"crouched on a floor", 0, 1, true, false, {0, ONE_FIXED, 0}, ONE_FIXED / 4, 0, 21, true},
      {"crouched on a wall", 0, 1, false, true, {ONE_FIXED, 0, 0}, ONE_FIXED / 3, 0, 21, true},
      {"falling", 22000, 0, false, false, {0, ONE_FIXED, 0}, ONE_FIXED / 5, 0, 21, false},
      {"leaping", 22001, 0, false, false, {0, ONE_FIXED, 0}, ONE_FIXED / 3, 10, 31, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WeaponSlot& slot = Hold(18);
    playerDyn.Velocity = {c.speed, 0, 0};
    status.Crouched = c.crouched;
    playerDyn.Flags = c.ground ? DynFlag_OnGround : 0;
    // Clinging is told by a running surface timer without the ground flag. The wall row also has
    // sideways gravity, and there crouching gives the standing time of a third, not the quarter it
    // gives on a floor.
    playerDyn.SurfaceTimer = c.clinging ? 16384 : 0;
    playerDyn.GravityDirection = c.gravity;
    Swipe(slot);
    // The rate is the inverse of the duration: a swipe of ONE_FIXED / 4, a quarter second, needs a
    // rate of 4.0. It is written into the shared template row, so each swipe must set it afresh.
    EXPECT_EQ(WeaponTemplates[18].StateRate[1], Fixed_Div(ONE_FIXED, c.swipe));
    EXPECT_EQ(PlayerAttackProfile.Amount[0], c.amount0);
    EXPECT_EQ(PlayerAttackProfile.Amount[1], c.amount1);
    EXPECT_EQ((WeaponTemplates[18].Flags & WeaponFlag_NoHoldPrimary) != 0, c.repeats);
  }
}

TEST_F(OzrakWeapons, AVictimsHeadIsBittenHalfWayAndHealsTheOzrak) {
  CorpseStatus corpse{};
  // Well above the 2.0 of lifetime that a corpse needs to be bitten.
  corpse.Lifetime = 5 * ONE_FIXED;
  corpse.Kind = 9;
  kez_test::Target& body = AddTarget(57, &corpse, {0, 0, 1000});
  body.head->Health = 100 * ONE_FIXED;
  WeaponSlot& slot = Hold(18);
  Swipe(slot);
  EXPECT_EQ(OzrakBiteTarget.Object, &body.object);
  EXPECT_EQ(WeaponTemplates[18].StateRate[1], 3 * ONE_FIXED);
  slot.StateTimer = ONE_FIXED / 2;  // not yet half-way
  OzrakClaws_StateSwipe(&status, &slot);
  EXPECT_EQ(OzrakBiteDone, 0);
  // The timer runs down from 1.0, and the bite lands once it is below one half: exactly half does
  // nothing, one unit less bites.
  slot.StateTimer = ONE_FIXED / 2 - 1;
  OzrakClaws_StateSwipe(&status, &slot);
  EXPECT_EQ(OzrakBiteDone, 1);
  EXPECT_LT(body.head->Health, 100 * ONE_FIXED);
  // A marine corpse, kind 9, gives 20 health. The player's status must show the same figure as the
  // damage block, as the next line checks.
  EXPECT_EQ(player.Damage.Health, 120 * ONE_FIXED);
  EXPECT_EQ(status.Health, 120 * ONE_FIXED);
  // Once a swipe.
  OzrakClaws_StateSwipe(&status, &slot);
  EXPECT_EQ(player.Damage.Health, 120 * ONE_FIXED);
  // The bite takes the place of the claw strike and lowers the head's health without going through
  // the damage hook.
  EXPECT_TRUE(struck.empty());
}

// The target is chosen on the first frame but bitten later, so it has to be checked again at the
// bite. Each case spoils the victim between those two moments, and then neither side's health may
// change.
TEST_F(OzrakWeapons, AVictimGoneByHalfWayGivesNothing) {
  CorpseStatus corpse{};
  corpse.Lifetime = 5 * ONE_FIXED;
  corpse.Kind = 9;
  struct Case {
    const char* what;
    void (*leave)(kez_test::Target&);
  } cases[] = {
      {"replaced", [](kez_test::Target& t) { t.object.Name.bytes[5] = 9; }},
      {"moved away", [](kez_test::Target& t) { t.head->ViewPosition.x = 400; }},
      {"head hidden", [](kez_test::Target& t) { t.head->Flags |= HSectionFlag_Hidden; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's victim, so that the swipe can find none but the new one.
    targets.clear();
    NumActiveDisplayBlocks = 1;
    kez_test::Target& body = AddTarget(57, &corpse, {0, 0, 1000});
    body.head->Health = 100 * ONE_FIXED;
    player.Damage.Health = 100 * ONE_FIXED;
    WeaponSlot& slot = Hold(18);
    Swipe(slot);
    ASSERT_EQ(OzrakBiteTarget.Object, &body.object);
    c.leave(body);
    // Past half-way, so the bite would land here if the victim were still good.
    slot.StateTimer = ONE_FIXED / 4;
    OzrakClaws_StateSwipe(&status, &slot);
    EXPECT_EQ(body.head->Health, 100 * ONE_FIXED);
    EXPECT_EQ(player.Damage.Health, 100 * ONE_FIXED);
    // The model is released before the next pass clears the targets.
    HModel_Release(&body.controller);
  }
}

// A single target is turned into each kind of victim in turn. The lifetime limit is inclusive: a
// corpse with 2.0 is bitten, one with a single unit less is refused.
TEST_F(OzrakWeapons, AndroidsDeadMarinesAndSyntheticCorpsesAreNeverBitten) {
  MarineStatus marine{};
  CorpseStatus corpse{};
  kez_test::Target& t = AddTarget(9, &marine, {0, 0, 1000});
  struct Case {
    const char* what;
    int type;
    void* data;
    int32_t android, state, synthetic, kind;
    Fixed lifetime;
    bool bitten;
  } cases[] = {
      {"marine", 9, &marine, 0, 0, 0, 0, 0, true},
      {"android", 9, &marine, 1, 0, 0, 0, 0, false},
      {"dying marine", 10, &marine, 0, 7, 0, 0, 0, false},
      {"marine corpse", 57, &corpse, 0, 0, 0, 9, 2 * ONE_FIXED, true},
      {"synthetic corpse", 57, &corpse, 0, 0, 1, 9, 2 * ONE_FIXED, false},
      {"stale corpse", 57, &corpse, 0, 0, 0, 9, 2 * ONE_FIXED - 1, false},
      {"Ozrak corpse", 57, &corpse, 0, 0, 0, 4, 5 * ONE_FIXED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.object.BehaviourType = c.type;
    // The data must match the type: types 9 and 10 are read as a MarineStatus, type 57 as a
    // CorpseStatus.
    t.object.DataPtr = c.data;
    marine.Android = c.android;
    marine.State = c.state;
    corpse.Synthetic = c.synthetic;
    corpse.Kind = c.kind;
    corpse.Lifetime = c.lifetime;
    EXPECT_EQ(Ozrak_FindBiteTarget(), c.bitten ? &t.object : nullptr);
  }
  // A Vorrak is bitten only when one bite finishes it.
  t.object.BehaviourType = 7;
  t.object.DataPtr = nullptr;
  t.head->Health = 100 * ONE_FIXED;
  t.object.Damage.Health = 100 * ONE_FIXED;
  EXPECT_EQ(Ozrak_FindBiteTarget(), nullptr);
  // The body's health stays at 100, so it is the head's health that decides.
  t.head->Health = 10 * ONE_FIXED;
  EXPECT_EQ(Ozrak_FindBiteTarget(), &t.object);
}

TEST_F(OzrakWeapons, BitesHealUpToTheCapOfRow24) {
  CorpseStatus corpse{};
  StrategyBlock victim{};
  struct Case {
    const char* what;
    int type;
    int32_t corpseKind;
    Fixed health, armour;
    // A live victim gives 50 health, held to the cap: 170 would become 220 but stops at 180.
    // Armour ends at 30 in the live rows. A marine corpse gives 20 health and no armour; the last
    // two rows give nothing.
    Fixed healthAfter, armourAfter;
  } cases[] = {
      {"live marine", 9, 0, 100 * ONE_FIXED, 0, 150 * ONE_FIXED, 30 * ONE_FIXED},
      {"near the cap", 10, 0, 170 * ONE_FIXED, 25 * ONE_FIXED, 180 * ONE_FIXED, 30 * ONE_FIXED},
      {"live Vorrak", 7, 0, 20 * ONE_FIXED, 10 * ONE_FIXED, 70 * ONE_FIXED, 30 * ONE_FIXED},
      {"marine corpse", 57, 9, 100 * ONE_FIXED, 0, 120 * ONE_FIXED, 0},
      {"Mekrax corpse", 57, 8, 100 * ONE_FIXED, 0, 100 * ONE_FIXED, 0},
      {"an Ozrak", 4, 0, 100 * ONE_FIXED, 0, 100 * ONE_FIXED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corpse.Kind = c.corpseKind;
    victim.BehaviourType = c.type;
    // The live types get no data here, so healing from them has to work from the type alone.
    victim.DataPtr = c.type == 57 ? &corpse : nullptr;
    player.Damage.Health = c.health;
    player.Damage.Armour = c.armour;
    Ozrak_HealFromVictim(&victim, c.type);
    EXPECT_EQ(player.Damage.Health, c.healthAfter);
    EXPECT_EQ(player.Damage.Armour, c.armourAfter);
    EXPECT_EQ(status.Health, c.healthAfter);
    EXPECT_EQ(status.Armour, c.armourAfter);
  }
}

TEST_F(OzrakWeapons, TheTailWindsUpFrom30ByAbout65PerSecondThenHolds) {
  WeaponSlot& slot = Hold(18);
  AttachHud(20, {6, 7, 8});
  OzrakAttackPhase = 1;  // the tail is on already
  slot.State = WeaponState_FireSecondary;
  slot.StateTimer = ONE_FIXED;
  OzrakTail_StatePoise(&status, &slot);
  // The wind-up's damage goes in the third amount, and the claws' amount is cleared so that the
  // two do not add up.
  EXPECT_EQ(PlayerAttackProfile.Amount[2], 30);
  EXPECT_EQ(PlayerAttackProfile.Amount[1], 0);
  EXPECT_FALSE(PlayerAttackProfile.EffectBits & (Effect_AimChest | Effect_BlowApart));
  slot.StateTimer = 0;
  // Sixteen updates add 65 to the starting 30, which gives 95.
  for (int n = 0; n < 16; ++n) OzrakTail_StatePoise(&status, &slot);
  EXPECT_EQ(PlayerAttackProfile.Amount[2], 95);
  // Poised: the damage stays.
  HudWeaponController.Flags &= ~(HModelFlag_Tweening | HModelFlag_TweenFinished | HModelFlag_Looped);
  // One unit short of the end of the sequence, with no tween or loop under way: this is how the
  // wind-up's animation is seen to be complete.
  HudWeaponController.Timer = 0xffff;
  OzrakTail_StatePoise(&status, &slot);
  // The value -1 marks the wind-up as over. The profile keeps the damage reached, and the sixteen
  // updates that follow add nothing.
  EXPECT_EQ(TailPoiseDamage, -1);
  for (int n = 0; n < 16; ++n) OzrakTail_StatePoise(&status, &slot);
  EXPECT_EQ(PlayerAttackProfile.Amount[2], 95);
}

TEST_F(OzrakWeapons, TheTailStrikesTwiceAsHardFromBehind) {
  MarineStatus marine{};
  kez_test::Target& t = AddTarget(9, &marine, {0, 0, 1000}, false);
  struct Case {
    const char* what;
    // The target stands ahead on +z. The identity matrix makes it look the same way as the player,
    // so its back is struck; the other matrix is a half turn about y.
    Matrix facing;
    Fixed multiplier;
  } cases[] = {
      {"facing away", {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}, 2 * ONE_FIXED},
      {"facing the Ozrak", {-65536, 0, 0, 0, 65536, 0, 0, 0, -65536}, ONE_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struck.clear();
    t.dyn.Orientation = c.facing;
    WeaponSlot& slot = Hold(18);
    AttachHud(20, {8});
    // No keyframe flag yet: the first frame just picks the target.
    HudWeaponController.KeyframeFlags = 0;
    slot.State = WeaponState_RecoverSecondary;
    slot.StateTimer = ONE_FIXED;
    OzrakTail_StateStrike(&status, &slot);
    EXPECT_EQ(OzrakTailTarget.Object, &t.object);
    slot.StateTimer = ONE_FIXED / 2;
    // The animation's keyframe flag gives the moment of the blow. One log entry over both calls
    // shows that it landed once.
    HudWeaponController.KeyframeFlags = 1;
    OzrakTail_StateStrike(&status, &slot);
    ASSERT_EQ(struck.size(), 1u);
    EXPECT_EQ(struck[0].object, &t.object);
    EXPECT_EQ(struck[0].multiplier, c.multiplier);
  }
}

TEST_F(OzrakWeapons, TheTailsAimTimersStayWithinTheirRange) {
  MarineStatus marine{};
  kez_test::Target& t = AddTarget(9, &marine, {0, 0, 1000}, false);
  view.ProjectionX = view.ProjectionY = 500;
  struct Case {
    Vector at;
    // The middle of the range, 0x7fff, is straight ahead. A target 100 to the right at depth 1000
    // projects to 100 * 500 / 1000 = 50, and 50 * 120 = 6000 is taken off the x timer. The far
    // corners would overshoot and are held at 0 and 0xffff; y runs the opposite way to x.
    int32_t x, y;
  } cases[] = {
      {{0, 0, 1000}, 0x7fff, 0x7fff},
      {{100, 0, 1000}, 0x7fff - 50 * 120, 0x7fff},
      {{3000, 3000, 1000}, 0, 0xffff},
      {{-3000, -3000, 1000}, 0xffff, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.x);
    t.block->Position = c.at;
    // The target is kept with its name as well as its pointer, so both must be filled in for the
    // aim to accept it.
    OzrakTailTarget = {&t.object, t.object.Name};
    HModelDelta x{}, y{};
    OzrakTail_AimAtTarget(&x, &y);
    EXPECT_EQ(x.Timer, c.x);
    EXPECT_EQ(y.Timer, c.y);
  }
  // A target behind the eye leaves the aim as it was.
  t.block->Position = {0, 0, -1000};
  HModelDelta x{}, y{};
  // A value that no aim above gives, so a write would show.
  x.Timer = y.Timer = 1234;
  OzrakTail_AimAtTarget(&x, &y);
  EXPECT_EQ(x.Timer, 1234);
}

TEST_F(OzrakWeapons, AClawStrikePushesByMassAndAMasslessTargetNotAtAll) {
  MarineStatus marine{};
  kez_test::Target& t = AddTarget(9, &marine, {0, 0, 1000}, false);
  const DamageProfile& claws = AmmoTemplates[19].Profiles[1];
  struct Case {
    int32_t mass;
    // The push is damage times 5000 over mass: 21 * 5000 / 100 = 1050. A mass of zero or less must
    // not reach that division; such a target is still hurt but stays where it is.
    int32_t pushZ;
  } cases[] = {{100, 21 * 5000 / 100}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mass);
    struck.clear();
    t.dyn.Mass = c.mass;
    t.dyn.Impulse = {0, 0, 0};
    EXPECT_EQ(OzrakClaws_HitTest(&claws, ONE_FIXED, 4000), 1);
    ASSERT_EQ(struck.size(), 1u);
    EXPECT_EQ(struck[0].multiplier, 2 * ONE_FIXED);  // it faces away
    EXPECT_EQ(t.dyn.Impulse.z, c.pushZ);
  }
  // Out of reach.
  t.block->Position = t.dyn.Position = {0, 0, 4500};
  struck.clear();
  EXPECT_EQ(OzrakClaws_HitTest(&claws, ONE_FIXED, 4000), 0);
  EXPECT_TRUE(struck.empty());
}

}  // namespace

namespace {

// Of the two marines, the one added later is hurt, and its damage comes after the corpse's. The
// creature is thus held back until the whole list has been searched, while the corpse is struck at
// once.
TEST_F(OzrakWeapons, OfTheCreaturesInReachOnlyTheLastDrawnIsHurtButEverythingElseIs) {
  MarineStatus first{}, second{};
  CorpseStatus corpse{};
  kez_test::Target& a = AddTarget(9, &first, {-800, 0, 2000}, false);
  kez_test::Target& b = AddTarget(9, &second, {0, 0, 2000}, false);
  kez_test::Target& c = AddTarget(57, &corpse, {800, 0, 2000}, false);
  // A real mass, so that a zero impulse on the first marine means it was passed over and not that
  // it could not be pushed.
  for (kez_test::Target* t : {&a, &b, &c}) t->dyn.Mass = 100;
  // The result counts what was in reach, including the marine that was not hurt: three found, two
  // damaged.
  EXPECT_EQ(OzrakClaws_HitTest(&AmmoTemplates[19].Profiles[1], ONE_FIXED, 4000), 3);
  ASSERT_EQ(struck.size(), 2u);
  EXPECT_EQ(struck[0].object, &c.object);
  EXPECT_EQ(struck[1].object, &b.object);
  EXPECT_EQ(a.dyn.Impulse.z, 0) << "a creature not hurt is not pushed by the claws";
}

}  // namespace
