#include "kez/los.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

#include "../engine/support/engine_reset.h"
#include "../engine/support/shape_builder.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "test_support.h"
#include "win95/fail.h"
#include "fixed_values.h"

namespace {

using engine_test::TestShape;

constexpr Vector AlongZ = {0, 0, 65536};
using kez_test::Identity;

// A square facing -z with its centre on the origin.
std::unique_ptr<TestShape> CentredQuad(int32_t half) {
  return std::make_unique<TestShape>(
      std::vector<Vector>{{-half, half, 0}, {half, half, 0}, {half, -half, 0}, {-half, -half, 0}},
      std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}}});
}

class LosTest : public engine_test::EngineTest {
 protected:
  // A block showing the shape at pos: a room's when room is set, else an object's.
  DisplayBlock* AddBlock(std::unique_ptr<TestShape> shape, Vector pos, bool room = true) {
    DisplayBlock* block = DisplayBlock_Alloc();
    block->ShapeIndex = shape->PlaceInShapeList();
    block->ShapeHeader = shape->header();
    block->Position = pos;
    block->Orientation = Identity;
    block->Radius = shape->header()->Radius;
    if (room) block->OwnerModule = &room_;
    shapes_.push_back(std::move(shape));
    return block;
  }

  // Leaves marks in the fields a miss must not touch.
  static void MarkHit() {
    LosHit.Normal = {1, 2, 3};
    LosHit.Point = {4, 5, 6};
  }

  Module room_{};
  std::vector<std::unique_ptr<TestShape>> shapes_;
};

TEST_F(LosTest, AMissLeavesTheNoHitValuesAndTheOldNormalAndPoint) {
  AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  const Vector origin = {0, -500, 0}, away = {0, 0, -65536};
  MarkHit();
  Los_FirstHit(&away, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Distance, LosNoHit);
  EXPECT_EQ(LosHit.Object, nullptr);
  EXPECT_EQ(LosHit.Section, nullptr);
  EXPECT_EQ(LosHit.Normal.z, 3);
  EXPECT_EQ(LosHit.Point.z, 6);
}

TEST_F(LosTest, APolygonIsHitFromEitherSideWithTheNormalFacingTheOrigin) {
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  struct Case {
    Vector origin, direction;
    int32_t normalZ;
  } cases[] = {
      {{0, -500, 0}, {0, 0, 65536}, -65536},      // in front of the wall
      {{0, -500, 2000}, {0, 0, -65536}, 65536},   // behind it
  };
  for (const Case& c : cases) {
    Los_FirstHit(&c.direction, &c.origin, 0, nullptr);
    EXPECT_EQ(LosHit.Object, wall);
    EXPECT_EQ(LosHit.Distance, 1000);
    EXPECT_EQ(LosHit.Normal.z, c.normalZ);
    EXPECT_EQ(LosHit.Point.x, 0);
    EXPECT_EQ(LosHit.Point.y, -500);
    EXPECT_EQ(LosHit.Point.z, 1000);
  }
}

TEST_F(LosTest, ARayWithinHalfADegreeOfThePlaneSlipsPast) {
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(20000, 1000), {});
  const Vector origin = {-10000, -500, -10};
  for (int32_t dz : {499, 500}) {
    const Vector direction = {65535, 0, dz};  // N . V = -dz
    Los_FirstHit(&direction, &origin, 0, nullptr);
    EXPECT_EQ(LosHit.Object, dz == 500 ? wall : nullptr) << dz;
  }
  // The distance is the plane's 10 units over the slope, truncated.
  for (int32_t dz : {500, 501, 777, 65536}) {
    const Vector direction = {65535, 0, dz};
    Los_FirstHit(&direction, &origin, 0, nullptr);
    EXPECT_EQ(LosHit.Distance, 10 * 65536 / dz) << dz;
  }
}

TEST_F(LosTest, ATieKeepsTheFirstHitFound) {
  DisplayBlock* first = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  DisplayBlock* second = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  const Vector origin = {0, -500, 0};
  // Blocks are tested from the last to the first.
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, second);
  Los_FirstHit(&AlongZ, &origin, 0, second);
  EXPECT_EQ(LosHit.Object, first);
  Los_FirstHitSkipTwo(&AlongZ, &origin, 0, second, first);
  EXPECT_EQ(LosHit.Object, nullptr);
}

// Whether the target is met first, where another block is met at the very
// same distance: the list's order decides, as in the full cast, with and
// without an area.
TEST_F(LosTest, ClearToATargetTiedWithAnotherBlockFollowsTheListsOrder) {
  DisplayBlock* first = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000}, false);
  DisplayBlock* second = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000}, false);
  DisplayBlock* behind = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1500}, false);
  const Vector origin = {0, -500, 0};
  static LosArea area;
  Los_AreaBegin(&area, &origin, 4000);
  for (LosArea* through : {static_cast<LosArea*>(nullptr), &area}) {
    EXPECT_TRUE(Los_ClearTo(&AlongZ, &origin, nullptr, second, 2000, through));
    EXPECT_EQ(LosHit.Object, second);
    EXPECT_FALSE(Los_ClearTo(&AlongZ, &origin, nullptr, first, 2000, through));
    EXPECT_EQ(LosHit.Object, second);
    EXPECT_EQ(LosHit.Distance, 1000);
    EXPECT_FALSE(Los_ClearTo(&AlongZ, &origin, nullptr, behind, 2000, through));
    EXPECT_TRUE(Los_ClearTo(&AlongZ, &origin, second, first, 2000, through));
    EXPECT_EQ(LosHit.Object, first);
  }
}

TEST_F(LosTest, HiddenPolygonsStopTheRayOnlyWhenMarkedSolid) {
  struct Case {
    int32_t flags;
    bool stops;
  } cases[] = {{0, true}, {0x1, false}, {0x1 | 0x1000, true}, {0x2, true}, {0x1000, true}};
  for (const Case& c : cases) {
    engine_test::ResetEngineGlobals();
    shapes_.clear();
    auto shape = std::make_unique<TestShape>(
        std::vector<Vector>{{-500, 0, 0}, {500, 0, 0}, {500, -1000, 0}, {-500, -1000, 0}},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, c.flags, 0, {}}});
    DisplayBlock* block = AddBlock(std::move(shape), {0, 0, 1000}, false);
    const Vector origin = {0, -500, 0};
    Los_FirstHit(&AlongZ, &origin, 0, nullptr);
    EXPECT_EQ(LosHit.Object != nullptr, c.stops) << std::hex << c.flags;
    // An area keeps the polygon's plane, not whether it stops rays: hidden
    // or shown between two rays, it answers as it stands.
    static LosArea area;
    Los_AreaBegin(&area, &origin, 4000);
    Los_FirstHitInArea(&area, &AlongZ, nullptr, 4000);
    EXPECT_EQ(LosHit.Object != nullptr, c.stops) << std::hex << c.flags;
    PolygonItem* item = block->ShapeHeader->Items[0];
    item->PolyFlags ^= 0x1;
    Los_FirstHit(&AlongZ, &origin, 0, nullptr);
    const bool now = LosHit.Object != nullptr;
    Los_FirstHitInArea(&area, &AlongZ, nullptr, 4000);
    EXPECT_EQ(LosHit.Object != nullptr, now) << std::hex << c.flags;
  }
}

TEST_F(LosTest, AnObjectIsTestedInItsOwnSpaceAndReportedInTheWorld) {
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000}, false);
  wall->Orientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};  // local z becomes world x
  const Vector origin = {-1000, -500, 1100}, alongX = {65536, 0, 0};
  Los_FirstHit(&alongX, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, wall);
  EXPECT_EQ(LosHit.Distance, 1000);
  EXPECT_EQ(LosHit.Normal.x, -65536);
  EXPECT_EQ(LosHit.Point.x, 0);
  EXPECT_EQ(LosHit.Point.y, -500);
  EXPECT_EQ(LosHit.Point.z, 1100);
}

TEST_F(LosTest, AMorphingShapeIsHitWhereItsBlendStands) {
  const std::vector<Vector> near = {{-500, 0, 0}, {500, 0, 0}, {500, -1000, 0}, {-500, -1000, 0}};
  // The far frame leans back at the top, so in between the normal is the blended plane's.
  const std::vector<Vector> far = {{-500, 0, 400}, {500, 0, 400}, {500, -1000, 800}, {-500, -1000, 800}};
  struct Case {
    uint16_t weight;
    int32_t distance;
  } cases[] = {{0, 1000}, {65535, 1600}, {32768, 1300}};
  // Also for a block whose own shape index names no shape: its morph's
  // frames alone are walked.
  for (const bool named : {true, false})
    for (const Case& c : cases) {
      auto morph = engine_test::MorphPair(near, far, c.weight);
      DisplayBlock* block = DisplayBlock_Alloc();
      block->ShapeIndex = named ? morph->firstSlot : -1;
      block->Radius = 2000;
      block->Position = {0, 0, 1000};
      block->OwnerModule = &room_;
      block->Morph = &morph->control;
      const Vector origin = {0, -500, 0};
      Los_FirstHit(&AlongZ, &origin, 0, nullptr);
      EXPECT_EQ(LosHit.Object, block) << c.weight << " " << named;
      EXPECT_NEAR(LosHit.Distance, c.distance, 2) << c.weight;
      EXPECT_LT(LosHit.Normal.z, 0) << c.weight;
      DisplayBlock_Free(block);
    }
}

// A model's block at a point, with two sections: a bare root and a "chest"
// showing a wall quad 300 above the point.
struct TwoSectionModel {
  std::unique_ptr<TestShape> quad = engine_test::WallQuad(200, 400);
  HModelSectionTemplate rootTemplate{}, chestTemplate{};
  HModelSection root{}, chest{};
  HModelController controller{};
  DisplayBlock* block = nullptr;
  char rootName[5] = "root", chestName[6] = "chest";

  explicit TwoSectionModel(Vector at) {
    const int chestShape = quad->PlaceInShapeList();
    rootTemplate.ShapeIndex = -1;
    rootTemplate.SectionName = rootName;
    chestTemplate.ShapeIndex = chestShape;
    chestTemplate.SectionName = chestName;
    root.Template = &rootTemplate;
    root.ShapeIndex = -1;
    root.WorldOrientation = Identity;
    root.FirstChild = &chest;
    root.Flags = HSectionFlag_Root | HSectionFlag_PositionValid;
    chest.Template = &chestTemplate;
    chest.ShapeIndex = chestShape;
    chest.WorldPosition = {at.x, at.y - 300, at.z};
    chest.WorldOrientation = Identity;
    chest.Parent = &root;
    chest.Flags = HSectionFlag_PositionValid;
    root.Controller = chest.Controller = &controller;
    controller.SectionRoot = &root;
    controller.SequenceType = 2;
    controller.SequenceSubtype = 7;
    block = DisplayBlock_Alloc();
    block->Position = at;
    block->HModel = &controller;
  }
};

TEST_F(LosTest, ASectionHitReportsTheModelsBlockAndTheSection) {
  TwoSectionModel model({0, 0, 1000});
  const Vector origin = {0, -500, 0};
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, model.block);
  EXPECT_EQ(LosHit.Section, &model.chest);
  EXPECT_EQ(LosHit.Distance, 1000);

  model.chest.Flags |= HSectionFlag_Hidden;
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, nullptr);
}

TEST_F(LosTest, AModelFarOutIsNotTestedAndASectionFarOutIsReported) {
  TwoSectionModel model({0, 0, 1000000});
  const Vector origin = {0, -500, 0};
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, nullptr);

  StrategyBlock sb{};
  DynBlock dyn{};
  dyn.Shape = DynShape_Box;
  dyn.Position = {11, 22, 33};
  sb.DynPtr = &dyn;
  model.block->Strategy = &sb;
  model.block->Position = {0, 0, 1000};
  model.chest.WorldPosition = {1000001, -300, 1000};
  kez_test::TempDir dir;
  Dx_SetUserDirectory(dir.path().c_str());
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  Dx_SetUserDirectory(nullptr);
  EXPECT_EQ(LosHit.Object, nullptr);
  std::ifstream log(dir.path() + "/dx_error.log");
  std::stringstream text;
  text << log.rdbuf();
  const std::string s = text.str();
  EXPECT_NE(s.find("los"), std::string::npos) << s;
  for (const char* line : {"Pre assertions check for having processed the section...", "State of initialised flag: 80000000",
                           "Name of section: chest", "It was playing sequence: 2,7", "ObWorld 1000001,-300,1000",
                           "DynPtr->Position 11,22,33"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
}

TEST_F(LosTest, ThePlayersBlockIsTestedFromItsBodyWithoutTheRadiusTest) {
  // The stored radius is far too small: any other block would be passed by.
  auto wall = engine_test::WallQuad(500, 1000);
  wall->header()->Radius = 1;
  DisplayBlock* block = AddBlock(std::move(wall), {0, 0, 50000}, false);
  StrategyBlock sb{};
  DynBlock dyn{};
  dyn.Shape = DynShape_Box;
  dyn.Position = {0, 0, 1000};
  sb.DynPtr = &dyn;
  block->Strategy = &sb;
  const Vector origin = {400, -500, 0};
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, nullptr);

  PlayerDisplayBlock = block;
  block->Flags = DBFlag_NotDrawn;  // the player's own body is not drawn, yet blocks rays
  Los_FirstHit(&AlongZ, &origin, 0, nullptr);
  EXPECT_EQ(LosHit.Object, block);
  EXPECT_EQ(LosHit.Distance, 1000);
  EXPECT_EQ(LosHit.Point.z, 1000);
}

TEST_F(LosTest, BlocksThatCannotBeHit) {
  struct Case {
    const char* what;
    void (*setUp)(DisplayBlock*, StrategyBlock*, DynBlock*);
  } cases[] = {
      {"not drawn", [](DisplayBlock* b, StrategyBlock*, DynBlock*) { b->Flags |= DBFlag_NotDrawn; }},
      {"no collision shape", [](DisplayBlock* b, StrategyBlock* sb, DynBlock* d) {
         d->Shape = DynShape_None;
         sb->DynPtr = d;
         b->Strategy = sb;
       }},
      {"far out", [](DisplayBlock* b, StrategyBlock*, DynBlock*) { b->Position.x = 1000001; }},
  };
  for (const Case& c : cases) {
    engine_test::ResetEngineGlobals();
    shapes_.clear();
    DisplayBlock* block = AddBlock(engine_test::WallQuad(2000000, 1000), {0, 0, 1000}, false);
    StrategyBlock sb{};
    DynBlock dyn{};
    c.setUp(block, &sb, &dyn);
    const Vector origin = {0, -500, 0};
    Los_FirstHit(&AlongZ, &origin, 0, nullptr);
    EXPECT_EQ(LosHit.Object, nullptr) << c.what;
  }
}

TEST_F(LosTest, TheOnScreenListIsTestedWhenAsked) {
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  const Vector origin = {0, -500, 0};
  Los_FirstHit(&AlongZ, &origin, 1, nullptr);
  EXPECT_EQ(LosHit.Object, nullptr);
  OnScreenBlocks[0] = wall;
  NumOnScreenBlocks = 1;
  Los_FirstHit(&AlongZ, &origin, 1, nullptr);
  EXPECT_EQ(LosHit.Object, wall);
  NumOnScreenBlocks = 0;
}

TEST_F(LosTest, TestObjectAddsToARunningTest) {
  DisplayBlock* nearWall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  DisplayBlock* farWall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 3000});
  const Vector origin = {0, -500, 0};
  Los_FirstHit(&AlongZ, &origin, 0, nearWall);
  EXPECT_EQ(LosHit.Object, farWall);
  Los_TestObject(nearWall, &origin, &AlongZ);
  EXPECT_EQ(LosHit.Object, nearWall);
  Los_TestObject(farWall, &origin, &AlongZ);
  EXPECT_EQ(LosHit.Object, nearWall);
}

TEST_F(LosTest, PointSeesObjectAndPlayer) {
  const Vector point = {0, -500, 0};
  // With nothing active only a null target is seen.
  EXPECT_TRUE(Los_PointSeesObjectNoSkip(nullptr, &point));
  DisplayBlock other{};
  EXPECT_FALSE(Los_PointSeesObjectNoSkip(&other, &point));

  DisplayBlock* target = AddBlock(CentredQuad(500), {0, 0, 3000}, false);
  EXPECT_TRUE(Los_PointSeesObjectNoSkip(target, &point));
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  EXPECT_FALSE(Los_PointSeesObjectNoSkip(target, &point));
  EXPECT_TRUE(Los_PointSeesObject(target, wall, &point));

  ViewDescriptorBlock vdb{};
  vdb.ViewPosition = {0, -500, 3500};
  Global_VDB_Ptr = &vdb;
  PlayerDisplayBlock = target;
  EXPECT_FALSE(Los_PointSeesPlayer(nullptr, &point));
  EXPECT_TRUE(Los_PointSeesPlayer(wall, &point));
  Global_VDB_Ptr = nullptr;
}

}  // namespace

namespace {

// Random square plates turned about y, scattered in a box; rays from a
// random point at each plate in turn, as a blast casts them.
TEST_F(LosTest, BoundedAndAreaCastsAnswerAsTheFullCastDoes) {
  uint32_t seed = 99;
  auto next = [&seed](int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t(seed >> 8) % range;
  };
  std::vector<DisplayBlock*> plates;
  for (int i = 0; i < 80; ++i) {
    const Vector at{next(20000) - 10000, next(4000) - 2000, next(20000) - 10000};
    DisplayBlock* b = AddBlock(CentredQuad(100 + next(2000)), at, false);
    const double angle = next(6283) / 1000.0;
    const int32_t c = int32_t(std::cos(angle) * 65536), s = int32_t(std::sin(angle) * 65536);
    b->Orientation = {c, 0, -s, 0, 65536, 0, s, 0, c};
    plates.push_back(b);
  }
  static LosArea area;
  int seen = 0, blocked = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const Vector centre{next(20000) - 10000, next(4000) - 2000, next(20000) - 10000};
    Los_AreaBegin(&area, &centre, 15000);
    for (DisplayBlock* target : plates) {
      Vector v;
      Vector_Sub(&target->Position, &centre, &v);
      const int32_t d = Vector_ApproxLength(&v);
      if (d == 0 || d >= 15000) continue;
      Vector_NormaliseFixed(&v);

      // The nearest hit, block by block, as the full cast keeps it.
      DisplayBlock* nearest = nullptr;
      int32_t best = LosNoHit;
      for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
        LosHit.Distance = LosNoHit;
        LosHit.Object = nullptr;
        Los_TestObject(ActiveDisplayBlocks[i], &centre, &v);
        if (LosHit.Object && LosHit.Distance < best) best = LosHit.Distance, nearest = LosHit.Object;
      }
      Los_FirstHit(&v, &centre, 0, nullptr);
      ASSERT_EQ(LosHit.Object, nearest);
      ASSERT_EQ(LosHit.Distance, best);
      const bool full = LosHit.Distance > d || LosHit.Object == target;
      Los_FirstHitWithin(&v, &centre, nullptr, d);
      ASSERT_EQ(LosHit.Distance > d || LosHit.Object == target, full);
      Los_FirstHitInArea(&area, &v, nullptr, d);
      ASSERT_EQ(LosHit.Distance > d || LosHit.Object == target, full);
      // Where something stands within reach, the very hit of the full cast.
      Los_FirstHitWithin(&v, &centre, nullptr, d);
      const LosResult cast = LosHit;
      for (LosArea* through : {static_cast<LosArea*>(nullptr), &area}) {
        ASSERT_EQ(Los_ClearTo(&v, &centre, nullptr, target, d, through), full);
        if (LosHit.Distance > d) continue;
        ASSERT_EQ(LosHit.Object, cast.Object);
        ASSERT_EQ(LosHit.Distance, cast.Distance);
        ASSERT_EQ(std::tie(LosHit.Point.x, LosHit.Point.y, LosHit.Point.z),
                  std::tie(cast.Point.x, cast.Point.y, cast.Point.z));
        ASSERT_EQ(std::tie(LosHit.Normal.x, LosHit.Normal.y, LosHit.Normal.z),
                  std::tie(cast.Normal.x, cast.Normal.y, cast.Normal.z));
      }
      ++(full ? seen : blocked);
    }
  }
  // The scene has both outcomes.
  EXPECT_GT(seen, 50);
  EXPECT_GT(blocked, 50);
}

// Plates of every size turned every way, some about the centre itself;
// rays at points all over each plate, so that many meet it near its rim,
// and back the other way; steep and level rays. An area holding every
// plate answers each ray with the very hit the whole list gives.
TEST_F(LosTest, AnAreaCastFindsTheHitTheWholeListFinds) {
  uint32_t seed = 7;
  auto next = [&seed](int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t(seed >> 8) % range;
  };
  const Vector centre{300, -400, -200};
  struct Plate {
    DisplayBlock* block;
    int32_t half;
  };
  std::vector<Plate> plates;
  for (int i = 0; i < 120; ++i) {
    const int32_t spread = i < 10 ? 600 : 24000;
    const Vector at{centre.x + next(spread) - spread / 2, centre.y + next(spread / 4) - spread / 8,
                    centre.z + next(spread) - spread / 2};
    const int32_t half = i % 7 == 0 ? 1500 + next(3000) : 20 + next(150);
    DisplayBlock* b = AddBlock(CentredQuad(half), at, i % 3 == 0);
    const double yaw = next(6283) / 1000.0, pitch = next(3141) / 1000.0 - 1.57;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    auto f = [](double v) { return int32_t(v * 65536); };
    b->Orientation = {f(cy), 0, f(-sy), f(sy * sp), f(cp), f(cy * sp), f(sy * cp), f(-sp), f(cy * cp)};
    plates.push_back({b, half});
  }
  static LosArea area;
  Los_AreaBegin(&area, &centre, 40000);
  ASSERT_EQ(area.Count, 120);
  // Directions of other lengths too: longer or shorter than a unit, and
  // long enough that a component passes two units.
  auto same = [&](Vector v, int32_t reach, double length = 1) {
    Vector_NormaliseFixed(&v);
    v = {int32_t(v.x * length), int32_t(v.y * length), int32_t(v.z * length)};
    Los_FirstHitWithin(&v, &centre, nullptr, reach);
    const LosResult full = LosHit;
    Los_FirstHitInArea(&area, &v, nullptr, reach);
    EXPECT_EQ(LosHit.Object, full.Object) << v.x << "," << v.y << "," << v.z;
    EXPECT_EQ(LosHit.Distance, full.Distance);
    if (full.Object) EXPECT_EQ(LosHit.Point.z, full.Point.z);
    return full.Object != nullptr;
  };
  int hits = 0;
  for (const Plate& p : plates) {
    for (int k = 0; k < 8; ++k) {
      Vector onPlate{next(2 * p.half + 1) - p.half, next(2 * p.half + 1) - p.half, 0};
      if (!p.block->OwnerModule) Vector_Rotate(&onPlate, &p.block->Orientation);
      Vector v{p.block->Position.x - centre.x + onPlate.x, p.block->Position.y - centre.y + onPlate.y,
               p.block->Position.z - centre.z + onPlate.z};
      if (k % 2) v = {-v.x, -v.y, -v.z};
      if (v.x == 0 && v.y == 0 && v.z == 0) continue;
      hits += same(v, 30000 + next(10000));
    }
  }
  for (int k = 0; k < 300; ++k) {
    const Vector v{next(2001) - 1000, next(2001) - 1000, next(2001) - 1000};
    if (v.x == 0 && v.y == 0 && v.z == 0) continue;
    hits += same(v, 40000);
    hits += same(v, 40000, k % 3 == 0 ? 0.9 : k % 3 == 1 ? 1.7 : 2.5);
  }
  EXPECT_GT(hits, 700);
}

// The tests' random numbers: the same run from the same seed.
struct LosLcg {
  uint32_t seed;
  int32_t operator()(int32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t(seed >> 8) % range;
  }
};

// Turns a block by a yaw and a pitch of its own.
void TurnAnyWay(DisplayBlock* b, LosLcg& next) {
  const double yaw = next(6283) / 1000.0, pitch = next(3141) / 1000.0 - 1.57;
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  auto f = [](double v) { return int32_t(v * 65536); };
  b->Orientation = {f(cy), 0, f(-sy), f(sy * sp), f(cp), f(cy * sp), f(sy * cp), f(-sp), f(cy * cp)};
}

// Rays from the centre at a block's corners and at points along the edges
// between them, a few units either side, each reaching far or only just
// past its point: the area's hit must be the whole list's. Counts the rays
// that hit the block aimed at and those that do not.
void AimAtCornersAndEdges(LosArea* area, const Vector& centre, DisplayBlock* block, int rays, int32_t far,
                          LosLcg& next, int* aimedHits, int* aimedMisses) {
  const shapeheader* h = block->ShapeHeader;
  for (int k = 0; k < rays; ++k) {
    const Vector& p = (*h->Points)[next(h->NumPoints)];
    const Vector& q = (*h->Points)[next(h->NumPoints)];
    const int32_t t = k % 3 == 0 ? 0 : next(1001);
    Vector onShape{p.x + (q.x - p.x) * t / 1000, p.y + (q.y - p.y) * t / 1000, p.z + (q.z - p.z) * t / 1000};
    if (!block->OwnerModule) Vector_Rotate(&onShape, &block->Orientation);
    Vector v{block->Position.x + onShape.x - centre.x + next(9) - 4, block->Position.y + onShape.y - centre.y + next(9) - 4,
             block->Position.z + onShape.z - centre.z + next(9) - 4};
    if (v.x == 0 && v.y == 0 && v.z == 0) continue;
    const int32_t reach = k % 2 ? Vector_ApproxLength(&v) + 2 : far;
    Vector_NormaliseFixed(&v);
    Los_FirstHitWithin(&v, &centre, nullptr, reach);
    const LosResult full = LosHit;
    Los_FirstHitInArea(area, &v, nullptr, reach);
    ASSERT_EQ(LosHit.Object, full.Object) << v.x << "," << v.y << "," << v.z;
    ASSERT_EQ(LosHit.Distance, full.Distance);
    if (full.Object) {
      EXPECT_EQ(LosHit.Point.x, full.Point.x);
      EXPECT_EQ(LosHit.Point.y, full.Point.y);
      EXPECT_EQ(LosHit.Point.z, full.Point.z);
    }
    ++*(full.Object == block ? aimedHits : aimedMisses);
  }
}

// Boxes of every size turned every way, shapes with slanted and bent
// polygons (a quad whose last corner lies far off its plane: aimed at too
// is where the plane passes that corner) and a block with no
// orientation yet; rays aimed at the shapes' corners and along their edges,
// a few units either side, so that many only graze them. An area, which
// walks a shape only for rays that come near its hit box, gives each ray
// the very hit the whole list gives.
TEST_F(LosTest, AnAreaCastGivesTheWholeListsHitForRaysGrazingEdgesAndCorners) {
  LosLcg next{31};
  auto bent = [] {
    return std::make_unique<TestShape>(
        std::vector<Vector>{{-300, -300, 0}, {300, -300, 400}, {300, 300, 0}, {-300, 300, -90}, {0, 0, 0},
                            {400, 60, 300}, {-100, 400, 350}, {-300, 300, -400}},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}},
                                              {PolygonType_Untextured, {4, 5, 6}, 0, 0, {}},
                                              {PolygonType_Untextured, {1, 5, 2}, 0, 0, {}}});
  };
  const Vector centre{-700, 300, 500};
  std::vector<DisplayBlock*> blocks;
  for (int i = 0; i < 48; ++i) {
    std::unique_ptr<TestShape> shape = i % 5 == 0 ? bent() : engine_test::BoxRoom(20 + next(1500), 20 + next(3000), 20 + next(1500));
    const Vector at{centre.x + next(16000) - 8000, centre.y + next(4000) - 2000, centre.z + next(16000) - 8000};
    DisplayBlock* b = AddBlock(std::move(shape), at, i % 4 == 0);
    TurnAnyWay(b, next);
    if (i == 7) b->Orientation = {};
    blocks.push_back(b);
  }
  static LosArea area;
  Los_AreaBegin(&area, &centre, 30000);
  int aimedHits = 0, aimedMisses = 0;
  for (DisplayBlock* block : blocks) {
    AimAtCornersAndEdges(&area, centre, block, 24, 30000, next, &aimedHits, &aimedMisses);
    if (HasFatalFailure()) return;
  }
  // Both outcomes, many times over.
  EXPECT_GT(aimedHits, 200);
  EXPECT_GT(aimedMisses, 200);
}

// Four-cornered polygons of every outline, rectangles among them, facing
// along z or y: rays from in front aimed all over the box about each, and
// at its corners and sides, some meeting it and some passing beside it
// within that box. An area gives each ray the very hit the whole list gives.
TEST_F(LosTest, AnAreaGivesTheWholeListsHitOnQuadsOfEveryOutline) {
  struct Case {
    const char* name;
    int32_t corners[4][2];
    bool facingY;  // in the plane y = 0, else z = 0
  };
  const Case cases[] = {
      {"trapezoid", {{-400, -300}, {400, -300}, {200, 300}, {-200, 300}}, false},
      {"diamond", {{0, -400}, {400, 0}, {0, 400}, {-400, 0}}, false},
      {"parallelogram", {{-400, -300}, {200, -300}, {400, 300}, {-200, 300}}, true},
      {"rectangle from its corner the other way", {{400, 300}, {400, -300}, {-400, -300}, {-400, 300}}, false},
      {"rectangle up first", {{-400, -300}, {-400, 300}, {400, 300}, {400, -300}}, true},
  };
  static LosArea area;
  for (int c = 0; c < int(std::size(cases)); ++c) {
    const Case& k = cases[c];
    SCOPED_TRACE(k.name);
    auto inPlane = [&k](int32_t a, int32_t b) { return k.facingY ? Vector{a, 0, b} : Vector{a, b, 0}; };
    std::vector<Vector> points;
    for (const auto& corner : k.corners) points.push_back(inPlane(corner[0], corner[1]));
    const Vector at{c * 20000 - 40000, 100, 7000};
    DisplayBlock* block =
        AddBlock(std::make_unique<TestShape>(points, std::vector<engine_test::PolygonSpec>{
                                                        {PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}}}),
                 at, false);
    const Vector back = k.facingY ? Vector{300, 3000, -200} : Vector{-200, 300, -3000};
    const Vector centre{at.x + back.x, at.y + back.y, at.z + back.z};
    Los_AreaBegin(&area, &centre, 6000);
    int met = 0, passed = 0;
    for (int32_t a = -420; a <= 420; a += 20)
      for (int32_t b = -420; b <= 420; b += 20) {
        const Vector aim = inPlane(a, b);
        Vector v{at.x + aim.x - centre.x, at.y + aim.y - centre.y, at.z + aim.z - centre.z};
        Vector_NormaliseFixed(&v);
        Los_FirstHitWithin(&v, &centre, nullptr, 6000);
        const LosResult full = LosHit;
        Los_FirstHitInArea(&area, &v, nullptr, 6000);
        ASSERT_EQ(LosHit.Object, full.Object) << a << "," << b;
        ASSERT_EQ(LosHit.Distance, full.Distance) << a << "," << b;
        ++(full.Object == block ? met : passed);
      }
    EXPECT_GT(met, 300);
    EXPECT_GT(passed, 300);
  }
}

// Blocks sharing two shapes, a tall thin box and a low wide one, neither
// within the other, turned every way;
// rays aimed at their corners and along their edges a few units either
// side. Then every block turns, the area staying as it was made, and the
// rays go again. An area, which finds each shape's hit box once for all
// the blocks showing it, gives each ray the very hit the whole list gives,
// by where each block faces now.
TEST_F(LosTest, BlocksSharingAShapeAndTurningBetweenRaysGiveTheWholeListsHit) {
  LosLcg next{53};
  const std::unique_ptr<TestShape> shapes[] = {engine_test::BoxRoom(100, 2000, 100), engine_test::BoxRoom(1200, 60, 1200)};
  int slots[2];
  for (int s = 0; s < 2; ++s) slots[s] = shapes[s]->PlaceInShapeList();
  const Vector centre{200, -900, -100};
  std::vector<DisplayBlock*> blocks;
  for (int i = 0; i < 40; ++i) {
    DisplayBlock* b = DisplayBlock_Alloc();
    b->ShapeIndex = slots[i % 2];
    b->ShapeHeader = shapes[i % 2]->header();
    b->Radius = b->ShapeHeader->Radius;
    b->Position = {centre.x + next(12000) - 6000, centre.y + next(3000) - 1500, centre.z + next(12000) - 6000};
    TurnAnyWay(b, next);
    blocks.push_back(b);
  }
  static LosArea area;
  Los_AreaBegin(&area, &centre, 20000);
  int aimedHits = 0, aimedMisses = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "turned since the area was made" : "as the area was made");
    if (pass == 1)
      for (DisplayBlock* b : blocks) TurnAnyWay(b, next);
    for (DisplayBlock* block : blocks) {
      AimAtCornersAndEdges(&area, centre, block, 16, 20000, next, &aimedHits, &aimedMisses);
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(aimedHits, 300);
  EXPECT_GT(aimedMisses, 100);
}

// A crowd as blasts meet it: tall boxes standing in rows with small ones
// among them, some turned, and blasts going off in the open, beside a box
// and inside one, so that most rays are stopped well short of their
// targets. Through an area, whether each target is clear answers as the
// whole list's cast does, and leaves its hit where something stands in the
// way; so does the answer alone, which may stop at the first hit hiding
// the target.
TEST_F(LosTest, ClearToThroughAnAreaAnswersAsTheWholeListAmongACrowd) {
  LosLcg next{61};
  const std::unique_ptr<TestShape> shapes[] = {engine_test::BoxRoom(400, 2000, 400), engine_test::BoxRoom(50, 50, 50)};
  int slots[2];
  for (int s = 0; s < 2; ++s) slots[s] = shapes[s]->PlaceInShapeList();
  std::vector<DisplayBlock*> crowd;
  for (int i = 0; i < 160; ++i) {
    const int kind = i % 3 == 0 ? 0 : 1;
    DisplayBlock* b = DisplayBlock_Alloc();
    b->ShapeIndex = slots[kind];
    b->ShapeHeader = shapes[kind]->header();
    b->Radius = b->ShapeHeader->Radius;
    b->Orientation = Identity;
    b->Position = kind == 0 ? Vector{(i / 3 % 8) * 2000 - 8000, 0, (i / 24) * 3000 - 9000}
                            : Vector{next(18000) - 9000, -500 + next(600), next(18000) - 9000};
    if (i % 7 == 0) TurnAnyWay(b, next);
    if (i % 11 == 0) b->OwnerModule = &room_;
    crowd.push_back(b);
  }
  static LosArea area;
  int seen = 0, blocked = 0;
  for (int blast = 0; blast < 12; ++blast) {
    // In the open, beside a tall box, or inside one.
    const Vector& by = crowd[3 * next(50)]->Position;
    const Vector centre = blast % 3 == 0 ? Vector{next(16000) - 8000, -400, next(16000) - 8000}
                          : blast % 3 == 1 ? Vector{by.x + 450 + next(100), by.y - 300, by.z}
                                           : Vector{by.x + next(200) - 100, by.y + next(400) - 200, by.z};
    const int32_t range = blast % 2 ? 5000 : 10000;
    Los_AreaBegin(&area, &centre, range);
    for (DisplayBlock* target : crowd) {
      Vector v;
      Vector_Sub(&target->Position, &centre, &v);
      const int32_t d = Vector_ApproxLength(&v);
      if (d == 0 || d >= range) continue;
      Vector_NormaliseFixed(&v);
      Los_FirstHitWithin(&v, &centre, nullptr, d);
      const LosResult cast = LosHit;
      const bool full = cast.Distance > d || cast.Object == target;
      ASSERT_EQ(Los_ClearTo(&v, &centre, nullptr, target, d, &area, false), full) << blast << " " << d;
      ASSERT_EQ(Los_ClearTo(&v, &centre, nullptr, target, d, &area), full) << blast << " " << d;
      if (LosHit.Distance <= d) {
        ASSERT_EQ(LosHit.Object, cast.Object);
        ASSERT_EQ(LosHit.Distance, cast.Distance);
      }
      ++(full ? seen : blocked);
    }
  }
  EXPECT_GT(seen, 100);
  EXPECT_GT(blocked, 100);
}

// Two blocks showing one shape where the other stands: every ray meets both
// at one distance, and an area, as the whole list, keeps the later block's.
TEST_F(LosTest, AnAreaKeepsTheLaterOfTwoBlocksHitAtOneDistance) {
  const std::unique_ptr<TestShape> shape = engine_test::BoxRoom(300, 600, 300);
  const int slot = shape->PlaceInShapeList();
  const Matrix turned = {46341, 0, -46341, 0, 65536, 0, 46341, 0, 46341};
  DisplayBlock* pair[2];
  for (DisplayBlock*& b : pair) {
    b = DisplayBlock_Alloc();
    b->ShapeIndex = slot;
    b->ShapeHeader = shape->header();
    b->Radius = shape->header()->Radius;
    b->Position = {1000, 0, 3000};
    b->Orientation = turned;
  }
  const Vector centre{0, -300, 0};
  static LosArea area;
  Los_AreaBegin(&area, &centre, 8000);
  for (const int32_t x : {700, 800, 1000, 1200, 1300}) {
    Vector v{x, 0, 3000};
    Vector_NormaliseFixed(&v);
    Los_FirstHitWithin(&v, &centre, nullptr, 8000);
    ASSERT_EQ(LosHit.Object, pair[1]) << x;
    const int32_t distance = LosHit.Distance;
    Los_FirstHitInArea(&area, &v, nullptr, 8000);
    EXPECT_EQ(LosHit.Object, pair[1]) << x;
    EXPECT_EQ(LosHit.Distance, distance);
  }
}

// Two walls in one plane, a wide and a narrow one, listed either way
// round: every ray meets both at one distance. An area, whose rays test the
// wide one first (its sphere begins nearer), leaves the hit to the later
// in the list, as the whole list does.
TEST_F(LosTest, AnAreaLeavesATieToTheLaterBlockWhicheverItTestsFirst) {
  for (const bool wideFirst : {true, false}) {
    engine_test::ResetEngineGlobals();
    shapes_.clear();
    DisplayBlock* walls[2];
    for (int k = 0; k < 2; ++k)
      walls[k] = AddBlock(engine_test::WallQuad((k == 0) == wideFirst ? 3000 : 200, 1000), {0, 0, 1000}, false);
    const Vector origin = {0, -500, 0};
    static LosArea area;
    Los_AreaBegin(&area, &origin, 8000);
    for (const int32_t x : {0, 150, -190}) {
      Vector v{x, 0, 1000};
      Vector_NormaliseFixed(&v);
      Los_FirstHitWithin(&v, &origin, nullptr, 8000);
      ASSERT_EQ(LosHit.Object, walls[1]);
      const int32_t distance = LosHit.Distance;
      Los_FirstHitInArea(&area, &v, nullptr, 8000);
      EXPECT_EQ(LosHit.Object, walls[1]) << wideFirst << " " << x;
      EXPECT_EQ(LosHit.Distance, distance);
    }
  }
}

// Boxes all round the centre, on the axes too, and above and below it;
// rays at each, out to a little past its sides, and the other way along
// the same line. An area, which looks among the blocks of a level ray's
// heading, gives each the hit the whole list gives.
TEST_F(LosTest, AnAreaFindsBlocksOnEveryHeading) {
  const Vector centre{0, 0, 0};
  std::vector<DisplayBlock*> boxes;
  for (int a = 0; a < 48; ++a) {
    const int32_t far = 2500 + (a % 4) * 2500;
    const double angle = a * 6.283185307179586 / 48;
    Vector at{int32_t(std::lround(std::cos(angle) * far)), 30, int32_t(std::lround(std::sin(angle) * far))};
    // On the axes, flat across the line from the centre: as wide as it is round.
    const bool onAxis = a % 12 == 0;
    if (onAxis) at = {a == 0 ? far : a == 24 ? -far : 0, 30, a == 12 ? far : a == 36 ? -far : 0};
    const int32_t wideX = !onAxis || at.x == 0 ? 600 : 2, wideZ = !onAxis || at.z == 0 ? 600 : 2;
    boxes.push_back(AddBlock(engine_test::BoxRoom(wideX, 60, wideZ), at));
  }
  for (const Vector at : {Vector{0, 3000, 0}, Vector{0, -3000, 0}, Vector{5, 4000, -3}})
    boxes.push_back(AddBlock(engine_test::BoxRoom(30, 60, 30), at));
  // Specks far out, so that each heading holds few blocks of many.
  for (int a = 0; a < 150; ++a) {
    const double angle = a * 6.283185307179586 / 150;
    AddBlock(engine_test::BoxRoom(5, 5, 5), {int32_t(std::cos(angle) * 11500), 0, int32_t(std::sin(angle) * 11500)});
  }
  static LosArea area;
  Los_AreaBegin(&area, &centre, 12000);
  int hits = 0;
  for (DisplayBlock* box : boxes) {
    const Vector& at = box->Position;
    for (const int32_t side : {0, 300, -300, 590, -590, 598, -598, 610, -610, 840, -840}) {
      for (const int32_t way : {1, -1}) {
        // Sideways in the level plane, or (above and below) along x.
        const bool level = at.x != 0 || at.z != 0;
        const double length = std::sqrt(double(at.x) * at.x + double(at.z) * at.z);
        Vector v{at.x + int32_t(level ? -at.z * side / length : side), at.y,
                 at.z + int32_t(level ? at.x * side / length : 0)};
        v = {v.x * way, v.y * way, v.z * way};
        Vector_NormaliseFixed(&v);
        Los_FirstHitWithin(&v, &centre, nullptr, 11000);
        const LosResult full = LosHit;
        Los_FirstHitInArea(&area, &v, nullptr, 11000);
        ASSERT_EQ(LosHit.Object, full.Object) << at.x << "," << at.z << " side " << side << " way " << way;
        ASSERT_EQ(LosHit.Distance, full.Distance);
        hits += full.Object != nullptr;
      }
    }
  }
  EXPECT_GT(hits, 400);
}

// A shape swapped for another of the same size between an area's rays
// is walked where it now stands, not passed by on the old one's box.
TEST_F(LosTest, AnAreaWalksTheShapeABlockShowsNow) {
  auto plate = [](int32_t x) {
    return std::make_unique<TestShape>(
        std::vector<Vector>{{x - 100, 100, 0}, {x + 100, 100, 0}, {x + 100, -100, 0}, {x - 100, -100, 0}},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}}});
  };
  DisplayBlock* block = AddBlock(plate(300), {0, 0, 1000}, false);
  std::unique_ptr<TestShape> left = plate(-300);
  const Vector centre{0, 0, 0};
  static LosArea area;
  Los_AreaBegin(&area, &centre, 5000);
  Vector towardsLeft{-300, 0, 1000};
  Vector_NormaliseFixed(&towardsLeft);
  Los_FirstHitInArea(&area, &towardsLeft, nullptr, 3000);
  EXPECT_EQ(LosHit.Object, nullptr);
  block->ShapeIndex = left->PlaceInShapeList();
  block->ShapeHeader = left->header();
  Los_FirstHitInArea(&area, &towardsLeft, nullptr, 3000);
  EXPECT_EQ(LosHit.Object, block);
}

// Shapes of many plates each, more between them than an area keeps planes
// for: those that do not fit are walked, and every ray, the first and the
// later ones alike, gets the whole list's hit.
TEST_F(LosTest, AnAreaGivesTheWholeListsHitForShapesTooManyToKeep) {
  LosLcg next{5};
  std::vector<DisplayBlock*> blocks;
  for (int s = 0; s < 14; ++s) {
    // A stack of 100 plates across z, each a little turned.
    std::vector<Vector> points;
    std::vector<engine_test::PolygonSpec> plates;
    for (int k = 0; k < 100; ++k) {
      const int32_t z = k * 40 - 2000, tilt = next(200) - 100;
      const int32_t base = int32_t(points.size());
      points.insert(points.end(), {{-300, -300, z}, {300, -300, z + tilt}, {300, 300, z + tilt}, {-300, 300, z}});
      plates.push_back({PolygonType_Untextured, {base, base + 1, base + 2, base + 3}, 0, 0, {}});
    }
    DisplayBlock* b = AddBlock(std::make_unique<TestShape>(points, plates),
                               {next(12000) - 6000, next(2000) - 1000, next(12000) - 6000}, false);
    TurnAnyWay(b, next);
    blocks.push_back(b);
  }
  const Vector centre{0, 0, 0};
  static LosArea area;
  Los_AreaBegin(&area, &centre, 20000);
  int hits = 0;
  for (int round = 0; round < 2; ++round)
    for (DisplayBlock* b : blocks)
      for (int k = 0; k < 6; ++k) {
        Vector v{b->Position.x + next(601) - 300, b->Position.y + next(601) - 300, b->Position.z + next(601) - 300};
        Vector_NormaliseFixed(&v);
        Los_FirstHitWithin(&v, &centre, nullptr, 20000);
        const LosResult full = LosHit;
        Los_FirstHitInArea(&area, &v, nullptr, 20000);
        ASSERT_EQ(LosHit.Object, full.Object);
        ASSERT_EQ(LosHit.Distance, full.Distance);
        hits += full.Object != nullptr;
      }
  EXPECT_GT(hits, 100);
}

// An area made again over fewer blocks keeps nothing of the blocks it held
// before: the blocks past its new count, freed since, are not met by its
// rays, level ones looking among a heading's few blocks included.
TEST_F(LosTest, AnAreaMadeAgainOverFewerBlocksHoldsNoneOfTheOld) {
  const Vector centre{0, 0, 0};
  for (int a = 0; a < 100; ++a) {
    const double angle = a * 6.283185307179586 / 100;
    AddBlock(engine_test::BoxRoom(100, 100, 100),
             {int32_t(std::lround(std::cos(angle) * 3000)), 0, int32_t(std::lround(std::sin(angle) * 3000))});
  }
  static LosArea area;
  Los_AreaBegin(&area, &centre, 5000);
  ASSERT_EQ(area.Count, 100);
  std::vector<Vector> gone;
  for (int k = 50; k < 100; ++k) {
    gone.push_back(area.Blocks[k]->Position);
    DisplayBlock_Free(area.Blocks[k]);
  }
  Los_AreaBegin(&area, &centre, 5000);
  ASSERT_EQ(area.Count, 50);
  for (Vector v : gone) {
    Vector_NormaliseFixed(&v);
    Los_FirstHitInArea(&area, &v, nullptr, 4000);
    EXPECT_EQ(LosHit.Object, nullptr) << v.x << "," << v.z;
  }
}

TEST_F(LosTest, AnAreaFollowsBlocksTakenAfterItWasMade) {
  const Vector centre{0, -500, 0};
  static LosArea area;
  Los_AreaBegin(&area, &centre, 5000);
  DisplayBlock* wall = AddBlock(engine_test::WallQuad(500, 1000), {0, 0, 1000});
  Los_FirstHitInArea(&area, &AlongZ, nullptr, 3000);
  EXPECT_EQ(LosHit.Object, wall);
}

// A crowd of every size, from specks to blocks wider than the gaps between
// them, near the centre and far out, above and below it, which moves
// between blasts. Rays at each block, the other way along the same line,
// tilted up and down as far as a level enough ray goes, and of lengths at
// either end of what counts as a unit: through an area, each meets what
// the whole list meets, and whether each block is clear answers alike.
TEST_F(LosTest, AnAreaAmongAMovingCrowdOfEverySizeMeetsWhatTheWholeListMeets) {
  LosLcg next{71};
  const int32_t sizes[] = {5, 40, 200, 400, 900, 2000};
  std::vector<DisplayBlock*> crowd;
  for (int i = 0; i < 90; ++i) {
    const int32_t size = sizes[i % 6];
    DisplayBlock* b = AddBlock(engine_test::BoxRoom(size, size * (1 + i % 3), size), {0, 0, 0}, i % 4 == 0);
    if (i % 5 == 0) TurnAnyWay(b, next);
    crowd.push_back(b);
  }
  static LosArea area;
  int met = 0, clear = 0;
  for (int blast = 0; blast < 6; ++blast) {
    // The crowd moves: spread over a square about the centre, and up and down.
    for (DisplayBlock* b : crowd) b->Position = {next(24000) - 12000, next(6000) - 3000, next(24000) - 12000};
    const Vector centre{next(2000) - 1000, next(400) - 200, next(2000) - 1000};
    const int32_t range = blast % 2 ? 9000 : 14000;
    Los_AreaBegin(&area, &centre, range);
    for (DisplayBlock* target : crowd) {
      Vector v;
      Vector_Sub(&target->Position, &centre, &v);
      if (v.x == 0 && v.z == 0) continue;
      for (const int32_t way : {1, -1})
        for (const int32_t tilt : {0, 28000, -28000})
          for (const double length : {0.9925, 1.0, 1.0075}) {
            Vector d{v.x * way, 0, v.z * way};
            Vector_NormaliseFixed(&d);
            d.y = tilt;
            Vector_NormaliseFixed(&d);
            d = {int32_t(d.x * length), int32_t(d.y * length), int32_t(d.z * length)};
            Los_FirstHitWithin(&d, &centre, nullptr, range - 1000);
            const LosResult full = LosHit;
            // Nothing of the whole list's hit may stand in for the area's.
            LosHit.Point = LosHit.Normal = {-1, -1, -1};
            Los_FirstHitInArea(&area, &d, nullptr, range - 1000);
            ASSERT_EQ(LosHit.Object, full.Object) << blast << " " << d.x << "," << d.y << "," << d.z;
            ASSERT_EQ(LosHit.Distance, full.Distance);
            if (full.Object) {
              // Turned into the world from the block as it stands now.
              ASSERT_EQ(std::tie(LosHit.Point.x, LosHit.Point.y, LosHit.Point.z),
                        std::tie(full.Point.x, full.Point.y, full.Point.z));
              ASSERT_EQ(std::tie(LosHit.Normal.x, LosHit.Normal.y, LosHit.Normal.z),
                        std::tie(full.Normal.x, full.Normal.y, full.Normal.z));
            }
            met += full.Object != nullptr;
            const bool whole = full.Distance > range - 1000 || full.Object == target;
            ASSERT_EQ(Los_ClearTo(&d, &centre, nullptr, target, range - 1000, &area, false), whole) << blast;
            clear += whole;
          }
    }
  }
  EXPECT_GT(met, 500);
  EXPECT_GT(clear, 500);
}

// Blasts inside boxes: one box alone about the centre, one with a small box
// inside it nearer than its walls and one beyond them, two boxes standing
// one in the other's place (met at one distance), and boxes overlapping
// about the centre, turned. Rays all round and at each block: through an
// area each meets what the whole list meets, and whether each block is
// clear answers alike, also when the answer alone is asked for.
TEST_F(LosTest, AnAreaAboutBlocksHoldingTheCentreMeetsWhatTheWholeListMeets) {
  struct Box {
    int32_t half, height;
    Vector at;
    bool turned;
  };
  const Vector centre{30, -700, -20};
  const std::vector<Box> scenes[] = {
      {{400, 2000, {0, 0, 0}, false}},
      {{400, 2000, {0, 0, 0}, false}, {50, 50, {200, -650, 100}, false}, {50, 50, {900, -650, 0}, false}},
      {{400, 2000, {0, 0, 0}, false}, {400, 2000, {0, 0, 0}, false}, {300, 1500, {2000, 0, 0}, false}},
      {{300, 1500, {100, 0, 0}, true}, {500, 1000, {-200, 0, 300}, false}, {50, 50, {-100, -650, -150}, true},
       {400, 2000, {0, 0, 0}, true}, {400, 2000, {2500, 0, 800}, false}},
  };
  LosLcg next{83};
  int scene = 0, met = 0;
  for (const std::vector<Box>& boxes : scenes) {
    engine_test::ResetEngineGlobals();
    shapes_.clear();
    std::vector<DisplayBlock*> blocks;
    for (const Box& b : boxes) {
      blocks.push_back(AddBlock(engine_test::BoxRoom(b.half, b.height, b.half), b.at, false));
      if (b.turned) TurnAnyWay(blocks.back(), next);
    }
    static LosArea area;
    Los_AreaBegin(&area, &centre, 6000);
    std::vector<Vector> rays;
    for (int k = 0; k < 48; ++k) rays.push_back({next(2001) - 1000, next(2001) - 1000, next(2001) - 1000});
    for (DisplayBlock* b : blocks) rays.push_back({b->Position.x - centre.x, -650 - centre.y, b->Position.z - centre.z});
    for (Vector d : rays) {
      if (d.x == 0 && d.y == 0 && d.z == 0) continue;
      Vector_NormaliseFixed(&d);
      Los_FirstHitWithin(&d, &centre, nullptr, 5000);
      const LosResult full = LosHit;
      Los_FirstHitInArea(&area, &d, nullptr, 5000);
      ASSERT_EQ(LosHit.Object, full.Object) << scene << " " << d.x << "," << d.y << "," << d.z;
      ASSERT_EQ(LosHit.Distance, full.Distance) << scene;
      ASSERT_EQ(std::tie(LosHit.Point.x, LosHit.Point.y, LosHit.Point.z),
                std::tie(full.Point.x, full.Point.y, full.Point.z));
      ASSERT_EQ(std::tie(LosHit.Normal.x, LosHit.Normal.y, LosHit.Normal.z),
                std::tie(full.Normal.x, full.Normal.y, full.Normal.z));
      met += full.Object != nullptr;
      // And with the first box passed by, as a blast's source is.
      Los_FirstHitWithin(&d, &centre, blocks[0], 5000);
      const LosResult passing = LosHit;
      for (DisplayBlock* target : blocks) {
        const bool whole = full.Distance > 5000 || full.Object == target;
        ASSERT_EQ(Los_ClearTo(&d, &centre, nullptr, target, 5000, &area, false), whole) << scene;
        const bool past = passing.Distance > 5000 || passing.Object == target;
        ASSERT_EQ(Los_ClearTo(&d, &centre, blocks[0], target, 5000, &area, false), past) << scene;
      }
    }
    ++scene;
  }
  EXPECT_GT(met, 150);
}

}  // namespace
