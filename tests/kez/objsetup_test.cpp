// Object set-ups by strategy: which behaviour each strategy makes and the
// values its set-up record derives.
#include "kez/win95/objsetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chunkfile/lightchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/stratchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_list.h"
#include "kez/gameflow.h"
#include "kez/win95/lofcopy.h"
#include "support/level_fixture.h"
#include "win95/levelpool.h"

namespace {

class ObjectSetups : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = kez_test::NewLevelTree();
    WorldScale = 1.0;
    Kez = GameState{};
    module_ = Module{};
    std::memcpy(module_.Label, "\x05\x00\x01\x00", 4);
  }
  void TearDown() override {
    DeallocateBehaviourList();
    LevelPool_FreeAll();
  }
  // An object with OBJHEAD1 flags and, when code is not 0, a strategy of that code.
  Object_Chunk* Object(uint32_t flags, int32_t code, TableStrategy** strategy = nullptr, int32_t firstWord = 0) {
    Object_Chunk* o = kez_test::AddObject(file_.get(), nullptr, ++index_, int32_t(flags), ChunkVector{100, 200, 300});
    o->record.orientation.w = 1.0f;
    std::memcpy(o->record.ID.bytes, &firstWord, 4);
    std::memcpy(o->record.ID.bytes + 4, &index_, 4);
    if (code) {
      auto* project = new Object_Project_Data_Chunk(o);
      auto* chunk = new KEZ_Strategy_Chunk(project);
      chunk->Strategy = MakeStrategy(code);
      if (strategy) *strategy = StrategyAs<TableStrategy>(chunk->Strategy.get());
    }
    return o;
  }
  int Entries() { return BehaviourList_Count(); }
  int LastType() { return Entries() ? BehaviourList_At(Entries() - 1)->BehaviourType : 0; }
  template <class T>
  T* LastRecord() {
    return static_cast<T*>(BehaviourList_At(Entries() - 1)->Template);
  }

  std::unique_ptr<File_Chunk> file_;
  Module module_;
  int index_ = 0;
};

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
    DeallocateBehaviourList();
    TableStrategy* s = nullptr;
    Object_Chunk* o = Object(0, c.code, &s);
    if (c.code == 50) s->fields[0].value = c.doorFlags;
    SetupModuleStrategy(o, 4, c.animated ? 9 : -1, c.morphs ? 5 : -1, &module_);
    EXPECT_EQ(LastType(), c.type) << c.code << " flags " << c.doorFlags << " morph " << c.morphs;
  }
}

TEST_F(ObjectSetups, DoorSpeedsComeFromTheStrategyBytes) {
  struct Case {
    int opening, closing;
    Fixed openSpeed, closeSpeed;
  } cases[] = {{5, 0, 0x20000, 0x20000}, {0, 5, 0x10000, 0x20000}, {1, 10, 0xA0000, 0x10000}, {3, 255, 0x35555, 0xA0A}};
  for (const Case& c : cases) {
    TableStrategy* s = nullptr;
    Object_Chunk* o = Object(0, 50, &s);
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
  EXPECT_TRUE(module_.Flags & 0x8000000);
  // Without a strategy a morphing module is a door with the default speeds.
  SetupModuleStrategy(Object(0, 0), 4, -1, 6, &module_);
  EXPECT_EQ(LastRecord<ProximityDoorTemplate>()->OpeningSpeed, 0x10000);
  EXPECT_EQ(LastRecord<ProximityDoorTemplate>()->ClosingSpeed, 0x20000);
}

TEST_F(ObjectSetups, LiftStationsShareTheGroupOfTheSmallestName) {
  const int32_t words[3] = {7, 3, 9};
  Object_Chunk* objects[3];
  for (int i = 0; i < 3; ++i) objects[i] = Object(0, 0, nullptr, words[i]);
  for (int i = 0; i < 3; ++i) {
    auto* project = new Object_Project_Data_Chunk(objects[i]);
    auto* chunk = new KEZ_Strategy_Chunk(project);
    chunk->Strategy = MakeStrategy(51);
    auto* lift = StrategyAs<LiftStrategy>(chunk->Strategy.get());
    for (int j = 0; j < 3; ++j)
      if (j != i) {
        lift->fields[0].records.emplace_back(1);
        std::memcpy(lift->fields[0].records.back()[0].bytes, objects[j]->record.ID.bytes, 8);
      }
    lift->fields[7].value = 44;
    SetupModuleStrategy(objects[i], 4, -1, -1, &module_);
  }
  ASSERT_EQ(Entries(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* t = static_cast<LiftTemplate*>(BehaviourList_At(i)->Template);
    EXPECT_TRUE(StrategyBlockName_Equal(t->GroupName, objects[1]->record.ID)) << i;
    EXPECT_EQ(t->OwnsControlBlock, i == 1 ? 1 : 0) << i;
    EXPECT_EQ(t->StationCount, 3);
    EXPECT_EQ(t->LastWord, 44);
  }
}

TEST_F(ObjectSetups, PlacedPropsNeedTheMarkOfThePlayersSpecies) {
  struct Case {
    uint32_t flags;
    int species;
    bool made;
  } cases[] = {{0x8000 | 0x800, 0, true},   {0x8000 | 0x2000, 0, false}, {0x800, 0, false},
               {0x8000 | 0x2000, 1, true},  {0x8000 | 0x1000, 2, true},  {0x8000 | 0x800, 2, false}};
  for (const Case& c : cases) {
    Kez.PlayerSpecies = c.species;
    const int before = Entries();
    SetupPlacedObject(Object(0x400 | c.flags, 0), 3);
    EXPECT_EQ(Entries() - before, c.made ? 1 : 0) << std::hex << c.flags << " species " << c.species;
  }
  auto* t = static_cast<InanimateTemplate*>(BehaviourList_At(0)->Template);
  EXPECT_EQ(t->Kind, 1);
  EXPECT_EQ(t->Strength, 2);
  EXPECT_EQ(t->DynamicsWord, 5);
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
  s->fields[3].value = int32_t(0x80000000u | 0x20);
  s->fields[4].value = 1;  // notify, but no target name
  SetupPlacedObject(o, 3);
  auto* prop = LastRecord<InanimateTemplate>();
  EXPECT_EQ(LastType(), 39);
  EXPECT_EQ(prop->Subtype, 16);
  EXPECT_EQ(prop->DynamicsWord, 1);
  EXPECT_EQ(prop->ExplosionKind, 2);
  EXPECT_EQ(prop->NotifyFlags, 0);

  o = Object(mark, 62, &s);
  s->fields[0].value = 9;
  SetupPlacedObject(o, 3);
  EXPECT_EQ(LastType(), 68);

  for (int bit2 : {0, 1}) {
    o = Object(mark, 62, &s);
    auto* lit = new Placed_Object_Light_Chunk(o);
    lit->colour1 = 0x102030;
    lit->colour2 = 0x000000;
    lit->engine_flags = 0x10000;
    lit->flags = 1 | (bit2 << 2);
    lit->range = 1000;
    lit->light_type = 2;
    WorldScale = 2.0;
    SetupPlacedObject(o, 3);
    WorldScale = 1.0;
    ASSERT_EQ(LastType(), 60);
    auto* light = LastRecord<PlacedLightTemplate>();
    EXPECT_EQ(light->OnRed, 0x10 * 257);
    EXPECT_EQ(light->OnBlue, 0x30 * 257);
    EXPECT_EQ(light->OffMinusOnGreen, -0x20 * 257);
    EXPECT_EQ(light->Phase, 6);
    EXPECT_EQ(light->RiseTime, 65);  // 0 ms counts as 1 ms
    EXPECT_EQ(light->Light->Flags, 0x10000 | (bit2 ? 0xC81 : 0x481));
    EXPECT_EQ(light->Light->Range, 2000);
    EXPECT_EQ(light->Light->Red, 0x10 * 257);
  }
}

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
  Fan_SpeedAndAxis(50, second, first, &speed, &axis);
  EXPECT_EQ(axis.y, -65536);
  Fan_SpeedAndAxis(50, Quat{-46341, 0, -46341, 0}, second, &speed, &axis);
  EXPECT_EQ(axis.y, 65536);
}

TEST_F(ObjectSetups, SwitchesAndTracksMakeTheirEntries) {
  TableStrategy* s = nullptr;
  Object_Chunk* o = Object(0x400, 52, &s);
  s->fields[0].value = 1;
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
  EXPECT_EQ(LastRecord<TrackObjectTemplate>()->Track, nullptr);

  SetupPlacedObject(Object(0x400, 75, &s), 3);
  EXPECT_EQ(LastType(), 55);
  SetupPlacedObject(Object(0x400, 54, &s), 3);
  EXPECT_EQ(LastType(), 18);
  EXPECT_EQ(LastRecord<PlatformLiftTemplate>()->Enabled, 1);
  const int before = Entries();
  SetupPlacedObject(Object(0x400, 50, &s), 3);  // a door strategy on a placed object
  EXPECT_EQ(Entries(), before);
}

}  // namespace
