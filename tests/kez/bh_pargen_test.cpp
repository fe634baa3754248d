// Particle generators (type 67) and placed hierarchies (type 59).
#include "kez/bh_pargen.h"

#include <gtest/gtest.h>

#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/soundchunks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "kez/bh_hazard.h"
#include "kez/bh_list.h"
#include "kez/bh_sound.h"
#include "kez/psndproj.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/placements.h"
#include "platform/frametimer.h"
#include "support/level_fixture.h"
#include "support/model_fixture.h"
#include "support/placed_world.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

// Exercises the run-time side of particle generators and placed hierarchies, then the set-up code
// that turns level chunks into behaviour entries. The first two fixtures fill a template, pass it
// to Behaviour_Init on a made object, and drive that object with requests and update calls while
// the test sets FrameTime by hand. The last fixture builds a chunk tree, hands it over as the
// loaded level and reads the entries that the set-up calls add. Room, Visibility and Bursts are
// file-level because the Flow hooks are lambdas without captures.
Module Room;
uint8_t Visibility[1];
int Bursts;

class Generators : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    Particles_Reset();
    Room = Module{};
    Room.Index = 0;
    Visibility[0] = 1;
    DeallocateModuleVisArrays();  // a level loaded earlier may hold its own
    ModuleVisibility = Visibility;
    ModuleVisibilityCount = 1;
    Bursts = 0;
    // Every position resolves to Room, whose Index of 0 selects Visibility[0]. A test can
    // therefore put the generator to sleep or wake it by writing that one byte.
    Flow.Module_FindContaining = [](const Vector*, Module*) { return &Room; };
    // Each spark burst makes one light element of kind 6, so counting those counts bursts apart
    // from the particles they throw.
    Flow.LightElement_New = [](const Vector*, int kind) { Bursts += kind == 6; };
    t = ParticleGeneratorTemplate{};
    std::memcpy(t.Name.bytes, "SPARKS1", 8);
    t.Position = {100, -200, 300};
    t.Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    t.Active = 1;
  }
  void TearDown() override {
    // Visibility is a static array, so the global must let go of it before a later level's
    // deallocation could take it for level memory.
    ModuleVisibility = nullptr;
    ModuleVisibilityCount = 0;
    Particles_Reset();
    PlacedWorld::TearDown();
  }
  // The template is read during Behaviour_Init, so a test has to finish changing t before it calls
  // this.
  StrategyBlock* Make() {
    StrategyBlock* sb = MakeObject(67);
    Behaviour_Init(sb, 67, &t);
    return sb;
  }
  static ParticleGeneratorStatus* G(StrategyBlock* sb) { return static_cast<ParticleGeneratorStatus*>(sb->DataPtr); }
  ParticleGeneratorTemplate t;
};

TEST_F(Generators, SparksBurstOnceASecondOnlyWhileTheirModuleIsActive) {
  t.Kind = 0;
  t.Period = 10 * 65536 / 10;  // interval 10
  // This gives 65540, just above 65536, and is the same value the set-up test expects from a
  // chunk's probability of 6554.
  t.Probability = 6554 * 10;
  StrategyBlock* sb = Make();
  FrameTime = 0x4000;
  // Twenty frames of 0x4000, a quarter second each, against a period of 65536. Four bursts are
  // expected by then, and each adds 15 particles, 60 in all.
  for (int i = 0; i < 20; ++i) ParticleGen_Update(sb);  // 5.0 s
  EXPECT_EQ(Bursts, 4);
  EXPECT_EQ(NumActiveParticles, 4 * 15);
  Visibility[0] = 0;
  for (int i = 0; i < 8; ++i) ParticleGen_Update(sb);
  EXPECT_EQ(Bursts, 4);
  // Any non-zero visibility wakes it, 2 as well as 1. The two seconds asleep are not made up for:
  // the first waking frame gives one burst, not two.
  Visibility[0] = 2;
  ParticleGen_Update(sb);  // the timer ran on while the module slept
  EXPECT_EQ(Bursts, 5);
}

TEST_F(Generators, AStreamSpreadsAFramesParticlesAlongTheirWay) {
  t.Kind = 1;
  t.Period = 65536 / 10;
  t.Speed = 5000;
  StrategyBlock* sb = Make();
  // A frame of exactly three periods (3 x 6553 = 19659) must yield three particles. The count is
  // taken after a first update, so whatever that frame emits stays out of the measurement.
  FrameTime = 3 * t.Period;
  ParticleGen_Update(sb);
  const int before = NumActiveParticles;
  ParticleGen_Update(sb);
  ASSERT_EQ(NumActiveParticles - before, 3);
  int away = 0;
  for (int i = before; i < NumActiveParticles; ++i) {
    EXPECT_EQ(Particles[i].Kind, 10);
    // With an identity orientation the stream runs along z, so a changed z means the particle was
    // moved on from the mouth. One of the three may still sit at the mouth, hence at least two
    // below.
    away += Particles[i].Position.z != t.Position.z;
  }
  EXPECT_GE(away, 2);
}

TEST_F(Generators, ACarriedGeneratorFollowsItsCarrierAndStopsForGoodWhenItGoes) {
  StrategyBlock* door = MakeObject(12);
  DynBlock* d = DynBlock_Take(5);
  door->DynPtr = d;
  d->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  d->Position = {0, 0, 0};
  // The parent is found by name during Make, so the door and its DynBlock must be in place first.
  // The door starts at the origin unturned, which makes the template position equal to the offset
  // from the carrier.
  t.ParentName = door->Name;
  t.Kind = 2;
  t.Period = ONE_FIXED;
  StrategyBlock* sb = Make();
  ParticleGeneratorStatus* g = G(sb);
  ASSERT_EQ(g->Parent, door);
  // A quarter turn about y and a move: the generator goes with it.
  d->Orientation = {0, 0, -ONE_FIXED, 0, ONE_FIXED, 0, ONE_FIXED, 0, 0};
  d->Position = {1000, 0, 0};
  ParticleGen_Update(sb);
  // The expected place is the offset turned by the door's matrix, plus the door's position. A turn
  // about y leaves the height alone, so y stays at -200.
  Vector expected = t.Position;
  Vector_Rotate(&expected, &d->Orientation);
  EXPECT_EQ(g->Position.x, 1000 + expected.x);
  EXPECT_EQ(g->Position.y, expected.y);
  EXPECT_EQ(g->Position.z, expected.z);
  EXPECT_EQ(g->Orientation.m11, d->Orientation.m11);
  EXPECT_EQ(g->Orientation.m13, d->Orientation.m13);

  // The flag alone stands for a destroyed door; the block itself stays valid. The next update
  // clears the generator's active bit, and the request to switch on afterwards must not bring it
  // back.
  door->ObjectFlags |= ObFlag_DestroyedName;
  ParticleGen_Update(sb);
  EXPECT_EQ(g->Flags & 1, 0u);
  Behaviour_SendRequest(sb, 1, nullptr);
  EXPECT_EQ(g->Flags & 1, 0u);
  door->ObjectFlags &= ~ObFlag_DestroyedName;
  // The door drops its pointer before the block goes back, so fixture teardown never meets an
  // object that points at a returned block.
  door->DynPtr = nullptr;
  DynBlock_Return(d);
}

TEST_F(Generators, SaveBlocksRoundTrip) {
  t.Kind = 1;
  t.Period = 3000;
  StrategyBlock* sb = Make();
  // A frame of 1000 against a period of 3000 leaves the timer part way, so the saved block holds a
  // state that a fresh generator would not have.
  FrameTime = 1000;
  ParticleGen_Update(sb);
  std::vector<uint8_t> saved = SaveOf(sb);
  ASSERT_EQ(saved.size(), size_t(ParticleGeneratorSaveBytes));
  G(sb)->Timer = 1;
  G(sb)->Flags = 0;
  G(sb)->Position = {};
  LoadFrom(saved);
  EXPECT_EQ(SaveOf(sb), saved);
  std::vector<uint8_t> wrongName = saved;
  // Byte 12 lies in the name that matches a block to its object. With it altered no object fits,
  // and the timer must keep the 1 written next.
  wrongName[12] ^= 0x55;
  G(sb)->Timer = 1;
  LoadFrom(wrongName);
  EXPECT_EQ(G(sb)->Timer, 1);
}

// ------------------------------------------------------------ placed hierarchies

class PlacedHierarchies : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    LoadSound(310, "machine.wav");
    loaded = loaded_sound{310, nullptr, 0};
    sounds[0] = PlacedHierarchySound{100, 5000, 100, 0, &loaded, -1, 0};  // once
    sounds[1] = PlacedHierarchySound{100, 5000, 100, 0, &loaded, -1, 1};  // looping
    // Sequences point to cues and cues to sounds, all held in fixture arrays, so a test can watch
    // sounds[i].Handle directly. A handle of -1 means that nothing is playing.
    cues[0] = PlacedHierarchyCue{0, 0x8000, &sounds[0]};
    cues[1] = PlacedHierarchyCue{0, 0x10000, &sounds[1]};
    sequences[0] = PlacedHierarchySequence{5, 0, ONE_FIXED, 1, 1, &cues[0]};
    sequences[1] = PlacedHierarchySequence{7, 0, ONE_FIXED, 1, 1, &cues[1]};
    t = PlacedHierarchyTemplate{};
    std::memcpy(t.Name.bytes, "MACHINE", 8);
    t.NumSequences = 2;
    t.Sequences = sequences;
    t.NumSounds = 2;
    t.Sounds = sounds;
    t.FileName = t.HierarchyName = "none";
    sb = MakeObject(59);
    Behaviour_Init(sb, 59, &t);  // the hub gives it its static DynBlock
    ASSERT_NE(sb->DynPtr, nullptr);
    h = static_cast<PlacedHierarchyStatus*>(sb->DataPtr);
    // No model file: attach the walking legs in its place.
    HModel_Attach(&h->Model, model.root());
    // The DynBlock exists only once Behaviour_Init has run, so this has to follow it.
    h->SoundPosition = &sb->DynPtr->Position;
  }
  // One frame: the model's timers move once a frame.
  void Step() {
    ++FrameCounter;
    PlacedHierarchy_Update(sb);
  }
  ModelTemplates model{WalkingLegs()};
  loaded_sound loaded;
  PlacedHierarchySound sounds[2];
  PlacedHierarchyCue cues[2];
  PlacedHierarchySequence sequences[2];
  PlacedHierarchyTemplate t;
  StrategyBlock* sb = nullptr;
  PlacedHierarchyStatus* h = nullptr;
};

TEST_F(PlacedHierarchies, TheSameSequenceResumesAndAnotherStopsTheSoundsFirst) {
  // Bit 0 of a request means on and the bits from 8 up give the sequence index: 1 selects sequence
  // 0, and (1 << 8) | 1 selects sequence 1.
  Behaviour_SendRequest(sb, 1, nullptr);  // sequence 0
  EXPECT_EQ(h->Current, &sequences[0]);
  FrameTime = 0x1000;
  Step();
  ASSERT_NE(Playing(sounds[0].Handle), nullptr);
  // Kept to show that switching off only pauses the model. Asking for the same sequence again must
  // leave the timer at this value and not start from zero.
  const int32_t timer = h->Model.Timer;
  Behaviour_SendRequest(sb, 0, nullptr);
  EXPECT_EQ(sounds[0].Handle, -1);
  EXPECT_FALSE(h->Model.Flags & HModelFlag_Playing);
  Behaviour_SendRequest(sb, 1, nullptr);  // the same: resumes where it stood
  EXPECT_TRUE(h->Model.Flags & HModelFlag_Playing);
  EXPECT_EQ(h->Model.Timer, timer);

  Step();
  ASSERT_NE(Playing(sounds[0].Handle), nullptr);
  Behaviour_SendRequest(sb, (1 << 8) | 1, nullptr);  // sequence 1
  EXPECT_EQ(sounds[0].Handle, -1);
  // Changing sequence must also clear this bit in the old sound's flags, not just halt the sound.
  EXPECT_EQ(sounds[0].Flags & 2, 0u);
  EXPECT_EQ(h->Current, &sequences[1]);
  // A sequence past the table is no sequence.
  Behaviour_SendRequest(sb, (2 << 8) | 1, nullptr);
  Behaviour_SendRequest(sb, (255 << 8) | 1, nullptr);
  EXPECT_EQ(h->Current, &sequences[1]);
}

TEST_F(PlacedHierarchies, ANonLoopingCuePlaysOncePerPass) {
  Behaviour_SendRequest(sb, 1, nullptr);
  FrameTime = 0x2000;  // an eighth of the sequence a frame
  int starts = 0;
  int32_t last = -1;
  // Eight frames of 0x2000 make one pass of 0x10000. Fifteen frames therefore reach the second
  // pass but stop one short of the third, and two starts are expected.
  for (int frame = 0; frame < 15; ++frame) {  // the timer passes 0 at the first frame and the eighth
    Step();
    // A start is counted when a valid handle differs from the last one seen, so a handle that
    // merely stays put is not counted again.
    if (sounds[0].Handle != -1 && sounds[0].Handle != last) ++starts;
    last = sounds[0].Handle;
    // The sound ends at once, and the player walks out and back in.
    if (sounds[0].Handle != -1) GameSound_Halt(sounds[0].Handle);
    // Set after frame 1's step, so only frame 2 sees the player far away and frame 3 finds him
    // back. Returning within the same pass must not start the sound again.
    Body->Position.x = frame == 1 ? 100000 : 0;
  }
  EXPECT_EQ(starts, 2);
}

TEST_F(PlacedHierarchies, SaveBlocksRoundTrip) {
  Behaviour_SendRequest(sb, (1 << 8) | 1, nullptr);
  FrameTime = 0x1000;
  Step();
  std::vector<uint8_t> saved = SaveOf(sb);
  // More than one block is written: the object's own comes first, with its size in byte 4, and
  // further data follows it.
  ASSERT_GT(saved.size(), size_t(PlacedHierarchySaveBytes + 8));
  EXPECT_EQ(saved[4], PlacedHierarchySaveBytes + 8);
  EXPECT_EQ(saved[20], 1);  // the current sequence
  Behaviour_SendRequest(sb, 1, nullptr);
  // The buffer stays set until SaveSlot_LoadObject returns, because the block taken here is only
  // the first part of what was saved.
  SaveLoad_SetBuffer(saved.data(), saved.size());
  int32_t size = 0;
  const uint8_t* block = SaveBlock_TakeNext(2, &size);
  SaveSlot_LoadObject(block, size);
  SaveLoad_SetBuffer(nullptr, 0);
  EXPECT_EQ(h->Current, &sequences[1]);
  EXPECT_EQ(SaveOf(sb), saved);
}

}  // namespace

// ------------------------------------------------------------------ set-ups

namespace {

class SpecialObjectSetUps : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    file = NewLevelTree();
    special = new Special_Objects_Chunk(EnvironmentOf(file.get()));
    WorldScale = 2.0;
  }
  void TearDown() override {
    // The entries go first, then the chunk tree, then the level pool. If a test never published,
    // LevelLofHandle is null and the tree is still freed by the file member.
    DeallocateBehaviourList();
    if (LevelLofHandle) unload_lof(LevelLofHandle);
    LevelLofHandle = nullptr;
    WorldScale = 1.0;
    LevelPool_FreeAll();
    PlacedWorld::TearDown();
  }
  // Ownership of the tree moves to the level handle and file becomes null. The raw chunk pointers
  // stay usable, since the tree itself lives on until TearDown.
  void Publish() { LevelLofHandle = HandleOver(std::move(file)); }
  KEZ_Particle_Generator_Data_Chunk* Generator(int kind, int16_t interval, int32_t flags) {
    auto* data = new KEZ_Particle_Generator_Data_Chunk(new KEZ_Particle_Generator_Chunk(special));
    data->kind = kind;
    data->flags = flags;
    data->shorts[0] = interval;
    data->shorts[1] = 250;
    data->shorts[2] = 6554;
    data->location[0] = 10;
    // The fourth component is the quaternion's w, so this is the identity rotation.
    data->orientation[3] = 1.0f;
    return data;
  }
  template <class T>
  static T* EntryTemplate(int index, int type) {
    BehaviourBlockData* e = BehaviourList_At(index);
    // ASSERT_NE cannot be used in a function that returns a value, so a missing entry is reported
    // here and passed on as null.
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(e ? e->BehaviourType : 0, type);
    return e ? static_cast<T*>(e->Template) : nullptr;
  }
  std::unique_ptr<File_Chunk> file;
  Chunk_With_Children* special = nullptr;
};

TEST_F(SpecialObjectSetUps, GeneratorPeriodsSpeedsAndAnIntervalOfZero) {
  Generator(0, 10, 0);
  Generator(0, 0, 1);
  Generator(1, 0, 0);
  Generator(2, 20, 0);
  Publish();
  SetupParticleGenerators();
  ASSERT_EQ(BehaviourList_Count(), 4);
  // Kind 0 takes its interval in tenths of a second, so 10 gives 65536, and an interval of 0 is
  // raised to 1. The other kinds take a rate per second: 20 gives 3276, and 0 counts as 65536.
  const Fixed periods[] = {65536, 1, 65536, 65536 / 20};
  for (int i = 0; i < 4; ++i) {
    auto* t = EntryTemplate<ParticleGeneratorTemplate>(i, 67);
    EXPECT_EQ(t->Period, periods[i]) << i;
    // The world scale of 2 doubles the position, from 10 to 20, but leaves the speed alone: 250
    // hundredths give 163840, which is 2.5 in fixed point.
    EXPECT_EQ(t->Speed, 250 * 65536 / 100);
    EXPECT_EQ(t->Probability, 65540);
    EXPECT_EQ(t->Position.x, 20);
    EXPECT_EQ(t->Active, i == 1 ? 0u : 1u);
  }
  // A generator with no interval runs without a division by zero.
  auto* t = EntryTemplate<ParticleGeneratorTemplate>(1, 67);
  // This entry was set up inactive by its flag. Once switched on, its period of 1 fits 16384 times
  // into the frame below, and the timer must still not end up negative.
  t->Active = 1;
  StrategyBlock* sb = MakeObject(67);
  Behaviour_Init(sb, 67, t);
  FrameTime = 0x4000;
  ParticleGen_Update(sb);
  EXPECT_GE(static_cast<ParticleGeneratorStatus*>(sb->DataPtr)->Timer, 0);
}

TEST_F(SpecialObjectSetUps, SoundObjectsAndCables) {
  LoadSound(320, "ok.wav");
  auto* a = new Sound_Object_Chunk(special);
  a->object_name = "hum";
  a->sound_name = "ok.wav";
  a->outer_range = 100;
  a->flags = 0;  // on, looping
  auto* b = new Sound_Object_Chunk(special);
  b->object_name = "sneaky";
  b->sound_name = "..\\ok.wav";
  b->flags = 3;  // starts off, plays once
  auto* plain = new KEZ_Power_Cable_Chunk(special);
  plain->values_a[0] = 7;
  plain->values_a[1] = 8;
  plain->values_a[2] = 9;
  auto* full = new KEZ_Power_Cable_Chunk(special);
  full->flags = 1;
  full->values_a[0] = 7;
  Publish();
  SetupSoundObjects();
  SetupPowerCables();
  // Entries follow the order of the set-up calls, so the sounds are 0 and 1 and the cables 2 and
  // 3.
  ASSERT_EQ(BehaviourList_Count(), 4);
  auto* hum = EntryTemplate<PlacedSoundTemplate>(0, 52);
  EXPECT_EQ(hum->Flags, PlacedSound_On | PlacedSound_Loop);
  EXPECT_EQ(hum->OuterRange, 200);
  ASSERT_NE(hum->Sound, nullptr);
  EXPECT_EQ(hum->Sound->Slot, 320);
  uint8_t id[8];
  a->ComputeObjectId(id);
  EXPECT_EQ(std::memcmp(BehaviourList_At(0)->Name.bytes, id, 8), 0);
  auto* sneaky = EntryTemplate<PlacedSoundTemplate>(1, 52);
  EXPECT_EQ(sneaky->Flags, 0u);
  EXPECT_EQ(sneaky->Sound, nullptr);  // the name climbs out of the sound folder
  auto* c0 = EntryTemplate<PowerCableTemplate>(2, 61);
  EXPECT_EQ(c0->Capacity, 7);
  EXPECT_EQ(c0->Reservoir, 8);
  EXPECT_EQ(c0->RefillRate, 9);
  auto* c1 = EntryTemplate<PowerCableTemplate>(3, 61);
  // Flag 1 overrides the chunk's own values: the 7 is ignored for 0x5a0000, which is 90.0 in fixed
  // point, and the refill rate becomes 1.0.
  EXPECT_EQ(c1->Capacity, 0x5a0000);
  EXPECT_EQ(c1->Reservoir, 0x5a0000);
  EXPECT_EQ(c1->RefillRate, ONE_FIXED);
}

}  // namespace
