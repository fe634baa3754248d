// The player's hits, death, the wait after it and the way back.
#include "kez/player_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/lights.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/hits.h"
#include "kez/gameflow.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/win95/objsetup.h"
#include "net/gametypes.h"
#include "net/ghost_anim.h"
#include "net/ghosts.h"
#include "net/session.h"
#include "kez/win95/hierstores.h"
#include "net/netmsg.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "kez/weaponsound.h"
#include "support/dyn_world.h"
#include "support/model_fixture.h"

namespace {

// Index into KeyState. A dead network player holds this key to come back or to spectate.
constexpr int OperateKey = 52;

// Gives each test a small world with one living player. Player_Hit, Player_Die and Player_Update
// work on globals, so SetUp, Use and TearDown reset the ones these tests touch.
class PlayerLife : public ::testing::Test {
 protected:
  void SetUp() override {
    // 4096 is a sixteenth of a second in 16.16, so 32 updates make two seconds and 64 make four.
    // The frame counts in the tests below rest on this.
    FrameTime = UnscaledFrameTime = 4096;
    Use(0);
  }
  void TearDown() override {
    std::memset(KeyState, 0, sizeof KeyState);
    AnyKeyPressedThisFrame = 0;
    LocalDPID = LastAttackerDPID = 0;
    SpectatorView = 0;
    SpectatedDPID = 0;
    NetPlayerVoice = -1;
    PlayerScreenFlash = 0;
    // Corpses are destroyed while the world they stand in still exists.
    DropCorpses();
    world_.reset();
  }
  // A network death leaves a corpse object with data of its own.
  static void DropCorpses() {
    // Runs from the end because destroying a block takes it out of the list being walked. Going
    // down, the entries still to be visited keep their places.
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 57) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
  }
  // A living player of the species at difficulty 1, its health from its row.
  void Use(int species) {
    DropCorpses();
    // The old world must be gone before the new one is built. Assignment alone would build the new
    // one first, and the old one's destructor would then run over globals already in use.
    world_.reset();
    world_ = std::make_unique<kez_test::DynWorld>();
    Kez.Difficulty = 1;
    // -1 means that no self-destruct is running.
    Kez.SelfDestructCountdown = -1;
    sb_ = world_->AddLivingPlayer({0, 0, 0}, species);
    // Read after AddLivingPlayer, which makes the player this global refers to.
    p_ = PlayerStatusPtr;
    for (Angle& a : ViewShakeAngles) a = 0;
    NumActiveParticles = NumBloodParticles = 0;
    PlayerScreenFlash = 0;
    LevelStats = {};
    NetPlayerVoice = -1;
  }
  // The hit: health taken straight from the object, then the handler.
  void LoseHealth(Fixed h, const DamageProfile& profile = AmmoTemplates[0].Profiles[1]) {
    // Goes around Damage_ToObject, so exactly h is lost whatever the profile's amounts are.
    // Player_Hit finds the health already lowered, perhaps below zero.
    sb_->Damage.Health -= h;
    Player_Hit(sb_, &profile, ONE_FIXED, nullptr);
  }
  // Counts only the live entries of the particle array, those below NumActiveParticles.
  int ParticlesOfKind(int kind) {
    int n = 0;
    for (int i = 0; i < NumActiveParticles; ++i) n += Particles[i].Kind == kind;
    return n;
  }

  std::unique_ptr<kez_test::DynWorld> world_;
  // This and p_ belong to the current world. Each Use replaces them, so a test that switches
  // species must not hold on to the old ones.
  StrategyBlock* sb_ = nullptr;
  PlayerStatus* p_ = nullptr;
};

// Sets three of the six damage amounts, at places 0, 3 and 5. Id 7 has no voice of its own, so
// with the default the amounts decide.
DamageProfile Amounts(int16_t a0, int16_t a3, int16_t a5, int32_t id = 7) { return {{a0, 0, 0, a3, 0, a5}, 0, id}; }

TEST(PlayerPainVoice, BySpeciesAndProfile) {
  // The id comes before the amounts: id 24 gives a marine voice 10 even with 10 in the first
  // amount. An amount at place 5 alone gives 9, but with one at place 3 beside it the voice falls
  // back to 2. Species 2 has its own voice for burning and uses 2 for the other profiles tried.
  struct Case {
    int species;
    DamageProfile profile;
    int voice;
  } cases[] = {
      {0, Amounts(10, 0, 0, 24), 10}, {0, CrushDamageProfile, 13},     {0, AmmoTemplates[0].Profiles[1], 2},
      {0, Amounts(0, 0, 5), 9},       {0, BurningDamageProfile, 11},   {0, Amounts(0, 0, 0), 2},
      {1, CrushDamageProfile, 1},     {1, Amounts(0, 0, 0, 24), 6},    {1, Amounts(0, 0, 5), 5},
      {1, BurningDamageProfile, 7},   {2, BurningDamageProfile, 8},    {2, Amounts(0, 0, 0, 24), 2},
      {2, Amounts(0, 0, 5), 2},       {0, Amounts(0, 3, 5), 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Player_PainVoice(c.species, &c.profile), c.voice) << c.species << " id " << c.profile.Id;
}

// The one hit here that goes through Damage_ToObject, so the figures include its own scaling of
// the profile. The loss of 569343 is about 8.7 points, and eight particles come out, one for each
// whole point.
TEST_F(PlayerLife, AnAmmunitionZeroHitShakesFlashesAndBleeds) {
  Damage_ToObject(sb_, &AmmoTemplates[0].Profiles[1], ONE_FIXED, nullptr);
  EXPECT_EQ(LevelStats.HealthDamageTaken, 569343);
  for (Angle a : ViewShakeAngles) {
    // Angles run from 0 to 4095 for a full turn. This maps them to -2048..2047, so a small shake
    // backwards reads as small: 4090 becomes -6, not 4090.
    const int32_t s = ((a + 2048) & 4095) - 2048;
    EXPECT_LE(std::abs(s), 69);
  }
  EXPECT_EQ(PlayerScreenFlash, 568852);
  EXPECT_EQ(NumActiveParticles, 8);
  EXPECT_EQ(ParticlesOfKind(2), 8);
  EXPECT_EQ(PlayerNoise, 1);
  EXPECT_EQ(p_->Health, sb_->Damage.Health);
  EXPECT_TRUE(p_->Status & PlayerStatus_Alive);
}

TEST_F(PlayerLife, ASmallHitDoesNotShakeAndAnImmortalPlayerPlaysOnAtZero) {
  // One unit below 4096, a sixteenth of a point: too little to shake the view or to make a
  // particle.
  LoseHealth(4095);
  for (Angle a : ViewShakeAngles) EXPECT_EQ(a, 0);
  EXPECT_EQ(NumActiveParticles, 0);

  p_->Status |= PlayerStatus_Immortal;
  // Takes the health five points below zero. For an immortal player the handler lifts it back to
  // zero and leaves the Alive flag set.
  LoseHealth(sb_->Damage.Health + 5 * ONE_FIXED);
  EXPECT_TRUE(p_->Status & PlayerStatus_Alive);
  EXPECT_EQ(sb_->Damage.Health, 0);
  EXPECT_EQ(p_->Health, 0);
  // Still hurt by every further hit.
  LoseHealth(2 * ONE_FIXED);
  EXPECT_EQ(sb_->Damage.Health, 0);
  EXPECT_TRUE(p_->Status & PlayerStatus_Alive);
  // Damage past zero counts as well: the 100 points the player had, the 5 beyond them and the last
  // hit's 2.
  EXPECT_EQ(LevelStats.HealthDamageTaken, 107 * ONE_FIXED);
}

TEST_F(PlayerLife, AVorrakLosing450PointsFlashesInFullWithoutOverflow) {
  Use(1);
  p_->Status |= PlayerStatus_Immortal;
  // 450 points are 29491200 in 16.16, so multiplying by anything above 72 would no longer fit a
  // signed 32-bit number. The flash must stop at 6553600, which is 100 in 16.16.
  LoseHealth(450 * ONE_FIXED);
  EXPECT_EQ(PlayerScreenFlash, 6553600);
}

// Player_Die is called on a player at full health, so the zero health is its own work and not the
// hit's. Sideways speed is removed, while the vertical part stays so that a body in the air goes
// on falling.
TEST_F(PlayerLife, DeathSpraysOnlyForTheVorrakAndStopsTheBody) {
  for (int species : {0, 1, 2}) {
    Use(species);
    sb_->DynPtr->Velocity = {1000, 2000, 3000};
    Player_Die(nullptr, ONE_FIXED, nullptr);
    EXPECT_FALSE(p_->Status & PlayerStatus_Alive);
    EXPECT_EQ(sb_->Damage.Health, 0);
    // The timer starts at 1.0 and is not in seconds. The key test below shows it taking four
    // seconds to run out, which is 1024 a frame at this frame time.
    EXPECT_EQ(PlayerDeadTimer, ONE_FIXED);
    EXPECT_EQ(sb_->DynPtr->Elasticity, 16384);
    EXPECT_EQ(sb_->DynPtr->Velocity.x, 0);
    EXPECT_EQ(sb_->DynPtr->Velocity.y, 2000);
    EXPECT_EQ(sb_->DynPtr->Velocity.z, 0);
    EXPECT_EQ(NumActiveParticles, species == 1 ? 200 : 0) << species;
  }
}

TEST_F(PlayerLife, DeathSilencesTheLockToneTheWeaponAndTheVisionLoop) {
  // Invented handles. Each must be back at -1, meaning no sound, after the death.
  LockOnSound = 3, WeaponSoundHandle = 4, VisionLoopSound = 5;
  Player_Die(nullptr, ONE_FIXED, nullptr);
  EXPECT_EQ(LockOnSound, -1);
  EXPECT_EQ(WeaponSoundHandle, -1);
  EXPECT_EQ(VisionLoopSound, -1);
}

// The local player's corpse of a network death: a fresh object where the
// player lies, its body's data by species, and a burning player's loop
// handed over to it.
TEST_F(PlayerLife, ThePlayersCorpseLiesWhereThePlayerDiedAndTakesOverItsBurning) {
  // The species decides the body's kind, 1 to 3, and its hit table. The marine comes twice, once
  // not burning and once burning, to show that fire changes neither.
  struct Case {
    int species;
    bool burning;
    int32_t kind;
    const char* hits;
  } cases[] = {{0, false, 1, "marine with assault rifle"}, {1, false, 2, "vorrak"}, {2, true, 3, "ozrak"},
               {0, true, 1, "marine with assault rifle"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.species);
    Use(c.species);
    Kez.PlayerSpecies = c.species;
    DynBlock* d = sb_->DynPtr;
    d->Position = {1200, -300, 4500};
    // A quarter turn about the vertical axis, so a corpse left with the identity matrix would fail
    // the comparison below.
    d->Orientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
    d->Velocity = {100, 0, 200};
    // A made-up handle; the test follows the number as it moves from the player to the corpse.
    constexpr int32_t Loop = 7;
    p_->BurnSound = c.burning ? Loop : -1;
    // Bit 0 of the damage status is the burning flag.
    sb_->Damage.Status = c.burning ? 1u : 0u;

    StrategyBlock* corpse = MakePlayerCorpse();
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->BehaviourType, 57);
    EXPECT_FALSE(StrategyBlockName_IsZero(corpse->Name));
    EXPECT_NE(std::memcmp(&corpse->Name, &sb_->Name, sizeof corpse->Name), 0);
    const DynBlock* cd = corpse->DynPtr;
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(std::memcmp(&cd->Position, &d->Position, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&cd->Orientation, &d->Orientation, sizeof(Matrix)), 0);
    // The OR of the six numbers is zero only if each of them is. The corpse lies still although
    // the player was moving when it died.
    EXPECT_EQ(cd->Velocity.x | cd->Velocity.y | cd->Velocity.z | cd->Impulse.x | cd->Impulse.y | cd->Impulse.z, 0);
    const uint32_t flags = DynFlag_Gravity | DynFlag_WorldGravity | DynFlag_IgnorePlayer;
    // Compares only the wanted bits, so the corpse may carry further flags.
    EXPECT_EQ(cd->Flags & flags, flags);
    EXPECT_EQ(corpse->containingModule, sb_->containingModule);
    EXPECT_TRUE(corpse->NearFarManaged);
    ASSERT_NE(corpse->DisplayPtr, nullptr);
    EXPECT_TRUE(corpse->DisplayPtr->Flags & 4);

    const auto* data = static_cast<const CorpseStatus*>(corpse->DataPtr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Kind, c.kind);
    EXPECT_EQ(data->Lifetime, 10 * ONE_FIXED);
    EXPECT_EQ(data->SecondTimer, ONE_FIXED / 4);
    EXPECT_EQ(data->Hits, HitTable_FindByName(c.hits));
    EXPECT_EQ(data->VoiceSound, -1);
    EXPECT_EQ(data->HeadSound, -1);
    EXPECT_EQ(data->DeathSound, -1);
    // The loop has one owner at a time. The corpse gets the handle and the player's goes to -1, so
    // the two cannot both try to stop or update it.
    EXPECT_EQ(data->BurningSound, c.burning ? Loop : -1);
    EXPECT_EQ(p_->BurnSound, -1);
    EXPECT_EQ((corpse->Damage.Status & 1) != 0, c.burning);

    StrategyBlock_Destroy(corpse);
    p_->BurnSound = -1;
  }
  // The species is a global, so it is put back to the marine for the tests that follow.
  Kez.PlayerSpecies = 0;
}

// A marine's corpse wears the skin of its own slot, as its ghost does on
// the other machines.
TEST_F(PlayerLife, TheLocalCorpseWearsItsOwnSlotsSkin) {
  // The two lookup hooks are lambdas without captures, so whatever they touch must be static. The
  // templates would therefore outlive the test, which is why they are released by hand at its end.
  static std::unique_ptr<kez_test::ModelTemplates> model;
  static shapeheader skin;
  static ShapeReplacement set[2];
  static ShapeSetCollection collection;
  static int asked;
  model = std::make_unique<kez_test::ModelTemplates>(kez_test::MarineSections());
  NetGhost_FindHierarchy = [](const char*, const char*) { return model->root(); };
  NetGhost_FindShapeSet = [](const char*, int index) -> ShapeSetCollection* {
    asked = index;
    // The faked set replaces the shape of the chest alone, so finding skin on the corpse's chest
    // proves that the set was applied.
    set[0] = {const_cast<char*>("chest"), 77, &skin, 0};
    set[1] = {};
    collection = {set, 1, 0};
    return &collection;
  };
  Use(0);
  Kez.PlayerSpecies = 0;
  const DPID saved = LocalDPID;
  // The local player is found in the session by its id: slot 3 carries the same 7.
  LocalDPID = 7;
  NetGame.Slots[3].DPID = 7;
  StrategyBlock* corpse = MakePlayerCorpse();
  ASSERT_NE(corpse, nullptr);
  auto* data = static_cast<CorpseStatus*>(corpse->DataPtr);
  HModelSection* chest = HModel_FindSectionByName(data->Model.SectionRoot, "chest");
  ASSERT_NE(chest, nullptr);
  EXPECT_EQ(chest->Shape, &skin);
  // The sets are asked for by slot number plus one.
  EXPECT_EQ(asked, 4);  // slot 3's set
  // Destroyed before the templates are released, since the corpse's model was made from them.
  StrategyBlock_Destroy(corpse);
  NetGame.Slots[3].DPID = 0;
  LocalDPID = saved;
  // The hooks are globals, so the real lookups go back in for later tests.
  NetGhost_FindHierarchy = GetHierarchyByName;
  NetGhost_FindShapeSet = GetHierarchyAlternateShapeSet;
  model.reset();
}

// The corpse of a network death takes the killing blow where it struck.
TEST_F(PlayerLife, TheNetworkCorpseTakesTheKillingBlowWhereItStruck) {
  const DamageProfile headShot = Amounts(5, 0, 0, 30), chestBlow = Amounts(5, 0, 0, 18), other = Amounts(5, 0, 0, 7);
  // Id 30 strikes the head and id 18 the chest, but not on each body: species 2 ignores the first
  // and species 1 the second. Otherwise LastHitSectionId chooses, where 0 is the pelvis here. If
  // that is -1, or the named section is not in the model, the whole corpse takes the blow.
  struct Case {
    int species;
    const DamageProfile* profile;
    const char* without;  // a section the model lacks
    int32_t hitSection;
    const char* struck;   // null: the whole corpse
  } cases[] = {
      {0, &headShot, nullptr, -1, "head"},  {2, &headShot, nullptr, 0, "pelvis"}, {0, &chestBlow, nullptr, -1, "chest"},
      {1, &chestBlow, nullptr, -1, nullptr}, {0, &chestBlow, "chest", -1, nullptr}, {0, &other, nullptr, 0, "pelvis"},
      {0, &other, nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    kez_test::ModelTemplates templates(kez_test::MarineSections(c.without));
    kez_test::AttachedModel model(templates.root());
    StrategyBlock* corpse = world_->AddMover(0, {0, 0, 0});
    corpse->DisplayPtr->HModel = &model.controller;
    corpse->Damage.Health = 100 * ONE_FIXED;
    LastHitSectionId = c.hitSection;
    HModelSection* expected = c.struck ? model.Section(c.struck) : nullptr;
    // Armour may take part or all of the blow, so the two are added before comparing. Without an
    // expected section it returns 0.
    auto left = [expected] { return expected ? expected->Health + expected->Armour : 0; };
    const Fixed before = left();
    kez_test::DamageCalls.clear();
    PlayerCorpse_TakeKillingBlow(corpse, c.species, c.profile, nullptr);
    if (expected) {
      EXPECT_LT(left(), before) << c.species << " " << c.profile->Id;
      // DamageCalls logs damage to whole objects. A blow lands on a section or on the corpse,
      // never on both.
      EXPECT_TRUE(kez_test::DamageCalls.empty());
    } else {
      ASSERT_EQ(kez_test::DamageCalls.size(), 1u) << c.species << " " << c.profile->Id;
      EXPECT_EQ(kez_test::DamageCalls[0].Object, corpse);
    }
    // The controller is a local of this round, so the corpse must let go of it before it goes out
    // of scope.
    corpse->DisplayPtr->HModel = nullptr;
    // A blow that cut its section off made a flying piece of it.
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 23) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
  }
  LastHitSectionId = -1;
}

// The same loss an immortal player would survive at zero kills here, through Player_Hit itself.
TEST_F(PlayerLife, AMortalPlayerDiesOfTheHitThatEmptiesItsHealth) {
  LoseHealth(sb_->Damage.Health);
  EXPECT_FALSE(p_->Status & PlayerStatus_Alive);
  // A dead player only counts what it is still hit by.
  LoseHealth(ONE_FIXED);
  // The fatal 100 points gave these 100 particles. The one-point hit on the dead player added
  // none.
  EXPECT_EQ(NumActiveParticles, 100);
}

TEST_F(PlayerLife, KeysInTheFirstFourSecondsAfterDeathDoNothing) {
  Player_Die(nullptr, ONE_FIXED, nullptr);
  AnyKeyPressedThisFrame = 1;
  // The key counts as pressed on each of the 63 frames, and none of them may ask for a restart.
  // The 64th brings the timer to zero and the request goes through.
  for (int frame = 1; frame < 64; ++frame) {
    Player_Update(sb_);
    ASSERT_FALSE(Kez.StateFlags & RestartRequested) << frame;
  }
  Player_Update(sb_);
  EXPECT_TRUE(Kez.StateFlags & RestartRequested);
  EXPECT_EQ(PlayerDeadTimer, 0);
}

TEST_F(PlayerLife, NetworkOperateRespawnsAfterTwoSecondsOrSpectates) {
  // Both rounds have the MayRespawn flag and the same held key. Only the lives differ: with a
  // limit of 1 and one death behind the player, none is left, so it watches DPID 6 instead.
  for (bool allowed : {true, false}) {
    Use(0);
    Kez.NetworkMode = 1;
    LocalDPID = 5;
    NetGame.Slots[0].DPID = 5;
    NetGame.Slots[0].Flags = NetSlot_MayRespawn;
    // No network starts: an earlier level's tables may point into its freed pool.
    for (NetworkStartTable& table : NetworkStartTables) table = {0, nullptr};
    // One life, already lost to a fall; another player lives to be watched.
    NetGame.LivesLimit = allowed ? 0 : 1;
    NetGame.Slots[0].OtherDeaths = allowed ? 0 : 1;
    NetGame.Slots[1].DPID = 6;
    NetGame.Slots[1].Flags = NetSlot_Alive;
    Player_Die(nullptr, ONE_FIXED, nullptr);
    KeyState[OperateKey] = 1;
    // In a network game half of the wait is enough. Frames 1 to 31 must do nothing, and the 32nd
    // completes two seconds.
    for (int frame = 1; frame < 32; ++frame) {
      Player_Update(sb_);
      ASSERT_FALSE(p_->Status & PlayerStatus_Alive) << frame;
    }
    EXPECT_EQ(SpectatorView, 0);
    // Moves the body away from where it began, so x being 0 afterwards shows that the respawn
    // placed the player.
    sb_->DynPtr->Position = {700, 800, 900};
    Player_Update(sb_);
    KeyState[OperateKey] = 0;
    if (allowed) {
      EXPECT_TRUE(p_->Status & PlayerStatus_Alive);
      EXPECT_EQ(sb_->Damage.Health, 100 * ONE_FIXED);
      EXPECT_EQ(sb_->DynPtr->Position.x, 0);
    } else {
      EXPECT_FALSE(p_->Status & PlayerStatus_Alive);
      EXPECT_EQ(SpectatorView, 1);
      EXPECT_EQ(SpectatedDPID, 6);
    }
  }
  // The session is a global too; a leftover limit or slot would change later network tests.
  NetGame.LivesLimit = 0;
  NetGame.Slots[0] = NetGame.Slots[1] = {};
}

TEST_F(PlayerLife, ANetworkRespawnAsAnotherSpeciesChangesIt) {
  Kez.NetworkMode = 1;
  LocalDPID = 5;
  NetGame.Slots[0].DPID = 5;
  NetGame.Slots[0].Flags = NetSlot_MayRespawn;
  NetGame.Species = 0;
  NetGame.NextSpecies = 2;
  Player_Die(nullptr, ONE_FIXED, nullptr);
  // Skips the wait, so the first update with the key held respawns at once.
  PlayerDeadTimer = 0;
  KeyState[OperateKey] = 1;
  Player_Update(sb_);
  // NextSpecies takes effect at the respawn. The game's and the session's records of the species
  // must both change, along with the way the body is oriented.
  EXPECT_EQ(Kez.PlayerSpecies, 2);
  EXPECT_EQ(NetGame.Species, 2);
  EXPECT_EQ(sb_->DynPtr->OrientMode, 1);
  EXPECT_TRUE(p_->Status & PlayerStatus_Alive);
  EXPECT_EQ(LeanScale, 3 * ONE_FIXED);
  // Species 2 leans with a scale of 3. This is a global, so the usual 1.0 goes back.
  LeanScale = ONE_FIXED;
}

TEST_F(PlayerLife, NetworkVoicesAndTheOzrakRuleOfGameTypeTwo) {
  Kez.NetworkMode = 1;
  LoseHealth(ONE_FIXED);
  EXPECT_EQ(NetPlayerVoice, 2);
  NetPlayerVoice = -1;
  // Marks no voice as playing, so the silence checked next cannot come from an earlier cry still
  // sounding.
  p_->VoiceSound = -1;
  LoseHealth(ONE_FIXED, CrushDamageProfile);
  // The crush profile has a local pain voice, 13 for a marine, but passes none on to the network.
  EXPECT_EQ(NetPlayerVoice, -1);

  // In this game type a marine that dies with no attacker recorded comes back as species 2.
  NetGame.GameType = 2;
  NetGame.NextSpecies = 0;
  LastAttackerDPID = 0;
  Player_Die(nullptr, ONE_FIXED, nullptr);
  EXPECT_EQ(NetGame.NextSpecies, 2);
}

TEST_F(PlayerLife, TheTauntBeginsWithTwoSecondsInSinglePlayer) {
  // -1 stands for a taunt asked for but not begun. The first update turns it into two seconds
  // without taking time off, and the next takes off one frame.
  p_->TauntTimer = -1;
  Player_Update(sb_);
  EXPECT_EQ(p_->TauntTimer, 2 * ONE_FIXED);
  Player_Update(sb_);
  EXPECT_EQ(p_->TauntTimer, 2 * ONE_FIXED - 4096);
}

}  // namespace
