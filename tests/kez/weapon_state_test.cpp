// The player's weapon state machine, the marine's weapons and save block 18.
#include "kez/weapon_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kez/weapons_vorrak.h"
#include "kez/weaponsound.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "fixed_values.h"

namespace {

using kez_test::F;

std::vector<int>* ShownTexts;
const char* FakeText(int id) {
  static char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", id);
  return buffer;
}
void RecordMessage(const char* text) {
  if (ShownTexts) ShownTexts->push_back(std::atoi(text));
}

// A living marine with the single-player loadout, on the ground, looking
// down +z; the weapon machine runs at FrameTime 4096.
class WeaponMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    Flow_ResetServices();
    Flow.Text_Get = FakeText;
    Flow.Hud_ShowMessage = RecordMessage;
    ShownTexts = &Shown;
    Kez.PlayerSpecies = 0;
    Kez.NetworkMode = 0;
    Kez.Difficulty = 1;
    WeaponTemplates_Reset();
    PlayerWeapons_ResetGlobals();
    WeaponSound_Reset();
    Random_InitFromTicks(1234);
    PistolModelsLoaded = 0;
    Status = PlayerStatus{};
    PlayerStatusPtr = &Status;
    Inventory_InitLoadout(&Status);
    Status.Status = PlayerStatus_Alive;
    Body = DisplayBlock{};
    Object = StrategyBlock{};
    Dyn = DynBlock{};
    Dyn.Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Dyn.Flags = DynFlag_OnGround;
    Object.DynPtr = &Dyn;
    Body.Strategy = &Object;
    if (!Saved) SavedPlayer = PlayerDisplayBlock, SavedView = Global_VDB_Ptr;
    Saved = true;
    PlayerDisplayBlock = &Body;
    View = ViewDescriptorBlock{};
    View.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    Global_VDB_Ptr = &View;
    FrameTime = 4096;
  }
  void TearDown() override {
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = SavedPlayer;
    Global_VDB_Ptr = SavedView;
    ShownTexts = nullptr;
    Flow_ResetServices();
    PlayerWeapons_ResetGlobals();
  }

  WeaponSlot& Slot(int i) { return Status.Slots[i]; }
  WeaponSlot& Current() { return Status.Slots[Status.CurrentSlot]; }
  void Own(int i) { Slot(i).Possession = Possession_Owned; }
  // Makes slot i the idle weapon in the hands.
  void Hold(int i) {
    Own(i);
    Status.CurrentSlot = i;
    Status.SwapSlot = NoSwapSlot;
    Slot(i).State = WeaponState_Idle;
    Slot(i).StateTimer = 0;
  }
  void Run(int frames, uint32_t requests = 0) {
    for (int n = 0; n < frames; ++n) {
      Status.Requests = requests;
      UpdatePlayerWeapons();
    }
  }
  // The rifle in the hands, ready with 0.75 left (ready and swap request at
  // rate 1), the auto gun owned and loaded, a choice free to be taken.
  WeaponTemplate& ReadyRifleWithAutoGunOwned() {
    WeaponTemplate& rifle = WeaponTemplates[Slot(0).WeaponId];
    rifle.StateRate[WeaponState_Ready] = ONE_FIXED;
    rifle.StateRate[WeaponState_SwapRequested] = ONE_FIXED;
    Own(1);
    Slot(1).PrimaryRounds = F(500);
    Hold(0);
    Slot(0).State = WeaponState_Ready;
    Slot(0).StateTimer = F(0.75);
    Status.Status |= PlayerStatus_WeaponChangeLatch;
    return rifle;
  }
  // Runs until the weapon in the hands is idle (at most a few seconds).
  void RunToIdle() {
    for (int n = 0; n < 200 && Current().State != WeaponState_Idle; ++n) Run(1);
  }

  PlayerStatus Status;
  DisplayBlock Body;
  StrategyBlock Object;
  DynBlock Dyn;
  ViewDescriptorBlock View;
  DisplayBlock* SavedPlayer = nullptr;
  ViewDescriptorBlock* SavedView = nullptr;
  bool Saved = false;
  std::vector<int> Shown;
};

TEST_F(WeaponMachine, FirstUpdateRaisesTheRifleReadyAfterAnEighthThenIdle) {
  ASSERT_EQ(Slot(0).State, WeaponState_Raise);
  ASSERT_EQ(Status.SwapSlot, 0);
  Run(1);
  EXPECT_EQ(Status.CurrentSlot, 0);
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);
  EXPECT_EQ(Slot(0).State, WeaponState_Raise);
  EXPECT_EQ(Slot(0).StateTimer, ONE_FIXED);
  Run(1);
  EXPECT_EQ(Slot(0).State, WeaponState_Raise);
  Run(1);  // 1/8 s of raising
  EXPECT_EQ(Slot(0).State, WeaponState_Ready);
  Run(1);
  EXPECT_EQ(Slot(0).State, WeaponState_Idle);
}

TEST_F(WeaponMachine, ATapFiresAWholeBurst) {
  struct Case {
    int slot;
    Fixed rounds;
    int32_t atLeast;
  } cases[] = {{0, F(99), 4}, {1, F(500), 8}, {5, F(800), 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SetUp();
    Hold(c.slot);
    Slot(c.slot).PrimaryRounds = c.rounds;
    Run(1, Request_Fire);
    Run(120);
    const int32_t spent = (c.rounds - Slot(c.slot).PrimaryRounds + 0xffff) >> 16;
    EXPECT_GE(spent, c.atLeast);
    EXPECT_LT(spent, c.atLeast + 8);
    if (c.slot == 0) EXPECT_EQ(Slot(0).PrimaryRounds, 6215000);
  }
}

TEST_F(WeaponMachine, AHeldNextWeaponKeySwapsOnceAndAChoiceWhileRaisingTurnsBack) {
  Hold(0);
  Own(1);
  Slot(1).PrimaryRounds = F(500);
  Run(1, Request_NextWeapon);
  EXPECT_EQ(Slot(0).State, WeaponState_SwapRequested);
  EXPECT_EQ(Status.SwapSlot, 1);
  ASSERT_FALSE(Shown.empty());
  EXPECT_EQ(Shown.back(), 1020);
  Run(5, Request_NextWeapon);  // lowered and raised again, the key still held
  EXPECT_EQ(Status.CurrentSlot, 1);
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);

  // Released, then pressed while the raise is a quarter done.
  SetUp();
  FrameTime = 1024;
  Own(1);
  Slot(1).PrimaryRounds = F(500);
  Run(2);  // the loadout's swap, then an eighth of the raise
  ASSERT_EQ(Slot(0).State, WeaponState_Raise);
  ASSERT_EQ(Slot(0).StateTimer, F(0.875));
  Run(1, Request_NextWeapon);  // the raise falls to 0.75 and turns back
  EXPECT_EQ(Slot(0).State, WeaponState_Raise);
  EXPECT_EQ(Slot(0).StateTimer, F(0.25));
  EXPECT_EQ(Status.SwapSlot, 1);
  Run(1, Request_NextWeapon);
  EXPECT_EQ(Status.SwapSlot, 1);  // no second turn while the key is held
  EXPECT_EQ(Slot(0).StateTimer, F(0.125));
}

// A choice in the ready state turns back into a swap request: its timer is
// 1.0 less what the ready state had left, and a row without an animated HUD
// plays its model backwards.
TEST_F(WeaponMachine, AChoiceWhileReadyTurnsBackIntoASwapRequest) {
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    SetUp();
    WeaponTemplate& rifle = ReadyRifleWithAutoGunOwned();
    rifle.Flags = animated ? rifle.Flags | WeaponFlag_AnimatedHud : rifle.Flags & ~WeaponFlag_AnimatedHud;
    HudWeaponController.Flags &= ~HModelFlag_Backwards;
    Run(1, Request_NextWeapon);  // the ready timer falls to 0.6875, then turns
    EXPECT_EQ(Slot(0).State, WeaponState_SwapRequested);
    EXPECT_EQ(Slot(0).StateTimer, F(0.3125));
    EXPECT_EQ(Status.SwapSlot, 1);
    EXPECT_EQ((HudWeaponController.Flags & HModelFlag_Backwards) != 0, !animated);
  }
}

// The whole swap out of the ready state: the turned-back request lasts what
// the ready state had run, then a full lowering, then the new weapon comes up
// and goes idle. A choice that lands while the new weapon is still coming up
// would turn that raise back, so the durations matter to anyone timing a
// second choice.
TEST_F(WeaponMachine, AChoiceWhileReadyEndsWithTheNewWeaponRaisedAndIdle) {
  const WeaponTemplate& rifle = ReadyRifleWithAutoGunOwned();
  ASSERT_EQ(rifle.StateRate[WeaponState_Lower], F(8));
  ASSERT_EQ(WeaponTemplates[Slot(1).WeaponId].StateRate[WeaponState_Raise], F(4));
  Run(1, Request_NextWeapon);  // 0.3125 of a request at 1/16 a frame
  struct Step {
    int updates, slot, state;
    Fixed timer;
  } steps[] = {
      {4, 0, WeaponState_SwapRequested, F(0.0625)},
      {1, 0, WeaponState_Lower, ONE_FIXED},  // the request carries nothing into the lowering
      {1, 0, WeaponState_Lower, F(0.5)},
      {1, 1, WeaponState_Raise, ONE_FIXED},
      {4, 1, WeaponState_Ready, ONE_FIXED},
      {1, 1, WeaponState_Idle, 0},
  };
  int done = 1;
  for (const Step& s : steps) {
    Run(s.updates);
    done += s.updates;
    SCOPED_TRACE(done);
    EXPECT_EQ(Status.CurrentSlot, s.slot);
    EXPECT_EQ(Current().State, s.state);
    EXPECT_EQ(Current().StateTimer, s.timer);
  }
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);
  EXPECT_EQ(Status.PreviousSlot, 0);
}

TEST_F(WeaponMachine, TheCudgelStandsInForAnEmptyRifleOnly) {
  Hold(1);
  Slot(1).PrimaryRounds = F(500);
  Slot(0).PrimaryRounds = Slot(0).SecondaryRounds = 0;
  Slot(0).PrimaryMagazines = 0;
  Run(1, 11u << Request_WeaponShift);  // the cudgel's own key
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);
  Run(1, Request_PreviousWeapon);
  EXPECT_EQ(Status.SwapSlot, 10);

  Slot(1).PrimaryRounds = 0;
  Hold(10);
  Run(3);
  EXPECT_EQ(Status.CurrentSlot, 10);
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);
  Slot(0).PrimaryRounds = F(10);  // a fallback weapon before it revives
  Run(1);
  EXPECT_EQ(Status.SwapSlot, 0);
  EXPECT_EQ(Slot(10).State, WeaponState_SwapRequested);
}

TEST_F(WeaponMachine, AReloadThrowsTheRoundsLeftAway) {
  Hold(0);
  Slot(0).PrimaryRounds = F(50);
  Slot(0).PrimaryMagazines = 4;
  PlayerWeapon_RequestReload();
  EXPECT_EQ(Slot(0).State, WeaponState_Reload);
  EXPECT_EQ(Slot(0).PrimaryRounds, 0);
  RunToIdle();
  EXPECT_EQ(Slot(0).PrimaryRounds, F(99));
  EXPECT_EQ(Slot(0).PrimaryMagazines, 3);
  // A full magazine is not reloaded.
  PlayerWeapon_RequestReload();
  EXPECT_EQ(Slot(0).State, WeaponState_Idle);
}

TEST_F(WeaponMachine, TheTwoPistolsReloadOnlyEmptyAndFallBackToThePistol) {
  PistolModelsLoaded = 1;
  Hold(8);
  Own(7);
  WeaponSlot& two = Slot(8);
  two.PrimaryRounds = 0;
  two.SecondaryRounds = F(3);
  two.PrimaryMagazines = two.SecondaryMagazines = 2;
  Run(1);
  EXPECT_EQ(two.State, WeaponState_Idle);  // the left hand still fires
  two.SecondaryRounds = 0;
  Run(1);
  EXPECT_EQ(two.State, WeaponState_Reload);
  RunToIdle();
  EXPECT_EQ(two.PrimaryRounds, F(12));
  EXPECT_EQ(two.SecondaryRounds, F(12));

  two.PrimaryRounds = two.SecondaryRounds = 0;
  two.SecondaryMagazines = 0;
  Run(1);
  EXPECT_EQ(Status.SwapSlot, 7);
  EXPECT_EQ(two.State, WeaponState_SwapRequested);
}

TEST_F(WeaponMachine, AJammedWeaponIdlesAfterASecond) {
  Hold(0);
  Slot(0).PrimaryRounds = F(99);
  Slot(0).State = WeaponState_Jammed;
  Slot(0).StateTimer = ONE_FIXED;
  Run(15, Request_Fire);
  EXPECT_EQ(Slot(0).State, WeaponState_Jammed);
  Run(1);
  EXPECT_EQ(Slot(0).State, WeaponState_Idle);
}

TEST_F(WeaponMachine, ALauncherWithAmmunitionOnlyInItsLoadedPairStays) {
  Hold(4);
  Slot(4).PrimaryRounds = 0;
  Slot(4).PrimaryMagazines = 0;
  GrenadeAmmoStore = {6, {{F(2), 0}, {0, 0}, {0, 0}, {0, 0}}};
  Run(1);
  EXPECT_EQ(Status.CurrentSlot, 4);
  EXPECT_EQ(Status.SwapSlot, NoSwapSlot);
  EXPECT_EQ(GrenadeAmmoStore.LoadedKind, 6);
  // With frag grenades stored the empty launcher changes kind instead.
  GrenadeAmmoStore.Kinds[3] = {F(6), 1};
  Run(1);
  EXPECT_EQ(GrenadeAmmoStore.LoadedKind, 10);
  EXPECT_EQ(Slot(4).State, WeaponState_RecoverSecondary);
}

TEST(HudMuzzlePoint, AveragesTheVerticesAtTheFrontOfTheShape) {
  // A box x 20..60, y -30..-10, z 0..400: its front face holds four vertices.
  Vector box[9];
  int n = 0;
  for (int z : {0, 400})
    for (int y : {-30, -10})
      for (int x : {20, 60}) box[n++] = {x, y, z};
  box[8] = {0, 0, 500};  // a point on no polygon
  PolygonItem front{0, 0, 0, 0, {4, 5, 7, 6, -1}}, back{0, 0, 0, 0, {0, 1, 3, 2, -1}};
  PolygonItem* items[2] = {&front, &back};
  Vector* points = box;
  shapeheader shape{};
  shape.NumPoints = 8;
  shape.NumItems = 2;
  shape.Points = &points;
  shape.Items = items;
  PlayerWeapon_ComputeMuzzlePoint(&shape);
  EXPECT_EQ(HudMuzzlePoint.x, 40);
  EXPECT_EQ(HudMuzzlePoint.y, -20);
  EXPECT_EQ(HudMuzzlePoint.z, 400);

  shape.NumPoints = 9;  // the largest z lies on no polygon: nothing to average
  PlayerWeapon_ComputeMuzzlePoint(&shape);
  EXPECT_EQ(HudMuzzlePoint.x, 0);
  EXPECT_EQ(HudMuzzlePoint.y, 0);
  EXPECT_EQ(HudMuzzlePoint.z, 500);
}

// ------------------------------------------------------------------ marine weapons

TEST_F(WeaponMachine, AutomaticFireSpendsWholeRoundsAsTheFractionCrossesThem) {
  FrameTime = 6554;
  WeaponSlot& rifle = Slot(0);
  rifle.PrimaryRounds = F(99);
  std::vector<int32_t> fired;
  for (int n = 0; n < 6; ++n) fired.push_back(Weapon_FireAutomaticRounds(&rifle));
  EXPECT_EQ(fired, (std::vector<int32_t>{1, 2, 2, 1, 2, 2}));
}

TEST_F(WeaponMachine, TheMinigunSpinsUpOnTheGroundOnlyAndSpinsDownInTwoAndAHalfSeconds) {
  Hold(5);
  Slot(5).PrimaryRounds = F(800);
  Run(1, Request_Fire);
  Run(1);
  EXPECT_EQ(Slot(5).PrimaryRounds, F(800));
  Run(1);  // the third frame
  EXPECT_LT(Slot(5).PrimaryRounds, F(800));

  SetUp();
  Hold(5);
  Slot(5).PrimaryRounds = F(800);
  Dyn.Flags = 0;  // airborne
  Run(10, Request_Fire);
  EXPECT_EQ(Slot(5).PrimaryRounds, F(800));
  EXPECT_EQ(MinigunSpin, 0);

  SetUp();
  Hold(5);
  MinigunSpin = MinigunSpinPrevious = F(20);
  WeaponBurstCount = -1;
  Run(39);
  EXPECT_GT(MinigunSpin, 0);
  Run(1);  // 40 frames of 1/16 s
  EXPECT_EQ(MinigunSpin, 0);
}

TEST_F(WeaponMachine, APistolLoweredSplitsItsMagazinesBetweenTheHands) {
  WeaponSlot& pistol = Slot(7);
  pistol.PrimaryRounds = F(5);
  pistol.PrimaryMagazines = 7;
  pistol.State = WeaponState_Lower;
  pistol.StateTimer = ONE_FIXED;
  Pistol_StateLower(&Status, &pistol);
  EXPECT_EQ(Slot(8).PrimaryMagazines, 4);
  EXPECT_EQ(Slot(8).SecondaryMagazines, 3);
  EXPECT_EQ(Slot(8).PrimaryRounds, F(5));
}

TEST_F(WeaponMachine, GrenadeKindsCycleThroughThoseInStore) {
  WeaponSlot& launcher = Slot(4);
  launcher.PrimaryRounds = F(4);
  launcher.PrimaryMagazines = 2;
  GrenadeAmmoStore = {6, {{0, 0}, {F(6), 3}, {F(6), 1}, {F(6), 1}}};
  EXPECT_EQ(GrenadeLauncher_NextAmmo(&launcher), 1);
  EXPECT_EQ(GrenadeAmmoStore.LoadedKind, 10);
  EXPECT_EQ(launcher.State, WeaponState_RecoverSecondary);
  EXPECT_EQ(GrenadeAmmoStore.Kinds[0].Rounds, F(4));  // kind 6 went back to the store
  EXPECT_EQ(GrenadeLauncher_NextAmmo(&launcher), 1);
  EXPECT_EQ(GrenadeAmmoStore.LoadedKind, 11);
  EXPECT_EQ(Shown, (std::vector<int>{1215, 1216}));
  // Only the loaded kind left: no change.
  GrenadeAmmoStore.Kinds[0] = GrenadeAmmoStore.Kinds[3] = {0, 0};
  EXPECT_EQ(GrenadeLauncher_NextAmmo(&launcher), 0);
}

TEST_F(WeaponMachine, TheDrumShowsTheWholeRoundsAndTheLoadedGrenade) {
  HModelSection drum[6] = {};
  for (int i = 0; i < 6; ++i) GrenadeDrumSections[i] = &drum[i];
  Slot(4).PrimaryRounds = F(3.5);
  GrenadeLauncher_ShowRounds(&Slot(4));
  // bulletF, then bulletA..bulletE
  const bool shown[6] = {true, true, true, true, false, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ((drum[i].Flags & HSectionFlag_Hidden) == 0, shown[i]) << i;
  for (HModelSection*& s : GrenadeDrumSections) s = nullptr;
}

TEST_F(WeaponMachine, TheFlameLeavesTheMuzzleOnlyForFarTargets) {
  HModelSection muzzle{};
  muzzle.WorldPosition = {1000, 0, 0};
  HudMuzzleSection = &muzzle;
  HudWeaponDisplay.Position = {0, 0, 0};
  HudWeaponDisplay.Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  Vector origin;
  PlayerTarget.Distance = 2501;
  Flamethrower_FlameOrigin(&origin);
  EXPECT_EQ(origin.x, 1000);
  PlayerTarget.Distance = 2050;  // halfway between the body point and the muzzle
  Flamethrower_FlameOrigin(&origin);
  EXPECT_EQ(origin.x, 600);
  EXPECT_EQ(origin.y, 25);
  EXPECT_EQ(origin.z, 100);
  PlayerTarget.Distance = 1000;
  Flamethrower_FlameOrigin(&origin);
  EXPECT_EQ(origin.x, 200);
  HudMuzzleSection = nullptr;
}

struct RecordedDamage {
  StrategyBlock* object;
  Fixed multiplier;
};
std::vector<RecordedDamage>* DamageLog;
void RecordDamage(StrategyBlock* object, const DamageProfile*, Fixed multiplier, const Vector*) {
  if (DamageLog) DamageLog->push_back({object, multiplier});
}

TEST_F(WeaponMachine, ACudgelStrikeFromBehindDoublesAndAMasslessTargetIsNotPushed) {
  std::vector<RecordedDamage> log;
  DamageLog = &log;
  Flow.Damage_ToObject = RecordDamage;
  const int savedBlocks = NumActiveDisplayBlocks;
  NumActiveDisplayBlocks = 0;
  DisplayBlock targetBlock{};
  StrategyBlock target{};
  DynBlock targetDyn{};
  targetDyn.Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  targetDyn.Position = {0, 0, 1000};  // ahead of the player, facing away
  target.DynPtr = &targetDyn;
  target.BehaviourType = 1;
  targetBlock.Strategy = &target;
  PlayerTarget.Object = &targetBlock;
  PlayerTarget.Distance = 1000;
  DamageProfile cudgel = AmmoTemplates[57].Profiles[1];
  cudgel.Amount[1] = 10;
  struct Case {
    int32_t mass;
    int32_t pushZ;
  } cases[] = {{100, 500}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mass);
    log.clear();
    targetDyn.Mass = c.mass;
    targetDyn.Impulse = {0, 0, 0};
    EXPECT_EQ(MeleeWeapon_HitTest(&cudgel, ONE_FIXED, 2500), 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].object, &target);
    EXPECT_EQ(log[0].multiplier, 2 * ONE_FIXED);
    EXPECT_EQ(targetDyn.Impulse.z, c.pushZ);
  }
  targetDyn.Position = {0, 0, -1000};  // behind the player: struck from the front
  log.clear();
  MeleeWeapon_HitTest(&cudgel, ONE_FIXED, 2500);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].multiplier, ONE_FIXED);
  PlayerTarget.Distance = 2500;  // out of reach
  EXPECT_EQ(MeleeWeapon_HitTest(&cudgel, ONE_FIXED, 2500), 0);
  PlayerTarget.Object = nullptr;
  NumActiveDisplayBlocks = savedBlocks;
  DamageLog = nullptr;
}

// A pistol's spent case flies out along the section it leaves from, spinning
// about one axis, off the tracker; none while the pools are nearly full.
TEST_F(WeaponMachine, APistolCaseFliesOutAlongItsSectionUnlessThePoolsAreNearlyFull) {
  StrategyBlock_InitPool();
  DynBlock_InitPool();
  InitialiseDisplayBlocks();
  Flow.ObjectTemplate_SetShapeByName = [](MapBlock* m, const char*) { m->ShapeIndex = 5; };
  Flow.MakeModuleObject = [](Module*) { return DisplayBlock_Alloc(); };
  const Matrix quarterTurn = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};  // +z becomes +x
  const Vector at = {100, -200, 300};
  Pistol_EjectCase(&at, &quarterTurn);
  ASSERT_EQ(NumActiveStrategyBlocks, 1);
  const StrategyBlock* c = ActiveStrategyBlocks[0];
  EXPECT_EQ(c->BehaviourType, 26);
  EXPECT_EQ(*static_cast<const Fixed*>(c->DataPtr), 8 * ONE_FIXED);
  EXPECT_TRUE(c->ObjectFlags & ObFlag_NotOnTracker);
  ASSERT_NE(c->DynPtr, nullptr);
  EXPECT_EQ(c->DynPtr->Position.z, 300);
  EXPECT_EQ(c->DynPtr->Velocity.x, 6000);
  EXPECT_EQ(c->DynPtr->Velocity.z, 0);
  EXPECT_EQ(c->DynPtr->Spin.y, 0);
  EXPECT_EQ(c->DynPtr->Spin.z, 0);
  ASSERT_NE(c->DisplayPtr, nullptr);
  EXPECT_EQ(c->DisplayPtr->Position.x, 100);
  EXPECT_EQ(c->ShapeIndex, 5);
  StrategyBlock_DestroyAll();
  const int saved = NumActiveDisplayBlocks;
  NumActiveDisplayBlocks = 746;
  Pistol_EjectCase(&at, &quarterTurn);
  NumActiveDisplayBlocks = saved;
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  StrategyBlock_DestroyAll();
  InitialiseDisplayBlocks();
}

// ------------------------------------------------------------------ block 18

std::vector<uint8_t> SavedBlocks() {
  SaveBuffer_Empty();
  PlayerWeapons_SaveBlock();
  return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
}

int32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST_F(WeaponMachine, Block18RoundTripsAtItsOffsets) {
  OzrakAttackPhase = 2;
  TailPoiseDamage = 11;
  BladeComboCount = 3;
  PlayerAttackProfile = {{1, 2, 3, 4, 5, 6}, 0x400, 57};
  PlayerNoise = 1;
  PlayerScreenFlash = 4444;
  HandToHandStrikes = 7;
  IdleFlourishPlaying = 1;
  MinigunSpinPrevious = F(19);
  MinigunSpin = F(20);
  WeaponBurstCount = 12;
  MinigunKickRate[0] = -90;
  MinigunKick[2] = 300;
  FlameParticleRemainder = 77;
  MeleeAttackCode = 9;  // a Vorrak's strike, the highest code
  RightPistolNext = 0;
  HudCameraOffset = {-5, 6, -7};
  HudWeaponController.LastPosition = {100, 200, 300};
  const std::vector<uint8_t> first = SavedBlocks();
  ASSERT_EQ(first.size(), static_cast<size_t>(PlayerWeaponsBlockBytes + SaveBlockHeaderBytes));
  EXPECT_EQ(WordAt(first, 0), 18);
  EXPECT_EQ(WordAt(first, 4), 132);
  EXPECT_EQ(WordAt(first, 8), 2);
  EXPECT_EQ(WordAt(first, 12), 11);
  EXPECT_EQ(WordAt(first, 16), 3);
  EXPECT_EQ(WordAt(first, 20), 1 | 2 << 16);
  EXPECT_EQ(WordAt(first, 36), 57);
  EXPECT_EQ(WordAt(first, 44), 4444);
  EXPECT_EQ(WordAt(first, 60), F(20));
  EXPECT_EQ(WordAt(first, 64), 12);
  EXPECT_EQ(WordAt(first, 68), -90);
  EXPECT_EQ(WordAt(first, 88), 300);
  EXPECT_EQ(WordAt(first, 96), 9);
  EXPECT_EQ(WordAt(first, 104), 0);
  EXPECT_EQ(WordAt(first, 116), -7);
  EXPECT_EQ(WordAt(first, 128), 300);
  EXPECT_EQ(WordAt(first, 132), 19);  // the weapon sound's block follows

  PlayerWeapons_ResetGlobals();
  PlayerScreenFlash = 0;
  SaveLoad_SetBuffer(first.data() + PlayerWeaponsBlockBytes, first.size() - PlayerWeaponsBlockBytes);
  PlayerWeapons_LoadBlock(first.data());
  EXPECT_EQ(SavedBlocks(), first);
  SaveLoad_SetBuffer(nullptr, 0);
}

TEST_F(WeaponMachine, Block18OfAnotherSizeOrOutOfRangeIsIgnored) {
  OzrakAttackPhase = 1;
  MeleeAttackCode = 0;
  const std::vector<uint8_t> good = SavedBlocks();
  struct Case {
    size_t at;
    int32_t value;
  } cases[] = {{4, 128}, {4, 136}, {8, 3}, {8, -1}, {96, 10}, {96, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::vector<uint8_t> bad = good;
    bad.resize(140);
    std::memcpy(bad.data() + c.at, &c.value, 4);
    bad[12] = 99;  // TailPoiseDamage, which a load would take
    TailPoiseDamage = 5;
    PlayerWeapons_LoadBlock(bad.data());
    EXPECT_EQ(TailPoiseDamage, 5);
    EXPECT_EQ(OzrakAttackPhase, 1);
  }
}

}  // namespace
