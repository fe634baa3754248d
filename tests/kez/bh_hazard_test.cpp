// Death volumes (63), fans (55), power cables (61) and pheromone sources (66).
#include "kez/bh_hazard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/objchunks.h"
#include "engine/module.h"
#include "kez/bh_track.h"
#include "kez/dynamics.h"
#include "kez/player.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "support/placed_world.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

struct Hit {
  int type;
  int amount1, amount2;
  const DamageProfile* profile;
  Fixed multiplier;
};
std::vector<Hit> Hits;

class Hazards : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    Hits.clear();
    Flow.Damage_ToObject = [](StrategyBlock* sb, const DamageProfile* p, Fixed m, const Vector*) {
      Hits.push_back({sb->BehaviourType, p->Amount[1], p->Amount[2], p, m});
    };
  }
  void TearDown() override {
    for (StrategyBlock* sb : bodies) {
      DisplayBlock_Free(sb->DisplayPtr);
      sb->DisplayPtr = nullptr;
    }
    if (localVisibility) {  // a test's own array, gone with the test
      ModuleVisibility = nullptr;
      ModuleVisibilityCount = 0;
    }
    PlacedWorld::TearDown();
  }
  bool localVisibility = false;
  // A character (or other object) with a body at the point, 100 up from its feet.
  StrategyBlock* MakeBody(int type, Vector at) {
    StrategyBlock* sb = MakeObject(type);
    sb->DynPtr = DynBlock_Take(5);
    sb->DynPtr->Position = at;
    DisplayBlock* block = DisplayBlock_Alloc();
    block->Strategy = sb;
    block->Position = at;
    block->MinY = -100;
    block->MaxY = 0;
    sb->DisplayPtr = block;
    bodies.push_back(sb);
    return sb;
  }
  std::vector<StrategyBlock*> bodies;
};

TEST_F(Hazards, ADeathVolumeKillsOrHurtsTheCharactersInsideIt) {
  DeathVolumeTemplate t{};
  std::memcpy(t.Name.bytes, "PIT", 3);
  t.Minimum = {0, -500, 0};
  t.Maximum = {1000, 0, 1000};
  t.Flags = DeathVolume_Active;
  StrategyBlock* volume = MakeObject(63);
  Behaviour_Init(volume, 63, &t);
  MakeBody(4, {1000, 50, 1000});   // on the corner, feet below the floor but head inside
  MakeBody(9, {500, 200, 500});    // below it
  MakeBody(39, {500, -10, 500});   // not a character
  DeathVolume_Update(volume);
  ASSERT_EQ(Hits.size(), 1u);
  EXPECT_EQ(Hits[0].type, 4);
  EXPECT_EQ(Hits[0].profile, &DestroyDamageProfile);
  EXPECT_EQ(Hits[0].multiplier, ONE_FIXED);

  auto* v = static_cast<DeathVolumeStatus*>(volume->DataPtr);
  v->Damage = 30;
  Hits.clear();
  DeathVolume_Update(volume);
  ASSERT_EQ(Hits.size(), 1u);
  EXPECT_EQ(Hits[0].amount2, 30);
  EXPECT_EQ(Hits[0].multiplier, FrameTime);

  // Only objects touching something: a faller untouched is spared.
  v->Flags |= DeathVolume_OnlyTouching;
  Hits.clear();
  DeathVolume_Update(volume);
  EXPECT_TRUE(Hits.empty());
  CollisionReport floor = {};
  bodies[0]->DynPtr->Reports = &floor;
  DeathVolume_Update(volume);
  EXPECT_EQ(Hits.size(), 1u);
  bodies[0]->DynPtr->Reports = nullptr;

  Behaviour_SendRequest(volume, 0, nullptr);
  Hits.clear();
  DeathVolume_Update(volume);
  EXPECT_TRUE(Hits.empty());
  std::vector<uint8_t> saved = SaveOf(volume);
  ASSERT_EQ(saved.size(), size_t(DeathVolumeSaveBytes));
  Behaviour_SendRequest(volume, 1, nullptr);
  LoadFrom(saved);
  EXPECT_EQ(v->Flags & DeathVolume_Active, 0u);
  EXPECT_EQ(SaveOf(volume), saved);
}

// The blades turn along their two-point track as fast as the fan runs:
// faster each frame while spinning up, steady at full speed, slower while
// spinning down, and not at all once stopped.
TEST_F(Hazards, AFanTurnsItsBladesAlongItsTrackByItsSpeed) {
  RegisterAllChunkCreators();
  const double saved = WorldScale;
  WorldScale = 1.0;
  Object_Chunk object(nullptr);
  auto* chunk = new Object_Track_Chunk2(&object);
  auto aboutY = [](double turns) {
    const double half = turns * 3.14159265358979323846;
    return ChunkQuat{0, float(std::sin(half)), 0, float(std::cos(half))};
  };
  for (int k = 0; k < 2; ++k) {
    ChunkTrackPoint p;
    p.orient = aboutY(0.25 * k);
    p.orient2 = aboutY(0.25 * (k + 1));
    p.value1 = ONE_FIXED / 2;
    chunk->points.push_back(p);
  }
  chunk->flags = 1;  // looping, not playing at the start
  FanTemplate t{};
  t.Track = SetupTrackController(&object);
  ASSERT_NE(t.Track, nullptr);
  t.SpinUpRate = t.SpinDownRate = ONE_FIXED / 2;
  t.Speed = ONE_FIXED;
  StrategyBlock* fan = MakeObject(55);
  Behaviour_Init(fan, 55, &t);
  auto* f = static_cast<FanStatus*>(fan->DataPtr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Speed, 0);
  FrameTime = ONE_FIXED / 4;
  // How far along the looping track the blades are, in seconds of track.
  auto along = [&] { return t.Track->CurrentPoint * (ONE_FIXED / 2) + t.Track->Timer; };
  std::vector<Fixed> steps;
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      const Fixed before = along();
      const Matrix was = fan->DynPtr->Orientation;
      Behaviour_RunFrame(fan);
      Fixed step = along() - before;
      if (step < 0) step += ONE_FIXED;  // past the loop's end
      steps.push_back(step);
      EXPECT_EQ(step != 0, was.m11 != fan->DynPtr->Orientation.m11 || was.m13 != fan->DynPtr->Orientation.m13)
          << "frame " << steps.size();
    }
  };
  Behaviour_SendRequest(fan, 1, nullptr);
  run(10);
  Behaviour_SendRequest(fan, 0, nullptr);
  run(10);
  // A quarter second of frame at the speed after each frame's change.
  const std::vector<Fixed> expected = {2048, 4096, 6144, 8192, 10240, 12288, 14336, 16384, 16384, 16384,
                                       14336, 12288, 10240, 8192, 6144, 4096, 2048, 0, 0, 0};
  EXPECT_EQ(steps, expected);
  StrategyBlock_Destroy(fan);  // it resets its track, which lives in the level pool
  WorldScale = saved;
  LevelPool_FreeAll();
}

TEST_F(Hazards, AFanCutsByItsSpeedWithTheFullMultiplierOnlyAtFullSpeed) {
  FanTemplate t{};
  std::memcpy(t.OwnName.bytes, "FAN", 3);
  t.Speed = 3 * ONE_FIXED;
  t.Axis = {0, 0, ONE_FIXED};
  StrategyBlock* fan = MakeObject(55);
  fan->ShapeIndex = 0;
  Behaviour_Init(fan, 55, &t);
  auto* f = static_cast<FanStatus*>(fan->DataPtr);
  ASSERT_NE(fan->DynPtr, nullptr);
  EXPECT_EQ(f->SwitchedOff, 1);
  EXPECT_EQ(f->Speed, 0);
  StrategyBlock* marine = MakeObject(9);
  StrategyBlock* crate = MakeObject(39);
  CollisionReport reports[2] = {};
  reports[0].Obstacle = crate;
  reports[0].Next = &reports[1];
  reports[1].Obstacle = marine;
  fan->DynPtr->Reports = reports;
  Behaviour_SendRequest(fan, 1, nullptr);
  const struct {
    Fixed speed;
    int hits, amount;
    Fixed multiplier;
  } cases[] = {{ONE_FIXED, 1, 200, 0x640000}, {0x8000, 1, 100, 4096}, {0x4000, 0, 0, 0}, {0x4001, 1, 50, 4096}};
  for (const auto& c : cases) {
    Hits.clear();
    f->Speed = c.speed;
    Fan_Update(fan);
    ASSERT_EQ(int(Hits.size()), c.hits) << c.speed;
    if (c.hits) {
      EXPECT_EQ(Hits[0].type, 9);
      EXPECT_EQ(Hits[0].amount1, c.amount);
      EXPECT_EQ(Hits[0].multiplier, c.multiplier);
    }
    EXPECT_EQ(f->Force, Fixed_Mul(c.speed, 3 * ONE_FIXED));
  }
  fan->DynPtr->Reports = nullptr;

  // Switched off it slows down to rest.
  f->SpinDownRate = ONE_FIXED;
  Behaviour_SendRequest(fan, 0, nullptr);
  FrameTime = 0x4000;
  for (int i = 0; i < 3; ++i) Fan_Update(fan);
  EXPECT_EQ(f->Speed, 0);
  std::vector<uint8_t> saved = SaveOf(fan);
  ASSERT_EQ(saved.size(), size_t(FanSaveBytes));
  f->SwitchedOff = 0;
  f->Speed = 0x1234;
  LoadFrom(saved);
  EXPECT_EQ(SaveOf(fan), saved);
  std::vector<uint8_t> tooFast = saved;
  tooFast[26] = 2;  // speed 2.0
  LoadFrom(tooFast);
  EXPECT_EQ(SaveOf(fan), saved);
}

TEST_F(Hazards, APowerCableServesOnlyAnOzrakInAnActiveModule) {
  Module room = {};
  uint8_t visibility[1] = {1};
  DeallocateModuleVisArrays();  // a level loaded earlier may hold its own
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 1;
  localVisibility = true;
  static Module* theRoom;
  theRoom = &room;
  Flow.Module_FindContaining = [](const Vector*, Module*) { return theRoom; };
  PowerCableTemplate t{};
  t.Capacity = t.Reservoir = 0x5a0000;
  t.RefillRate = ONE_FIXED;
  StrategyBlock* cable = MakeObject(61);
  Behaviour_Init(cable, 61, &t);
  auto* c = static_cast<PowerCableStatus*>(cable->DataPtr);
  Body->Position = {0, 0, 1500};
  Kez.Difficulty = 1;  // the Ozrak's row 15: 90 health
  FrameTime = ONE_FIXED / 4;

  Kez.PlayerSpecies = 0;
  Player->Damage.Health = 10 * ONE_FIXED;
  PowerCable_Update(cable);
  EXPECT_EQ(Player->Damage.Health, 10 * ONE_FIXED);

  Kez.PlayerSpecies = 2;
  visibility[0] = 0;
  PowerCable_Update(cable);
  EXPECT_EQ(Player->Damage.Health, 10 * ONE_FIXED);

  visibility[0] = 1;
  PowerCable_Update(cable);
  EXPECT_EQ(Player->Damage.Health, 90 * ONE_FIXED);
  EXPECT_EQ(c->Reservoir, 10 * ONE_FIXED + ONE_FIXED / 4);  // 80 given, a quarter second's refill
  for (int i = 0; i < 4; ++i) PowerCable_Update(cable);
  EXPECT_EQ(c->Reservoir, 11 * ONE_FIXED + ONE_FIXED / 4);  // 1.0 a second

  // An over-full Ozrak gives its excess back.
  Player->Damage.Health = 95 * ONE_FIXED;
  PowerCable_Update(cable);
  EXPECT_EQ(Player->Damage.Health, 90 * ONE_FIXED);
  EXPECT_EQ(c->Reservoir, 16 * ONE_FIXED + ONE_FIXED / 2);
}

}  // namespace
