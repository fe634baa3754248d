// The strategy block pool: taking and returning, names, destroyed names,
// end-of-frame removal and the lift carry list.
#include "kez/strategy.h"

#include "kez/bh_inanimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/dynblocks.h"
#include "net/netmsg.h"
#include "support/object_world.h"
#include "win95/mem.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

using namespace kez_test;

namespace {

using StrategyPool = ObjectWorld;

// Copies the live part of the global array, entries 0 to NumActiveStrategyBlocks - 1, so a test
// can compare or sort the entries without disturbing the pool's own order.
std::vector<StrategyBlock*> ActiveList() {
  return std::vector<StrategyBlock*>(ActiveStrategyBlocks, ActiveStrategyBlocks + NumActiveStrategyBlocks);
}

// Takes ints so that callers can write plain numbers without narrowing errors. The loop does not
// check the length, so the list must not hold more values than bytes has room for.
StrategyBlockName NameOf(std::initializer_list<int> bytes) {
  StrategyBlockName n;
  int i = 0;
  for (int b : bytes) n.bytes[i++] = static_cast<char>(b);
  return n;
}

TEST_F(StrategyPool, TakesFromTheLastRecordDownAndRefusesTheThousandAndFirst) {
  EXPECT_EQ(StrategyBlock_Take(), StrategyBlock_PoolRecord(999));
  EXPECT_EQ(StrategyBlock_Take(), StrategyBlock_PoolRecord(998));
  // Starts at 2 because two records are already out. With the expected limit of 1000 this makes
  // 998 more takes, and the one after the loop must fail.
  for (int i = 2; i < MaxStrategyBlocks; ++i) ASSERT_NE(StrategyBlock_Take(), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, 1000);
  EXPECT_EQ(StrategyBlock_Take(), nullptr);
  // An entry from the middle of a full pool: once returned it is the one free record, so the next
  // take has to hand back the same pointer. The 39 planted in it shows whether taking wipes old
  // contents.
  StrategyBlock* back = ActiveStrategyBlocks[500];
  back->BehaviourType = 39;
  ASSERT_EQ(StrategyBlock_Return(back), 0);
  StrategyBlock* again = StrategyBlock_Take();
  EXPECT_EQ(again, back);
  EXPECT_EQ(again->BehaviourType, 0);  // zeroed on taking
}

TEST_F(StrategyPool, ReturnMovesTheLastEntryIntoTheGapAndRefusesStrangers) {
  StrategyBlock* a = StrategyBlock_Take();
  StrategyBlock* b = StrategyBlock_Take();
  StrategyBlock* c = StrategyBlock_Take();
  // The list is a, b, c. Returning a copies the last entry, c, into index 0 and shortens the list,
  // which gives c, b. Code that holds an index across a return therefore finds a different object
  // there.
  EXPECT_EQ(StrategyBlock_Return(a), 0);
  EXPECT_EQ(ActiveList(), (std::vector<StrategyBlock*>{c, b}));

  // The rows run against one pool, so their order matters. The stranger never came from the pool,
  // a has already gone back, and c is accepted once and refused the second time, which leaves the
  // count at 0 and not below it.
  StrategyBlock stranger = {};
  const struct {
    StrategyBlock* sb;
    int expected;
  } cases[] = {{nullptr, -1}, {&stranger, -1}, {a, -1}, {b, 0}, {c, 0}, {c, -1}};
  for (const auto& k : cases) EXPECT_EQ(StrategyBlock_Return(k.sb), k.expected);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
}

// The counter is stored low byte first: 0x123456 puts 0x56, 0x34 and 0x12 into bytes 4, 5 and 6.
// After 0xFFFFFF it goes to 1, so the three counter bytes are never all zero. Byte 7 tells apart
// names made by different machines, and bytes 0 to 3 stay as they were.
TEST_F(StrategyPool, RunTimeNamesCountInBytesFourToSixAndWrapToOne) {
  StrategyBlock* sb = StrategyBlock_Take();
  std::memcpy(sb->Name.bytes, "ABCD", 4);
  const struct {
    int32_t counterBefore;
    int network;
    int32_t counterAfter;
    uint8_t owner;
  } cases[] = {
      {0, 0, 1, 1},
      {0x123455, 0, 0x123456, 1},
      {0xFFFFFE, 0, 0xFFFFFF, 1},
      {0xFFFFFF, 0, 1, 1},
      {41, 1, 42, 12},  // 10 + the local player's slot
  };
  // The local player sits in slot 2 of the network game.
  const DPID savedId = LocalDPID;
  // LocalDPID and the slot are globals shared with other tests, so both are put back after the
  // loop. The matching id of 5 is what makes slot 2 the local player's.
  LocalDPID = 5;
  NetGame.Slots[2].DPID = 5;
  for (const auto& k : cases) {
    StrategyBlockNameCounter = k.counterBefore;
    Kez.NetworkMode = k.network;
    StrategyBlock_NewName(sb);
    EXPECT_EQ(StrategyBlockNameCounter, k.counterAfter);
    EXPECT_EQ(std::memcmp(sb->Name.bytes, "ABCD", 4), 0);
    // The cast matters where char is signed: after 0xFFFFFF the stored byte would read as -1 and
    // not equal 255.
    EXPECT_EQ(static_cast<uint8_t>(sb->Name.bytes[4]), k.counterAfter & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(sb->Name.bytes[5]), (k.counterAfter >> 8) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(sb->Name.bytes[6]), (k.counterAfter >> 16) & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(sb->Name.bytes[7]), k.owner);
  }
  NetGame.Slots[2].DPID = 0;
  LocalDPID = savedId;
}

TEST_F(StrategyPool, FindByNameSearchesFromTheLastEntryAndIgnoresTheZeroName) {
  StrategyBlock* first = StrategyBlock_Take();
  StrategyBlock* other = StrategyBlock_Take();
  StrategyBlock* second = StrategyBlock_Take();
  // Two objects share a name on purpose. The one taken later must be found, which shows that the
  // search runs from the end of the list. The lookup below with a final 1 differs in the eighth
  // byte alone and must miss.
  first->Name = second->Name = NameOf({1, 2, 3, 4, 5, 6, 7, 0});
  other->Name = NameOf({9});
  EXPECT_EQ(StrategyBlock_FindByName(NameOf({1, 2, 3, 4, 5, 6, 7, 0})), second);
  EXPECT_EQ(StrategyBlock_FindByName(NameOf({9})), other);
  EXPECT_EQ(StrategyBlock_FindByName(NameOf({1, 2, 3, 4, 5, 6, 7, 1})), nullptr);
  // A freshly taken record has an all-zero name, so a plain comparison would match it. The lookup
  // must still answer null, or every unnamed object would be found by a blank name.
  StrategyBlock* unnamed = StrategyBlock_Take();
  (void)unnamed;
  EXPECT_EQ(StrategyBlock_FindByName(StrategyBlockName{}), nullptr);
}

TEST_F(StrategyPool, ADestroyedLevelObjectKeepsItsRecordUntilDestroyAll) {
  StrategyBlock* door = MakeObject(39);
  door->Name = NameOf({7, 7, 7});
  // This flag marks the object as one whose destruction must be remembered. Destroy then takes it
  // off the active list but holds on to the record, with its name, as a marker.
  door->ObjectFlags |= ObFlag_Persistent;
  // The object takes over this allocation. Destroy must leave DataPtr null, and the test does not
  // free the block itself.
  door->DataPtr = AllocMem(sizeof(InanimateData));
  ASSERT_EQ(StrategyBlock_Destroy(door), 0);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  EXPECT_TRUE(door->ObjectFlags & ObFlag_DestroyedName);
  EXPECT_EQ(door->BehaviourType, 39);  // not cleared: it stands for its name
  EXPECT_EQ(door->DataPtr, nullptr);
  EXPECT_EQ(StrategyBlock_FindByName(NameOf({7, 7, 7})), nullptr);

  // Only 999 records can be taken while the name is held.
  int taken = 0;
  // Empties the pool. One of the 1000 records is held by the destroyed door, so 999 come out and
  // none may be the door, since reusing it would lose the remembered name.
  while (StrategyBlock* sb = StrategyBlock_Take()) {
    EXPECT_NE(sb, door);
    ++taken;
  }
  EXPECT_EQ(taken, 999);

  // Releases the active objects and the held names together. The door's flags and name are wiped,
  // and the count below is back to the full 1000.
  StrategyBlock_DestroyAll();
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  EXPECT_FALSE(door->ObjectFlags & (ObFlag_DestroyedName | ObFlag_Persistent));
  EXPECT_TRUE(StrategyBlockName_IsZero(door->Name));
  taken = 0;
  while (StrategyBlock_Take()) ++taken;
  EXPECT_EQ(taken, 1000);
}

TEST_F(StrategyPool, ClearKeepsTheNameDynamicsStatusAndToughnessBitsFiveAndSix) {
  StrategyBlock* sb = MakeObject(54);
  DynBlock dyn = {};
  StrategyBlockName name = sb->Name;
  sb->DynPtr = &dyn;
  sb->Integrity = 300;
  // Odd values go in so that survivors stand out. Health and armour must drop to 0, the status of
  // 1 must stay, and toughness 0xFF must come out as 0x60, which is bits 5 and 6 (0x20 + 0x40).
  sb->Damage = {10 * ONE_FIXED, 2 * ONE_FIXED, 1, 0xFF};
  // Sets the low six bits and 0x40. Clearing must drop the six and leave 0x40, so a flag's bit
  // position decides whether it outlives a clear.
  sb->ObjectFlags = 0x3F | 0x40;
  sb->ShapeIndex = 12;
  sb->NearFarManaged = 1;
  StrategyBlock_Clear(sb);
  EXPECT_EQ(sb->BehaviourType, 0);
  EXPECT_EQ(sb->Integrity, 0);
  EXPECT_EQ(sb->Damage.Health, 0);
  EXPECT_EQ(sb->Damage.Armour, 0);
  EXPECT_EQ(sb->Damage.Status, 1u);
  EXPECT_EQ(sb->Damage.ToughnessFlags, 0x60u);
  EXPECT_EQ(sb->ObjectFlags, 0x40u);
  EXPECT_EQ(sb->ShapeIndex, 0);
  EXPECT_EQ(sb->NearFarManaged, 0);
  EXPECT_EQ(sb->DynPtr, &dyn);
  EXPECT_TRUE(StrategyBlockName_Equal(sb->Name, name));
  // dyn is a local variable and not a pool block, so the object, which is still active, must let
  // go of it before the test returns.
  sb->DynPtr = nullptr;
}

TEST_F(StrategyPool, TakeLinkedLinksTheModuleBothWaysAndMarksAMissingDisplayBlock) {
  Module module = {};
  MapBlock map = {};
  // No display block is given, so the object must be flagged as lacking one. The module and the
  // object must point at each other, because either side may be used to reach the other.
  StrategyBlock* withoutBlock = StrategyBlock_TakeLinked(&module, &map, nullptr);
  ASSERT_NE(withoutBlock, nullptr);
  EXPECT_EQ(withoutBlock->AssociatedModule, &module);
  EXPECT_EQ(module.SBptr, withoutBlock);
  EXPECT_EQ(withoutBlock->DisplayTemplate, &map);
  EXPECT_TRUE(withoutBlock->ObjectFlags & ObFlag_NoOwnDisplayBlock);

  DisplayBlock* block = DisplayBlock_Alloc();
  // A null module is accepted here. With a display block supplied the link is made in both
  // directions and the flag stays clear.
  StrategyBlock* linked = StrategyBlock_TakeLinked(nullptr, &map, block);
  EXPECT_EQ(linked->DisplayPtr, block);
  EXPECT_EQ(block->Strategy, linked);
  EXPECT_FALSE(linked->ObjectFlags & ObFlag_NoOwnDisplayBlock);
}

// End-of-frame removal: which entries survive for a pattern of marks.
TEST_F(StrategyPool, RemoveMarkedDestroysEveryMarkedEntryOnce) {
  // Static so that the lambda can count without capturing anything. It also outlives a row, which
  // is why it is set to 0 again for each pattern.
  static int cleanUps;
  BehaviourTable[40].Destroy = [](StrategyBlock*) { ++cleanUps; };
  const struct {
    const char* marks;  // one letter per object, in taking order: x marked
  } cases[] = {{"xxxxxxxx"}, {"x.x.x.x."}, {".......x"}, {"x......."}, {"........"}, {".xx..xx."}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.marks);
    // Clears the survivors of the previous row. This runs their clean-ups too, so the counter is
    // reset after it and not before.
    StrategyBlock_DestroyAll();
    cleanUps = 0;
    std::vector<StrategyBlock*> keep;
    int marked = 0;
    for (const char* m = k.marks; *m; ++m) {
      StrategyBlock* sb = MakeObject(40);
      if (*m == 'x') {
        StrategyBlock_MarkDestroyed(sb);
        ++marked;
      } else {
        keep.push_back(sb);
      }
    }
    // Removing an entry moves the last one into its place, so a walk that steps on after a removal
    // could skip a marked object. The all-x row and the rows with a marked last entry probe this.
    StrategyBlock_RemoveMarked();
    EXPECT_EQ(cleanUps, marked);
    std::vector<StrategyBlock*> left = ActiveList();
    // Removal changes the order of the list, so both sides are sorted and compared as sets of
    // pointers.
    std::sort(left.begin(), left.end());
    std::sort(keep.begin(), keep.end());
    EXPECT_EQ(left, keep);
  }
}

// The pending section loss of the kinds with a model, applied at the end of
// the frame: which cut is made, whether a number is drawn, and the message.
TEST_F(StrategyPool, PendingSectionLossCutsOrZeroesAndOnlyACorpseDrawsASeed) {
  // The hook returns the address of this one value for all the listed types, so the test can set
  // the loss beforehand and see afterwards that it was used up.
  static Fixed loss;
  for (int type : {4, 7, 8, 9, 10, 23, 57})
    BehaviourTable[type].PendingSectionLoss = [](StrategyBlock*, HModelSection**) { return &loss; };
  const struct {
    int type;
    Fixed value;
    int network;
    const char* call;  // the surgery expected, or null
    bool draws;
  } cases[] = {
      {57, 0, 0, nullptr, false},
      {57, 0x4000, 0, "HModel_SeverRandomSections", true},
      {57, -0x4000, 1, "HModel_ZeroRandomHealth", true},
      {4, 0x8000, 0, "HModel_SeverRandomSections", false},
      {23, -1, 0, "HModel_ZeroRandomHealth", false},
      {39, 0x8000, 0, nullptr, false},  // no section loss for this kind
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type);
    StrategyBlock_DestroyAll();
    SpineCalls.clear();
    Kez.NetworkMode = k.network;
    MakeObject(k.type);
    loss = k.value;
    // Detects a draw without hooking the generator. One number is noted from seed 99, the seed is
    // set again, and after the removal step the next number is the same unless something drew in
    // between.
    Random_InitFromTicks(99);
    int32_t undisturbed = Random_Next();
    Random_InitFromTicks(99);
    StrategyBlock_RemoveMarked();
    EXPECT_EQ(Random_Next() != undisturbed, k.draws);
    // A positive loss must sever sections and a negative one must zero health, while 0 does
    // neither. The -1 row shows that the sign decides and not the size.
    EXPECT_EQ(SpineCalled("HModel_SeverRandomSections"), k.call && std::string(k.call) == "HModel_SeverRandomSections");
    EXPECT_EQ(SpineCalled("HModel_ZeroRandomHealth"), k.call && std::string(k.call) == "HModel_ZeroRandomHealth");
    // The message is expected when a seed was drawn and a network game is on. Of these rows that
    // is type 57 with -0x4000.
    EXPECT_EQ(SpineCalled("NetMsg_AddHierarchyChange"), k.draws && k.network);
    // Type 39 has no hook, so nothing resets the loss and it keeps its 0x8000.
    if (k.type != 39) {
      EXPECT_EQ(loss, 0);
    }
  }
}

TEST_F(StrategyPool, DestroyAllDestroysEachObjectOnceWhenAClean_upDestroysAnother) {
  static int cleanUps;
  cleanUps = 0;
  // Destroying the first object also destroys the object after it.
  BehaviourTable[40].Destroy = [](StrategyBlock* sb) {
    ++cleanUps;
    // The nested call gets the object from entry 1, which fails the entry 0 test, so the nesting
    // stops after one level. DestroyAll must cope with the list shrinking by more than one entry
    // and still clean up each of the five once.
    if (sb == ActiveStrategyBlocks[0] && NumActiveStrategyBlocks > 1) StrategyBlock_Destroy(ActiveStrategyBlocks[1]);
  };
  for (int i = 0; i < 5; ++i) MakeObject(40);
  StrategyBlock_DestroyAll();
  EXPECT_EQ(cleanUps, 5);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
}

// ----------------------------------------------------------- lift carry

class LiftCarry : public ObjectWorld {
 protected:
  // The bounds are relative to WorldPosition, so the station being left covers x 8000 to 12000, y
  // -3000 to 0 and z -2000 to 2000 in the world. The other station differs on all three axes, so a
  // mix-up shows on any of them.
  void SetUp() override {
    ObjectWorld::SetUp();
    from.WorldPosition = {10000, 0, 0};
    to.WorldPosition = {0, -5000, 20000};
    for (Module* m : {&from, &to}) {
      m->MaxX = m->MaxZ = 2000;
      m->MinX = m->MinZ = -2000;
      m->MaxY = 0;
      m->MinY = -3000;
    }
  }
  // Carried links objects to DynBlocks that are locals of the test body. Those are gone by now, so
  // the pointers are cleared before the base class cleans up.
  void TearDown() override {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) ActiveStrategyBlocks[i]->DynPtr = nullptr;
    ObjectWorld::TearDown();
  }
  // The caller owns dyn and must keep it alive as long as the object or the carry list points at
  // it.
  StrategyBlock* Carried(int type, Vector at, DynBlock& dyn) {
    StrategyBlock* sb = MakeObject(type);
    dyn.Position = at;
    dyn.Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    sb->DynPtr = &dyn;
    return sb;
  }
  Module from = {}, to = {};
};

TEST_F(LiftCarry, CollectTakesOnlyPlayersStrictlyInsideTheStation) {
  DynBlock d[4] = {};
  StrategyBlock* player = Carried(1, {10500, -100, 300}, d[0]);
  // x = 12000 is exactly 10000 + MaxX. An inclusive comparison would carry this player as well and
  // make the count 2.
  Carried(1, {12000, -100, 0}, d[1]);  // on the box's edge
  Carried(9, {10000, -100, 0}, d[2]);  // not the player
  // The right type but no dynamics block, so there is no position to test. Collecting has to skip
  // it and not follow the null pointer.
  StrategyBlock* noDyn = MakeObject(1);
  (void)noDyn;
  LiftCarry_Collect(&from);
  ASSERT_EQ(LiftCarryCount, 1);
  EXPECT_TRUE(StrategyBlockName_Equal(LiftCarryList[0].Name, player->Name));
  EXPECT_EQ(LiftCarry_Contains(player), 1);
  EXPECT_EQ(LiftCarry_Contains(ActiveStrategyBlocks[1]), 0);
  // Its name is all zero and it was never collected. Unused or blank list entries must not count
  // as a match for it.
  StrategyBlock unnamed = {};
  unnamed.BehaviourType = 9;
  EXPECT_EQ(LiftCarry_Contains(&unnamed), 0);
  LiftCarry_Clear();
  EXPECT_EQ(LiftCarry_Contains(player), 0);
}

TEST_F(LiftCarry, DestroyingACarriedObjectKeepsItsBlocksButLeavesTheList) {
  static int cleanUps;
  cleanUps = 0;
  BehaviourTable[1].Destroy = [](StrategyBlock*) { ++cleanUps; };
  DynBlock dyn = {};
  StrategyBlock* player = Carried(1, {10000, -10, 0}, dyn);
  LiftCarry_Collect(&from);
  // The object leaves the active list, but its clean-up is not run and its dynamics block is not
  // returned, because LiftCarry_Restore hands that same block to the object's new record.
  EXPECT_EQ(StrategyBlock_Destroy(player), 0);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  EXPECT_EQ(cleanUps, 0);
  EXPECT_FALSE(SpineCalled("DynBlock_Return"));
  EXPECT_EQ(player->DynPtr, &dyn);
}

TEST_F(LiftCarry, TurnRotatesTheOffsetAndTheOrientationByQuarterTurns) {
  const struct {
    int quarters;
    Vector offset;  // from the station it left
    Vector expected;
  } cases[] = {
      {0, {1000, -100, 0}, {1000, -100, 0}},
      {1, {1000, -100, 0}, {0, -100, -1000}},
      {-1, {1000, -100, 0}, {0, -100, 1000}},
      {2, {1000, -100, 500}, {-1000, -100, -500}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.quarters);
    LiftCarry_Clear();
    DynBlock dyn = {};
    // Fills the list by hand, since the turn needs just a dynamics block to move. This avoids
    // setting up a player for each row.
    LiftCarryList[0].DynPtr = &dyn;
    LiftCarryCount = 1;
    dyn.Position = {from.WorldPosition.x + k.offset.x, from.WorldPosition.y + k.offset.y,
                    from.WorldPosition.z + k.offset.z};
    dyn.Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    // One quarter maps an offset (x, z) to (z, -x), so (1000, 0) becomes (0, -1000), and two
    // quarters negate both. Height is untouched. The result is added to the new station's
    // position.
    LiftCarry_Turn(&to, &from, k.quarters);
    // Allows a difference of one unit for fixed-point rounding.
    EXPECT_NEAR(dyn.Position.x, to.WorldPosition.x + k.expected.x, 1);
    EXPECT_NEAR(dyn.Position.y, to.WorldPosition.y + k.expected.y, 1);
    EXPECT_NEAR(dyn.Position.z, to.WorldPosition.z + k.expected.z, 1);
    // The object's first axis turns as its offset does.
    Angle a = (k.quarters * 1024) & 4095;
    // A quarter is 1024 of 4096 angle steps. The mask brings negative turns into range: -1 gives
    // -1024, which becomes 3072.
    EXPECT_EQ(dyn.Orientation.m11, CosineTable[a]);
    EXPECT_EQ(dyn.Orientation.m13, -SineTable[a]);
    EXPECT_EQ(dyn.Orientation.m22, ONE_FIXED);
    // dyn ends with this row, so the list must not keep its address.
    LiftCarryList[0].DynPtr = nullptr;
  }
}

TEST_F(LiftCarry, RestoreRetakesTheCopiesAndSettlesTheirMotion) {
  DynBlock dyn = {};
  StrategyBlock* player = Carried(1, {10000, -10, 0}, dyn);
  StrategyBlockName name = player->Name;
  dyn.Velocity = {5, 6, 7};
  dyn.Impulse = {1, 1, 1};
  dyn.Spin = {2, 2, 2};
  dyn.SpinImpulse = {3, 3, 3};
  dyn.PrevPosition = {1, 2, 3};
  LiftCarry_Collect(&from);
  // Empties the pool as a level change would. The list holds its own copy of the object, so the
  // restore below can rebuild it under the old name.
  StrategyBlock_DestroyAll();
  // A player is attached to whatever PlayerDisplayBlock points at, so a block has to exist before
  // the restore.
  PlayerDisplayBlock = DisplayBlock_Alloc();
  LiftCarry_Restore();
  ASSERT_EQ(NumActiveStrategyBlocks, 1);
  StrategyBlock* back = ActiveStrategyBlocks[0];
  EXPECT_TRUE(StrategyBlockName_Equal(back->Name, name));
  EXPECT_EQ(back->DynPtr, &dyn);
  EXPECT_EQ(back->DisplayPtr, PlayerDisplayBlock);
  EXPECT_EQ(PlayerDisplayBlock->Strategy, back);
  EXPECT_EQ(PlayerDisplayBlock->Position.x, dyn.Position.x);
  // The old previous position of (1, 2, 3) must be replaced by the current one, or the first step
  // would see a jump from there to x = 10000.
  EXPECT_EQ(dyn.PrevPosition.x, dyn.Position.x);
  EXPECT_EQ(dyn.PrevPosition.y, dyn.Position.y);
  for (const Vector* v : {&dyn.Velocity, &dyn.Impulse, &dyn.Spin, &dyn.SpinImpulse})
    EXPECT_TRUE(v->x == 0 && v->y == 0 && v->z == 0);
}

TEST_F(LiftCarry, RestoreWithAFullPoolStopsWithAWarning) {
  DynBlock dyn = {};
  Carried(1, {10000, -10, 0}, dyn);
  LiftCarry_Collect(&from);
  // Takes the 999 records left beside the carried player. The restore then finds none free and
  // must give up with a warning, leaving the count at 1000.
  while (StrategyBlock_Take()) {
  }
  LiftCarry_Restore();
  EXPECT_EQ(NumActiveStrategyBlocks, 1000);
  EXPECT_TRUE(SpineLogged("WARNING: lift carry"));
}

}  // namespace
