#include "kez/blockgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../engine/support/engine_reset.h"
#include "../engine/support/shape_builder.h"
#include "engine/dblocks.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/los.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "fixed_values.h"

namespace {

using engine_test::TestShape;

using kez_test::Identity;

// The tests' random numbers: the same run from the same seed.
struct Lcg {
  uint32_t seed;
  int32_t operator()(int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t(seed >> 8) % range;
  }
};

// A behaviour pass's grid for the test's span.
struct GridPass {
  GridPass() { BlockGrid_Begin(); }
  ~GridPass() { BlockGrid_End(); }
};

bool Bit(const uint64_t* bits, int i) { return bits[i / 64] >> (i % 64) & 1; }

class BlockGridTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DynBlock_InitPool();
    // Shapes of every size, from specks to blocks wider than the cells.
    for (int32_t half : {5, 60, 400, 1500, 4000, 30000}) {
      shapes_.push_back(engine_test::BoxRoom(half, 2 * half, half));
      slots_.push_back(shapes_.back()->PlaceInShapeList());
    }
  }
  void TearDown() override {
    BlockGrid_End();
    EngineTest::TearDown();
  }

  // A block at pos showing shape kind (-1: no shape, radius of its own).
  DisplayBlock* AddBlock(int kind, Vector pos, int32_t ownRadius = 0) {
    DisplayBlock* b = DisplayBlock_Alloc();
    if (!b) return nullptr;
    b->ShapeIndex = kind >= 0 ? slots_[kind] : -1;
    b->ShapeHeader = kind >= 0 ? shapes_[kind]->header() : nullptr;
    b->Radius = kind >= 0 ? shapes_[kind]->header()->Radius : ownRadius;
    b->Position = pos;
    b->Orientation = Identity;
    return b;
  }

  // A crowd of every kind over a square of side spread about the origin:
  // specks, characters, wide blocks, blocks without a shape (some of a
  // negative radius), models, the player, and a few far out of it all.
  void AddCrowd(int count, int32_t spread, Lcg& next) {
    for (int i = 0; i < count; ++i) {
      const Vector at{next(spread) - spread / 2, next(4000) - 2000, next(spread) - spread / 2};
      const int kind = i % 13 == 0 ? -1 : i % 29 == 0 ? 4 + i % 2 : next(4);
      DisplayBlock* b = AddBlock(kind, at, i % 26 == 0 ? -50 : next(3000));
      if (i % 41 == 0) b->HModel = &model_;
      if (i == 17) PlayerDisplayBlock = b;
      if (i % 97 == 0) b->Position = {(i % 2 ? 1 : -1) * 400000000, 0, 300000000};
    }
  }

  // Every block the grid must name for a question: models, the player, and
  // every block whose centre lies within reach plus its radius.
  static void ExpectNamesEveryNearBlock(const Vector& centre, int64_t reach) {
    uint64_t near[BlockGridWords];
    ASSERT_TRUE(BlockGrid_Near(centre, reach, near));
    for (int i = 0; i < NumActiveDisplayBlocks; ++i) {
      const DisplayBlock* b = ActiveDisplayBlocks[i];
      const double dx = double(b->Position.x) - centre.x, dy = double(b->Position.y) - centre.y,
                   dz = double(b->Position.z) - centre.z;
      const double limit = double(reach) + std::max(DisplayBlock_SphereRadius(b), 0);
      const bool must = b->HModel || b == PlayerDisplayBlock || dx * dx + dy * dy + dz * dz <= limit * limit;
      if (must) {
        ASSERT_TRUE(Bit(near, i)) << "block " << i << " at " << b->Position.x << "," << b->Position.z;
      }
    }
    for (int i = NumActiveDisplayBlocks; i < BlockGridWords * 64; ++i) ASSERT_FALSE(Bit(near, i)) << i;
  }

  HModelController model_{};
  std::vector<std::unique_ptr<TestShape>> shapes_;
  std::vector<int> slots_;
};

TEST_F(BlockGridTest, OnlyABehaviourPassHasAGrid) {
  AddBlock(0, {0, 0, 0});
  uint64_t near[BlockGridWords] = {};
  EXPECT_FALSE(BlockGrid_Near({0, 0, 0}, 1000, near));
  {
    GridPass pass;
    EXPECT_TRUE(BlockGrid_Near({0, 0, 0}, 1000, near));
    EXPECT_TRUE(Bit(near, 0));
  }
  EXPECT_FALSE(BlockGrid_Near({0, 0, 0}, 1000, near));
}

// A crowd of every block size over a level, questions from inside it, at
// its rim and beyond it, of every reach: the grid names every block near
// enough, and a blast's area made through it holds exactly the blocks, in
// the list's order, that the whole list gives.
TEST_F(BlockGridTest, ACrowdedLevelsAreaHoldsTheWholeListsBlocks) {
  Lcg next{11};
  AddCrowd(700, 120000, next);
  ASSERT_EQ(NumActiveDisplayBlocks, 700);
  static LosArea whole, fromGrid;
  int held = 0;
  for (int q = 0; q < 120; ++q) {
    const int32_t spread = q % 4 == 0 ? 300000 : 130000;
    const Vector centre{next(spread) - spread / 2, next(6000) - 3000, next(spread) - spread / 2};
    const int32_t reach = q % 5 == 0 ? 0 : q % 5 == 1 ? 40000 : q % 5 == 2 ? 700000 : 500 + next(10000);
    Los_AreaBegin(&whole, &centre, reach);
    GridPass pass;
    ExpectNamesEveryNearBlock(centre, reach);
    if (HasFatalFailure()) return;
    Los_AreaBegin(&fromGrid, &centre, reach);
    ASSERT_EQ(fromGrid.Count, whole.Count) << centre.x << "," << centre.z << " reach " << reach;
    for (int k = 0; k < whole.Count; ++k) ASSERT_EQ(fromGrid.Blocks[k], whole.Blocks[k]) << k;
    held += whole.Count;
  }
  EXPECT_GT(held, 5000);
}

// A crowd that moves within one pass: objects carried by their dynamics,
// blocks moved and given other shapes or models, blocks freed and taken,
// some going far out of the grid's spread and back. After each step the
// grid names every block near enough, and rays through an area made from
// it meet what rays over the whole list meet.
TEST_F(BlockGridTest, AMovingCrowdIsFollowed) {
  Lcg next{23};
  AddCrowd(300, 60000, next);
  std::vector<StrategyBlock*> movers;
  for (int i = 0; i < 60; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    sb->DisplayPtr = ActiveDisplayBlocks[i * 5 + 1];
    sb->DisplayPtr->Strategy = sb;
    sb->DynPtr = DynBlock_Take(8);
    sb->DynPtr->Orientation = Identity;
    sb->DynPtr->Position = sb->DisplayPtr->Position;
    movers.push_back(sb);
  }
  GridPass pass;
  static LosArea area;
  int hits = 0;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    for (StrategyBlock* sb : movers) {
      DynBlock* d = sb->DynPtr;
      const int32_t stride = step % 10 == 9 ? 200000000 : 3000;
      d->Position = {d->Position.x + next(2 * stride) - stride, d->Position.y, d->Position.z + next(2 * stride) - stride};
      if (step % 10 == 0) d->Position = {next(60000) - 30000, 0, next(60000) - 30000};
      Dynamics_CopyToDisplay(sb);
    }
    // Others by hand: moved, reshaped, given a model or losing it.
    for (int k = 0; k < 10; ++k) {
      DisplayBlock* b = ActiveDisplayBlocks[next(NumActiveDisplayBlocks)];
      switch (k % 4) {
        case 0: b->Position = {next(80000) - 40000, next(4000) - 2000, next(80000) - 40000}; break;
        case 1: {
          const int s = next(int(slots_.size()));
          b->ShapeIndex = slots_[s], b->ShapeHeader = shapes_[s]->header();
          break;
        }
        case 2: b->HModel = b->HModel ? nullptr : &model_; break;
        case 3: b->ShapeIndex = -1, b->Radius = next(20000); break;
      }
      BlockGrid_Moved(b);
    }
    // Now and then a block goes and others come.
    if (step % 3 == 0) {
      DisplayBlock* gone = ActiveDisplayBlocks[next(NumActiveDisplayBlocks)];
      if (!gone->Strategy && gone != PlayerDisplayBlock) DisplayBlock_Free(gone);
      AddBlock(next(4), {next(60000) - 30000, 0, next(60000) - 30000});
    }
    for (int q = 0; q < 6; ++q) {
      const Vector centre{next(70000) - 35000, next(2000) - 1000, next(70000) - 35000};
      const int32_t reach = 1000 + next(12000);
      ExpectNamesEveryNearBlock(centre, reach);
      if (HasFatalFailure()) return;
      Los_AreaBegin(&area, &centre, reach);
      for (int r = 0; r < 8; ++r) {
        Vector v{next(2001) - 1000, next(401) - 200, next(2001) - 1000};
        if (v.x == 0 && v.z == 0) continue;
        Vector_NormaliseFixed(&v);
        Los_FirstHitWithin(&v, &centre, nullptr, reach);
        const LosResult full = LosHit;
        Los_FirstHitInArea(&area, &v, nullptr, reach);
        // Beyond its reach a cast may miss what the whole list meets.
        if (full.Distance > reach) {
          ASSERT_GT(LosHit.Distance, reach);
          continue;
        }
        ASSERT_EQ(LosHit.Object, full.Object);
        ASSERT_EQ(LosHit.Distance, full.Distance);
        hits += full.Object != nullptr && full.Distance <= reach;
      }
    }
  }
  EXPECT_GT(hits, 100);
}

// Sight within a pass, whose casts walk only the blocks the grid names
// near the ray, against the whole list's cast: what each look answers and
// the hit it leaves, over a crowd of every block size that moves between
// looks (by its dynamics and by hand), from eyes near and far, past the
// looker's own block, at blocks, objects and the player.
TEST_F(BlockGridTest, SightThroughTheGridMeetsWhatTheWholeListMeets) {
  Lcg next{31};
  AddCrowd(400, 60000, next);
  std::vector<StrategyBlock*> movers;
  for (int i = 0; i < 50; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    sb->DisplayPtr = ActiveDisplayBlocks[i * 7 + 2];
    sb->DisplayPtr->Strategy = sb;
    sb->DynPtr = DynBlock_Take(8);
    sb->DynPtr->Orientation = Identity;
    sb->DynPtr->Position = sb->DisplayPtr->Position;
    movers.push_back(sb);
  }
  ViewDescriptorBlock view{};
  Global_VDB_Ptr = &view;
  GridPass pass;
  int seen = 0, looks = 0;
  for (int step = 0; step < 25; ++step) {
    SCOPED_TRACE(step);
    for (StrategyBlock* sb : movers) {
      DynBlock* d = sb->DynPtr;
      d->Position = {d->Position.x + next(6001) - 3000, d->Position.y, d->Position.z + next(6001) - 3000};
      Dynamics_CopyToDisplay(sb);
    }
    for (int k = 0; k < 8; ++k) {
      DisplayBlock* b = ActiveDisplayBlocks[next(NumActiveDisplayBlocks)];
      b->Position = {next(60000) - 30000, next(4000) - 2000, next(60000) - 30000};
      BlockGrid_Moved(b);
    }
    view.ViewPosition = PlayerDisplayBlock->Position;
    for (int q = 0; q < 40; ++q) {
      DisplayBlock* target = ActiveDisplayBlocks[next(NumActiveDisplayBlocks)];
      const DisplayBlock* looker = q % 3 ? ActiveDisplayBlocks[next(NumActiveDisplayBlocks)] : nullptr;
      const int32_t away = q % 4 == 0 ? 60000 : 8000;
      const Vector eye{target->Position.x + next(2 * away) - away, next(3000) - 1500,
                       target->Position.z + next(2 * away) - away};
      // The whole list's answer, from its own cast.
      Vector aim = eye;
      Target_PointOfDisplayBlock(target, &aim);
      Vector d{aim.x - eye.x, aim.y - eye.y, aim.z - eye.z};
      Vector_NormaliseFixed(&d);
      const bool player = q % 10 == 9;
      if (player) {
        d = {view.ViewPosition.x - eye.x, view.ViewPosition.y - eye.y, view.ViewPosition.z - eye.z};
        Vector_NormaliseFixed(&d);
      }
      Los_FirstHit(&d, &eye, 0, looker);
      const LosResult whole = LosHit;
      const int answer = player ? Los_PointSeesPlayer(looker, &eye) : Los_PointSeesObject(target, looker, &eye);
      const DisplayBlock* wanted = player ? PlayerDisplayBlock : target;
      ASSERT_EQ(answer, int(whole.Object != nullptr && whole.Object == wanted)) << q;
      ASSERT_EQ(LosHit.Object, whole.Object) << q;
      ASSERT_EQ(LosHit.Distance, whole.Distance) << q;
      if (whole.Object) {
        ASSERT_TRUE(Vector_Equal(LosHit.Point, whole.Point)) << q;
        ASSERT_TRUE(Vector_Equal(LosHit.Normal, whole.Normal)) << q;
        ASSERT_EQ(LosHit.Section, whole.Section) << q;
      }
      seen += answer;
      looks += whole.Object != nullptr && whole.Object != wanted;
    }
  }
  Global_VDB_Ptr = nullptr;
  // Both kinds of answer came up often.
  EXPECT_GT(seen, 100);
  EXPECT_GT(looks, 100);
}

// What one blast did: the objects it damaged, in order, with the strength
// and the direction each took (five numbers a call), and the push and spin
// every object holds.
struct BlastRecord {
  std::vector<int64_t> Calls;
  std::vector<int32_t> Pushes;
  bool operator==(const BlastRecord&) const = default;
};
std::vector<int64_t>* BlastCalls;

// A blast among the objects, their pushes cleared first.
BlastRecord Blast(StrategyBlock* source, const Vector& centre, int32_t range, int full,
                  const std::vector<StrategyBlock*>& objects) {
  static const DamageProfile profile = {{100, 0, 0, 0, 0, 0}, 0, 0};
  for (StrategyBlock* sb : objects) sb->DynPtr->Impulse = sb->DynPtr->SpinImpulse = {};
  BlastRecord record;
  BlastCalls = &record.Calls;
  Damage_InArea(source, &centre, range, &profile, full);
  BlastCalls = nullptr;
  for (StrategyBlock* sb : objects)
    for (const Vector& v : {sb->DynPtr->Impulse, sb->DynPtr->SpinImpulse}) record.Pushes.insert(record.Pushes.end(), {v.x, v.y, v.z});
  return record;
}

// Blasts within a pass, whose objects come from the grid, against the
// same blasts with none: every block size, objects standing off their
// blocks as their dynamics place them, a crowd moving between blasts, a
// source among them or none, ranges from a speck's to past the crowd, and
// a list reordered by objects leaving it.
TEST_F(BlockGridTest, ABlastThroughTheGridDamagesWhatTheWholeListDamages) {
  Flow.Damage_ToObject = [](StrategyBlock* sb, const DamageProfile*, Fixed m, const Vector* local) {
    const Vector v = local ? *local : Vector{};
    if (BlastCalls) BlastCalls->insert(BlastCalls->end(), {int64_t(StrategyBlock_PoolIndexOf(sb)), m, v.x, v.y, v.z});
  };
  Lcg next{47};
  AddCrowd(450, 60000, next);
  std::vector<StrategyBlock*> objects;
  for (int i = 0; i < 150; ++i) {
    DisplayBlock* b = ActiveDisplayBlocks[i * 3];
    if (b->Strategy || std::abs(b->Position.x) > 100000) continue;
    StrategyBlock* sb = StrategyBlock_Take();
    sb->DisplayPtr = b;
    b->Strategy = sb;
    sb->DynPtr = DynBlock_Take(8);
    sb->DynPtr->Orientation = Identity;
    sb->DynPtr->Position = b->Position;
    sb->DynPtr->Radius = next(1500);
    sb->DynPtr->Mass = 1 + next(200);
    Dynamics_CopyToDisplay(sb);
    objects.push_back(sb);
  }
  // Some leave the list, the last ones taking their places, so that the
  // list's order is no longer the order they were taken in; the grid still
  // names those that left.
  for (size_t k = 0; k < objects.size(); k += 9) ASSERT_EQ(StrategyBlock_Return(objects[k]), 0);
  BlockGrid_Begin();
  int damaged = 0;
  for (int step = 0; step < 20; ++step) {
    SCOPED_TRACE(step);
    for (StrategyBlock* sb : objects) {
      DynBlock* d = sb->DynPtr;
      const int32_t stride = step % 7 == 6 ? 40000 : 2500;
      d->Position = {d->Position.x + next(2 * stride) - stride, d->Position.y + next(201) - 100,
                     d->Position.z + next(2 * stride) - stride};
      Dynamics_CopyToDisplay(sb);
    }
    struct Question {
      StrategyBlock* Source;
      Vector Centre;
      int32_t Range;
      int Full;
    };
    std::vector<Question> questions;
    std::vector<BlastRecord> fromGrid;
    for (int q = 0; q < 12; ++q) {
      StrategyBlock* source = q % 3 == 0 ? objects[size_t(next(int(objects.size())))] : nullptr;
      const Vector centre = source && q % 2 ? source->DynPtr->Position
                                            : Vector{next(70000) - 35000, next(3000) - 1500, next(70000) - 35000};
      const int32_t range = q % 6 == 0 ? 100 + next(400) : q % 6 == 1 ? 80000 : 2000 + next(15000);
      questions.push_back({source, centre, range, q % 4 == 3});
      fromGrid.push_back(Blast(source, centre, range, q % 4 == 3, objects));
    }
    // The whole list's answers, with no grid; the grid is then made afresh
    // and followed through the next step's moves.
    BlockGrid_End();
    for (size_t q = 0; q < questions.size(); ++q) {
      const Question& k = questions[q];
      const BlastRecord whole = Blast(k.Source, k.Centre, k.Range, k.Full, objects);
      ASSERT_TRUE(fromGrid[q] == whole) << "blast " << q << " range " << k.Range << ": " << fromGrid[q].Calls.size() / 5
                                         << " objects against " << whole.Calls.size() / 5;
      damaged += int(whole.Calls.size());
    }
    BlockGrid_Begin();
    uint64_t near[BlockGridWords];
    BlockGrid_Near({0, 0, 0}, 0, near);
  }
  BlockGrid_End();
  Flow_ResetServices();
  EXPECT_GT(damaged, 300);
}

}  // namespace
