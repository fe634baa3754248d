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
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};

struct Scene : kez_bench::PlacedShapes {
  Module room{};
  ViewDescriptorBlock view{};
  PlayerStatus status{};

  Scene() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    const auto& size = kez_bench::TempleRooms[0];
    const int roomSlot = Place(std::make_unique<BoxShape>(size.width / 2, size.height, size.depth / 2, true));
    const int bodySlot = Place(std::make_unique<BoxShape>(160, 1500, 120, false));
    DisplayBlock* roomBlock = Block(roomSlot, {0, 0, 0});
    roomBlock->OwnerModule = &room;
    OnScreenBlocks[NumOnScreenBlocks++] = roomBlock;

    // The player at the back of the room, looking along +z.
    StrategyBlock* player = StrategyBlock_Take();
    player->BehaviourType = 1;
    player->DynPtr = DynBlock_Take(DynTemplate_Player);
    player->DataPtr = &status;
    PlayerDisplayBlock = DisplayBlock_Alloc();
    PlayerDisplayBlock->Strategy = player;
    PlayerDisplayBlock->Position = {0, 0, -size.depth / 2 + 500};
    PlayerDisplayBlock->Orientation = Identity;
    PlayerDisplayBlock->ShapeIndex = -1;
    player->DisplayPtr = PlayerDisplayBlock;
    PlayerStatusPtr = &status;
    status.Status = 1;
    status.CurrentSlot = 0;
    status.Slots[0].WeaponId = 2;

    // A hundred creatures on a 10 x 10 grid ahead, slowly strafing.
    const int32_t hw = size.width / 2 - 600, near = -size.depth / 2 + 3000, far = size.depth / 2 - 600;
    for (int n = 0; n < 100; ++n) {
      const Vector at = {-hw + (n % 10) * (2 * hw / 9), 0, near + (n / 10) * ((far - near) / 9)};
      DisplayBlock* block = Block(bodySlot, at);
      StrategyBlock* sb = StrategyBlock_Take();
      sb->BehaviourType = 4;
      sb->Damage.Health = 100 * ONE_FIXED;
      sb->DisplayPtr = block;
      block->Strategy = sb;
      sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
      sb->DynPtr->Position = at;
      sb->DynPtr->Velocity = {n % 2 ? 2000 : -2000, 0, 0};
      OnScreenBlocks[NumOnScreenBlocks++] = block;
    }

    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    view.ProjectionX = 320;
    view.ProjectionY = 240;
    view.ViewMatrix = Identity;
    view.ViewPosition = {0, -100, PlayerDisplayBlock->Position.z};
    Global_VDB_Ptr = &view;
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
