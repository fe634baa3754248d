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
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};

struct Scene {
  std::vector<std::unique_ptr<BoxShape>> shapes;
  Module room{};
  ViewDescriptorBlock view{};
  PlayerStatus status{};

  int Place(std::unique_ptr<BoxShape> shape) {
    const int slot = ShapeListBuiltInSlots + (int)shapes.size();
    MainShapeList[slot] = &shape->header;
    shapes.push_back(std::move(shape));
    return slot;
  }

  DisplayBlock* Block(int slot, Vector at) {
    DisplayBlock* block = DisplayBlock_Alloc();
    block->ShapeIndex = slot;
    block->ShapeHeader = MainShapeList[slot];
    block->Position = at;
    block->Orientation = Identity;
    block->Radius = block->ShapeHeader->Radius;
    return block;
  }

  Scene() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    Flow_ResetServices();
    Kez.PlayerSpecies = 0;
    Kez.Difficulty = 1;
    WeaponTemplates_Reset();
    PlayerWeapons_ResetGlobals();
    WeaponSound_Reset();
    const auto& size = kez_bench::TempleRooms[0];
    const int roomSlot = Place(std::make_unique<BoxShape>(size.width / 2, size.height, size.depth / 2, true));
    const int bodySlot = Place(std::make_unique<BoxShape>(160, 1500, 120, false));
    DisplayBlock* roomBlock = Block(roomSlot, {0, 0, 0});
    roomBlock->OwnerModule = &room;
    OnScreenBlocks[NumOnScreenBlocks++] = roomBlock;

    // The player at the back of the room, looking along +z at the far wall.
    StrategyBlock* player = StrategyBlock_Take();
    player->BehaviourType = 1;
    player->DynPtr = DynBlock_Take(DynTemplate_Player);
    player->DynPtr->Flags |= DynFlag_OnGround;
    player->DataPtr = &status;
    PlayerDisplayBlock = DisplayBlock_Alloc();
    PlayerDisplayBlock->Strategy = player;
    PlayerDisplayBlock->Position = {0, 0, -size.depth / 2 + 500};
    PlayerDisplayBlock->Orientation = Identity;
    PlayerDisplayBlock->ShapeIndex = -1;
    player->DisplayPtr = PlayerDisplayBlock;
    PlayerStatusPtr = &status;
    Inventory_InitLoadout(&status);
    status.Status = PlayerStatus_Alive;

    // A hundred creatures along the side walls, out of the line of fire.
    const int32_t side = size.width / 2 - 300, near = -size.depth / 2 + 1000, far = size.depth / 2 - 300;
    for (int n = 0; n < 100; ++n) {
      const Vector at = {n % 2 ? side : -side, 0, near + (n / 2) * ((far - near) / 49)};
      DisplayBlock* block = Block(bodySlot, at);
      StrategyBlock* sb = StrategyBlock_Take();
      sb->BehaviourType = 4;
      sb->Damage.Health = 100 * ONE_FIXED;
      sb->DisplayPtr = block;
      block->Strategy = sb;
      sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
      sb->DynPtr->Position = at;
      OnScreenBlocks[NumOnScreenBlocks++] = block;
    }

    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    view.ProjectionX = 320;
    view.ProjectionY = 240;
    view.ViewMatrix = Identity;
    view.ViewPosition = {0, -1000, PlayerDisplayBlock->Position.z};
    Global_VDB_Ptr = &view;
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
