// The player's targeting step of one frame: the aim ray (Target_PlayersTarget)
// and the auto-target's choice (Target_AutoSelect, with a lead) with 100
// creatures in view in the temple's first room, each a box the size of the
// kit's Ozrak with a dynamics block, on a grid ahead of the camera. The
// target is at most 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons.h"
#include "platform/window.h"
#include "room_scene.h"

namespace {

// A hundred creatures on a 10 x 10 grid ahead, slowly strafing.
struct Scene : kez_bench::RoomScene {
  Scene() {
    status.Status = 1;
    status.CurrentSlot = 0;
    status.Slots[0].WeaponId = 2;
    const auto& size = kez_bench::TempleRooms[0];
    const int32_t hw = size.width / 2 - 600, near = -size.depth / 2 + 3000, far = size.depth / 2 - 600;
    for (int n = 0; n < 100; ++n) {
      const Vector at = {-hw + (n % 10) * (2 * hw / 9), 0, near + (n / 10) * ((far - near) / 9)};
      AddCreature(at)->DynPtr->Velocity = {n % 2 ? 2000 : -2000, 0, 0};
    }
  }
};

void BM_TargetingFrame(benchmark::State& state) {
  static Scene scene;
  WeaponSlot* slot = &scene.status.Slots[0];
  int64_t locks = 0;
  for (auto _ : state) {
    Target_PlayersTarget(slot);
    Target_AutoSelect(4, 65536);
    locks += AutoTarget != nullptr;
    benchmark::DoNotOptimize(PlayerTarget.Point);
  }
  state.counters["candidates"] = 100;
  state.counters["lock_share"] = state.iterations() ? (double)locks / (double)state.iterations() : 0;
}
BENCHMARK(BM_TargetingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
