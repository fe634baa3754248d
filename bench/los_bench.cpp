// Line of sight through the temple: its three rooms at the demo kit's sizes
// with 100 objects standing in them: 80 boxes and 20 two-section models
// (a torso box over a chest box, built in memory in place of the kit's
// marines). One iteration casts one ray from a point in a room in one of a
// fixed set of directions over every active display block (Los_FirstHit);
// the target is at most 20 us a ray.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/los.h"
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};

// A hand-built model: a root with no shape, a chest section and a torso above it.
struct TwoSectionModel {
  HModelSectionTemplate rootTemplate{}, chestTemplate{}, torsoTemplate{};
  HModelSection root{}, chest{}, torso{};
  HModelController controller{};
};

struct Temple {
  std::vector<std::unique_ptr<BoxShape>> shapes;
  std::vector<std::unique_ptr<TwoSectionModel>> models;
  Module modules[3]{};
  std::vector<Vector> origins;

  int Place(std::unique_ptr<BoxShape> shape) {
    const int slot = ShapeListBuiltInSlots + (int)shapes.size();
    MainShapeList[slot] = &shape->header;
    shapes.push_back(std::move(shape));
    return slot;
  }

  Temple() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    const auto& sizes = kez_bench::TempleRooms;
    const int boxSlot = Place(std::make_unique<BoxShape>(150, 300, 150, false));
    const int chestSlot = Place(std::make_unique<BoxShape>(200, 400, 120, false));
    const int torsoSlot = Place(std::make_unique<BoxShape>(180, 500, 100, false));
    int objects = 0;
    for (int i = 0; i < 3; ++i) {
      const int32_t x = kez_bench::TempleRoomX(i);
      const int slot = Place(std::make_unique<BoxShape>(sizes[i].width / 2, sizes[i].height, sizes[i].depth / 2, true));
      DisplayBlock* room = DisplayBlock_Alloc();
      room->ShapeIndex = slot;
      room->ShapeHeader = &shapes.back()->header;
      room->Position = {x, 0, 0};
      room->Orientation = Identity;
      room->OwnerModule = &modules[i];
      room->Radius = shapes.back()->header.Radius;
      // A third of the objects in each room, on a grid over its floor.
      const int count = i == 2 ? 34 : 33;
      const int32_t hw = sizes[i].width / 2 - 400, hd = sizes[i].depth / 2 - 400;
      for (int n = 0; n < count; ++n, ++objects) {
        const Vector at = {x - hw + (n % 6) * (2 * hw / 5), 0, -hd + (n / 6) * (2 * hd / 5)};
        DisplayBlock* block = DisplayBlock_Alloc();
        block->Position = at;
        block->Orientation = Identity;
        if (objects % 5 != 4) {
          block->ShapeIndex = boxSlot;
          block->ShapeHeader = &shapes[boxSlot - ShapeListBuiltInSlots]->header;
          block->Radius = block->ShapeHeader->Radius;
          continue;
        }
        auto m = std::make_unique<TwoSectionModel>();
        m->rootTemplate.ShapeIndex = -1;
        m->chestTemplate.ShapeIndex = chestSlot;
        m->torsoTemplate.ShapeIndex = torsoSlot;
        m->root = {};
        m->root.Template = &m->rootTemplate;
        m->root.WorldPosition = at;
        m->root.WorldOrientation = Identity;
        m->root.FirstChild = &m->chest;
        m->chest.Template = &m->chestTemplate;
        m->chest.WorldPosition = at;
        m->chest.WorldOrientation = Identity;
        m->chest.NextSibling = &m->torso;
        m->torso.Template = &m->torsoTemplate;
        m->torso.WorldPosition = {at.x, at.y - 400, at.z};
        m->torso.WorldOrientation = Identity;
        m->controller.SectionRoot = &m->root;
        block->ShapeIndex = -1;
        block->HModel = &m->controller;
        models.push_back(std::move(m));
      }
      // Eye-height points around each room.
      for (int k = 0; k < 8; ++k)
        origins.push_back({x + (k % 4 - 2) * (sizes[i].width / 6), -800 - 200 * (k % 3), (k / 4 * 2 - 1) * sizes[i].depth / 5});
    }
  }
};

void BM_LosFirstHit(benchmark::State& state) {
  static Temple temple;
  std::vector<Vector> directions;
  for (int k = 0; k < 16; ++k) {
    const double a = k * 2 * M_PI / 16, e = (k % 3 - 1) * 0.15;
    directions.push_back({(int32_t)(std::cos(a) * std::cos(e) * 65536), (int32_t)(std::sin(e) * 65536),
                          (int32_t)(std::sin(a) * std::cos(e) * 65536)});
  }
  size_t n = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Vector& origin = temple.origins[n % temple.origins.size()];
    const Vector& direction = directions[(n / temple.origins.size() + n) % directions.size()];
    Los_FirstHit(&direction, &origin, 0, nullptr);
    hits += LosHit.Object != nullptr;
    benchmark::DoNotOptimize(LosHit.Distance);
    ++n;
  }
  state.counters["blocks"] = NumActiveDisplayBlocks;
  state.counters["hit_share"] = n ? (double)hits / (double)n : 0;
}
BENCHMARK(BM_LosFirstHit)->Unit(benchmark::kMicrosecond);

}  // namespace
