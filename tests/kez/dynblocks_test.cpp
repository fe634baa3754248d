/*
 * Drains and refills the fixed pool of dynamics blocks, then checks what happens to a block that
 * hangs on an object: its box of eight corners, the copy to the display block and the turning by
 * spin. Taking a block with a template number writes that template's starting values over whatever
 * the block held. The object tests build a DynWorld, call one function and read the result back
 * through DynPtr or DisplayPtr. Negative y is up, and 65536 stands for 1 in matrices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "support/dyn_world.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"

using kez_test::DynWorld;

TEST(DynBlockPool, TakesAllThenRefusesAndHandsOutTheLastReturnFirst) {
  DynWorld world;
  std::set<DynBlock*> taken;
  DynBlock* last = nullptr;
  for (int i = 0; i < MaxDynBlocks; ++i) {
    last = DynBlock_Take(DynTemplate_Static);
    ASSERT_NE(last, nullptr) << i;
    taken.insert(last);
  }
  // A set drops repeated pointers, so a count of 1000 means no block was handed out twice while
  // the pool was drained.
  EXPECT_EQ(taken.size(), 1000u);
  EXPECT_EQ(DynBlock_Take(0), nullptr);
  DynBlock* some = *taken.begin();
  DynBlock_Return(some);
  EXPECT_EQ(DynBlock_Take(1), some);
  EXPECT_EQ(DynBlock_Take(1), nullptr);
}

TEST(DynBlockPool, ADoubleReturnIsHandedOutOnce) {
  DynWorld world;
  DynBlock* a = DynBlock_Take(0);
  // The count is read with a already out, so the first return makes it free + 1 and the second
  // must leave it there.
  const int free = DynBlock_FreeCount();
  DynBlock_Return(a);
  DynBlock_Return(a);
  EXPECT_EQ(DynBlock_FreeCount(), free + 1);
  EXPECT_EQ(DynBlock_Take(0), a);
  // Were a listed twice among the free blocks, this take would hand it out again and two owners
  // would share it.
  EXPECT_NE(DynBlock_Take(0), a);
  DynBlock outside{};
  DynBlock_Return(&outside);
  DynBlock_Return(nullptr);
  EXPECT_EQ(DynBlock_FreeCount(), free - 1);
}

TEST(DynBlockPool, EachTemplateIsItsTableRowByteForByte) {
  struct Row {
    bool identity;
    Vector gravity;
    int32_t aux, elasticity, mass, shape, orientMode;
    uint32_t flags;
  };
  const Row rows[14] = {
      {false, {0, 65536, 0}, 0, 0, 160, 3, 0, 0xB},   {false, {0, 65536, 0}, 1, 0, 100, 3, 1, 0x9},
      {false, {}, 0, 16384, 20, 3, 2, 0x103},         {false, {}, 0, 65536, 40, 3, 0, 0x104},
      {true, {}, 0, 0, 30, 0, 0, 0x403},              {true, {}, 0, 0, 100, 3, 0, 0x13},
      {true, {}, 1, 16384, 65536, 3, 2, 0x10003},     {true, {}, 0, 16384, 20, 3, 2, 0x8002},
      {false, {0, 65536, 0}, 1, 0, 160, 3, 0, 0xB},   {false, {0, 65536, 0}, 1, 0, 160, 1, 0, 0x1B},
      {true, {}, 0, 0, 1, 3, 0, 0x226},               {true, {}, 0, 0, 1, 3, 0, 0x483},
      {true, {0, -65536, 0}, 0, 0, 1, 0, 0, 0x1},     {true, {}, 0, 0, 100, 3, 0, 0x43},
  };
  DynWorld world;
  for (int i = 0; i < 14; ++i) {
    DynBlock expected;
    // memcmp compares padding too, so the expected block starts from cleared bytes.
    std::memset(&expected, 0, sizeof expected);
    if (rows[i].identity)
      expected.Orientation = expected.PrevOrientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    expected.GravityDirection = rows[i].gravity;
    expected.AuxValue = rows[i].aux;
    expected.Elasticity = rows[i].elasticity;
    expected.Mass = rows[i].mass;
    expected.Shape = rows[i].shape;
    expected.OrientMode = rows[i].orientMode;
    expected.Flags = rows[i].flags;
    DynBlock* b = DynBlock_Take(i);
    ASSERT_NE(b, nullptr);
    // A block that held something else before must not keep any of it.
    std::memset(b, 0x5A, sizeof *b);
    // The last return comes out first, so the next take refills this same scribbled block.
    DynBlock_Return(b);
    b = DynBlock_Take(i);
    EXPECT_EQ(std::memcmp(b, &expected, sizeof expected), 0) << "template " << i;
  }
}

TEST(DynBlockExtents, RowsByKindAndCrouch) {
  struct Case {
    int type, species, crouched;
    int32_t top, halfWidth, radius;
  };
  const Case cases[] = {
      {1, 0, 1, -1200, 450, 450},  // a crouching marine
      {1, 0, 0, -1950, 450, 450},
      {1, 1, 0, -2098, 450, 450},  // a Vorrak stands 2098
      {6, 0, 0, -302, 300, 300},   // clutcher
      {57, 0, 0, -200, 700, 0},    // corpse
      {5, 0, 0, -4000, 1300, 0},   // queen
  };
  for (const Case& c : cases) {
    DynWorld world;
    StrategyBlock* sb = c.type == 1 ? world.AddPlayer({1000, 0, 2000}, c.species) : world.AddMover(8, {1000, 0, 2000}, c.type);
    world.Status.Crouched = c.crouched;
    Dynamics_SetObjectExtents(sb);
    const DynBlock* d = sb->DynPtr;
    EXPECT_EQ(d->Corners[7].y - 0, c.top) << c.type;
    EXPECT_EQ(d->Corners[0].y, 0) << c.type;
    EXPECT_EQ(d->Corners[0].x - d->Corners[7].x, 2 * c.halfWidth) << c.type;
    EXPECT_EQ(d->Corners[0].z - 2000, c.halfWidth) << c.type;
    EXPECT_EQ(d->Radius, c.radius) << c.type;
  }
}

TEST(DynBlockExtents, CornersFollowTheCornerRule) {
  DynWorld world;
  StrategyBlock* sb = world.AddMover(8, {0, 0, 0}, 10);
  Dynamics_SetObjectExtents(sb);
  for (int k = 0; k < 8; ++k) {
    const Vector& c = sb->DynPtr->Corners[k];
    // The bits of k pick the sides: 4 for x, 2 for height, 1 for z. Corner 5 is therefore (-450,
    // 0, -450).
    EXPECT_EQ(c.x, (k & 4) ? -450 : 450) << k;
    EXPECT_EQ(c.y, (k & 2) ? -1950 : 0) << k;
    EXPECT_EQ(c.z, (k & 1) ? -450 : 450) << k;
  }
}

TEST(DynBlockExtents, AnUnlistedTypeGetsAtLeast25EachWay) {
  DynWorld world;
  StrategyBlock* sb = world.AddMover(5, {100, 200, 300}, 30, 5);  // a shape 10 units wide
  sb->DisplayPtr->MaxY = 400;
  Dynamics_SetObjectExtents(sb);
  const DynBlock* d = sb->DynPtr;
  EXPECT_EQ(d->Corners[0].x - d->Corners[7].x, 50);
  EXPECT_EQ(d->Corners[0].z - d->Corners[7].z, 50);
  // The minimum of 25 holds for each direction separately: below, 200 + 400 = 600 comes from MaxY,
  // while above, 200 - 25 = 175 is the minimum.
  EXPECT_EQ(d->Corners[0].y, 600);
  EXPECT_EQ(d->Corners[7].y, 175);
  EXPECT_EQ(d->Radius, 0);
}

TEST(DynBlockDisplay, RadiusOffsetsAlongTheOwnDownAxis) {
  DynWorld world;
  StrategyBlock* sb = world.AddMover(1, {1000, -500, 70}, 4);
  DynBlock* d = sb->DynPtr;
  d->Radius = 450;
  d->Orientation = {0, 0, 65536, 65536, 0, 0, 0, 65536, 0};
  d->Angles = {1, 2, 3};
  Dynamics_CopyToDisplay(sb);
  const DisplayBlock* block = sb->DisplayPtr;
  // The block moves by the radius along its own down axis, row 2 of the matrix, and back up by the
  // radius in world y: 1000 + 450 and -500 - 450. Upright, the two moves cancel.
  EXPECT_EQ(block->Position.x, 1450);
  EXPECT_EQ(block->Position.y, -950);
  EXPECT_EQ(block->Position.z, 70);
  EXPECT_EQ(block->Orientation.m21, 65536);
  EXPECT_EQ(block->Angles.z, 3);
  EXPECT_EQ(d->PrevOrientation.m21, 65536);

  // Without a display block only the previous orientation follows.
  sb->DisplayPtr = nullptr;
  d->Orientation.m11 = 7;
  Dynamics_CopyToDisplay(sb);
  EXPECT_EQ(d->PrevOrientation.m11, 7);
}

TEST(DynBlockSpin, AQuarterTurnPerFrameAboutY) {
  DynWorld world;
  DynBlock* d = DynBlock_Take(DynTemplate_Static);
  d->Spin = {0, 1024 * 16, 0};  // a quarter turn in a sixteenth of a second
  Dynamics_ApplySpin(d);
  // Row 1 (the object's x axis) turns into the xz plane, a quarter turn away.
  EXPECT_EQ(d->Orientation.m12, 0);
  EXPECT_NEAR(std::abs(d->Orientation.m13), 65536, 1);
  EXPECT_NEAR(d->Orientation.m22, 65536, 1);
  // A quarter turn is 1024 angle units, so the low ten bits must be clear. The sign of the turn is
  // left open, as with m13 above.
  EXPECT_EQ(d->Angles.y & 1023, 0);
  EXPECT_NE(d->Angles.y, 0);
}
