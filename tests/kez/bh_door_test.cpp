// Doors: the pitch by size, who counts as near, locking, the switch door
// held open by an occupant, the morph step and the save blocks.
#include "kez/bh_door.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/savegame.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "support/object_world.h"

using namespace kez_test;

namespace {

// 1.0 in 16.16 fixed point, so a FrameTime of One / 10 is a tenth of a second and a speed of 2 *
// One covers 2.0 per second.
constexpr Fixed One = 65536;

// The rows fit a drop of one pitch step per 16 units above 3000, rounded down: 3001 gives -1, and
// 4000 gives -1000 / 16 = -62.5, so -63. The drop stops growing at -313, which 8000 already
// reaches.
TEST(DoorPitch, BiggerDoorsSoundLower) {
  const struct {
    int32_t size, pitch;
  } cases[] = {{2999, 0}, {3000, 0}, {3001, -1}, {4000, -63}, {8000, -313}, {12000, -313}};
  for (const auto& c : cases) EXPECT_EQ(Door_PitchOffset(c.size), c.pitch) << c.size;
}

// Position counts down from One (closed) to 0 (open), and Weight runs the other way. Opening at
// 4.0 for an eighth of a second moves Position by 0.5, so two updates finish it. Weight tops out
// at 65535, one short of One.
TEST(DoorMorph, PositionRunsToItsEndAndTheWeightFollows) {
  MorphControl m{};
  m.Position = One;
  MorphCtrl_Open(&m, 4 * One);
  FrameTime = One / 8;
  MorphCtrl_Update(&m);
  EXPECT_EQ(m.Position, One / 2);
  EXPECT_EQ(m.Weight, One / 2);
  EXPECT_EQ(m.Finished, 0);
  MorphCtrl_Update(&m);
  EXPECT_EQ(m.Position, 0);
  EXPECT_EQ(m.Weight, 65535);
  EXPECT_EQ(m.Finished, 1);
  // At 16.0 one update would move 2.0, twice the whole range, so this also checks that Position is
  // clamped at One and does not overshoot.
  MorphCtrl_Close(&m, 16 * One);
  EXPECT_EQ(m.Finished, 0);
  MorphCtrl_Update(&m);
  EXPECT_EQ(m.Position, One);
  EXPECT_EQ(m.Weight, 0);  // the closed shape
  EXPECT_EQ(m.Finished, 1);
}

// A door module 200 wide, 3000 high, 2000 deep at the origin, and objects
// with dynamics blocks of their own.
class Doors : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    module = Module{};
    module.MinX = -100, module.MaxX = 100, module.MinY = -3000, module.MaxY = 0, module.MinZ = -1000,
    module.MaxZ = 1000;
    dyns.assign(4, DynBlock{});
    blocks.assign(4, DisplayBlock{});
    FrameTime = One / 10;
  }
  void TearDown() override {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      // These pointers lead into the fixture's own vectors, not the engine's pools. They are
      // cleared before the base class tears down because destroying an object hands back its
      // dynamics and display blocks.
      ActiveStrategyBlocks[i]->DynPtr = nullptr;
      ActiveStrategyBlocks[i]->DisplayPtr = nullptr;
    }
    Kez.NetworkMode = 0;
    ObjectWorld::TearDown();
  }
  // A near object (with a display block) unless asked for a far one.
  StrategyBlock* Someone(int type, Vector at, bool drawn = true) {
    StrategyBlock* sb = MakeObject(type);
    // Each call uses up one of the four slots made in SetUp, so a test that needs more must set
    // used back to 0 after emptying the pool. The vectors must not grow, since objects keep
    // pointers into them.
    dyns[used] = DynBlock{};
    dyns[used].Position = at;
    sb->DynPtr = &dyns[used++];
    sb->DisplayPtr = drawn ? &blocks[used - 1] : nullptr;
    return sb;
  }
  StrategyBlock* Door(int type) {
    StrategyBlock* sb = MakeObject(type);
    void* data = nullptr;
    if (type == 12) {
      ProximityDoorTemplate t{};
      t.MorphValue = -1;
      t.OpeningSpeed = One;
      t.ClosingSpeed = 2 * One;
      // Read when the door is made, so a test must set locked before it calls Door.
      t.DoorFlag = locked;
      std::memcpy(t.OwnName.bytes, "doorprox", 8);
      data = ProximityDoor_Init(sb, &t);
    } else {
      SwitchDoorTemplate t{};
      t.MorphValue = -1;
      std::memcpy(t.OwnName.bytes, "doorswit", 8);
      data = SwitchDoor_Init(sb, &t);
    }
    // The init functions are called directly here, not through Behaviour_Init, so storing the
    // returned data is left to this helper. The module is assigned after Init so that updates work
    // on the fixture's own module.
    sb->DataPtr = data;
    sb->AssociatedModule = &module;
    return sb;
  }
  Module module;
  std::vector<DynBlock> dyns;
  std::vector<DisplayBlock> blocks;
  int used = 0;
  int locked = 0;
};

TEST_F(Doors, NearIsStrictlyInsideTheBoxAndCountsDrawnCharactersAndThrownObjects) {
  // The limit is 5000 from the centre although the module reaches only 100 either way. Type 39
  // does not count even when drawn, and an undrawn character does not count even at x = 0.
  const struct {
    int type;
    int32_t x;
    bool drawn;
    int near;
  } cases[] = {{1, 4999, true, 1}, {1, 5000, true, 0}, {1, -4999, true, 1}, {34, 100, true, 1},
               {39, 100, true, 0}, {9, 0, true, 1},    {4, 3000, false, 0}, {9, 0, false, 0}};
  for (const auto& c : cases) {
    StrategyBlock_InitPool();
    used = 0;
    Someone(c.type, {c.x, -1000, 0}, c.drawn);
    ProximityDoorData door{};
    EXPECT_EQ(ProximityDoor_AnyoneNear(&module, &door), c.near) << c.type << " at " << c.x << " drawn " << c.drawn;
    // The near test also reports through the door's flags: a near type 9 sets DoorFlag_MarineNear,
    // and the other rows must leave it clear.
    EXPECT_EQ(door.Flags & DoorFlag_MarineNear, c.type == 9 && c.near ? DoorFlag_MarineNear : 0);
  }
  // A wide door box: the module's extents grown by 2500, y within 2500.
  module.Flags |= 0x8000000;
  StrategyBlock_InitPool();
  used = 0;
  Someone(1, {2599, -2499, 0});
  // The second argument may be null when the caller does not want the flags. MaxX is 100, so the
  // edge lies at 100 + 2500 = 2600: 2599 is inside and 2600 is already out.
  EXPECT_EQ(ProximityDoor_AnyoneNear(&module, nullptr), 1);
  dyns[0].Position.x = 2600;
  EXPECT_EQ(ProximityDoor_AnyoneNear(&module, nullptr), 0);
}

TEST_F(Doors, ALockedDoorStaysShutUntilAnOnRequest) {
  Kez.NetworkMode = 1;  // near is tested without a display block
  locked = 1;
  StrategyBlock* door = Door(12);
  Someone(1, {500, -1000, 0});
  auto* d = static_cast<ProximityDoorData*>(door->DataPtr);
  // The player at x = 500 is well within range, so only the lock keeps the door shut through these
  // updates.
  for (int i = 0; i < 3; ++i) ProximityDoor_Update(door);
  EXPECT_EQ(d->State, DoorState_Closed);
  EXPECT_FALSE(module.Flags & Module_SightPasses);
  Behaviour_SendRequest(door, 1, nullptr);
  ProximityDoor_Update(door);
  EXPECT_EQ(d->State, DoorState_Opening);
  // Sight passes from the first opening frame, not only once the door is fully open.
  EXPECT_TRUE(module.Flags & Module_SightPasses);
  ProximityDoor_Update(door);  // at 16.0 a second: open within a frame
  EXPECT_EQ(d->State, DoorState_Open);
}

TEST_F(Doors, AFarMarineThroughTheDoorOpensItAndMarksItsSounds) {
  StrategyBlock* door = Door(12);
  auto* d = static_cast<ProximityDoorData*>(door->DataPtr);
  // Nobody is placed near this door, so the two far flags alone must open it. The update uses them
  // up, leaving just DoorFlag_MarineNear.
  d->Flags = DoorFlag_FarCreatureThrough | DoorFlag_FarMarineThrough;
  ProximityDoor_Update(door);
  EXPECT_EQ(d->State, DoorState_Opening);
  EXPECT_EQ(d->Flags, DoorFlag_MarineNear);
  EXPECT_EQ(d->OpenTimer, 4 * One);
}

TEST_F(Doors, ASwitchDoorHeldByAnOccupantClosesOnTheFirstEmptyFrameAfterItsTimer) {
  StrategyBlock* door = Door(14);
  auto* d = static_cast<SwitchDoorData*>(door->DataPtr);
  Behaviour_SendRequest(door, 1, nullptr);
  SwitchDoor_Update(door);
  ASSERT_EQ(d->State, DoorState_Opening);
  SwitchDoor_Update(door);
  ASSERT_EQ(d->State, DoorState_Open);
  StrategyBlock* player = Someone(1, {0, -1000, 0});
  Behaviour_SendRequest(door, 0, nullptr);  // close: the timer runs out at once
  // The timer has already reached 0, but the occupant keeps the door open. The close is held back,
  // not dropped, and takes effect on the update after the player leaves.
  for (int i = 0; i < 5; ++i) SwitchDoor_Update(door);
  EXPECT_EQ(d->State, DoorState_Open);
  EXPECT_EQ(d->OpenTimer, 0);
  player->DynPtr->Position.x = 5000;  // steps out
  SwitchDoor_Update(door);
  EXPECT_EQ(d->State, DoorState_Closing);
  EXPECT_EQ(d->Requests, 0);
}

TEST_F(Doors, SaveBlocksRoundTripAndRejectBadStatesAndModes) {
  StrategyBlock* door = Door(12);
  auto* d = static_cast<ProximityDoorData*>(door->DataPtr);
  // A half-finished opening with an uneven position is saved, so a load that fell back to defaults
  // would show up in the comparison.
  d->State = DoorState_Opening;
  MorphCtrl_Open(&d->Morph.Ctrl, 3 * One);
  d->Morph.Ctrl.Position = 20000;
  d->Flags = DoorFlag_MarineNear;
  d->Locked = 0;
  SaveBuffer_Empty();
  Behaviour_Functions(12).Save(door);
  // A copy is needed because the save buffer is emptied and written again below.
  const std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  ASSERT_GT(first.size(), size_t(ProximityDoorSaveBytes));
  EXPECT_EQ(first[4], ProximityDoorSaveBytes);
  EXPECT_EQ(first[ProximityDoorSaveBytes], 19);  // the loop sound's block follows

  *d = ProximityDoorData{};
  d->Morph.Ctrl.Position = One;
  // The reader is set just past the door's block, where Load finds the loop sound's block.
  SaveLoad_SetBuffer(first.data() + ProximityDoorSaveBytes, first.size() - ProximityDoorSaveBytes);
  Behaviour_Functions(12).Load(first.data());
  SaveBuffer_Empty();
  Behaviour_Functions(12).Save(door);
  // Saving again and comparing the bytes checks every saved field without naming them.
  EXPECT_EQ(first, std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()));

  const struct {
    int offset;
    int32_t value;
  } bad[] = {{20, 4}, {20, -1}, {32, 6}, {4, 40}};
  for (const auto& b : bad) {
    std::vector<uint8_t> block(first.begin(), first.begin() + ProximityDoorSaveBytes);
    std::memcpy(&block[size_t(b.offset)], &b.value, 4);
    // The good block holds DoorState_Opening, so starting from Closed reveals a bad block that was
    // applied. Offset 4 holds the block's size and offset 20 the state.
    d->State = DoorState_Closed;
    Behaviour_Functions(12).Load(block.data());
    EXPECT_EQ(d->State, DoorState_Closed) << b.offset << " " << b.value;
  }
}

}  // namespace

namespace {

TEST_F(Doors, TheModuleSwapMovesAStillPlayerAfterEightSecondsFadedOut) {
  ModuleSwapTemplate t{};
  for (int i = 0; i < 4; ++i) t.Shapes[i] = 40 + i;
  std::memcpy(t.OwnName.bytes, "booth001", 8);
  StrategyBlock* booth = MakeObject(50);
  booth->DataPtr = ModuleSwap_Init(booth, &t);
  auto* d = static_cast<ModuleSwapData*>(booth->DataPtr);
  ASSERT_NE(d, nullptr);
  booth->AssociatedModule = &module;
  module.WorldPosition = {3000, 0, 500};
  DisplayBlock* shown = DisplayBlock_Alloc();
  shown->Position = module.WorldPosition;
  shown->Strategy = booth;
  booth->DisplayPtr = shown;
  StrategyBlock* player = Someone(1, {3100, -1000, 600});
  DisplayBlock* eye = DisplayBlock_Alloc();
  eye->Position = player->DynPtr->Position;
  eye->Strategy = player;
  PlayerDisplayBlock = eye;
  ViewerModule = &module;
  FrameTime = One / 4;

  ModuleSwap_Update(booth);
  EXPECT_EQ(d->State, 1);
  player->DynPtr->PrevPosition.x += 5;  // moving: not ready
  ModuleSwap_Update(booth);
  EXPECT_EQ(d->State, 1);
  // The swap starts only once the player's position equals the previous one.
  player->DynPtr->PrevPosition = player->DynPtr->Position;
  ModuleSwap_Update(booth);
  EXPECT_EQ(d->State, 2);
  EXPECT_EQ(d->Morph.Frame.FirstShape, 40);
  EXPECT_EQ(d->Morph.Frame.SecondShape, 41);
  // The counter bounds both waiting loops, so a state that never advances fails the test instead
  // of hanging it.
  int frames = 0;
  while (d->State < 6 && frames < 1000) ModuleSwap_Update(booth), ++frames;
  ASSERT_EQ(d->State, 6);
  EXPECT_EQ(ScreenFadeLevel, One);
  EXPECT_EQ(ScreenFadeOn, 1);
  // 32 updates of 0.25 s make exactly 8.0 s, which is not yet enough; the next update makes the
  // move.
  for (int i = 0; i < 32; ++i) ModuleSwap_Update(booth);  // 8.0 s
  EXPECT_EQ(d->State, 6);
  ModuleSwap_Update(booth);
  EXPECT_EQ(d->State, 7);
  // The new place is measured from the module's position, not the player's: x is 3000 - 900 =
  // 2100, and the player's old offset of 100 is lost.
  EXPECT_EQ(player->DynPtr->Position.x, 3000 - 900);
  EXPECT_EQ(player->DynPtr->Position.y, 1472);
  EXPECT_EQ(player->DynPtr->Position.z, 500);
  EXPECT_EQ(player->DynPtr->Angles.y, 1024);
  EXPECT_EQ(shown->ShapeIndex, 43);
  while (d->State != 0 && frames < 2000) ModuleSwap_Update(booth), ++frames;
  // The cycle ends where it began, with the fade off and the first shape, 40, showing again.
  EXPECT_EQ(d->State, 0);
  EXPECT_EQ(ScreenFadeOn, 0);
  EXPECT_EQ(shown->ShapeIndex, 40);
  booth->DisplayPtr = nullptr;
  player->DisplayPtr = nullptr;
  PlayerDisplayBlock = nullptr;
  // ViewerModule is a global that points at a member of this fixture, so it would dangle once the
  // test object is gone.
  ViewerModule = nullptr;
  ScreenFadeLevel = 0;
}

}  // namespace
