// Near/far switching, the containing module, emergency relocation and the
// operate candidate.
#include "kez/PVisible.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "npc/bh_ais.h"
#include "kez/bh_plift.h"
#include "kez/dynblocks.h"
#include "support/object_world.h"
#include "win95/mem.h"

namespace {

using kez_test::ObjectWorld;

// Lays a row of box-shaped modules along the x axis and checks how objects in them are found,
// managed, moved and chosen. Tests of near and far place objects with Place, let
// ObjectVisibility_InitAll find their modules, then change a module's visibility byte with SetVis
// before ObjectVisibility_UpdateAll acts on it. The engine reaches modules and bytes through
// globals that point into the fixture. This list records the near and far callbacks in order.
std::vector<std::string> NearFarCalls;

class NearFar : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    Flow.MakeModuleObject = [](Module*) { return DisplayBlock_Alloc(); };
    NearFarCalls.clear();
    // Rooms 2000 apart and 999 wide; "lap" overlaps the margin of "a" and
    // "twin" has a's box but comes later in the table.
    Add("a", 0);
    Add("b", 2000);
    Add("c", 4000);
    Add("lap", 1030);
    Add("twin", 0);
    Add("shut", 6000)->Flags |= Module_NoContainment;
    // The pointers are taken after the last Add and closed with a null, as headers_ is.
    list_.clear();
    for (Module& m : modules_) list_.push_back(&m);
    list_.push_back(nullptr);
    header_ = {nullptr, list_.data()};
    headers_[0] = &header_;
    headers_[1] = nullptr;
    ModuleMapHeaders = headers_;
    CurrentModuleMap = 0;
    vis_.assign(modules_.size(), 0);
    DeallocateModuleVisArrays();  // a level loaded earlier may hold its own
    // Set only after the deallocation, so that call never meets storage owned by the vector.
    ModuleVisibility = vis_.data();
    ModuleVisibilityCount = int(vis_.size());
    // c's list names twin.
    cList_[0] = {};
    cList_[0].Mod = Get("twin");
    cList_[1] = {};
    cList_[1].Type = VModuleEntry_End;
    Get("c")->VisibilityList = cList_;
    AIModules = nullptr;
    NumAIModules = 0;
  }
  // The globals point at members that die with the fixture, so each is cleared. The base class
  // tears down first, while they still hold.
  void TearDown() override {
    ObjectWorld::TearDown();
    ModuleMapHeaders = nullptr;
    ModuleVisibility = nullptr;
    ModuleVisibilityCount = 0;
    AIModules = nullptr;
    NumAIModules = 0;
    NumOnScreenBlocks = 0;
  }
  // Index is the place in modules_ and so also the place of the module's byte in vis_. The box is
  // relative to WorldPosition: b at 2000 spans 1501 to 2499.
  Module* Add(const char* name, int32_t x) {
    Module& m = modules_.emplace_back();
    // A four-letter name such as "twin" fills all four bytes and gets no terminator from the copy,
    // which is why Get compares at most four.
    std::strncpy(m.Label, name, 4);
    m.Index = int32_t(modules_.size() - 1);
    m.WorldPosition = {x, 0, 0};
    m.MaxX = m.MaxY = m.MaxZ = 499;
    m.MinX = m.MinY = m.MinZ = -499;
    return &m;
  }
  // Gives null for a name SetUp did not add. SetVis uses the result unchecked, so pass it known
  // names only.
  Module* Get(const char* name) {
    for (Module& m : modules_)
      if (std::strncmp(m.Label, name, 4) == 0) return &m;
    return nullptr;
  }
  void SetVis(const char* name, uint8_t v) { vis_[size_t(Get(name)->Index)] = v; }
  // A managed object of the type at x with a dynamics block.
  StrategyBlock* Place(int type, int32_t x) {
    StrategyBlock* sb = kez_test::MakeObject(type);
    sb->DynPtr = DynBlock_Take(5);
    sb->DynPtr->Position = sb->DynPtr->PrevPosition = {x, 0, 0};
    return sb;
  }

  // A deque, because list_ and the tests keep pointers to its elements, and growth at the end does
  // not move them.
  std::deque<Module> modules_;
  std::vector<Module*> list_;
  ModuleMapHeader header_;
  ModuleMapHeader* headers_[2];
  std::vector<uint8_t> vis_;
  VModuleEntry cList_[2];
};

// As twin shares a's box, x = 0 shows which step answered. With c as the hint, c itself spans 3501
// to 4499 and misses the point, but its list leads to twin before the table reaches a. At 540 the
// point is 41 past a's face, inside the margin, yet lap starts at 1030 - 499 = 531 and holds it
// exactly.
TEST_F(NearFar, FindContainingTriesTheHintItsListEveryModuleThenTheMargin) {
  struct Case {
    int32_t x;
    const char* hint;
    const char* found;  // null for none
  } cases[] = {
      {499, nullptr, "a"},   // the high face is inside
      {-499, nullptr, "a"},  // and the low one
      {0, nullptr, "a"},     // table order
      {0, "twin", "twin"},   // the hint first
      {0, "c", "twin"},      // then the hint's list
      {-549, nullptr, "a"},  // 50 beyond: only through the margin
      {-550, nullptr, nullptr},
      {540, nullptr, "lap"},  // an exact hit beats a's margin
      {6000, nullptr, nullptr},  // a module that holds no objects
      {6000, "shut", nullptr},
  };
  for (const Case& c : cases) {
    Vector p = {c.x, 0, 0};
    Module* found = Module_FindContaining(&p, c.hint ? Get(c.hint) : nullptr);
    EXPECT_EQ(found, c.found ? Get(c.found) : nullptr) << c.x << " " << (c.hint ? c.hint : "-");
  }
  Vector p = {-549, 0, 0};
  EXPECT_EQ(Module_ContainsPoint(Get("a"), &p), 0);
  EXPECT_EQ(Module_NearlyContainsPoint(Get("a"), &p), 1);
}

TEST_F(NearFar, AFarNpcIsMadeNearInTheUpdateItsModuleWakesAndFarAgainWhenItSleeps) {
  BehaviourTable[4].MakeNear = [](StrategyBlock* sb) {
    NearFarCalls.push_back("near");
    sb->DisplayPtr = DisplayBlock_Alloc();
  };
  BehaviourTable[4].MakeFar = [](StrategyBlock* sb) {
    NearFarCalls.push_back("far");
    DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
  };
  StrategyBlock* npc = Place(4, 2000);
  ObjectVisibility_InitAll();
  EXPECT_EQ(npc->NearFarManaged, 1);
  EXPECT_EQ(npc->containingModule, Get("b"));
  EXPECT_TRUE(NearFarCalls.empty());
  SetVis("b", ModuleVis_Active);
  ObjectVisibility_UpdateAll();
  EXPECT_EQ(NearFarCalls, std::vector<std::string>{"near"});
  SetVis("b", ModuleVis_Inactive);
  ObjectVisibility_UpdateAll();
  EXPECT_EQ(NearFarCalls, (std::vector<std::string>{"near", "far"}));
  EXPECT_EQ(npc->DisplayPtr, nullptr);
}

TEST_F(NearFar, WhichObjectsAreManaged) {
  StrategyBlock* bare = kez_test::MakeObject(16);  // a switch with no dynamics block
  StrategyBlock* solid = Place(16, 0);
  StrategyBlock* prop = Place(39, 0);
  StrategyBlock* door = Place(12, 0);
  StrategyBlock* gen = Place(21, 0);
  // The object stands at x = 0, inside a's box, so finding c after the init shows that this type
  // keeps the module it was given.
  gen->containingModule = Get("c");
  ObjectVisibility_InitAll();
  EXPECT_EQ(bare->NearFarManaged, 0);
  EXPECT_EQ(solid->NearFarManaged, 1);
  EXPECT_EQ(prop->NearFarManaged, 1);
  EXPECT_EQ(door->NearFarManaged, 0);
  EXPECT_EQ(door->containingModule, nullptr);
  EXPECT_EQ(gen->containingModule, Get("c"));
  SetVis("a", ModuleVis_Visible);
  ObjectVisibility_UpdateAll();
  EXPECT_NE(prop->DisplayPtr, nullptr);
  EXPECT_EQ(prop->DisplayPtr->Strategy, prop);
  EXPECT_EQ(prop->DisplayPtr->Position.x, 0);
}

TEST_F(NearFar, AMovingPlatformLiftInASleepingModuleStaysNear) {
  for (int32_t state : {PlatformLift_MovingUp, PlatformLift_MovingDown, PlatformLift_AtRest}) {
    StrategyBlock* lift = Place(18, 2000);
    auto* data = static_cast<PlatformLiftStatus*>(AllocMem(sizeof(PlatformLiftStatus)));
    data->State = state;
    lift->DataPtr = data;
    ObjectVisibility_InitAll();
    // Made near by hand, so only the update decides whether the display block goes. The byte of b
    // is still 0.
    Object_MakeDisplayBlock(lift);
    ASSERT_NE(lift->DisplayPtr, nullptr);
    ObjectVisibility_UpdateAll();
    EXPECT_EQ(lift->DisplayPtr != nullptr, state != PlatformLift_AtRest) << state;
    StrategyBlock_DestroyAll();
  }
}

TEST_F(NearFar, ALostObjectWithNowhereToGoIsDestroyedAtTheFramesEnd) {
  StrategyBlock* prop = Place(39, 9000);
  ObjectVisibility_InitAll();
  // x = 9000 is past the last box, which ends at 6499, and there is no AI module to move to. The
  // object is only marked here and stays listed until StrategyBlock_RemoveMarked.
  EXPECT_TRUE(prop->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  StrategyBlock_RemoveMarked();
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
}

TEST_F(NearFar, ALostMarineGoesToTheNearestAIModuleOutOfSight) {
  static AIModule ai[3];
  static Module* aModules[2];
  static Module* cModules[2];
  ai[0] = {};
  ai[1] = {};
  // As the level loader makes them: each at its master module's world position.
  ai[1].Position = Get("a")->WorldPosition;
  aModules[0] = Get("a");
  ai[1].Modules = aModules;
  ai[2] = {};
  ai[2].Position = Get("c")->WorldPosition;
  cModules[0] = Get("c");
  ai[2].Modules = cModules;
  AIModules = ai;
  NumAIModules = 3;
  SetVis("a", ModuleVis_Visible);  // the nearer one is in sight
  StrategyBlock* marine = Place(9, 9000);
  EXPECT_EQ(EmergencyRelocateObject(marine), 1);
  EXPECT_EQ(marine->DynPtr->Position.x, 4000);
  // The previous position moves too, so the jump from 9000 does not look like movement.
  EXPECT_EQ(marine->DynPtr->PrevPosition.x, 4000);
  EXPECT_EQ(marine->containingModule, Get("c"));
  EXPECT_FALSE(marine->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

// The rows bracket the reach: an x offset of 999 passes and 1000 does not, a depth of 2999 passes,
// 3000 and 0 do not. The axes are judged one by one, since {999, 999, 10} is chosen although it
// lies about 1413 off the aim.
TEST_F(NearFar, OperateTakesTheSwitchNearestTheAimWithinReach) {
  struct Case {
    Vector view;
    bool chosen;
  } cases[] = {{{999, 0, 2999}, true}, {{1000, 0, 2999}, false}, {{0, -999, 100}, true},
               {{0, 0, 3000}, false},  {{0, 0, 0}, false},      {{999, 999, 10}, true}};
  for (const Case& c : cases) {
    StrategyBlock* sw = Place(16, 0);
    sw->DisplayPtr = DisplayBlock_Alloc();
    sw->DisplayPtr->Strategy = sw;
    sw->DisplayPtr->ViewPosition = c.view;
    OnScreenBlocks[0] = sw->DisplayPtr;
    NumOnScreenBlocks = 1;
    EXPECT_EQ(Player_OperateCandidate() != nullptr, c.chosen) << c.view.x << " " << c.view.y << " " << c.view.z;
    StrategyBlock_DestroyAll();
  }
  // Of two, the one nearer the aim; a prop is never operated.
  StrategyBlock* far = Place(46, 0);
  StrategyBlock* near = Place(19, 0);
  StrategyBlock* prop = Place(39, 0);
  int i = 0;
  for (StrategyBlock* sb : {far, near, prop}) {
    sb->DisplayPtr = DisplayBlock_Alloc();
    sb->DisplayPtr->Strategy = sb;
    OnScreenBlocks[i++] = sb->DisplayPtr;
  }
  // All three are at depth 500, so only the offset counts: 100 beats 300 although it is listed
  // later, and the prop at 0 is passed over.
  far->DisplayPtr->ViewPosition = {300, 0, 500};
  near->DisplayPtr->ViewPosition = {100, 0, 500};
  prop->DisplayPtr->ViewPosition = {0, 0, 500};
  NumOnScreenBlocks = 3;
  EXPECT_EQ(Player_OperateCandidate(), near->DisplayPtr);
}

}  // namespace
