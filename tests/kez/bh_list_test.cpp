// The behaviour list: difficulty bits, alternate locations with one roll per
// group and pass, the network rule for NPCs and the objects made.
#include "kez/bh_list.h"

#include <gtest/gtest.h>

#include "kez/dynblocks.h"
#include "npc/bh_clutch.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_pargen.h"
#include "npc/bh_queen.h"
#include "kez/bh_sentry.h"
#include "kez/bh_sound.h"
#include "npc/bh_vorr.h"

#include <cstring>
#include <functional>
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

// Fills the behaviour list with entries and checks which objects CreateBehaviourObjects makes from
// them, and where. AddProp and Locations build an entry's template and its alternate places. A
// pass over the list then filters entries by difficulty and network mode, rolls a location for
// each group and writes the chosen place into the template, which is where the tests read it. The
// list outlasts a pass, so tests destroy the objects between passes and empty the list when they
// need new entries.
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
    // The list goes first and the pool last, because the templates its entries point to are pool
    // memory.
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
    // The template is returned because a chosen location is written into it, so tests can read the
    // result there.
    auto* t = static_cast<InanimateTemplate*>(LevelPool_Alloc(sizeof(InanimateTemplate)));
    t->Position = {x, 0, 0};
    StrategyBlockName n;
    // At most eight characters are copied, and a name that long has no terminator.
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
    // The second list is ten times the first, so equal rolls keep this ratio: the middle place
    // gives 2 and 20. Two separate rolls would agree by luck in all ten passes only about once in
    // 59049 runs.
    EXPECT_EQ(a->Position.x * 10, b->Position.x);
    // The group's roll is dropped at the end of the pass, which lets the next pass roll again.
    EXPECT_EQ(LocationGroupRolls_Count(), 0);
    StrategyBlock_DestroyAll();
  }
}

TEST_F(BehaviourList, EveryPassRollsAfresh) {
  InanimateTemplate* a = AddProp(0, Locations(3, {1, 2, 3}));
  // Indexed by x, which runs from 1 to 3, so slot 0 stays unused.
  std::vector<bool> seen(4);
  // With even rolls, forty passes miss one of the three places only about once in four million
  // runs.
  for (int pass = 0; pass < 40; ++pass) {
    CreateBehaviourObjects();
    seen[size_t(a->Position.x)] = true;
    StrategyBlock_DestroyAll();
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

TEST_F(BehaviourList, OneLocationKeepsTheTemplatesPlace) {
  // A single location leaves nothing to roll, so it is not stored and x stays 77 instead of
  // becoming 5.
  InanimateTemplate* a = AddProp(77, Locations(0, {5}));
  CreateBehaviourObjects();
  EXPECT_EQ(a->Position.x, 77);
  EXPECT_EQ(BehaviourList_At(0)->NumLocations, 0);
}

TEST_F(BehaviourList, DifficultyBitsOptOutOfTheirGroups) {
  // Bit 20 leaves an object out at difficulty 0, bit 21 at 1, and bit 22 at both 2 and 3. A
  // difficulty of 9 belongs to none of these, so the object is made even with all three bits set,
  // and 0x8000 has no say here.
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
    // The list must go as well as the objects, or the next case would also judge this one's entry.
    DeallocateBehaviourList();
  }
}

TEST_F(BehaviourList, NetworkGamesLeaveOutOzrakNpcsUnlessNpcsAreAllowed) {
  // Outside a network game type 4 is made; in modes 1 and 2 it is left out unless NPCs are
  // allowed. Types 9 and 7 are made in mode 1 even without that permission.
  struct Case {
    int network;
    bool npcsAllowed;
    int type;
    bool made;
  } cases[] = {{0, false, 4, true}, {1, false, 4, false}, {2, false, 4, false},
               {1, true, 4, true},  {1, false, 9, true},  {1, false, 7, true}};
  // The list's own choice: the kinds' set-ups (which need their records and
  // models) are left out.
  for (int type : {4, 7, 9}) BehaviourTable[type].Init = [](StrategyBlock*, void*) -> void* { return nullptr; };
  for (const Case& c : cases) {
    AddToBehaviourList(nullptr, StrategyBlockName{}, c.type, nullptr, -1, nullptr, 0);
    Kez.NetworkMode = c.network;
    Kez.StateFlags = c.npcsAllowed ? NetworkGameHasNpcs : 0;
    CreateBehaviourObjects();
    EXPECT_EQ(NumActiveStrategyBlocks, c.made ? 1 : 0) << c.network << " " << c.npcsAllowed << " " << c.type;
    StrategyBlock_DestroyAll();
    DeallocateBehaviourList();
  }
  // Puts the real set-up functions back in place of the stubs, which would otherwise stay in the
  // global table for later tests.
  BehaviourTable_Reset();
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
  // Five more than the pool holds: with 1000 blocks that gives the 1005 in the log line. The pass
  // stops at the full pool and keeps the objects already made.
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
  // 3 times 2.5 is 7.5, which is cut to 7, not rounded; 4 times 2.5 is exactly 10.
  EXPECT_EQ(e->Positions[0].x, 7);
  EXPECT_EQ(e->Positions[1].x, 10);
  EXPECT_EQ(e->Orientations[1].x, 0);
}

// Every kind with alternate locations takes the chosen one: its position,
// and its orientation in the form its record keeps.
TEST_F(BehaviourList, EveryKindWithLocationsIsPlacedAtTheChosenOne) {
  const Vector at{1000, -50, 300};
  // Two locations at one place, a quarter turn about y: the roll cannot matter.
  auto locations = [&] {
    auto* c = new Object_Alternate_Locations_Chunk(holder_.get());
    // Two are needed because a single location is not stored and nothing would be chosen.
    for (int i = 0; i < 2; ++i) {
      Alternate_Location l;
      l.position = {at.x, at.y, at.z};
      // Equal y and w parts of 0.7071 are the sine and cosine of 45 degrees, half of the 90 degree
      // turn.
      l.orientation.y = 0.70710678f;
      l.orientation.w = 0.70710678f;
      c->locations.push_back(l);
    }
    return c;
  };
  auto same = [](const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  struct Case {
    int type;
    size_t bytes;
    // Whether the record holds the entry's place and orientation e.
    std::function<bool(void*, const Euler&)> placed;
  };
  const Case cases[] = {
      {4, sizeof(OzrakTemplate), [&](void* t, const Euler& e) {
         auto* o = static_cast<OzrakTemplate*>(t);
         // Only the turn about y is compared for this record.
         return same(o->Position, at) && o->Orientation.y == e.y;
       }},
      {5, sizeof(QueenTemplate), [&](void* t, const Euler&) { return same(static_cast<QueenTemplate*>(t)->Position, at); }},
      {6, sizeof(ClutcherTemplate), [&](void* t, const Euler&) { return same(static_cast<ClutcherTemplate*>(t)->Position, at); }},
      {7, sizeof(VorrakLevelTemplate), [&](void* t, const Euler&) { return same(static_cast<VorrakLevelTemplate*>(t)->Position, at); }},
      {62, sizeof(VorrakLevelTemplate), [&](void* t, const Euler&) { return same(static_cast<VorrakLevelTemplate*>(t)->Position, at); }},
      {8, sizeof(MekraxLevelTemplate), [&](void* t, const Euler& e) {
         auto* m = static_cast<MekraxLevelTemplate*>(t);
         return same(m->Position, at) && m->Orientation.y == e.y;
       }},
      {9, sizeof(MarineTemplate), [&](void* t, const Euler& e) {
         auto* m = static_cast<MarineTemplate*>(t);
         // The guard point is worked out from the place and orientation, so it has to move along
         // with the position.
         return same(m->Position, at) && same(m->GuardPoint, MarineGuardPoint(at, e));
       }},
      {19, sizeof(SentryGunTemplate), [&](void* t, const Euler& e) {
         auto* g = static_cast<SentryGunTemplate*>(t);
         return same(g->Position, at) && g->Orientation.x == e.x && g->Orientation.y == e.y && g->Orientation.z == e.z;
       }},
      {21, sizeof(GeneratorTemplate), [&](void* t, const Euler&) { return same(static_cast<GeneratorTemplate*>(t)->Position, at); }},
      {52, sizeof(PlacedSoundTemplate), [&](void* t, const Euler&) { return same(static_cast<PlacedSoundTemplate*>(t)->Position, at); }},
      {67, sizeof(ParticleGeneratorTemplate), [&](void* t, const Euler& e) {
         auto* g = static_cast<ParticleGeneratorTemplate*>(t);
         // This record keeps a matrix instead of angles. The bytes are compared exactly, so the
         // expected one is built from the Euler angles and then transposed, in that order.
         Matrix m;
         Matrix_FromEuler(&e, &m);
         Matrix_Transpose(&m);
         return same(g->Position, at) && std::memcmp(&g->Orientation, &m, sizeof m) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    void* t = LevelPool_Alloc(c.bytes);
    // Cleared so that leftover pool contents cannot pass for a chosen place.
    std::memset(t, 0, c.bytes);
    AddToBehaviourList("npc", StrategyBlockName{}, c.type, t, 0, locations(), 0);
    // Entries from earlier cases stay in the list, so the new one is the last.
    BehaviourBlockData* entry = BehaviourList_At(BehaviourList_Count() - 1);
    ASSERT_EQ(entry->NumLocations, 2);
    // With a zero angle the orientation checks would pass on a cleared record that was never
    // written.
    ASSERT_NE(entry->Orientations[0].y, 0);
    // Called directly, so no object is made and the kinds' own set-ups do not run.
    ChooseAlternateLocation(entry);
    EXPECT_TRUE(c.placed(t, entry->Orientations[0]));
  }
}

}  // namespace
