/*
 * Builds and takes down the world that weapon tests run in, using real engine pools and global
 * pointers aimed at the fixture's own members. SetUp resets the services and weapon state, then
 * links player, display block and view. A test then calls AttachHud, AddTarget and Hold as it
 * needs them. TearDown must let go of the models and clear the globals while the members they
 * refer to still exist.
 */
#include "alien_weapons_world.h"

#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/inventory.h"
#include "kez/stats.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/weaponsound.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "fixed_values.h"

namespace kez_test {

namespace {

// A square in the plane z = 0 with its centre on the origin.
std::unique_ptr<engine_test::TestShape> Square(int32_t half) {
  // With half = 300 the corners lie at plus and minus 300, a square 600 wide made of one
  // four-point polygon.
  return std::make_unique<engine_test::TestShape>(
      std::vector<Vector>{{-half, half, 0}, {half, half, 0}, {half, -half, 0}, {-half, -half, 0}},
      std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}}});
}

}  // namespace

void AlienWeaponWorld::SetUp() {
  EngineTest::SetUp();
  Flow_ResetServices();
  Kez.NetworkMode = 0;
  Kez.Difficulty = 1;
  WeaponTemplates_Reset();
  PlayerWeapons_ResetGlobals();
  WeaponSound_Reset();
  Random_InitFromTicks(1234);
  PlayerStatusPtr = &status;
  Inventory_InitLoadout(&status);
  status.Status = PlayerStatus_Alive;
  status.VoiceSound = -1;
  playerDyn.Orientation = Identity;
  playerDyn.Flags = DynFlag_OnGround;
  playerDyn.GravityDirection = {0, ONE_FIXED, 0};
  playerDyn.Shape = DynShape_Box;
  player.DynPtr = &playerDyn;
  player.BehaviourType = 1;
  player.DataPtr = &status;
  shapes.push_back(Square(300));
  DisplayBlock* me = DisplayBlock_Alloc();
  me->ShapeIndex = shapes.back()->PlaceInShapeList();
  me->ShapeHeader = shapes.back()->header();
  me->Orientation = Identity;
  me->Radius = 300;
  me->Strategy = &player;
  player.DisplayPtr = me;
  PlayerDisplayBlock = me;
  view.ViewMatrix = Identity;
  Global_VDB_Ptr = &view;
  // Takes no arguments, so the view matrix and Global_VDB_Ptr have to be set before it.
  View_BuildTransform();
  FrameTime = 4096;
}

void AlienWeaponWorld::TearDown() {
  // The controllers are attached to templates owned by hudModel and the targets, so they are
  // released here, before those members are destroyed.
  HModel_Release(&HudWeaponController);
  HudWeaponDisplay.HModel = nullptr;
  for (Target& t : targets) HModel_Release(&t.controller);
  // Bolts and discs the weapons made own their data blocks.
  BehaviourTable_Reset();
  // The player and targets are members of the fixture and not pool records, so this clears what
  // the weapons took from the pool during the test.
  StrategyBlock_DestroyAll();
  PlayerStatusPtr = nullptr;
  PlayerWeapons_ResetGlobals();
  WeaponTemplates_Reset();
  Flow_ResetServices();
  EngineTest::TearDown();
}

void AlienWeaponWorld::AttachHud(int type, const std::vector<int>& subsequences, uint32_t keyframeFlags) {
  SectionSpec root{"Camera Root", -1, {}};
  for (int n : subsequences) {
    SeqSpec seq{type, n, ONE_FIXED, {}};
    seq.keys.push_back(KeySpec{{0, 0, 0}, 0, 0, 0x8000, 0});
    seq.keys.push_back(KeySpec{{0, 0, 0}, 0, 0, 0x8000, keyframeFlags});
    root.sequences.push_back(seq);
  }
  // Copies the root's sequences, so it has to come after the loop has added them all.
  SectionSpec disk{"disk", 0, root.sequences};
  // The controller may still be attached to the previous model, which the next line destroys, so
  // it is released first. This lets a test call AttachHud again with other sequences.
  HModel_Release(&HudWeaponController);
  hudModel = std::make_unique<ModelTemplates>(std::vector<SectionSpec>{root, disk});
  HModel_Attach(&HudWeaponController, hudModel->root());
  HudWeaponDisplay.HModel = &HudWeaponController;
}

Target& AlienWeaponWorld::AddTarget(int type, void* data, Vector at, bool head) {
  // The deque keeps existing elements in place when it grows at the end. The pointers stored below
  // into t, and references returned earlier, stay good after more targets are added.
  Target& t = targets.emplace_back();
  t.block = DisplayBlock_Alloc();
  t.block->Position = at;
  t.block->Orientation = Identity;
  t.block->Strategy = &t.object;
  t.object.BehaviourType = type;
  t.object.DataPtr = data;
  t.object.DisplayPtr = t.block;
  t.object.DynPtr = &t.dyn;
  t.object.Damage = {100 * ONE_FIXED, 0, 0, 0};
  // Gives targets different names: the first gets 1 in byte 4, the second 2. This holds for up to
  // 255 targets.
  t.object.Name.bytes[4] = static_cast<char>(targets.size());
  t.dyn.Orientation = Identity;
  t.dyn.Position = at;
  t.dyn.Mass = 100;
  t.dyn.Shape = DynShape_Box;
  // Without a head the square hangs on the display block itself. With one, the block gets no shape
  // of its own and the square belongs to the model's section.
  if (!head) {
    shapes.push_back(Square(200));
    t.block->ShapeIndex = shapes.back()->PlaceInShapeList();
    t.block->ShapeHeader = shapes.back()->header();
    t.block->Radius = 200;
    return t;
  }
  shapes.push_back(Square(200));
  SectionSpec root{"head", -1, {SeqSpec{0, 0, ONE_FIXED, {KeySpec{}}}}};
  root.shape = shapes.back()->header();
  root.shapeIndex = shapes.back()->PlaceInShapeList();
  t.model = std::make_unique<ModelTemplates>(std::vector<SectionSpec>{root});
  HModel_Attach(&t.controller, t.model->root());
  t.block->HModel = &t.controller;
  t.head = t.controller.SectionRoot;
  // Where the last drawing saw it: the view sits at the origin.
  t.head->ViewPosition = at;
  return t;
}

WeaponSlot& AlienWeaponWorld::Hold(int weaponId) {
  const int i = Inventory_SlotOfWeapon(weaponId);
  EXPECT_GE(i, 0);
  // An unknown weapon fails the check above, but a reference must still be returned, so slot 0
  // stands in and the array is not indexed with a negative number.
  WeaponSlot& s = status.Slots[i < 0 ? 0 : i];
  s.Possession = Possession_Owned;
  status.CurrentSlot = i < 0 ? 0 : i;
  status.SwapSlot = NoSwapSlot;
  s.State = WeaponState_Idle;
  s.StateTimer = 0;
  return s;
}

}  // namespace kez_test
