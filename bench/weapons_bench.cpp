// The player's weapon step of one frame (UpdatePlayerWeapons) with the
// assault rifle held on the trigger at the far wall of the temple's first
// room, with 100 creatures in the room off the line of fire, each a box
// with a dynamics block. The target is at most 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/input_requests.h"
#include "kez/inventory.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/weaponsound.h"
#include "platform/frametimer.h"
#include "platform/window.h"
#include "room_scene.h"

namespace {

// The marine with the loadout, raising the rifle; a hundred creatures
// along the side walls, out of the line of fire.
struct Scene : kez_bench::RoomScene {
  Scene() {
    Flow_ResetServices();
    Kez.PlayerSpecies = 0;
    Kez.Difficulty = 1;
    WeaponTemplates_Reset();
    // A jam would stop the fire for a second: every frame here fires.
    WeaponTemplates[0].JamChance = 0;
    PlayerWeapons_ResetGlobals();
    WeaponSound_Reset();
    PlayerDisplayBlock->Strategy->DynPtr->Flags |= DynFlag_OnGround;
    Inventory_InitLoadout(&status);
    status.Status = PlayerStatus_Alive;
    const auto& size = kez_bench::TempleRooms[0];
    const int32_t side = size.width / 2 - 300, near = -size.depth / 2 + 1000, far = size.depth / 2 - 300;
    for (int n = 0; n < 100; ++n) AddCreature({n % 2 ? side : -side, 0, near + (n / 2) * ((far - near) / 49)});
    view.ViewPosition.y = -1000;
    FrameTime = 4096;
  }
};

void BM_RifleFiringAtAWall(benchmark::State& state) {
  static Scene scene;
  WeaponSlot& rifle = scene.status.Slots[0];
  // Raised and ready before the timing starts.
  for (int n = 0; n < 64; ++n) UpdatePlayerWeapons();
  int64_t shots = 0;
  for (auto _ : state) {
    scene.status.Requests = Request_Fire;
    rifle.PrimaryRounds = 99 * ONE_FIXED;
    UpdatePlayerWeapons();
    shots += 99 * ONE_FIXED - rifle.PrimaryRounds > 0;
  }
  state.counters["firing_share"] = state.iterations() ? (double)shots / (double)state.iterations() : 0;
}
BENCHMARK(BM_RifleFiringAtAWall)->Unit(benchmark::kMicrosecond);

}  // namespace
