// Display-block, light-block and texture-animation pools; the view
// descriptor pool they free into.
#include "engine/dblocks.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/lights.h"
#include "engine/shapeanim.h"
#include "engine/view.h"
#include "support/engine_reset.h"
#include "platform/frametimer.h"
#include "support/shape_builder.h"

namespace {

using engine_test::EngineTest;

using DBlocks = EngineTest;

// Two limits meet here: the 50 slots of a block and the 100 lights of the pool. Block a hits the
// first with half the pool still free, b then drains the rest, and c is refused by the second
// although it holds nothing.
TEST_F(DBlocks, LightsAreRefusedAtFiftyOnABlockAndAtOneHundredInThePool) {
  DisplayBlock* a = DisplayBlock_Alloc();
  DisplayBlock* b = DisplayBlock_Alloc();
  DisplayBlock* c = DisplayBlock_Alloc();
  for (int i = 0; i < MaxLightsPerBlock; ++i) ASSERT_NE(Light_AttachToDisplayBlock(a, nullptr), nullptr);
  EXPECT_EQ(Light_AttachToDisplayBlock(a, nullptr), nullptr);  // the 51st
  EXPECT_EQ(a->NumLights, 50);
  EXPECT_EQ(LightBlock_NumFree(), 50);  // the refusal took nothing from the pool

  for (int i = 0; i < 50; ++i) ASSERT_NE(Light_AttachToDisplayBlock(b, nullptr), nullptr);
  EXPECT_EQ(Light_AttachToDisplayBlock(c, nullptr), nullptr);  // the 101st, though c has room
  EXPECT_EQ(LightBlock_Alloc(), nullptr);
  // An attach that fails for want of a pooled light must not count a slot, or c would list a light
  // it never got.
  EXPECT_EQ(c->NumLights, 0);
}

// The active array stays dense: its live entries are 0 to NumActiveDisplayBlocks - 1. Freeing b at
// index 1 of 3 therefore moves c from index 2 into the gap, so order is not kept and an index must
// not be held across a free.
TEST_F(DBlocks, FreeingTheMiddleBlockMovesTheLastIntoItsPlace) {
  DisplayBlock* a = DisplayBlock_Alloc();
  DisplayBlock* b = DisplayBlock_Alloc();
  DisplayBlock* c = DisplayBlock_Alloc();
  ASSERT_EQ(NumActiveDisplayBlocks, 3);
  EXPECT_EQ(DisplayBlock_Free(b), 0);
  EXPECT_EQ(NumActiveDisplayBlocks, 2);
  EXPECT_EQ(ActiveDisplayBlocks[0], a);
  EXPECT_EQ(ActiveDisplayBlocks[1], c);

  // Not active any more, never taken, or null: -1, and nothing changes.
  DisplayBlock outsider{};
  EXPECT_EQ(DisplayBlock_Free(b), -1);
  EXPECT_EQ(DisplayBlock_Free(&outsider), -1);
  EXPECT_EQ(DisplayBlock_Free(nullptr), -1);
  EXPECT_EQ(NumActiveDisplayBlocks, 2);
}

TEST_F(DBlocks, AllocatedBlocksAreZeroedAndThePoolHoldsSevenHundredFifty) {
  DisplayBlock* first = DisplayBlock_Alloc();
  // Dirtied before the free because the same memory is expected back; untouched fields could read
  // zero even if nothing had cleared them.
  first->ShapeIndex = 9;
  first->Flags = -1;
  DisplayBlock_Free(first);
  DisplayBlock* again = DisplayBlock_Alloc();
  EXPECT_EQ(again, first);  // last in, first out
  EXPECT_EQ(again->ShapeIndex, 0);
  EXPECT_EQ(again->Flags, 0);
  // Counts from 1 because again already holds one of the blocks.
  for (int i = 1; i < MaxDisplayBlocks; ++i) ASSERT_NE(DisplayBlock_Alloc(), nullptr);
  EXPECT_EQ(DisplayBlock_Alloc(), nullptr);
  EXPECT_EQ(NumActiveDisplayBlocks, MaxDisplayBlocks);
}

// Freeing a block also gives back what hangs off it. The texture animations are the exception:
// they go back only when Strategy is null, and with a strategy block attached the free leaves them
// alone.
TEST_F(DBlocks, FreeReturnsTheViewLightsLastFirstAndTextureAnimationsOfBlocksWithoutObjects) {
  for (bool withObject : {false, true}) {
    SCOPED_TRACE(withObject ? "with a strategy block" : "without");
    // Both passes need full pools, since the counts and the order of the lights taken below depend
    // on it.
    engine_test::ResetEngineGlobals();
    // Only the address is used, as a non-null Strategy; DisplayBlock_Free must not read a real
    // strategy block through it.
    int objectStandIn = 0;
    DisplayBlock* block = DisplayBlock_Alloc();
    block->Vdb = Vdb_Alloc();
    ASSERT_NE(block->Vdb, nullptr);
    LightBlock* lights[3];
    for (LightBlock*& l : lights) l = Light_AttachToDisplayBlock(block, nullptr);
    TxAnimBlock* t1 = TxAnimBlock_Alloc();
    TxAnimBlock* t2 = TxAnimBlock_Alloc();
    // Only t1 is hung on the block, so getting both animations back depends on the free following
    // Next.
    t1->Next = t2;
    block->TxAnims = t1;
    if (withObject) block->Strategy = reinterpret_cast<StrategyBlock*>(&objectStandIn);

    ASSERT_EQ(DisplayBlock_Free(block), 0);
    EXPECT_EQ(NumActiveVDBs, 0);
    EXPECT_NE(Vdb_PoolTake(), nullptr);  // the view went back
    // Removed from the last slot to the first, so the first comes out first.
    EXPECT_EQ(LightBlock_Alloc(), lights[0]);
    EXPECT_EQ(LightBlock_Alloc(), lights[1]);
    EXPECT_EQ(LightBlock_Alloc(), lights[2]);
    // Two animations were taken, so the pool is short by exactly those two when the block had an
    // object.
    EXPECT_EQ(TxAnimBlock_NumFree(), withObject ? MaxTxAnimBlocks - 2 : MaxTxAnimBlocks);
  }
}

// LightFlag_NotPooled marks a light whose storage belongs to the caller. Attaching it takes
// nothing from the pool, and freeing the block just lets go of it; pushing it would later hand out
// memory the pool does not own.
TEST_F(DBlocks, ALevelLightSurvivesItsBlockAndNeverJoinsThePool) {
  LightBlock levelLight{};
  levelLight.Flags = LightFlag_NotPooled;
  levelLight.Brightness = 12345;
  DisplayBlock* block = DisplayBlock_Alloc();
  ASSERT_EQ(Light_AttachToDisplayBlock(block, &levelLight), &levelLight);
  EXPECT_EQ(LightBlock_NumFree(), MaxLightBlocks);
  DisplayBlock_Free(block);
  // A changed brightness would show that the light had been cleared or reused along with its
  // block.
  EXPECT_EQ(levelLight.Brightness, 12345);
  EXPECT_EQ(LightBlock_NumFree(), MaxLightBlocks);
  // Emptying the pool checks each light by address, which the free count alone cannot do.
  for (int i = 0; i < MaxLightBlocks; ++i) ASSERT_NE(LightBlock_Alloc(), &levelLight);
}

// Returning a light twice would put one address in the pool twice, and two later owners would
// share it. The second and third calls must therefore do nothing, whether a block or null is
// passed.
TEST_F(DBlocks, ALightRemovedTwiceGoesBackOnce) {
  DisplayBlock* block = DisplayBlock_Alloc();
  LightBlock* light = Light_AttachToDisplayBlock(block, nullptr);
  Light_RemoveFromDisplayBlock(light, block);
  EXPECT_EQ(block->NumLights, 0);
  Light_RemoveFromDisplayBlock(light, block);  // e.g. already removed as transient
  Light_RemoveFromDisplayBlock(light, nullptr);
  EXPECT_EQ(LightBlock_NumFree(), MaxLightBlocks);
  // A duplicate would leave the set smaller than MaxLightBlocks. Null would count as an element
  // too, so it is looked for separately.
  std::set<LightBlock*> taken;
  for (int i = 0; i < MaxLightBlocks; ++i) taken.insert(LightBlock_Alloc());
  EXPECT_EQ(taken.size(), size_t(MaxLightBlocks));
  EXPECT_EQ(taken.count(nullptr), 0u);
  EXPECT_EQ(LightBlock_Alloc(), nullptr);
}

TEST_F(DBlocks, RemovingAHeldLightMovesTheLastSlotIn) {
  DisplayBlock* block = DisplayBlock_Alloc();
  LightBlock* a = Light_AttachToDisplayBlock(block, nullptr);
  LightBlock* b = Light_AttachToDisplayBlock(block, nullptr);
  LightBlock* c = Light_AttachToDisplayBlock(block, nullptr);
  // Slot 0 is refilled from slot 2, the last, so c lands in front of b, which does not move.
  Light_RemoveFromDisplayBlock(a, block);
  ASSERT_EQ(block->NumLights, 2);
  EXPECT_EQ(block->Lights[0], c);
  EXPECT_EQ(block->Lights[1], b);
  // A pooled light goes back even when this block does not hold it.
  DisplayBlock* other = DisplayBlock_Alloc();
  Light_RemoveFromDisplayBlock(b, other);
  // Three lights were taken, and a and b are back, so one is still out.
  EXPECT_EQ(LightBlock_NumFree(), MaxLightBlocks - 1);
  // Only the block passed in is searched, so this one still lists b. A caller has to pass the
  // holder if the slot is to go as well.
  EXPECT_EQ(block->NumLights, 2);
}

TEST_F(DBlocks, UpdateLightsFollowsTheBlockAndScalesBrightnessOverRange) {
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Position = {100, -200, 300};
  LightBlock* moving = Light_AttachToDisplayBlock(block, nullptr);
  LightBlock* fixed = Light_AttachToDisplayBlock(block, nullptr);
  moving->Brightness = fixed->Brightness = 0x8000;
  moving->Range = fixed->Range = 1000;
  fixed->Flags = LightFlag_FixedPosition;
  fixed->Position = {1, 2, 3};
  LightScale = 2 * ONE_FIXED;
  DisplayBlock_UpdateLights(block);
  EXPECT_EQ(moving->Position.x, 100);
  EXPECT_EQ(moving->Position.z, 300);
  EXPECT_EQ(fixed->Position.x, 1);
  // The brightness of 0x8000 (a half) times the LightScale of 2.0 gives 0x10000, which is then
  // divided by the range of 1000.
  EXPECT_EQ(moving->BrightnessOverRange, Fixed_Div(0x10000, 1000));
}

// One item is taken from each of the four pools first, so a pool that was not refilled would show.
TEST_F(DBlocks, InitialiseRendererRefillsEveryPool) {
  DisplayBlock* block = DisplayBlock_Alloc();
  Light_AttachToDisplayBlock(block, nullptr);
  TxAnimBlock_Alloc();
  Vdb_Alloc();
  InitialiseRenderer();
  EXPECT_EQ(NumActiveDisplayBlocks, 0);
  EXPECT_EQ(LightBlock_NumFree(), MaxLightBlocks);
  EXPECT_EQ(TxAnimBlock_NumFree(), MaxTxAnimBlocks);
  EXPECT_EQ(NumActiveVDBs, 0);
  EXPECT_NE(Vdb_Alloc(), nullptr);
  EXPECT_EQ(Vdb_Alloc(), nullptr);  // a pool of one
}

// ---- texture animation --------------------------------------------------------------

struct StepCase {
  const char* name;
  int32_t flags;
  Fixed position;
  Fixed speed;
  Fixed expectedPosition;
  // Only the bits the step added: the flags the control started with are masked out before
  // comparing.
  int32_t expectedEndFlags;
};

TEST_F(DBlocks, StepControlSetsTheEndFlagsOfEachCrossing) {
  FrameTime = 4096;  // 1/16 s: a speed of 65536 steps 4096
  // The length is 0x30000. A stop clamps to 0 or to the length less one; a wrap adds or subtracts
  // the length, so 0x30000 - 10 + 8192 becomes 8182. In these cases 0x20 goes with a stop and 0x40
  // with a wrap, while 0x08 goes with ending up at the start and 0x10 with ending up at the end.
  const StepCase cases[] = {
      {"backwards, stop", TxAnimFlag_Running | TxAnimFlag_Backwards | TxAnimFlag_Stop, 1000, ONE_FIXED, 0, 0x28},
      {"backwards, wrap", TxAnimFlag_Running | TxAnimFlag_Backwards, 1000, ONE_FIXED, 1000 - 4096 + 0x30000, 0x50},
      {"forwards, stop", TxAnimFlag_Running | TxAnimFlag_Stop, 0x30000 - 10, ONE_FIXED, 0x30000 - 1, 0x30},
      {"forwards, wrap", TxAnimFlag_Running, 0x30000 - 10, 2 * ONE_FIXED, 8192 - 10, 0x48},
      {"no crossing", TxAnimFlag_Running, 0x10000, 2 * ONE_FIXED, 0x10000 + 8192, 0},
      {"not running", TxAnimFlag_Stop, 0x30000 - 10, ONE_FIXED, 0x30000 - 10, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TxAnimBlock control{};
    control.Flags = c.flags;
    control.Position = c.position;
    control.Length = 0x30000;
    control.Speed = c.speed;
    TxAnim_StepControl(&control);
    EXPECT_EQ(control.Position, c.expectedPosition);
    EXPECT_EQ(control.Flags & ~c.flags, c.expectedEndFlags);
  }
}

TEST_F(DBlocks, ListBlocksWrapOrStopOnTheLastFrameAndPublishTheirState) {
  auto quad = engine_test::WallQuad(100, 100);
  engine_test::TxSequenceSpec s;
  s.frames.resize(3);
  TxAnimHeader* header = quad->AnimateTexture(0, {s, s});
  int slot = quad->PlaceInShapeList();
  ASSERT_EQ(GetTextureAnimationHeader(slot, 0), header);
  EXPECT_EQ(GetTextureAnimationHeader(slot, 1), nullptr);
  EXPECT_EQ(GetTextureAnimationHeader(slot + 1, 0), nullptr);

  DisplayBlock* block = DisplayBlock_Alloc();
  TxAnimBlock* t = TxAnimBlock_Alloc();
  t->PolygonIndex = 0;
  // Chosen before the init call, which uses it to pick the sequence out of the shape's header.
  t->SequenceIndex = 1;
  t->Sequence = TxAnimBlock_InitFromShape(t, slot);
  ASSERT_EQ(t->Sequence, header->Sequences[1]);
  // Points into the header, so the update can publish the index of the playing sequence there.
  t->CurrentSequence = &header->CurrentSequence;
  EXPECT_EQ(t->Length, 0x30000);
  block->TxAnims = t;

  FrameTime = 0x8000;
  t->Speed = 2 * ONE_FIXED;  // a frame each update
  // Position 2.5 plus one frame is 3.5, and less the length of 3.0 that leaves 0.5, or 0x8000.
  t->Position = 0x28000;
  UpdateTextureAnimations(block);
  EXPECT_EQ(t->Position, 0x8000);  // wrapped from the last frame to the first
  EXPECT_EQ(header->Sequences[1]->Position, 0x8000);
  EXPECT_EQ(header->CurrentSequence, 1);

  t->Flags |= TxAnimFlag_Stop;
  t->Position = 0x28000;
  UpdateTextureAnimations(block);
  EXPECT_EQ(t->Position, 0x30000 - 1);  // the last frame: one 16.16 unit below the length
  // Stop is still set, so going back one frame from 0.5 ends at 0 instead of wrapping.
  t->Flags |= TxAnimFlag_Backwards;
  t->Position = 0x8000;
  UpdateTextureAnimations(block);
  EXPECT_EQ(t->Position, 0);
}

}  // namespace
