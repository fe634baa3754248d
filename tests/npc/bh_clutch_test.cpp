// The clutcher: set-up, waking, the run, the leap, the hold on the
// player's face, its death and its save block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../kez/support/game_sounds.h"
#include "../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel_save.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "npc/bh_clutch.h"
#include "platform/frametimer.h"
#include "support/npc_objects.h"
#include "support/npc_world.h"
#include "test_support.h"
#include "win95/levelpool.h"

namespace {

using npc_test::NpcTestWorld;

// One call to the damage service, which the fixture replaces with a recorder, so nobody loses
// health through it. Profile is kept as a pointer because BitesOnPlayer compares it by address.
struct Hurt {
  StrategyBlock* Who;
  const DamageProfile* Profile;
  Fixed Multiplier;
};
// These sit at file scope because the hooks that fill them capture nothing and so cannot reach the
// fixture. SetUp empties both, or one test would count another's records.
std::vector<Hurt> Hurts;
std::vector<BehaviourRequest> DeathRequests;

class ClutcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainShapeListFirstFree = MainShapeListUsed = -1;
    w.BuildChain(2);
    ShapeList_Init();
    const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/hnpcclutcher.lof");
    File_Chunk chunk(bytes.data(), bytes.size());
    // A failure here leaves SetUp at once and the test body is skipped, but TearDown still runs,
    // with player still null.
    ASSERT_EQ(LoadHierarchyFileChunk(&chunk), 1);
    player = w.AddPlayer({0, 0, 1500});
    Hurts.clear();
    DeathRequests.clear();
    Flow.Damage_ToObject = [](StrategyBlock* sb, const DamageProfile* p, Fixed m, const Vector*) {
      Hurts.push_back({sb, p, m});
    };
    // 4096 is 1/16 of ONE_FIXED, so sixteen updates make a second and the frame counts in the
    // tests below depend on it.
    FrameTime = 4096;
    Kez.PlayerSpecies = 0;
    Kez.Difficulty = 1;
  }
  // Blocks go first, while the services, behaviour table and shapes they refer to are still in
  // place. The resets also undo what single tests change, such as the network mode and the request
  // hook on type 60.
  void TearDown() override {
    StrategyBlock_DestroyAll();
    Flow_ResetServices();
    BehaviourTable_Reset();
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    FreeAllHierarchyStores();
    ClearShapeNameTables();
    LevelPool_FreeAll();
    MainShapeListFirstFree = MainShapeListUsed = -1;
  }

  // Builds a clutcher through the ordinary behaviour set-up and leaves it far, without a display
  // block. It answers null when no block is free or when set-up refuses, so callers check the
  // result.
  StrategyBlock* Clutcher(Vector at, int dormant = 0, const char* name = "CLUTCH01") {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) return nullptr;
    StrategyBlock_Clear(sb);
    ClutcherTemplate t{};
    t.Position = at;
    // Exactly eight bytes are copied, without a terminator, so a name passed in must have at least
    // eight characters.
    std::memcpy(t.Name.bytes, name, 8);
    t.Dormant = dormant;
    std::memcpy(t.DeathTargetName.bytes, "TARGET01", 8);
    t.DeathRequest = 7;
    Behaviour_Init(sb, 6, &t);
    if (sb->BehaviourType != 6 || !sb->DataPtr) return nullptr;
    // Set by hand so that the hold test can see attaching clear it.
    sb->NearFarManaged = 1;
    sb->containingModule = Module_FindContaining(&at, nullptr);
    return sb;
  }
  // Passes a null from Clutcher straight on.
  StrategyBlock* Near(Vector at) {
    StrategyBlock* sb = Clutcher(at);
    if (sb) Clutcher_MakeNear(sb);
    return sb;
  }
  static ClutcherStatus* C(StrategyBlock* sb) { return static_cast<ClutcherStatus*>(sb->DataPtr); }
  static int BitesOnPlayer(StrategyBlock* player) {
    int n = 0;
    for (const Hurt& h : Hurts)
      n += h.Who == player && h.Profile == &AmmoTemplates[24].Profiles[1] && h.Multiplier == ONE_FIXED;
    return n;
  }
  // One leap-phase-2 frame with a contact against the obstacle (null: a wall).
  void LandLeapOn(StrategyBlock* sb, StrategyBlock* obstacle) {
    // State and phase are written directly, which skips the run, the wind-up and the turn, so only
    // the landing is tested.
    C(sb)->State = ClutcherState_Leaping;
    C(sb)->Timer = 2;
    CollisionReport report{};
    report.Obstacle = obstacle;
    sb->DynPtr->Reports = &report;
    Clutcher_Update(sb);
    // The report lives on this function's stack, so the pointer must be dropped before returning.
    sb->DynPtr->Reports = nullptr;
  }

  NpcTestWorld w;
  StrategyBlock* player = nullptr;
};

TEST_F(ClutcherTest, SetUpGivesTheLevelsRecordAndNoClutcherExistsInANetworkGame) {
  StrategyBlock* sb = Clutcher({0, 0, -1000});
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(sb->DisplayPtr, nullptr);
  EXPECT_EQ(sb->DynPtr->Mass, 10);
  EXPECT_EQ(sb->Integrity, 5);
  EXPECT_EQ(C(sb)->FirstWord, 5);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  EXPECT_EQ(C(sb)->RunningSound, -1);
  EXPECT_EQ(C(sb)->DeathRequest, 7);
  // The subtype tells the poses apart in these tests: 1 running, 6 dormant, 3 winding up, 4
  // holding, 2 and 5 the two deaths.
  EXPECT_EQ(C(sb)->Model.AfterTweenSubtype, 1);

  StrategyBlock* dormant = Clutcher({500, 0, -1000}, 1, "CLUTCH02");
  ASSERT_NE(dormant, nullptr);
  EXPECT_EQ(C(dormant)->State, ClutcherState_Dormant);
  EXPECT_EQ(C(dormant)->Model.AfterTweenSubtype, 6);
  EXPECT_EQ(C(dormant)->Model.AfterTweenLength, 2 * ONE_FIXED);
  EXPECT_FALSE(dormant->DynPtr->Flags & DynFlag_Gravity);

  Kez.NetworkMode = 1;
  const int before = NumActiveStrategyBlocks;
  EXPECT_EQ(Clutcher({0, 0, -500}, 0, "CLUTCH03"), nullptr);
  // The helper does not give back the block it took, so an equal count shows that the refused
  // set-up released it.
  EXPECT_EQ(NumActiveStrategyBlocks, before);
}

TEST_F(ClutcherTest, ADormantClutcherWakesOnAnyRequestOrDamage) {
  // Even the request to switch off wakes it. The scratch leaves health untouched, so the damage
  // handler finds it alive and wakes it instead of starting a death.
  struct Case {
    const char* what;
    void (*poke)(StrategyBlock* sb);
  } cases[] = {
      {"a request to switch off", [](StrategyBlock* sb) { Behaviour_SendRequest(sb, 0, nullptr); }},
      {"a request to switch on", [](StrategyBlock* sb) { Behaviour_SendRequest(sb, 1, nullptr); }},
      {"a scratch", [](StrategyBlock* sb) { Clutcher_OnDamage(sb, &AmmoTemplates[24].Profiles[0], ONE_FIXED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrategyBlock* sb = Clutcher({0, 0, -1000}, 1);
    ASSERT_NE(sb, nullptr);
    Clutcher_MakeNear(sb);
    EXPECT_EQ(C(sb)->State, ClutcherState_Dormant);
    c.poke(sb);
    EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
    EXPECT_TRUE(sb->DynPtr->Flags & DynFlag_Gravity);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(ClutcherTest, ItWaitsForAnOzrakPlayerUnlessCloakedAndForAPlayerAlreadyHeld) {
  Kez.PlayerSpecies = 2;
  StrategyBlock* sb = Near({0, 0, -1000});
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(C(sb)->State, ClutcherState_Waiting);
  w.Status.CloakBits = PlayerCloak_On;
  EXPECT_TRUE(Clutcher_PlayerIsTarget());
  Clutcher_Update(sb);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  // Kept as it is: a cloaked player is a target even while held.
  w.Status.Clutcher = sb;
  EXPECT_TRUE(Clutcher_PlayerIsTarget());
  // A cloak that is given away no longer counts, so the ordinary bars apply again: first the
  // species, and after the next change of species still the hold. Only clearing the hold makes the
  // player a target.
  w.Status.CloakBits = PlayerCloak_On | PlayerCloak_GivenAway;
  EXPECT_FALSE(Clutcher_PlayerIsTarget());
  Kez.PlayerSpecies = 0;
  EXPECT_FALSE(Clutcher_PlayerIsTarget());
  w.Status.Clutcher = nullptr;
  EXPECT_TRUE(Clutcher_PlayerIsTarget());
}

TEST_F(ClutcherTest, ItRunsAtFourThousandAndStraightAboveThePlayerSetsNothing) {
  StrategyBlock* sb = Near({0, 0, -1500});
  ASSERT_NE(sb, nullptr);
  // No dynamics step runs in this test, so the ground contact has to be set by hand.
  sb->DynPtr->Flags |= DynFlag_OnGround;
  Clutcher_Update(sb);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  // The player stands at z 1500 and the clutcher at -1500, hence 3000.
  EXPECT_EQ(C(sb)->WeaveDistance, 3000);
  EXPECT_EQ(C(sb)->WeaveTimer, 3 * ONE_FIXED);
  EXPECT_EQ(C(sb)->WeaveAmplitude % 2, 0);
  const Vector v = sb->DynPtr->Velocity;
  EXPECT_NEAR(Vector_Length(&v), 4000, 4000 / 4 + 10);
  EXPECT_GT(v.z, 0);

  // Straight under the player: no velocity, no weave, no fault.
  player->DynPtr->Position = {0, -2000, -1500};
  // Both are cleared so that a nonzero value afterwards could only come from this update. With
  // equal x and z there is no horizontal direction to run in.
  C(sb)->WeaveTimer = 0;
  C(sb)->WeaveDistance = 0;
  Clutcher_Update(sb);
  EXPECT_EQ(sb->DynPtr->Velocity.x, 0);
  EXPECT_EQ(sb->DynPtr->Velocity.z, 0);
  EXPECT_EQ(C(sb)->WeaveTimer, 0);
  EXPECT_EQ(C(sb)->WeaveDistance, 0);
}

TEST_F(ClutcherTest, WithinReachItWindsUpUnlessBurningAndABurningOneNeverAttaches) {
  StrategyBlock* sb = Near({0, 0, 0});
  ASSERT_NE(sb, nullptr);
  sb->DynPtr->Flags |= DynFlag_OnGround;
  // Bit 0 of the damage status is the burning state.
  sb->Damage.Status |= 1;
  for (int f = 0; f < 8; ++f) Clutcher_Update(sb);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  LandLeapOn(sb, player);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  EXPECT_EQ(w.Status.Clutcher, nullptr);

  sb->Damage.Status &= ~1u;
  Clutcher_Update(sb);
  EXPECT_EQ(C(sb)->State, ClutcherState_AboutToLeap);
  // The limit of 64 frames, or 4 s, turns a clutcher stuck in this state into a failed check
  // instead of an endless loop.
  for (int f = 0; f < 64 && C(sb)->State == ClutcherState_AboutToLeap; ++f) Clutcher_Update(sb);
  EXPECT_EQ(C(sb)->State, ClutcherState_Leaping);
  // While leaping, Timer is a phase number, 0 for the wind-up and 2 for the flight. While dying
  // the same field holds the time left.
  EXPECT_EQ(C(sb)->Timer, 0);
  EXPECT_EQ(C(sb)->Model.AfterTweenSubtype, 3);
  EXPECT_TRUE(C(sb)->Flags & ClutcherFlag_RunWhenLanded);
  // The wind-up plays out, then it turns and leaps up at the player.
  for (int f = 0; f < 64 && C(sb)->Timer != 2; ++f) {
    // The update waits for the wind-up sequence to end, so the model's clock must be moved on here
    // too.
    HModel_AdvanceTimers(&C(sb)->Model);
    Clutcher_Update(sb);
  }
  ASSERT_EQ(C(sb)->Timer, 2);
  // Negative y is up. The product is about -2289 in fixed point, so the jump must be at least that
  // strong.
  EXPECT_LE(sb->DynPtr->Impulse.y, Fixed_Mul(-10000, 15000));
  EXPECT_GT(sb->DynPtr->Impulse.z, 0);
  EXPECT_TRUE(C(sb)->Model.Flags & HModelFlag_Playing);
}

TEST_F(ClutcherTest, ALeapIntoAWallRunsAgainAndOneOntoThePlayerHoldsTheFaceUntilItDies) {
  kez_test::GameSoundsOn sounds({67, 68, 168});
  StrategyBlock* target = npc_test::MakeTestObject(60, {0, 0, 500}, false);
  std::memcpy(target->Name.bytes, "TARGET01", 8);
  BehaviourTable[60].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { DeathRequests.push_back(r); };
  StrategyBlock* sb = Near({0, 0, 0});
  ASSERT_NE(sb, nullptr);
  // Until this call the clutcher knows its death target only by name, so both objects must exist
  // first.
  Behaviours_ResolveTargetNames();
  EXPECT_EQ(C(sb)->DeathTarget, target);

  LandLeapOn(sb, nullptr);
  EXPECT_EQ(C(sb)->State, ClutcherState_RunAtTarget);
  EXPECT_EQ(C(sb)->Timer, 0);

  // A nonzero impulse, so that the check after landing proves attaching clears it.
  sb->DynPtr->Impulse = {0, -9000, 12000};
  LandLeapOn(sb, player);
  EXPECT_EQ(C(sb)->State, ClutcherState_Attached);
  EXPECT_EQ(sb->DynPtr->Impulse.z, 0);
  EXPECT_EQ(w.Status.Clutcher, sb);
  EXPECT_EQ(sb->NearFarManaged, 0);
  EXPECT_EQ(sb->DynPtr->Shape, 0);
  EXPECT_FALSE(sb->DynPtr->Flags & DynFlag_Gravity);
  EXPECT_EQ(C(sb)->Model.AfterTweenSubtype, 4);
  const std::vector<int> playing = kez_test::GameSoundsOn::Playing();
  EXPECT_NE(std::find(playing.begin(), playing.end(), 168), playing.end());
  EXPECT_FALSE(Clutcher_PlayerIsTarget());

  int diedOn = 0;
  for (int frame = 1; frame <= 90 && !diedOn; ++frame) {
    Clutcher_Update(sb);
    if (frame == 2) EXPECT_TRUE(sb->DisplayPtr->Flags & DBFlag_NotDrawn);
    if (C(sb)->State == ClutcherState_Dying) diedOn = frame;
  }
  // Eighty frames of 1/16 s are 5 s, and the hold ends on the next one. Twenty bites in that time
  // make one every four frames, or each quarter second.
  EXPECT_EQ(diedOn, 81);
  EXPECT_EQ(BitesOnPlayer(player), 20);
  EXPECT_EQ(w.Status.Clutcher, nullptr);
  EXPECT_EQ(sb->Damage.Health, 0);
  // Comparing the whole list also proves that the request was sent just once.
  EXPECT_EQ(DeathRequests, std::vector<BehaviourRequest>{7});
  EXPECT_EQ(C(sb)->Model.AfterTweenSubtype, 2);
  EXPECT_EQ(C(sb)->Timer, 4 * ONE_FIXED);

  // It fades over 4 s and is gone.
  for (int frame = 0; frame < 63; ++frame) Clutcher_Update(sb);
  EXPECT_TRUE(sb->DisplayPtr->Flags4 & DBFlag4_Visibility);
  EXPECT_EQ(sb->DisplayPtr->Flags2, C(sb)->Timer / 2);
  EXPECT_FALSE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  Clutcher_Update(sb);
  EXPECT_TRUE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

TEST_F(ClutcherTest, KillingDamageOfOnlyTheFourthKindPlaysTheOtherDeath) {
  StrategyBlock* sb = Near({0, 0, 0});
  DamageProfile fourth{};
  fourth.Amount[3] = 5;
  sb->DynPtr->Velocity = {100, 0, 0};
  // The handler is called directly, without the damage service, so health is brought to zero
  // beforehand to make this a killing blow.
  sb->Damage.Health = 0;
  Clutcher_OnDamage(sb, &fourth, ONE_FIXED);
  EXPECT_EQ(C(sb)->State, ClutcherState_Dying);
  EXPECT_EQ(C(sb)->Model.AfterTweenSubtype, 5);
  // The body's own velocity is handed over to the impulse, so the corpse keeps moving as it did.
  EXPECT_EQ(sb->DynPtr->Impulse.x, 100);
  EXPECT_EQ(sb->DynPtr->Velocity.x, 0);
  StrategyBlock* other = Near({500, 0, 0});
  // A single point of another kind is enough for the ordinary death, even beside five of the
  // fourth.
  fourth.Amount[0] = 1;
  other->Damage.Health = 0;
  Clutcher_OnDamage(other, &fourth, ONE_FIXED);
  EXPECT_EQ(C(other)->Model.AfterTweenSubtype, 2);
}

TEST_F(ClutcherTest, TheSaveBlockRoundTripsByteForByteAndRefusesABadStateOrNoMass) {
  StrategyBlock* sb = Near({0, 0, 0});
  ASSERT_NE(sb, nullptr);
  C(sb)->State = ClutcherState_Attached;
  C(sb)->Timer = 0x1234;
  C(sb)->TimeAttached = 0x23456;
  C(sb)->WeaveAmplitude = -800;
  C(sb)->WeaveDistance = 2900;
  C(sb)->WeaveTimer = 0x345;
  // The extra bit 0x40 must not reach the save block, where the flags word is expected to be 1.
  C(sb)->Flags = ClutcherFlag_RunWhenLanded | 0x40;
  CollisionReport report{};
  sb->DynPtr->Reports = &report;
  SaveBuffer_Empty();
  Clutcher_Save(sb);
  sb->DynPtr->Reports = nullptr;
  std::vector<uint8_t> image(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  // The fixed block is 408 bytes, with its size in the second word, and further data follows it.
  ASSERT_GT(image.size(), 408u);
  int32_t word;
  std::memcpy(&word, image.data() + 4, 4);
  EXPECT_EQ(word, 408);
  std::memcpy(&word, image.data() + ClutcherSave::Flags, 4);
  EXPECT_EQ(word, 1);
  // These bytes must be zero even though a report pointer was set during the save.
  for (int i = 240; i < 248; ++i) EXPECT_EQ(image[size_t(i)], 0) << i;

  // The fixed block is passed by address, while whatever follows it is read from the load buffer,
  // so the two are split at 408.
  auto load = [&](const std::vector<uint8_t>& bytes) {
    SaveLoad_SetBuffer(bytes.data() + 408, bytes.size() - 408);
    Clutcher_Load(bytes.data());
  };
  C(sb)->State = ClutcherState_Waiting;
  C(sb)->TimeAttached = 0;
  sb->DynPtr->Position = {1, 2, 3};
  load(image);
  // The player's record was never set in this test, so loading an attached clutcher must restore
  // the hold on the player as well.
  EXPECT_EQ(w.Status.Clutcher, sb);
  SaveBuffer_Empty();
  Clutcher_Save(sb);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), image);

  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } refused[] = {{"state 8", ClutcherSave::State, 8},
                 {"state -1", ClutcherSave::State, -1},
                 {"mass 0", ClutcherSave::Dynamics + offsetof(DynBlock, Mass), 0},
                 {"size 407", 4, 407}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = image;
    std::memcpy(bad.data() + c.offset, &c.value, 4);
    // The image holds 2900 here, so a 1 that survives shows the bad block was refused before this
    // field was written.
    C(sb)->WeaveDistance = 1;
    load(bad);
    EXPECT_EQ(C(sb)->WeaveDistance, 1);
  }
  // The buffer still points into a vector that no longer exists, so it is let go.
  SaveLoad_SetBuffer(nullptr, 0);
}

}  // namespace
