/*
 * Builds and takes down the world the effects tests run in, and reads back saved bytes and
 * particle kinds for them to compare. The generator's seed and the frame time are fixed so that
 * runs repeat.
 */
#include "effects_world.h"

#include "kez/bh_dispatch.h"
#include "kez/strategy.h"

#include "engine/explosions.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "win95/random.h"

namespace engine_test {

std::vector<uint8_t> SavedBlock(void (*save)()) {
  SaveBuffer_Empty();
  save();
  std::vector<uint8_t> bytes(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  // Emptied again so that the next save starts from nothing; the bytes were copied out first.
  SaveBuffer_Empty();
  return bytes;
}

void EffectsTest::SetUp() {
  world = std::make_unique<kez_test::DynWorld>();
  ScreenViewTest::SetUp();
  LookFrom({0, -1000, -1900});
  recorder = std::make_unique<RecordingEmitter>();
  room = world->AddScenery(BoxRoom(2000, 2000, 2000));
  Particles_Reset();
  Sfx_InitPool();
  Random_InitFromTicks(1234);
  FrameTime = 4096;
}

// The walk runs backwards and checks the count again, since one destruction may shorten the list
// by more than one.
void EffectsTest::TearDown() {
  // Large explosions throw debris objects (type 26): they own their data.
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
    if (i < NumActiveStrategyBlocks && ActiveStrategyBlocks[i]->BehaviourType == 26)
      StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
  recorder.reset();
  Particles_Reset();
  ScreenViewTest::TearDown();
  world.reset();
}

std::vector<int> EffectsTest::PoolKinds() {
  std::vector<int> kinds;
  for (int i = 0; i < NumActiveParticles; ++i) kinds.push_back(Particles[i].Kind);
  return kinds;
}

}  // namespace engine_test
