// The player's status step: cloak, burning, spawn protection, the
// self-destruct, splashes, flares and an Ozrak's surplus health.
#include "kez/player_status.h"

#include <gtest/gtest.h>

#include <memory>

#include "frontend/console_game.h"
#include "frontend/console_symbols.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "win95/scstring.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"
#include "support/dyn_world.h"

namespace {

// Runs the player's status step in a small world, with the sounds the tests count loaded
// beforehand. One frame is 4096, a sixteenth of a second.
class Status : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    for (int s : {50, 51, 52, 53, 98, 162, 163}) Load(s);
    GameSoundsEnabled = 1;
    FrameTime = 4096;
    // Species 1 is the default because the cloak tests need it; the others call Use again.
    Use(1);
  }
  void TearDown() override {
    // Thrown flares are objects of their own.
    StrategyBlock_DestroyAll();
    // The tests set this count by hand, so destroying the flares does not by itself bring it back
    // to zero.
    LivingFlareCount = 0;
    world_.reset();
    Global_VDB_Ptr = nullptr;
    SoundFixture::TearDown();
  }
  void Use(int species) {
    // The old world goes first, since both would work on the same globals.
    world_.reset();
    world_ = std::make_unique<kez_test::DynWorld>();
    Global_VDB_Ptr = &View;
    Kez.Difficulty = 1;
    Kez.SelfDestructCountdown = -1;
    sb_ = world_->AddLivingPlayer({0, 0, 0}, species);
    p_ = PlayerStatusPtr;
    p_->CurrentSlot = 0;
    // The spawn protection test swaps the weapon in this slot, so it must be the current one.
    p_->Slots[0].WeaponId = 1;
    Player_ResetCloak();
    // 1 means the key has been released, so the first press in a test already toggles the cloak.
    CloakKeyLatch = 1;
  }
  // One frame of the cloak step. The requests are replaced, not added to, so Cloak(0) is a frame
  // with the key up.
  void Cloak(uint32_t requests) {
    p_->Requests = requests;
    Player_UpdateCloak();
  }

  std::unique_ptr<kez_test::DynWorld> world_;
  StrategyBlock* sb_ = nullptr;
  PlayerStatus* p_ = nullptr;
};

TEST_F(Status, CloakingNeedsMoreThanFiveOfChargeAndCostsTwo) {
  p_->FieldCharge = 5 * ONE_FIXED;
  Cloak(Request_SpeciesKey);
  EXPECT_FALSE(p_->CloakBits & PlayerCloak_On);
  // Lets the key go. Otherwise the latch from the refused try would block the next press.
  Cloak(0);
  p_->FieldCharge = 5 * ONE_FIXED + 655;  // 5.01
  Cloak(Request_SpeciesKey);
  ASSERT_TRUE(p_->CloakBits & PlayerCloak_On);
  EXPECT_EQ(Started(162), 1);
  // 3.01 after the cost, less this frame's drain, plus its recharge.
  EXPECT_EQ(p_->FieldCharge, 3 * ONE_FIXED + 655 - 750 + 562);
}

TEST_F(Status, TheGimmeChargeLineFillsOnlyAVorraksCharge) {
  ConsoleSymbols_DestroyAll();
  GameCommands_Register();
  for (int species : {0, 1, 2}) {
    Use(species);
    p_->FieldCharge = ONE_FIXED;
    // Strings are reference counted, so the line ends with Release and not with delete.
    SCString* line = new SCString("gimme_charge");
    line->ProcessCommandLine();
    line->Release();
    EXPECT_EQ(p_->FieldCharge, species == 1 ? 30 * ONE_FIXED : ONE_FIXED) << species;
    // The count starts over with each Use: species 2 reads 0 although species 1 had just made it
    // 1.
    EXPECT_EQ(GimmeChargeCalls, species == 1 ? 1 : 0) << species;
  }
  ConsoleSymbols_DestroyAll();
}

TEST_F(Status, TheCloakKeyMustBeReleasedBeforeItTogglesAgain) {
  Cloak(Request_SpeciesKey);
  ASSERT_TRUE(p_->CloakBits & PlayerCloak_On);
  // Held for five more frames, an odd number, so toggling on each frame would leave the cloak off.
  for (int i = 0; i < 5; ++i) Cloak(Request_SpeciesKey);
  EXPECT_TRUE(p_->CloakBits & PlayerCloak_On);
  Cloak(0);
  Cloak(Request_SpeciesKey);
  EXPECT_FALSE(p_->CloakBits & PlayerCloak_On);
  EXPECT_EQ(Started(163), 1);
}

TEST_F(Status, WaterDrainsFourTimesAndShowsTheCloakedPlayer) {
  Cloak(Request_SpeciesKey);
  for (bool water : {false, true}) {
    p_->Status = water ? p_->Status | PlayerStatus_InWater : p_->Status & ~PlayerStatus_InWater;
    const Fixed before = p_->FieldCharge;
    for (int i = 0; i < 16; ++i) Cloak(0);
    // One second of frames. On land each takes 750 - 562 = 188, together 3008; in water 3000 - 562
    // = 2438, together 39008. The recharge is the same in both.
    EXPECT_EQ(before - p_->FieldCharge, 16 * ((water ? 3000 : 750) - 562)) << water;
    // Water makes the cloak useless without switching it off.
    EXPECT_EQ(p_->CloakEffectiveness, water ? 0 : ONE_FIXED) << water;
  }
}

TEST_F(Status, TouchingSomeKindsRevealsTheCloakForAQuarterSecond) {
  struct Case {
    int type;
    bool reveals;
  } cases[] = {{4, true}, {6, true}, {8, true}, {10, true}, {39, false}, {1, false}};
  for (const Case& c : cases) {
    Use(1);
    Cloak(Request_SpeciesKey);
    StrategyBlock* other = world_->AddMover(DynTemplate_Npc, {1000, 0, 0}, c.type);
    // A single contact with the other object, held on the stack. It is attached for one frame and
    // taken off before it goes out of scope.
    CollisionReport touch = {other, {-65536, 0, 0}, {}, nullptr};
    sb_->DynPtr->Reports = &touch;
    Cloak(0);
    sb_->DynPtr->Reports = nullptr;
    EXPECT_EQ((p_->CloakBits & PlayerCloak_GivenAway) != 0, c.reveals) << c.type;
    if (!c.reveals) continue;
    // The touch frame starts the quarter second. Three more frames leave some of it and the fourth
    // ends it, with the cloak still on throughout.
    for (int i = 0; i < 3; ++i) Cloak(0);
    EXPECT_TRUE(p_->CloakBits & PlayerCloak_GivenAway);
    Cloak(0);
    EXPECT_FALSE(p_->CloakBits & PlayerCloak_GivenAway);
    EXPECT_TRUE(p_->CloakBits & PlayerCloak_On);
  }
}

TEST_F(Status, BurningRunsOutFasterTheFasterThePlayerMoves) {
  Use(0);
  struct Case {
    int32_t speed;
    int factor;
  } cases[] = {{0, 1}, {15000, 1}, {15001, 4}, {22000, 4}, {22001, 6}, {30000, 6}};
  for (const Case& c : cases) {
    // Lit again with a full timer each round, so every speed is measured over a single frame.
    sb_->Damage.Status |= 1;
    p_->BurnTimer = 10 * ONE_FIXED;
    sb_->DynPtr->Velocity = {c.speed, 0, 0};
    Player_FrameStatus();
    EXPECT_EQ(p_->BurnTimer, 10 * ONE_FIXED - c.factor * 4096) << c.speed;
  }
  ASSERT_FALSE(kez_test::DamageCalls.empty());
  EXPECT_EQ(kez_test::DamageCalls.back().Profile.Id, 66);
  // The fire's damage is scaled by the frame time, so what it does in a second does not depend on
  // the frame rate.
  EXPECT_EQ(kez_test::DamageCalls.back().Multiplier, 4096);
  // Spawn protection puts the fire out.
  p_->SpawnProtection = 3 * ONE_FIXED;
  Player_FrameStatus();
  EXPECT_FALSE(sb_->Damage.Status & 1);
  EXPECT_EQ(p_->BurnTimer, 0);
}

TEST_F(Status, FiringEndsSpawnProtectionExceptWithWeapon16) {
  // Secondary fire ends the protection with weapons 0 and 22 but not with 1. Where nothing ends
  // it, it just loses the frame's 4096.
  struct Case {
    int weapon;
    uint32_t requests;
    bool ends;
  } cases[] = {{1, Request_Fire, true},          {16, Request_Fire, false},       {0, Request_SecondaryFire, true},
               {22, Request_SecondaryFire, true}, {1, Request_SecondaryFire, false}, {1, 0, false}};
  for (const Case& c : cases) {
    p_->Slots[0].WeaponId = c.weapon;
    p_->SpawnProtection = 5 * ONE_FIXED;
    p_->Requests = c.requests;
    Player_FrameStatus();
    EXPECT_EQ(p_->SpawnProtection, c.ends ? 0 : 5 * ONE_FIXED - 4096) << c.weapon << " " << c.requests;
  }
}

TEST_F(Status, TheSelfDestructStartsOnceAndKillsAtZero) {
  Use(0);
  SelfDestruct_Start(10);
  SelfDestruct_Start(20);
  EXPECT_EQ(Kez.SelfDestructCountdown, 10 * ONE_FIXED);
  // Less than one frame, so the step would pass zero. The countdown must stop at exactly 0, and
  // the player dies in that same step.
  Kez.SelfDestructCountdown = 4000;
  Player_FrameStatus();
  EXPECT_EQ(Kez.SelfDestructCountdown, 0);
  EXPECT_FALSE(p_->Status & PlayerStatus_Alive);
}

TEST_F(Status, SplashesEveryQuarterSecondInWater) {
  Use(0);
  int splashes = 0;
  for (int frame = 0; frame < 10; ++frame) {
    // The step clears the flag each time, so it has to be set again for every frame spent in
    // water.
    p_->Status |= PlayerStatus_InWater;
    Player_FrameStatus();
    EXPECT_FALSE(p_->Status & PlayerStatus_InWater);
    int now = 0;
    // Any of the four sounds may be chosen, so only their sum tells that a splash happened.
    for (int s : {50, 51, 52, 53}) now += Started(s);
    if (now > splashes) EXPECT_TRUE(frame == 0 || frame == 5) << frame;
    splashes = now;
  }
  // Frames 0 and 5 splash: four frames use up the quarter second and the next one starts another
  // sound.
  EXPECT_EQ(splashes, 2);
}

TEST_F(Status, AFifthFlareIsRefused) {
  Use(0);
  LivingFlareCount = 3;
  Player_ThrowFlare();
  EXPECT_EQ(Started(98), 1);
  // Set outright, so the limit is tested without depending on how the first throw counted.
  LivingFlareCount = 4;
  Player_ThrowFlare();
  EXPECT_EQ(Started(98), 1);
}

TEST_F(Status, AnOzraksSurplusHealthFallsOnePointASecond) {
  Use(2);
  const Fixed max = sb_->Damage.Health;
  // Sixteen frames are one second and take one of the two surplus points. The next 40 are more
  // than the other point needs, which shows that the fall stops at the maximum.
  sb_->Damage.Health = max + 2 * ONE_FIXED;
  for (int i = 0; i < 16; ++i) Player_FrameStatus();
  EXPECT_EQ(sb_->Damage.Health, max + ONE_FIXED);
  for (int i = 0; i < 40; ++i) Player_FrameStatus();
  EXPECT_EQ(sb_->Damage.Health, max);
  EXPECT_EQ(p_->Health, max);
}

TEST_F(Status, ATauntIsAskedForOnlyWhenNoneRuns) {
  Player_RequestTaunt();
  // The request only leaves -1 in the timer. A taunt already running keeps its remaining time.
  EXPECT_EQ(p_->TauntTimer, -1);
  p_->TauntTimer = 5000;
  Player_RequestTaunt();
  EXPECT_EQ(p_->TauntTimer, 5000);
}

}  // namespace
