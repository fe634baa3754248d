// Object set-ups by strategy: which behaviour each strategy makes and the
// values its set-up record derives.
#include "kez/win95/objsetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/stratchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "npc/bh_gener.h"
#include "kez/bh_hazard.h"
#include "kez/bh_list.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_sentry.h"
#include "kez/bh_sound.h"
#include "npc/bh_vorr.h"
#include "kez/mission.h"
#include "kez/gameflow.h"
#include "kez/win95/lofcopy.h"
#include "support/level_fixture.h"
#include "win95/levelpool.h"

namespace {

// Each test builds objects with strategies in a chunk tree, runs a set-up function on them and
// reads the result back from the behaviour list: the entry's type first, then its template record.
class ObjectSetups : public ::testing::Test {
 protected:
  void SetUp() override {
    DeallocateBehaviourList();  // entries counted here are this test's own
    file_ = kez_test::NewLevelTree();
    // With a scale of 1 the positions and ranges in the records equal those in the chunks. A test
    // that changes it has to put it back before its next set-up.
    WorldScale = 1.0;
    Kez = GameState{};
    module_ = Module{};
    // The label contains zero bytes, so it is copied by length; a string copy would stop after the
    // first byte.
    std::memcpy(module_.Label, "\x05\x00\x01\x00", 4);
  }
  // The entries are dropped while the pool's memory is still there, and only then is the pool
  // freed.
  void TearDown() override {
    DeallocateBehaviourList();
    LevelPool_FreeAll();
  }
  // An object with OBJHEAD1 flags and, when code is not 0, a strategy of that code.
  Object_Chunk* Object(uint32_t flags, int32_t code, TableStrategy** strategy = nullptr, int32_t firstWord = 0) {
    Object_Chunk* o = kez_test::AddObject(file_.get(), nullptr, ++index_, int32_t(flags), ChunkVector{100, 200, 300});
    // Makes the orientation a unit quaternion with no turn.
    o->record.orientation.w = 1.0f;
    StrategyBlockName id;
    std::memcpy(id.bytes, &firstWord, 4);
    // The second half of the identifier is the running index, so objects that share a first word
    // still have different names. It relies on index_ having been raised when the object was added
    // above.
    std::memcpy(id.bytes + 4, &index_, 4);
    o->SetObjectId(id);
    if (code) {
      auto* project = new Object_Project_Data_Chunk(o);
      auto* chunk = new KEZ_Strategy_Chunk(project);
      chunk->Strategy = MakeStrategy(code);
      // The pointer leads into the object's own strategy, so a test fills in the fields after this
      // call and before the set-up. With code 0 the caller's pointer is left as it was.
      if (strategy) *strategy = StrategyAs<TableStrategy>(chunk->Strategy.get());
    }
    return o;
  }
  int Entries() { return BehaviourList_Count(); }
  // Gives 0 for an empty list, which the case tables use to mean that no entry was made.
  int LastType() { return Entries() ? BehaviourList_At(Entries() - 1)->BehaviourType : 0; }
  template <class T>
  T* LastRecord() {
    // Neither the count nor the type is checked: call it only after LastType() has shown an entry
    // of the type that belongs to T.
    return static_cast<T*>(BehaviourList_At(Entries() - 1)->Template);
  }

  std::unique_ptr<File_Chunk> file_;
  Module module_;
  int index_ = 0;
};

// Without a strategy a morph wins over an animation, giving type 12 and not 15. For code 50 the
// flag 2 and a morph are both needed for an entry, and adding 8 turns type 12 into 13. Code 59
// needs a morph too, while 51 and 64 do not.
TEST_F(ObjectSetups, ModuleStrategiesChooseTheirBehaviour) {
  struct Case {
    int32_t code;       // 0: no strategy
    int32_t doorFlags;  // for 50
    bool morphs;
    bool animated;
    int type;  // 0: no entry
  } cases[] = {
      {0, 0, true, true, 12},   {0, 0, false, true, 15},  {0, 0, false, false, 0},
      {50, 2 | 8, true, false, 13}, {50, 2, true, false, 12}, {50, 0, true, false, 0},
      {50, 2, false, false, 0}, {51, 0, false, false, 17}, {59, 0, true, false, 14},
      {59, 0, false, false, 0}, {64, 0, false, false, 51}, {62, 0, true, false, 0},
  };
  for (const Case& c : cases) {
    // Emptied for each case, or a case that makes no entry would report the type of the one
    // before.
    DeallocateBehaviourList();
    TableStrategy* s = nullptr;
    Object_Chunk* o = Object(0, c.code, &s);
    // The pointer is only set when there is a strategy, so the flags are written for code 50
    // alone.
    if (c.code == 50) s->fields[0].value = c.doorFlags;
    // An index of -1 stands for a module without that animation or morph.
    SetupModuleStrategy(o, 4, c.animated ? 9 : -1, c.morphs ? 5 : -1, &module_);
    EXPECT_EQ(LastType(), c.type) << c.code << " flags " << c.doorFlags << " morph " << c.morphs;
  }
}

// The speed is 0xA0000 divided by the setting, rounded down: 5 gives 0x20000, 3 gives 0x35555 and
// 255 gives 0xA0A. A setting of 0 is not divided by but takes the default, 0x10000 for opening and
// 0x20000 for closing.
TEST_F(ObjectSetups, DoorSpeedsComeFromTheStrategyBytes) {
  struct Case {
    int opening, closing;
    Fixed openSpeed, closeSpeed;
  } cases[] = {{5, 0, 0x20000, 0x20000}, {0, 5, 0x10000, 0x20000}, {1, 10, 0xA0000, 0x10000}, {3, 255, 0x35555, 0xA0A}};
  for (const Case& c : cases) {
    TableStrategy* s = nullptr;
    Object_Chunk* o = Object(0, 50, &s);
    // The flag 2 is what makes the door, and leaving out 8 keeps it at type 12, the type whose
    // record is read below.
    s->fields[0].value = 2 | 0x10 | 1;
    s->fields[1].value = c.opening;
    s->fields[2].value = c.closing;
    SetupModuleStrategy(o, 4, -1, 6, &module_);
    ASSERT_EQ(LastType(), 12);
    auto* t = LastRecord<ProximityDoorTemplate>();
    EXPECT_EQ(t->OpeningSpeed, c.openSpeed) << c.opening;
    EXPECT_EQ(t->ClosingSpeed, c.closeSpeed) << c.closing;
    EXPECT_EQ(t->DoorFlag, 1);
    EXPECT_EQ(t->MorphValue, 6);
    EXPECT_EQ(std::memcmp(t->ModuleSlot, module_.Label, 4), 0);
  }
  // Making the door also marks the module itself, so the set-up changes its module argument.
  EXPECT_TRUE(module_.Flags & 0x8000000);
  // Without a strategy a morphing module is a door with the default speeds.
  SetupModuleStrategy(Object(0, 0), 4, -1, 6, &module_);
  EXPECT_EQ(LastRecord<ProximityDoorTemplate>()->OpeningSpeed, 0x10000);
  EXPECT_EQ(LastRecord<ProximityDoorTemplate>()->ClosingSpeed, 0x20000);
}

TEST_F(ObjectSetups, LiftStationsShareTheGroupOfTheSmallestName) {
  // The second object has the smallest first word, 3, so its name should become the group's.
  // Neither the first nor the last is the smallest, so taking one by position would fail.
  const int32_t words[3] = {7, 3, 9};
  Object_Chunk* objects[3];
  // All three objects are made first, without strategies, because each station's strategy lists
  // the identifiers of the other two.
  for (int i = 0; i < 3; ++i) objects[i] = Object(0, 0, nullptr, words[i]);
  for (int i = 0; i < 3; ++i) {
    auto* project = new Object_Project_Data_Chunk(objects[i]);
    auto* chunk = new KEZ_Strategy_Chunk(project);
    chunk->Strategy = MakeStrategy(51);
    auto* lift = StrategyAs<LiftStrategy>(chunk->Strategy.get());
    for (int j = 0; j < 3; ++j)
      if (j != i) {
        // One record of one item for each other station; the station itself is not in its own
        // list.
        lift->fields[0].records.emplace_back(1);
        std::memcpy(lift->fields[0].records.back()[0].bytes, objects[j]->ObjectId().bytes, 8);
      }
    lift->fields[7].value = 44;
    // The stations are set up while later ones still have no strategy, so each must find the group
    // from the names in its own list and its own name, not from the other stations' data.
    SetupModuleStrategy(objects[i], 4, -1, -1, &module_);
  }
  ASSERT_EQ(Entries(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* t = static_cast<LiftTemplate*>(BehaviourList_At(i)->Template);
    EXPECT_TRUE(StrategyBlockName_Equal(t->GroupName, objects[1]->ObjectId())) << i;
    // Exactly one station may own the shared control block, and it is the one whose name the group
    // bears.
    EXPECT_EQ(t->OwnsControlBlock, i == 1 ? 1 : 0) << i;
    // The two listed stations and the station itself.
    EXPECT_EQ(t->StationCount, 3);
    EXPECT_EQ(t->LastWord, 44);
  }
}

// A prop needs 0x8000 and the bit of the player's species: 0x800 for species 0, 0x2000 for species
// 1 and 0x1000 for species 2. The third case has the right species bit but not 0x8000, and makes
// nothing.
TEST_F(ObjectSetups, PlacedPropsNeedTheMarkOfThePlayersSpecies) {
  struct Case {
    uint32_t flags;
    int species;
    bool made;
  } cases[] = {{0x8000 | 0x800, 0, true},   {0x8000 | 0x2000, 0, false}, {0x800, 0, false},
               {0x8000 | 0x2000, 1, true},  {0x8000 | 0x1000, 2, true},  {0x8000 | 0x800, 2, false}};
  for (const Case& c : cases) {
    Kez.PlayerSpecies = c.species;
    // Counts the difference because the list is not emptied between cases; entry 0 stays that of
    // the first case and is examined after the loop.
    const int before = Entries();
    SetupPlacedObject(Object(0x400 | c.flags, 0), 3);
    EXPECT_EQ(Entries() - before, c.made ? 1 : 0) << std::hex << c.flags << " species " << c.species;
  }
  auto* t = static_cast<InanimateTemplate*>(BehaviourList_At(0)->Template);
  EXPECT_EQ(t->Kind, 1);
  EXPECT_EQ(t->Strength, 2);
  EXPECT_EQ(t->DynamicsWord, 5);
  // The object's own y, unchanged since WorldScale is 1.
  EXPECT_EQ(t->Position.y, 200);
}

TEST_F(ObjectSetups, SimpleObjectsBecomePropsLitObjectsOrLights) {
  const uint32_t mark = 0x400 | 0x8000 | 0x800;
  TableStrategy* s = nullptr;
  SetupPlacedObject(Object(mark, 62, &s), 3);  // kind 0 by default
  s = nullptr;
  Object_Chunk* o = Object(mark, 62, &s);
  s->fields[0].value = 3;
  s->fields[1].value = 9;
  s->fields[2].value = 5;  // mass below 10
  // The word is signed in the strategy, so a value with its top bit set needs the cast.
  s->fields[3].value = int32_t(0x80000000u | 0x20);
  s->fields[4].value = 1;  // notify, but no target name
  SetupPlacedObject(o, 3);
  auto* prop = LastRecord<InanimateTemplate>();
  EXPECT_EQ(LastType(), 39);
  EXPECT_EQ(prop->Subtype, 16);
  // A mass of 5 gives 1 here, where the prop without a strategy in the test above has 5.
  EXPECT_EQ(prop->DynamicsWord, 1);
  EXPECT_EQ(prop->ExplosionKind, 2);
  EXPECT_EQ(prop->NotifyFlags, 0);

  o = Object(mark, 62, &s);
  // The same strategy code makes a different entry by its first word: type 39 for 3, type 68 for
  // 9.
  s->fields[0].value = 9;
  SetupPlacedObject(o, 3);
  EXPECT_EQ(LastType(), 68);

  // Runs the light with its flag 4 clear and set; the set flag adds 0x800 to the engine's light
  // flags, 0xC81 against 0x481.
  for (int bit2 : {0, 1}) {
    o = Object(mark, 62, &s);
    // It is the light chunk on the object that turns a simple object into a type 60 entry; the
    // strategy keeps its default values.
    auto* lit = new Placed_Object_Light_Chunk(o);
    lit->colour1 = 0x102030;
    lit->colour2 = 0x000000;
    lit->engine_flags = 0x10000;
    lit->flags = 1 | (bit2 << 2);
    lit->range = 1000;
    lit->light_type = 2;
    // Doubled for this one set-up, so the range of 1000 must come out as 2000, and put back at
    // once for the next round.
    WorldScale = 2.0;
    SetupPlacedObject(o, 3);
    WorldScale = 1.0;
    ASSERT_EQ(LastType(), 60);
    auto* light = LastRecord<PlacedLightTemplate>();
    // An 8-bit colour part times 257 spreads over 16 bits, so 0xFF would give 0xFFFF. Here 0x10
    // becomes 0x1010.
    EXPECT_EQ(light->OnRed, 0x10 * 257);
    EXPECT_EQ(light->OnBlue, 0x30 * 257);
    // The record stores the difference from on to off, which is negative when the light goes dark:
    // 0 - 0x20 * 257 = -8224.
    EXPECT_EQ(light->OffMinusOnGreen, -0x20 * 257);
    EXPECT_EQ(light->Phase, 6);
    EXPECT_EQ(light->RiseTime, 65);  // 0 ms counts as 1 ms
    EXPECT_EQ(light->Light->Flags, 0x10000 | (bit2 ? 0xC81 : 0x481));
    EXPECT_EQ(light->Light->Range, 2000);
    EXPECT_EQ(light->Light->Red, 0x10 * 257);
  }
}

// The speed is the word's size in hundredths, in 16.16 fixed point: 50 gives 32768 and -1000 gives
// 655360. A negative word reverses the axis and not the speed. Words of 2000 either way are out of
// range and count as 100, so -2000 loses its sign as well.
TEST_F(ObjectSetups, FanSpeedsAndAxes) {
  // A quarter turn about y between the track's first two orientations.
  const Quat first = {46341, 0, 46341, 0}, second = {65536, 0, 0, 0};
  struct Case {
    int32_t word;
    Fixed speed;
    int axisSign;
  } cases[] = {{50, 32768, 1}, {-50, 32768, -1}, {2000, 65536, 1}, {-2000, 65536, 1}, {100, 65536, 1}, {-1000, 655360, -1}};
  for (const Case& c : cases) {
    Fixed speed;
    Vector axis;
    Fan_SpeedAndAxis(c.word, first, second, &speed, &axis);
    EXPECT_EQ(speed, c.speed) << c.word;
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.y, c.axisSign * 65536) << c.word;
  }
  // The opposite turn gives the opposite axis; a quaternion of the other sign the same.
  Fixed speed;
  Vector axis;
  // Swapping the two orientations reverses the turn between them.
  Fan_SpeedAndAxis(50, second, first, &speed, &axis);
  EXPECT_EQ(axis.y, -65536);
  // A quaternion and its negative are the same rotation, so the axis must not flip with the sign.
  Fan_SpeedAndAxis(50, Quat{-46341, 0, -46341, 0}, second, &speed, &axis);
  EXPECT_EQ(axis.y, 65536);
}

TEST_F(ObjectSetups, SwitchesAndTracksMakeTheirEntries) {
  TableStrategy* s = nullptr;
  Object_Chunk* o = Object(0x400, 52, &s);
  s->fields[0].value = 1;
  // Names are 8 raw bytes with no terminator, hence memcpy and memcmp.
  std::memcpy(s->fields[4].bytes, "door0001", 8);
  s->fields[5].value = 4;
  SetupPlacedObject(o, 3);
  ASSERT_EQ(LastType(), 16);
  auto* sw = LastRecord<TriggerSwitchTemplate>();
  EXPECT_EQ(sw->TargetCount, 1);
  EXPECT_EQ(sw->TargetRequests[0], 5);
  EXPECT_EQ(std::memcmp(sw->TargetNames[0].bytes, "door0001", 8), 0);
  EXPECT_EQ(sw->Flags, 1);

  SetupPlacedObject(Object(0x400, 61, &s), -1);
  ASSERT_EQ(LastType(), 46);
  EXPECT_EQ(LastRecord<LinkSwitchTemplate>()->Flags & 1, 1);  // no object of its own

  Object_Chunk* multi = Object(0x400, 66, &s);
  // A multiple switch with at least one link becomes a link switch, type 46. The one below has no
  // link records and becomes a trigger switch, type 16.
  s->fields[MultiSwitchStrategy::LinksField].records.emplace_back(1);
  SetupPlacedObject(multi, 3);
  EXPECT_EQ(LastType(), 46);
  SetupPlacedObject(Object(0x400, 66, &s), 3);
  EXPECT_EQ(LastType(), 16);

  Object_Chunk* track = Object(0x400, 72, &s);
  std::strcpy(track->record.name, "rail");
  SetupPlacedObject(track, 3);
  ASSERT_EQ(LastType(), 54);
  EXPECT_EQ(LastRecord<TrackObjectTemplate>()->Strength, 21);
  // The track object has no track data here, and the entry is made all the same with a null Track.
  EXPECT_EQ(LastRecord<TrackObjectTemplate>()->Track, nullptr);

  SetupPlacedObject(Object(0x400, 75, &s), 3);
  EXPECT_EQ(LastType(), 55);
  SetupPlacedObject(Object(0x400, 54, &s), 3);
  EXPECT_EQ(LastType(), 18);
  EXPECT_EQ(LastRecord<PlatformLiftTemplate>()->Enabled, 1);
  // The count is compared because LastType() would still give the platform lift's 18 if nothing
  // were added.
  const int before = Entries();
  SetupPlacedObject(Object(0x400, 50, &s), 3);  // a door strategy on a placed object
  EXPECT_EQ(Entries(), before);
}

// ------------------------------------------------------------ virtual objects

class VirtualObjects : public ObjectSetups {
 protected:
  // SetupVirtualObjects and SetupGenerators take no arguments, so the fixture's tree is offered to
  // them through the global LevelLofHandle.
  void SetUp() override {
    ObjectSetups::SetUp();
    special_ = new Special_Objects_Chunk(kez_test::EnvironmentOf(file_.get()));
    handle_.EnvironmentData = kez_test::EnvironmentOf(file_.get());
    LevelLofHandle = &handle_;
  }
  // The global points at a member of this fixture, so it is cleared before the fixture goes.
  void TearDown() override {
    LevelLofHandle = nullptr;
    ObjectSetups::TearDown();
  }
  // A virtual object of the strategy code, named by its 8-byte identifier.
  TableStrategy* Virtual(int32_t code, const char* id, bool withProperties = true) {
    // The strategy and the properties are both children of the virtual object. The identifier is
    // in the properties alone, so an object made without them has no name.
    auto* v = new Virtual_Object_Chunk(special_);
    auto* chunk = new KEZ_Strategy_Chunk(v);
    chunk->Strategy = MakeStrategy(code);
    if (withProperties) {
      auto* props = new Virtual_Object_Properties_Chunk(v);
      props->name = id;
      // Copies 8 bytes whatever the length, so id must have at least 8 characters; shorter names
      // in the tests are padded with underscores.
      std::memcpy(props->ID, id, 8);
    }
    return StrategyAs<TableStrategy>(chunk->Strategy.get());
  }
  // A mission objective strategy: key, flags, completion word and alterations.
  TableStrategy* Objective(const char* id, int32_t key, int32_t flags, int32_t completion = 0,
                           std::vector<std::pair<const char*, int32_t>> alterations = {}) {
    TableStrategy* s = Virtual(70, id);
    // Both text numbers are derived from the key, so a test can tell them apart: key 5 gives 1005
    // for the description and 2005 for the completion text.
    s->fields[0].value = 1000 + key;
    s->fields[1].value = 2000 + key;
    s->fields[2].value = key;
    s->fields[3].value = flags;
    s->fields[4].value = completion;
    for (const auto& [name, alterationFlags] : alterations) {
      // An alteration is a record of two items, the other objective's 8-byte name and then the
      // flags to apply to it.
      std::vector<StratItem> record(2);
      std::memcpy(record[0].bytes, name, 8);
      record[1].value = alterationFlags;
      s->fields[5].records.push_back(record);
    }
    return s;
  }
  // An unchecked cast: the entry must be of type 53.
  MissionObjective* ObjectiveOf(int entry) {
    return static_cast<MissionObjectiveTemplate*>(BehaviourList_At(entry)->Template)->Objective;
  }

  Special_Objects_Chunk* special_ = nullptr;
  LofHandle handle_;
};

TEST_F(VirtualObjects, SwitchesAndMessagesWithoutAnObject) {
  TableStrategy* binary = Virtual(52, "switch01");
  std::memcpy(binary->fields[4].bytes, "door0001", 8);
  Virtual(68, "area0001");
  TableStrategy* message = Virtual(73, "text0001");
  message->fields[0].value = 1500;
  message->fields[1].value = 1;  // starts disabled
  Virtual(73, "noprops1", false);
  Virtual(76, "machine1");  // a hierarchy's strategy: nothing of a virtual object
  SetupVirtualObjects();
  // Five objects give three entries. The one without properties and the one with a hierarchy's
  // strategy are passed over, and the others keep the file's order.
  ASSERT_EQ(Entries(), 3);
  EXPECT_EQ(BehaviourList_At(0)->BehaviourType, 16);
  EXPECT_EQ(BehaviourList_At(0)->ShapeIndex, -1);
  auto* sw = static_cast<TriggerSwitchTemplate*>(BehaviourList_At(0)->Template);
  // There is no placed object to take a position from, so it stays at the origin, and the shape
  // index is -1.
  EXPECT_EQ(sw->Position.x, 0);
  EXPECT_EQ(sw->Track, nullptr);
  EXPECT_EQ(std::memcmp(sw->OwnName.bytes, "switch01", 8), 0);
  EXPECT_EQ(std::strcmp(BehaviourList_At(0)->NameText, "switch01"), 0);
  EXPECT_EQ(BehaviourList_At(1)->BehaviourType, 16);
  // Code 68 makes a trigger switch like code 52, told apart by this flag.
  EXPECT_EQ(static_cast<TriggerSwitchTemplate*>(BehaviourList_At(1)->Template)->VolumeFlag, 1);
  ASSERT_EQ(BehaviourList_At(2)->BehaviourType, 56);
  auto* text = static_cast<MissionMessageTemplate*>(BehaviourList_At(2)->Template);
  EXPECT_EQ(text->TextId, 1500);
  EXPECT_EQ(text->Enabled, 0);
}

// Death volumes keep the strategy's bit 0 and invert its bit 1; the
// self-destruct time is whole seconds.
TEST_F(VirtualObjects, DeathVolumesAndSelfDestructTimers) {
  // The result is the low two bits with bit 1 inverted: 1 becomes 3 and 3 becomes 1. The last row
  // has every higher bit set and still gives 2, so those bits must be dropped.
  const struct {
    int32_t flags;
    uint32_t expected;
  } volumes[] = {{0, 2}, {1, 3}, {2, 0}, {3, 1}, {int32_t(0xfffffffc), 2}};
  for (const auto& v : volumes) {
    TableStrategy* s = Virtual(77, "death001");
    // x and y share one 8-byte item and z follows in the next, for each corner. The six values
    // differ, so a swapped axis or corner shows.
    const int32_t low[2] = {-100, -200}, high[2] = {300, 400};
    std::memcpy(s->fields[0].bytes, low, 8);
    s->fields[1].value = -50;
    std::memcpy(s->fields[2].bytes, high, 8);
    s->fields[3].value = 60;
    s->fields[4].value = 7;
    s->fields[5].value = v.flags;
  }
  Virtual(78, "timer001")->fields[0].value = 15;
  SetupVirtualObjects();
  // Five volumes and the timer. The volumes share one name, and equal names do not merge entries.
  ASSERT_EQ(Entries(), 6);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(BehaviourList_At(i)->BehaviourType, 63);
    EXPECT_EQ(BehaviourList_At(i)->ShapeIndex, -1);
    auto* t = static_cast<DeathVolumeTemplate*>(BehaviourList_At(i)->Template);
    EXPECT_EQ(std::memcmp(t->Name.bytes, "death001", 8), 0);
    EXPECT_EQ((std::vector<int32_t>{t->Minimum.x, t->Minimum.y, t->Minimum.z, t->Maximum.x, t->Maximum.y, t->Maximum.z}),
              (std::vector<int32_t>{-100, -200, -50, 300, 400, 60}));
    EXPECT_EQ(t->Damage, 7);
    EXPECT_EQ(t->Flags, volumes[i].expected);
  }
  ASSERT_EQ(BehaviourList_At(5)->BehaviourType, 64);
  auto* timer = static_cast<SelfDestructTemplate*>(BehaviourList_At(5)->Template);
  EXPECT_EQ(std::memcmp(timer->Name.bytes, "timer001", 8), 0);
  EXPECT_EQ(timer->Time, 15 * 65536);
}

// Entries are sorted by key, and equal keys keep the file's order: 5, 1, 5, 3 becomes 1, 3, 5, 5
// with five_one before five_two. The flags decide the starting state: 0 gives 2, 1 gives 4, 2
// gives 1 and 3 gives 3.
TEST_F(VirtualObjects, ObjectivesFollowTheirKeysStatesAndAlterations) {
  // Names two objectives that come later in the file, so alterations can only be resolved once all
  // objectives exist.
  Objective("five_one", 5, 0, 1, {{"one_____", 3}, {"five_two", 2}});
  Objective("one_____", 1, 2);
  Objective("five_two", 5, 1);
  Objective("three___", 3, 3);
  SetupVirtualObjects();
  ASSERT_EQ(Entries(), 4);
  const char* order[] = {"one_____", "three___", "five_one", "five_two"};
  const int32_t states[] = {1, 3, 2, 4};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(BehaviourList_At(i)->BehaviourType, 53);
    EXPECT_EQ(BehaviourList_At(i)->ShapeIndex, -1);
    EXPECT_EQ(std::memcmp(BehaviourList_At(i)->Name.bytes, order[i], 8), 0);
    EXPECT_EQ(ObjectiveOf(i)->GetState(), states[i]);
  }
  MissionObjective* first = ObjectiveOf(2);
  EXPECT_EQ(first->DescriptionText, 1005);
  EXPECT_EQ(first->CompletionText, 2005);
  EXPECT_EQ(first->Action, MissionAction_CompleteLevel);
  EXPECT_EQ(ObjectiveOf(0)->Action, MissionAction_None);
  ASSERT_EQ(first->Alterations.Count(), 2);
  // Compares pointers: an alteration must lead to the listed objective itself, not to a copy with
  // the same name.
  EXPECT_EQ(first->Alterations.At(0)->Objective, ObjectiveOf(0));
  EXPECT_EQ(first->Alterations.At(0)->Flags, 3);
  EXPECT_EQ(first->Alterations.At(1)->Objective, ObjectiveOf(3));
  EXPECT_EQ(first->Alterations.At(1)->Flags, 2);
}

TEST_F(VirtualObjects, AnAlterationNamingNoObjectiveEndsTheProgram) {
  Objective("lonely__", 1, 0, 0, {{"missing_", 1}});
  // In this style the child process runs the test again from its start, so the fixture and the
  // objective above are built anew there before the set-up exits with code 1.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SetupVirtualObjects(), ::testing::ExitedWithCode(1), "");
}

// ------------------------------------------------------------ generators

// A level file's quaternion becomes the engine's {w, -x, -y, -z} x 65536:
// one far from unit length is normalised first, one that is not finite or
// has no length gives no turn.
TEST(LevelQuaternions, OnlyUnitQuaternionsReachTheEngine) {
  // ChunkQuat is written x, y, z, w and Quat w, x, y, z. The fourth part of the first row is
  // therefore the first part of its result.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ChunkQuat q;
    Quat expected;
  } cases[] = {
      {{0, 0, 0, 1}, {65536, 0, 0, 0}},
      {{0.70710677f, 0, 0, 0.70710677f}, {46340, -46340, 0, 0}},
      {{0, 0, 35184372088832.0f, 1}, {0, 0, 0, -65536}},  // a file's z of about 3.5e13
      {{0, 0, 0, 2}, {65536, 0, 0, 0}},
      {{3e38f, 3e38f, 0, 0}, {0, -46340, -46340, 0}},
      {{0, 0, 0, 0}, {65536, 0, 0, 0}},
      {{nan, 0, 0, 1}, {65536, 0, 0, 0}},
      {{0, inf, 0, 1}, {65536, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w);
    const Quat q = ChunkQuat_ToFixed(c.q);
    // Compared as vectors so that a failure prints the numbers. Parts are cut, not rounded:
    // 0.70710677 * 65536 is about 46340.95 and gives 46340. The squares of 3e38 do not fit a
    // float, yet that row must still be normalised to two equal parts.
    EXPECT_EQ((std::vector<int32_t>{q.w, q.x, q.y, q.z}),
              (std::vector<int32_t>{c.expected.w, c.expected.x, c.expected.y, c.expected.z}));
    const Euler e = ChunkQuat_ToEuler(c.q);
    // The angles must lie in 0 to 4095 for each input, including those that are not finite.
    EXPECT_GE(std::min({e.x, e.y, e.z}), 0);
    EXPECT_LT(std::max({e.x, e.y, e.z}), 4096);
  }
}

// Calls the conversions directly, without a level. Two of these rows return below through
// SetupGenerators: marine setting 91 gives 7, and the Vorrak pair 2, 2 gives 1.
TEST(GeneratorSetups, SettingBytesAsTables) {
  const int marine[][2] = {{35, 0}, {91, 7}, {50, 1}, {31, 6}, {5, 11}, {120, 12}, {0, 0}};
  for (const auto& c : marine) EXPECT_EQ(MarineKindFromSetting(c[0]), c[1]) << c[0];
  const int vorrak[][3] = {{2, 2, 1}, {1, 1, 0}, {0, 0, 1}, {3, 1, 1}};
  for (const auto& c : vorrak) EXPECT_EQ(VorrakSecondaryWeapon(c[0], c[1]), c[2]) << c[0] << "," << c[1];
  EXPECT_EQ(SentryRounds(117, 49), INT32_MAX);
  EXPECT_EQ(SentryRounds(117, 47), 29999);
}

class NpcGenerators : public VirtualObjects {
 protected:
  KEZ_Generator_Chunk* Generator(int32_t kind, uint32_t flags = 0, uint8_t settingB = 0) {
    auto* g = new KEZ_Generator_Chunk(special_);
    g->kind = kind;
    g->flags = flags;
    g->bytes[1] = settingB;
    // The counter keeps the names distinct within a test.
    g->name = "gen" + std::to_string(++made_);
    // Only x is set, for the network test to recognise the position by.
    g->location[0] = 100;
    return g;
  }
  int made_ = 0;
};

TEST_F(NpcGenerators, EachKindMakesItsEntry) {
  Generator(0);
  Generator(0, 0x40000000u);  // a network start: no entry
  Generator(1);
  Generator(5);
  // Packs two settings into one byte: 2 in the low bits and 2 from bit 3 up, 18 in all. They come
  // back below as the primary weapon 2 and the secondary weapon 1.
  Generator(2, 0x80000000u, 2 | 2 << 3);
  Generator(3);
  Generator(4);
  Generator(6);
  Generator(7, 0, 91);
  Generator(9);
  Generator(11);  // no such kind
  SetupGenerators();
  // In the order of the calls above, without the network start and kind 11. Kinds 1 and 5 both
  // give type 4; the record's Kind of 1 marks the entry made from kind 5.
  const int types[] = {21, 4, 4, 62, 6, 8, 5, 9, 19};
  ASSERT_EQ(Entries(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(BehaviourList_At(i)->BehaviourType, types[i]) << i;
    // Generators get shape index 0, unlike virtual objects, which have -1.
    EXPECT_EQ(BehaviourList_At(i)->ShapeIndex, 0);
  }
  auto* gen = static_cast<GeneratorTemplate*>(BehaviourList_At(0)->Template);
  EXPECT_EQ(gen->TotalWeight, 1);
  EXPECT_EQ(gen->Weights[11], 1);  // hive mode 4 without level data
  EXPECT_EQ(gen->PathNumber, -1);
  EXPECT_EQ(gen->On, 1);
  EXPECT_EQ(gen->Rate, 1);
  EXPECT_EQ(static_cast<OzrakTemplate*>(BehaviourList_At(2)->Template)->Kind, 1);
  auto* vorrak = static_cast<VorrakLevelTemplate*>(BehaviourList_At(3)->Template);
  EXPECT_EQ(vorrak->PrimaryWeapon, 2);
  EXPECT_EQ(vorrak->SecondaryWeapon, 1);
  EXPECT_EQ(static_cast<MekraxLevelTemplate*>(BehaviourList_At(5)->Template)->IdleTime, 20);
  EXPECT_EQ(static_cast<MarineTemplate*>(BehaviourList_At(7)->Template)->WeaponId, 7);
  EXPECT_EQ(static_cast<MarineTemplate*>(BehaviourList_At(7)->Template)->PathNumber, -1);
  EXPECT_EQ(static_cast<SentryGunTemplate*>(BehaviourList_At(8)->Template)->Rounds, 0);
}

TEST_F(NpcGenerators, GlobalModeOneWeighsTheFirstKindAndOtherModesCountAsZero) {
  auto* global = new Global_Generator_Data_Chunk(special_);
  global->values[0] = 1;
  Generator(0);
  SetupGenerators();
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(static_cast<GeneratorTemplate*>(BehaviourList_At(0)->Template)->Weights[0], 1);
  // Without this the second run would add its entry behind the first, and entry 0 would still show
  // the weights of mode 1.
  DeallocateBehaviourList();
  global->values[0] = 7;
  SetupGenerators();
  EXPECT_EQ(static_cast<GeneratorTemplate*>(BehaviourList_At(0)->Template)->Weights[11], 1);
}

TEST_F(NpcGenerators, ALevelWithoutHiveDataRunsItsHiveOnTheDefaults) {
  Generator(0);
  SetupGenerators();
  // Runs after SetupGenerators, as the hive is started for a level whose generators are already in
  // the list.
  Hive_InitForLevel();
  EXPECT_EQ(Hive.NpcLimit, 25);
  EXPECT_EQ(Hive.SpawnRate, 4);
  EXPECT_EQ(Hive.RateIncrease, 2);
  EXPECT_EQ(Hive.Period, 60 * ONE_FIXED);
  // The first timer is only known as a range: 60 seconds less 7.5 up to, but not including, 60
  // plus 7.5.
  EXPECT_GE(Hive.HiveTimer, 52 * ONE_FIXED + ONE_FIXED / 2);
  EXPECT_LT(Hive.HiveTimer, 67 * ONE_FIXED + ONE_FIXED / 2);
}

TEST_F(NpcGenerators, NetworkGamesMakeOzraksAndStartPositionsButNoMarines) {
  Kez.NetworkMode = 1;
  Generator(7);
  Generator(1);
  Generator(0, 0x40000000u | 0x800 | 0x2000);
  SetupGenerators();
  // Only kind 1 makes an entry. The marine is left out in a network game, and the start position
  // goes to the tables instead of the list.
  ASSERT_EQ(Entries(), 1);
  EXPECT_EQ(BehaviourList_At(0)->BehaviourType, 4);
  // One start can serve several tables: its two flag bits put it in tables 0 and 2 and leave 1
  // empty. The tables do not follow the numbers of PlayerSpecies, where 0x2000 belongs to species
  // 1.
  EXPECT_EQ(NetworkStartTables[0].Count, 1);
  EXPECT_EQ(NetworkStartTables[1].Count, 0);
  EXPECT_EQ(NetworkStartTables[2].Count, 1);
  EXPECT_EQ(NetworkStartTables[2].Positions[0].Position.x, 100);
}

}  // namespace
