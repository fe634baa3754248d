// The per-frame dynamics on the temple: its three rooms at the demo kit's
// sizes and the whole pool of 1000 dynamics blocks, of which as many as the
// display-block pool allows beside the rooms (747) move: they fall, slide
// along the floors and run into each other; the rest have no display
// block and are not moved. One iteration is one Dynamics_UpdateAll; the
// target is at most 2 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/dynamics.h"
#include "kez/strategy.h"
#include "platform/frametimer.h"
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

struct Temple {
  std::vector<BoxShape*> rooms;
  std::vector<StrategyBlock*> movers;
  Module modules[3]{};

  Temple() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    StrategyBlock_InitPool();
    Dynamics_Reset();
    FrameTime = 4096;
    const auto& sizes = kez_bench::TempleRooms;
    std::vector<DisplayBlock*> roomBlocks;
    for (int i = 0; i < 3; ++i) {
      const int32_t x = kez_bench::TempleRoomX(i);
      BoxShape* shape = new BoxShape(sizes[i].width / 2, sizes[i].height, sizes[i].depth / 2, true);
      rooms.push_back(shape);
      const int slot = ShapeListBuiltInSlots + i;
      MainShapeList[slot] = &shape->header;
      DisplayBlock* block = DisplayBlock_Alloc();
      block->ShapeIndex = slot;
      block->ShapeHeader = &shape->header;
      block->Position = {x, 0, 0};
      block->OwnerModule = &modules[i];
      block->MaxX = shape->header.MaxX, block->MinX = shape->header.MinX;
      block->MaxY = shape->header.MaxY, block->MinY = shape->header.MinY;
      block->MaxZ = shape->header.MaxZ, block->MinZ = shape->header.MinZ;
      block->Radius = shape->header.Radius;
      roomBlocks.push_back(block);
    }
    // Every block of the pool is owned; those with a display block stand
    // in a grid over the three floors, 300 apart.
    for (int n = 0; n < MaxDynBlocks; ++n) {
      StrategyBlock* sb = StrategyBlock_Take();
      sb->BehaviourType = 30;
      sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
      sb->DynPtr->Orientation = sb->DynPtr->PrevOrientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
      DisplayBlock* block = DisplayBlock_Alloc();
      if (!block) continue;
      sb->DisplayPtr = block;
      block->Strategy = sb;
      block->ShapeIndex = -1;
      block->MaxX = block->MaxZ = 100, block->MinX = block->MinZ = -100;
      block->MaxY = 0, block->MinY = -200;
      block->Radius = 200;
      movers.push_back(sb);
    }
    int placed = 0;
    for (int i = 0; i < 3 && placed < (int)movers.size(); ++i) {
      const int32_t hw = sizes[i].width / 2 - 200, hd = sizes[i].depth / 2 - 200;
      const Vector centre = roomBlocks[i]->Position;
      for (int32_t z = -hd; z <= hd && placed < (int)movers.size(); z += 300)
        for (int32_t px = -hw; px <= hw && placed < (int)movers.size(); px += 300) {
          DynBlock* d = movers[placed]->DynPtr;
          // Every third starts in the air.
          d->Position = d->PrevPosition = {centre.x + px, placed % 3 == 0 ? -1500 : 0, centre.z + z};
          ++placed;
        }
    }
    movers.resize(placed);
  }
};

void BM_DynamicsUpdateAll(benchmark::State& state) {
  static Temple temple;
  int frame = 0;
  for (auto _ : state) {
    // What the behaviours would do: push every box one way or the other,
    // and now and then throw a third of them up again.
    const int32_t push = (frame / 8) % 2 ? 4000 : -4000;
    for (size_t i = 0; i < temple.movers.size(); ++i) {
      DynBlock* d = temple.movers[i]->DynPtr;
      d->Velocity = {i % 2 ? push : -push, 0, i % 4 < 2 ? push / 2 : -push / 2};
      if (frame % 32 == 0 && i % 3 == 0) d->Impulse.y = -12000;
    }
    Dynamics_UpdateAll();
    ++frame;
  }
  state.counters["movers"] = NumDynamicsMovers;
}
BENCHMARK(BM_DynamicsUpdateAll)->Unit(benchmark::kMicrosecond);

}  // namespace
