#pragma once
// A fixture for the effects tests: the view at a point looking along +z, a
// closed box room (floor at y 0, ceiling at -2000, walls at +-2000) in the
// dynamics tests' world, emptied effect tables, a seeded generator, a fixed
// frame time and a recording emitter.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../kez/support/dyn_world.h"
#include "recording_emitter.h"
#include "screen_view.h"

namespace engine_test {

// Where the effects tests make their particles and explosions, and a module
// finder that finds none.
constexpr Vector Centre{0, -1000, 0};
inline Module* NoModule(const Vector*, Module*) { return nullptr; }

// The bytes one save function writes into an emptied save buffer.
std::vector<uint8_t> SavedBlock(void (*save)());

class EffectsTest : public ScreenViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The kinds of the particles in the pool, in pool order.
  static std::vector<int> PoolKinds();

  std::unique_ptr<kez_test::DynWorld> world;
  std::unique_ptr<RecordingEmitter> recorder;
  DisplayBlock* room = nullptr;
};

}  // namespace engine_test
