// The Ozrak's bite search (Ozrak_FindBiteTarget), which the HUD runs every
// frame: 750 active display blocks: the player, 699 scenery boxes and 50 living
// marines with a "head" on a grid ahead of the camera, some within a bite's
// reach with their heads near the aim. The target is at most 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "npc/bh_marin.h"
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapons_ozrak.h"
#include "temple_rooms.h"

namespace {

using kez_bench::BoxShape;

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
constexpr int Scenery = 699;  // with the player and the marines, the whole pool of 750
constexpr int Marines = 50;

struct Scene : kez_bench::PlacedShapes {
  ViewDescriptorBlock view{};
  PlayerStatus status{};
  // One marine model for all: a "chest" root with a "head" above it.
  HModelKeyframe keys[2]{};
  HModelSequence sequences[2]{};
  HModelSectionTemplate chest{}, head{};
  HModelSectionTemplate* chestChildren[2] = {&head, nullptr};
  HModelSectionTemplate* headChildren[1] = {nullptr};
  char chestName[6] = "chest", headName[5] = "head";
  std::vector<HModelController> controllers = std::vector<HModelController>(Marines);
  std::vector<MarineStatus> marines = std::vector<MarineStatus>(Marines);

  void BuildModel() {
    const Vector up{0, -600, 0}, none{0, 0, 0};
    HModel_PackKeyframeOffset(&keys[0], &none);
    HModel_PackKeyframeOffset(&keys[1], &up);
    for (int i = 0; i < 2; ++i) {
      keys[i].QW = 16384;  // half the unit quaternion, as stored
      keys[i].Duration = 0xFFFF;
      keys[i].Next = &keys[i];
      keys[i].Flags |= KeyframeFlag_Last;
      sequences[i] = {HModel_SequenceKey(0, 0), &keys[i], &keys[i], ONE_FIXED};
    }
    chest.SectionName = chestName;
    chest.Sequences = &sequences[0];
    chest.NumSequences = 1;
    chest.Children = chestChildren;
    chest.ShapeIndex = -1;
    head.SectionName = headName;
    head.Sequences = &sequences[1];
    head.NumSequences = 1;
    head.Children = headChildren;
    head.ShapeIndex = -1;
  }

  Scene() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    BuildModel();
    const int crate = Place(std::make_unique<BoxShape>(200, 400, 200, false));

    StrategyBlock* player = StrategyBlock_Take();
    player->BehaviourType = 2;
    player->DynPtr = DynBlock_Take(DynTemplate_Player);
    player->DataPtr = &status;
    PlayerDisplayBlock = DisplayBlock_Alloc();
    PlayerDisplayBlock->Strategy = player;
    PlayerDisplayBlock->Orientation = Identity;
    PlayerDisplayBlock->ShapeIndex = -1;
    player->DisplayPtr = PlayerDisplayBlock;
    PlayerStatusPtr = &status;
    status.Status = 1;

    // Scenery all round, then the marines: a 10 x 5 grid from 1000 to 9000
    // ahead, the nearest rows within reach, the heads of every other one
    // off the aim.
    for (int n = 0; n < Scenery; ++n) Block(crate, {(n % 40) * 800 - 16000, 0, (n / 40) * 900 - 6000});
    for (int n = 0; n < Marines; ++n) {
      const Vector at = {(n % 10) * 400 - 1800, 0, 1000 + (n / 10) * 2000};
      DisplayBlock* block = Block(-1, at);
      StrategyBlock* sb = StrategyBlock_Take();
      sb->BehaviourType = 9;
      sb->DataPtr = &marines[n];
      sb->Damage.Health = 100 * ONE_FIXED;
      sb->DisplayPtr = block;
      block->Strategy = sb;
      sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
      sb->DynPtr->Position = at;
      HModel_Attach(&controllers[n], &chest);
      block->HModel = &controllers[n];
      HModelSection* h = HModel_FindSectionByName(controllers[n].SectionRoot, "head");
      h->ViewPosition = {n % 2 ? 150 : 900, -600, at.z};
    }
    view.ProjectionX = 320;
    view.ProjectionY = 240;
    view.ViewMatrix = Identity;
    view.ViewPosition = {0, -600, 0};
    Global_VDB_Ptr = &view;
    ActiveCheatMode = 22;
  }
};

void BM_OzrakBiteSearch(benchmark::State& state) {
  static Scene scene;
  int64_t found = 0;
  for (auto _ : state) {
    StrategyBlock* victim = Ozrak_FindBiteTarget();
    found += victim != nullptr;
    benchmark::DoNotOptimize(victim);
  }
  state.counters["blocks"] = NumActiveDisplayBlocks;
  state.counters["candidates"] = Marines;
  state.counters["found_share"] = state.iterations() ? (double)found / (double)state.iterations() : 0;
}
BENCHMARK(BM_OzrakBiteSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
