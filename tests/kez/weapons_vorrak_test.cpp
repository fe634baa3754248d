// The Vorrak's weapons: ion cannon charge and bolt, pistol and healkit
// prices, the wrist blade's wind-up, hold and head taking, the speargun.
#include "kez/weapons_vorrak.h"

#include <gtest/gtest.h>

#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/input_requests.h"
#include "kez/stats.h"
#include "kez/targeting.h"
#include "kez/bh_dispatch.h"
#include "kez/hud.h"
#include "kez/inventory.h"
#include "kez/weapon_state.h"
#include "platform/frametimer.h"
#include "kez/weapons_marine.h"
#include "support/alien_weapons_world.h"

namespace {

using kez_test::F;

class VorrakWeapons : public kez_test::AlienWeaponWorld {
 protected:
  void SetUp() override {
    AlienWeaponWorld::SetUp();
    // Inventory_InitLoadout is given only the status record, so the species has to be in the game
    // state before the call.
    Kez.PlayerSpecies = 1;
    Inventory_InitLoadout(&status);
    // Thirty units of field charge are the starting point from which the tests work out what a
    // shot has cost.
    status.FieldCharge = 30 * ONE_FIXED;
    LevelStats = LevelStatsRecord{};
  }
  // The wrist blade's HUD playing (9, n) forwards.
  void Playing(int n) {
    HModel_SetSequence(&HudWeaponController, 9, n, ONE_FIXED);
    // With the looped flag cleared the sequence runs to an end, which the wind-up and recovery
    // states wait for.
    HudWeaponController.Flags &= ~HModelFlag_Looped;
  }
};

TEST_F(VorrakWeapons, TheIonCannonChargesFromItsCapToFullOnThe32ndFrame) {
  WeaponSlot& slot = Hold(14);
  AttachHud(9, {0, 4});
  status.IonCannonCharge = IonCannonChargeCap;
  int frames = 0;
  // The limit of 100 frames keeps a cannon that stops charging from hanging the test; the count
  // check then fails instead.
  while (status.IonCannonCharge < ONE_FIXED && frames < 100) {
    IonCannon_Fire(&slot);
    ++frames;
  }
  EXPECT_EQ(frames, 32);
  EXPECT_EQ(status.IonCannonCharge, ONE_FIXED);
  // The cost is the sum of 32 rounded steps, so it is checked as a range about 0.01 wide. The
  // level statistics must agree with it exactly.
  const Fixed used = 30 * ONE_FIXED - status.FieldCharge;
  EXPECT_GE(used, F(5.17));
  EXPECT_LT(used, F(5.18));
  EXPECT_EQ(LevelStats.ChargeUsed, used);

  // With little field charge the step is what the field can pay for.
  status.IonCannonCharge = IonCannonChargeCap;
  status.FieldCharge = 5000;
  IonCannon_Fire(&slot);
  // The gain is what 5000 raw units buy at the cannon's price. Fixed-point rounding may leave up
  // to 15 raw units unspent, but the field charge must not go below zero.
  EXPECT_EQ(status.IonCannonCharge, IonCannonChargeCap + Fixed_Div(5000, IonCannonChargeCost));
  EXPECT_GE(status.FieldCharge, 0);
  EXPECT_LT(status.FieldCharge, 16);
}

TEST_F(VorrakWeapons, TheBoltsDamageGrowsWithTheChargeUncapped) {
  WeaponSlot& slot = Hold(14);
  struct Case {
    Fixed charge;
    int16_t amounts[6];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0}},
      {IonCannonChargeLow / 2, {0, 0, 6, 0, 0, 0}},
      {IonCannonChargeLow, {0, 0, 12, 0, 0, 0}},
      {ONE_FIXED, {22, 0, 109, 22, 37, 0}},
  };
  // Recovery puts the charge back to the cap, so the charge has to be set again for each case,
  // together with the field charge and the timer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge);
    status.IonCannonCharge = c.charge;
    status.FieldCharge = 30 * ONE_FIXED;
    // A full timer marks the first frame of a state, and that is when the recovery fires the bolt.
    slot.StateTimer = ONE_FIXED;
    IonCannon_StateRecover(&status, &slot);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PlayerAttackProfile.Amount[i], c.amounts[i]) << i;
    // The effect bits do not depend on the charge: even the bolt of zero charge and zero damage
    // carries them.
    EXPECT_TRUE(PlayerAttackProfile.EffectBits & Effect_BlowApart);
    EXPECT_FALSE(PlayerAttackProfile.EffectBits & Effect_AimChest);
    // The charge starts again from the cap.
    EXPECT_EQ(status.IonCannonCharge, IonCannonChargeCap);
  }
}

TEST_F(VorrakWeapons, TheSecondaryChargesAndFiresNothing) {
  WeaponSlot& slot = Hold(14);
  status.IonCannonCharge = IonCannonChargeCap;
  IonCannon_Fire(&slot);
  const Fixed charged = status.IonCannonCharge;
  EXPECT_GT(charged, IonCannonChargeCap);
  // The charge gathered by the trigger has to survive the secondary's recovery unchanged, and no
  // shot may be counted. Only the primary's recovery turns the charge into a bolt.
  slot.State = WeaponState_RecoverSecondary;
  slot.StateTimer = ONE_FIXED;
  IonCannon_StateRecoverSecondary(&status, &slot);
  EXPECT_EQ(status.IonCannonCharge, charged);
  EXPECT_EQ(LevelStats.Shots[status.CurrentSlot], 0);
}

TEST_F(VorrakWeapons, ThePistolNeedsItsWholePrice) {
  WeaponSlot& slot = Hold(12);
  // The price is 120000 raw units, about 1.83 of field charge. One unit less fires nothing and
  // takes nothing, the exact price leaves 0, and a negative charge stays as it was.
  struct Case {
    Fixed field;
    int32_t fired;
    Fixed left;
  } cases[] = {{119999, 0, 119999}, {120000, 1, 0}, {-5, 0, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    status.FieldCharge = c.field;
    EXPECT_EQ(VorrakPistol_Fire(&slot), c.fired);
    EXPECT_EQ(status.FieldCharge, c.left);
  }
}

TEST_F(VorrakWeapons, TheToughnessRowFollowsTheDifficulty) {
  // Difficulties 0 to 3 give row 14 + 3 * difficulty, so 3 gives 14 + 9 = 23. Values outside that
  // range, such as 7 and -1, fall back to row 17, the row of difficulty 1.
  const int rows[][2] = {{0, 14}, {1, 17}, {2, 20}, {3, 23}, {7, 17}, {-1, 17}};
  for (const auto& r : rows) {
    Kez.Difficulty = r[0];
    EXPECT_EQ(VorrakPlayer_ToughnessRow(), r[1]) << r[0];
  }
}

TEST_F(VorrakWeapons, TheHealkitHealsOnlyWhatNeedsHealingAndCostsTenCharge) {
  WeaponSlot& slot = Hold(16);
  const Fixed full = Toughness_FindById(17)->Health * ONE_FIXED;
  // The charge must be above 10.0, not equal to it: 655360 is refused and 655361 works. The amount
  // taken is 0x9ffff = 655359, so that second case ends with 2 raw units. At full health only a
  // fire gives the healkit something to do.
  struct Case {
    Fixed field;
    Fixed health;
    bool burning;
    int32_t fired;
  } cases[] = {
      {10 * ONE_FIXED, full / 2, false, 0},
      {10 * ONE_FIXED + 1, full / 2, false, 1},
      {20 * ONE_FIXED, full, false, 0},
      {20 * ONE_FIXED, full, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    status.FieldCharge = c.field;
    player.Damage.Health = c.health;
    player.Damage.Status = c.burning ? 1 : 0;
    EXPECT_EQ(Healkit_FirePrimary(&slot), c.fired);
    EXPECT_EQ(status.FieldCharge, c.fired ? c.field - 0x9ffff : c.field);
  }
  // The secondary puts out a fire only.
  status.FieldCharge = 20 * ONE_FIXED;
  player.Damage.Status = 0;
  EXPECT_EQ(Healkit_FireSecondary(&slot), 0);
  player.Damage.Status = 1;
  EXPECT_EQ(Healkit_FireSecondary(&slot), 1);
  // Putting out the fire costs exactly 3.0, from 20.0 down to 17.0.
  EXPECT_EQ(status.FieldCharge, 17 * ONE_FIXED);
}

TEST_F(VorrakWeapons, TheHealAtItsKeyframeRestoresFullHealthAndHandsTheArmBack) {
  const Fixed full = Toughness_FindById(17)->Health * ONE_FIXED;
  // The arm goes back to the slot used before the healkit. With no previous slot, shown by -1, it
  // goes to the slot holding weapon 11, the wrist blade.
  struct Case {
    int32_t previous;
    int32_t swapTo;
  } cases[] = {{-1, Inventory_SlotOfWeapon(11)}, {4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    WeaponSlot& slot = Hold(16);
    AttachHud(9, {5});
    Playing(5);
    status.PreviousSlot = c.previous;
    player.Damage.Health = full / 3;
    player.Damage.Status = 1;
    slot.State = WeaponState_FirePrimary;
    // A half-run timer puts the calls in the middle of the state, so they meet keyframes and not
    // the state's entry.
    slot.StateTimer = ONE_FIXED / 2;
    HudWeaponController.KeyframeFlags = 1;
    Healkit_StateFire(&status, &slot);
    EXPECT_EQ(player.Damage.Status & 1, 0u);
    // The first keyframe puts out the fire but must leave health at a third. The second keyframe
    // restores it, and the copy in the player's status has to follow.
    EXPECT_EQ(player.Damage.Health, full / 3);
    HudWeaponController.KeyframeFlags = 2;
    Healkit_StateFire(&status, &slot);
    EXPECT_EQ(player.Damage.Health, full);
    EXPECT_EQ(status.Health, full);
    EXPECT_EQ(status.SwapSlot, c.swapTo);
    EXPECT_EQ(slot.State, WeaponState_SwapRequested);
    EXPECT_EQ(slot.StateTimer, ONE_FIXED);
    EXPECT_GE(PlayerScreenFlash, 5 * ONE_FIXED);
  }
}

TEST_F(VorrakWeapons, AReleaseDuringTheWindUpStrikesAtHalfStrengthOnItsKeyframe) {
  WeaponSlot& slot = Hold(11);
  AttachHud(9, {10, 11, 12, 13, 14, 15});
  Playing(10);
  slot.State = WeaponState_RecoverSecondary;
  slot.StateTimer = ONE_FIXED;
  // A count of 2 stands for two wind-up stages already passed, so the strike waits for the third
  // keyframe bit, value 4.
  BladeComboCount = 2;
  // The profile is cleared first, so the amounts checked below can only come from this strike.
  PlayerAttackProfile = DamageProfile{};
  HudWeaponController.KeyframeFlags = 2;  // not yet the third stage
  WristBlade_StateRecoverSecondary(&status, &slot);
  EXPECT_TRUE(HudWeaponController.SequenceSubtype == 10);
  HudWeaponController.KeyframeFlags = 4;
  WristBlade_StateRecoverSecondary(&status, &slot);
  const int playing = HudWeaponController.SequenceSubtype;
  // Either of two swings may be chosen, so the test accepts both.
  EXPECT_TRUE(playing == 12 || playing == 13) << playing;
  EXPECT_EQ(MeleeAttackCode, 5);
  // These are half the amounts of ammunition row 46, the blade's secondary: 80 / 2 = 40 and 60 / 2
  // = 30.
  const int16_t half[6] = {0, 40, 0, 0, 0, 30};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PlayerAttackProfile.Amount[i], half[i]) << i;
  EXPECT_FALSE(PlayerAttackProfile.EffectBits & Effect_AimChest);

  // Released in the held pose: a jab at full strength that may take a head.
  Playing(11);
  WristBlade_StateRecoverSecondary(&status, &slot);
  EXPECT_TRUE(HudWeaponController.SequenceSubtype == 14 || HudWeaponController.SequenceSubtype == 15);
  EXPECT_EQ(PlayerAttackProfile.Amount[1], 80);
  EXPECT_EQ(PlayerAttackProfile.Amount[5], 60);
  EXPECT_TRUE(PlayerAttackProfile.EffectBits & Effect_AimChest);
  EXPECT_EQ(MeleeAttackCode, 3);
}

TEST_F(VorrakWeapons, AWindUpCountsItsKeyframesThenHoldsAndUnwindsAfterFourSeconds) {
  WeaponSlot& slot = Hold(11);
  AttachHud(9, {10, 11});
  slot.State = WeaponState_FireSecondary;
  slot.StateTimer = ONE_FIXED;
  WristBlade_StateFireSecondary(&status, &slot);
  // The first frame of the state sets the flag in the working copy of the templates and starts the
  // stage count at zero.
  EXPECT_TRUE(WeaponTemplates[11].Flags & WeaponFlag_NoHoldSecondary);
  EXPECT_EQ(BladeComboCount, 0);
  slot.StateTimer = 0;
  // Two keyframe bits arrive in one frame, 0x1 and 0x4, and both must be counted.
  HudWeaponController.KeyframeFlags = 0x5;
  WristBlade_StateFireSecondary(&status, &slot);
  EXPECT_EQ(BladeComboCount, 2);
  EXPECT_EQ(TailPoiseDamage, FrameTime);

  // The wind-up's end: the held pose.
  HudWeaponController.KeyframeFlags = 0;
  // 0xffff is one raw unit short of ONE_FIXED, which is the end of a sequence that does not loop.
  HudWeaponController.Timer = 0xffff;
  WristBlade_StateFireSecondary(&status, &slot);
  EXPECT_EQ(HudWeaponController.SequenceSubtype, 11);
  EXPECT_EQ(TailPoiseDamage, -1);
  // Four seconds of hold at 4096 a frame are 64 frames; the 64th passes -4.0.
  for (int n = 0; n < 63; ++n) WristBlade_StateFireSecondary(&status, &slot);
  // The hold counts down from -1: after 63 frames it is at -1 - 63 * 4096 = -258049, still above
  // -262144, so the pose is kept. The next frame reaches -262145 and the arm unwinds.
  EXPECT_EQ(BladeComboCount, -1);
  EXPECT_EQ(HudWeaponController.SequenceSubtype, 11);
  WristBlade_StateFireSecondary(&status, &slot);
  EXPECT_EQ(HudWeaponController.SequenceSubtype, 10);
  EXPECT_TRUE(HudWeaponController.Flags & HModelFlag_Backwards);

  // The unwinding recovery strikes nothing and lets the trigger go.
  const int32_t strikes = HandToHandStrikes;
  slot.State = WeaponState_RecoverSecondary;
  slot.StateTimer = ONE_FIXED;
  // Six keyframe bits are raised at once to show that none of them causes a strike while the
  // sequence runs backwards.
  HudWeaponController.KeyframeFlags = 0x3f;
  WristBlade_StateRecoverSecondary(&status, &slot);
  EXPECT_FALSE(WeaponTemplates[11].Flags & WeaponFlag_NoHoldSecondary);
  EXPECT_EQ(HandToHandStrikes, strikes);
  // A sequence played backwards ends at timer 0; only then does the recovery finish and its state
  // timer drop to 0.
  HudWeaponController.Timer = 0;
  WristBlade_StateRecoverSecondary(&status, &slot);
  EXPECT_EQ(slot.StateTimer, 0);
}

TEST_F(VorrakWeapons, AHeadIsTakenFromAFreshHumanOrVorrakBodyOnly) {
  CorpseStatus corpse{};
  kez_test::Target& body = AddTarget(57, &corpse, {0, 0, 1000});
  // A lifetime of exactly 2.0 is still fresh enough; 655 raw units less, about 0.01, is too old.
  // Kinds 9, 7 and 4 give up a head, while kind 8 does not, however fresh.
  struct Case {
    Fixed lifetime;
    int32_t kind;
    bool taken;
  } cases[] = {{2 * ONE_FIXED, 9, true}, {2 * ONE_FIXED - 655, 9, false}, {5 * ONE_FIXED, 7, true},
               {5 * ONE_FIXED, 8, false}, {5 * ONE_FIXED, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    corpse.Lifetime = c.lifetime;
    corpse.Kind = c.kind;
    // The pointer starts null in each case, so a refused body must leave it null and a result from
    // an earlier case cannot pass.
    HModelSection* head = nullptr;
    StrategyBlock* found = WristBlade_FindHeadTarget(&head);
    EXPECT_EQ(found, c.taken ? &body.object : nullptr);
    EXPECT_EQ(head, c.taken ? body.head : nullptr);
  }
  // Out of reach, hidden or off the aim.
  corpse = CorpseStatus{};
  corpse.Lifetime = 5 * ONE_FIXED;
  corpse.Kind = 9;
  body.head->ViewPosition.x = 200;
  // The head argument is optional: a caller that wants only the answer passes null.
  EXPECT_EQ(WristBlade_FindHeadTarget(nullptr), nullptr);
  // The head is moved back onto the aim, so hiding it is the only reason left for the refusal.
  body.head->ViewPosition.x = 0;
  body.head->Flags |= HSectionFlag_Hidden;
  EXPECT_EQ(WristBlade_FindHeadTarget(nullptr), nullptr);
}

// The secondary trigger played through the per-frame weapon update, the HUD
// model advanced as its drawing does: held for the frames given, then let
// go, with a fresh Vorrak corpse in reach. Released in the held pose the jab
// takes its head; released in the wind-up a half strike takes none; held
// past four seconds the arm unwinds and nothing strikes.
TEST_F(VorrakWeapons, TheHeldSecondaryWindsUpThroughTheFrameUpdateAndStrikesOnRelease) {
  CorpseStatus corpse{};
  AddTarget(57, &corpse, {0, 0, 1000});
  struct Case {
    const char* what;
    int held;
    int heads, strikes;
  } cases[] = {{"released in the held pose", 30, 1, 1},
               {"released in the wind-up", 6, 0, 1},
               {"held until it unwinds", 100, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The wind-up changes flags in the working copy, so the templates are reset before each case,
    // along with the statistics and the corpse.
    WeaponTemplates_Reset();
    LevelStats = LevelStatsRecord{};
    HandToHandStrikes = 0;
    corpse = CorpseStatus{};
    corpse.Lifetime = 30 * ONE_FIXED;
    corpse.Kind = 7;
    WeaponSlot& slot = Hold(11);
    AttachHud(9, {0, 10, 11, 12, 13, 14, 15}, 1);
    // Keyframes advance after the weapon update, so an update sees the keyframe bits raised at the
    // end of the frame before. Swapping the two calls would shift the strikes by a frame.
    auto frames = [&](int n, uint32_t requests) {
      for (int i = 0; i < n; ++i) {
        status.Requests = requests;
        ++FrameCounter;
        UpdatePlayerWeapons();
        HModel_AdvanceKeyframes(&HudWeaponController);
      }
    };
    frames(c.held, Request_SecondaryFire);
    EXPECT_NE(slot.State, WeaponState_Idle);
    // Sixty frames without a request give the strike or the unwinding time to finish and the
    // weapon to return to idle.
    frames(60, 0);
    EXPECT_EQ(slot.State, WeaponState_Idle);
    int heads = 0;
    // The heads of every kind are added up and then compared with the Vorrak entry alone, so a
    // head counted twice or under another kind is caught.
    for (int n : LevelStats.HeadsTaken) heads += n;
    EXPECT_EQ(heads, c.heads);
    EXPECT_EQ(LevelStats.HeadsTaken[StatKind_Vorrak], c.heads);
    EXPECT_EQ(HandToHandStrikes, c.strikes);
  }
}

TEST_F(VorrakWeapons, TheSpeargunsCheatFanSpendsNothingAndNeedsAStruckTarget) {
  WeaponSlot& slot = Hold(13);
  kez_test::Target& t = AddTarget(54, nullptr, {0, 0, 1000}, false);
  struct Case {
    int cheat;
    bool struck;
    Fixed roundsLeft;
  } cases[] = {{22, true, 9 * ONE_FIXED}, {0, true, 10 * ONE_FIXED}, {0, false, 10 * ONE_FIXED},
               {22, false, 9 * ONE_FIXED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cheat);
    ActiveCheatMode = c.cheat;
    slot.PrimaryRounds = 10 * ONE_FIXED;
    PlayerTarget = PlayerTargetRecord{{0, 0, 1000}, 1000, c.struck ? t.block : nullptr, nullptr};
    EXPECT_EQ(Speargun_Fire(&slot), 1);
    EXPECT_EQ(slot.PrimaryRounds, c.roundsLeft);
  }
  // A negative field charge stops it.
  status.FieldCharge = -1;
  EXPECT_EQ(Speargun_Fire(&slot), 0);
  // The target record may point at a block owned by this test's target, so it is cleared before
  // the test ends.
  PlayerTarget = PlayerTargetRecord{};
}

}  // namespace
