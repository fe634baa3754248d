// The behaviour list: difficulty bits, alternate locations with one roll per
// group and pass, the network rule for NPCs and the objects made.
#include "kez/bh_list.h"

#include <gtest/gtest.h>

#include "kez/dynblocks.h"

#include <cstring>
#include <memory>
#include <vector>

#include "chunkfile/objchunks.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "support/object_world.h"
#include "win95/levelpool.h"

namespace {

using kez_test::ObjectWorld;

class BehaviourList : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // A level copied by an earlier test may have left entries in pool memory freed since.
    DeallocateBehaviourList();
    DynBlock_InitPool();
    WorldScale = 1.0;
    holder_ = std::make_unique<Chunk_With_Children>(nullptr, "TESTHOLD");
  }
  void TearDown() override {
    DeallocateBehaviourList();
    ObjectWorld::TearDown();
    holder_.reset();
    LevelPool_FreeAll();
  }
  // An ALTLOCAT of group with locations at x = xs[i].
  Chunk* Locations(int32_t group, const std::vector<int32_t>& xs) {
    auto* c = new Object_Alternate_Locations_Chunk(holder_.get());
    c->value1 = group;
    for (int32_t x : xs) {
      Alternate_Location l;
      l.position = {x, 0, 0};
      l.orientation.w = 1.0f;
      c->locations.push_back(l);
    }
    return c;
  }
  // An inanimate object's entry placed at x; its template.
  InanimateTemplate* AddProp(int32_t x, Chunk* locations = nullptr, uint32_t flags = 0, const char* name = "prop") {
    auto* t = static_cast<InanimateTemplate*>(LevelPool_Alloc(sizeof(InanimateTemplate)));
    t->Position = {x, 0, 0};
    StrategyBlockName n;
    std::memcpy(n.bytes, name, std::strlen(name) < 8 ? std::strlen(name) : 8);
    AddToBehaviourList(name, n, 39, t, 7, locations, flags);
    return t;
  }
  std::unique_ptr<Chunk_With_Children> holder_;
};

TEST_F(BehaviourList, ObjectsOfOneGroupShareTheRollOfThePass) {
  InanimateTemplate* a = AddProp(0, Locations(3, {1, 2, 3}));
  InanimateTemplate* b = AddProp(0, Locations(3, {10, 20, 30}));
  for (int pass = 0; pass < 10; ++pass) {
    CreateBehaviourObjects();
    EXPECT_EQ(a->Position.x * 10, b->Position.x);
    EXPECT_EQ(LocationGroupRolls_Count(), 0);
    StrategyBlock_DestroyAll();
  }
}

TEST_F(BehaviourList, EveryPassRollsAfresh) {
  InanimateTemplate* a = AddProp(0, Locations(3, {1, 2, 3}));
  std::vector<bool> seen(4);
  for (int pass = 0; pass < 40; ++pass) {
    CreateBehaviourObjects();
    seen[size_t(a->Position.x)] = true;
    StrategyBlock_DestroyAll();
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

TEST_F(BehaviourList, OneLocationKeepsTheTemplatesPlace) {
  InanimateTemplate* a = AddProp(77, Locations(0, {5}));
  CreateBehaviourObjects();
  EXPECT_EQ(a->Position.x, 77);
  EXPECT_EQ(BehaviourList_At(0)->NumLocations, 0);
}

TEST_F(BehaviourList, DifficultyBitsOptOutOfTheirGroups) {
  struct Case {
    uint32_t flags;
    int difficulty;
    bool made;
  } cases[] = {
      {0, 0, true},           {0, 3, true},           {1u << 22, 3, false}, {1u << 22, 2, false},
      {1u << 20, 3, true},    {1u << 20, 0, false},   {1u << 21, 1, false}, {1u << 21, 0, true},
      {7u << 20, 9, true},    {0x8000, 1, true},
  };
  for (const Case& c : cases) {
    AddProp(0, nullptr, c.flags);
    Kez.Difficulty = c.difficulty;
    CreateBehaviourObjects();
    EXPECT_EQ(NumActiveStrategyBlocks, c.made ? 1 : 0) << std::hex << c.flags << " at " << c.difficulty;
    StrategyBlock_DestroyAll();
    DeallocateBehaviourList();
  }
}

TEST_F(BehaviourList, NetworkGamesLeaveOutOzrakNpcsUnlessNpcsAreAllowed) {
  struct Case {
    int network;
    bool npcsAllowed;
    int type;
    bool made;
  } cases[] = {{0, false, 4, true}, {1, false, 4, false}, {2, false, 4, false},
               {1, true, 4, true},  {1, false, 9, true},  {1, false, 7, true}};
  for (const Case& c : cases) {
    AddToBehaviourList(nullptr, StrategyBlockName{}, c.type, nullptr, -1, nullptr, 0);
    Kez.NetworkMode = c.network;
    Kez.StateFlags = c.npcsAllowed ? NetworkGameHasNpcs : 0;
    CreateBehaviourObjects();
    EXPECT_EQ(NumActiveStrategyBlocks, c.made ? 1 : 0) << c.network << " " << c.npcsAllowed << " " << c.type;
    StrategyBlock_DestroyAll();
    DeallocateBehaviourList();
  }
}

TEST_F(BehaviourList, ObjectsAreMadeInListOrderAsPersistentLevelObjects) {
  AddProp(0, nullptr, 0, "first");
  AddProp(0, nullptr, 0, "second");
  CreateBehaviourObjects();
  ASSERT_EQ(NumActiveStrategyBlocks, 2);
  StrategyBlock* first = ActiveStrategyBlocks[0];
  EXPECT_STREQ(first->Name.bytes, "first");
  EXPECT_STREQ(first->NameText, "first");
  EXPECT_EQ(first->BehaviourType, 39);
  EXPECT_EQ(first->ShapeIndex, 7);
  EXPECT_TRUE(first->ObjectFlags & ObFlag_Persistent);
  EXPECT_STREQ(ActiveStrategyBlocks[1]->Name.bytes, "second");
}

TEST_F(BehaviourList, ALevelLargerThanThePoolStopsWithALogLine) {
  std::strcpy(CurrentLevelName, "bigtemple");
  for (int i = 0; i < MaxStrategyBlocks + 5; ++i) AddProp(i);
  CreateBehaviourObjects();
  EXPECT_EQ(NumActiveStrategyBlocks, MaxStrategyBlocks);
  EXPECT_TRUE(kez_test::SpineLogged("LEVEL: bigtemple has 1005 objects, only 1000 made"));
  CurrentLevelName[0] = 0;
}

TEST_F(BehaviourList, LocationsAreScaledAndTheGroupCopied) {
  WorldScale = 2.5;
  AddProp(0, Locations(6, {3, 4}));
  const BehaviourBlockData* e = BehaviourList_At(0);
  ASSERT_EQ(e->NumLocations, 2);
  EXPECT_EQ(e->LocationGroup, 6);
  EXPECT_EQ(e->Positions[0].x, 7);
  EXPECT_EQ(e->Positions[1].x, 10);
  EXPECT_EQ(e->Orientations[1].x, 0);
}

}  // namespace
