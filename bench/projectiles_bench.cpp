// The projectiles' share of a game frame: 300 live projectiles of every
// kind (20 stuck mines among 200 characters, 20 homing discs, skeeter
// discs scanning for targets) through one behaviour pass, with a contact
// injected for every tenth flying object. The target is 0.3 ms a frame.
// Objects that end in a pass are made again before the next, outside the
// timing. With shaped set, characters and projectiles carry box shapes of
// their size, as in play, where rays walk their polygons; without, their
// blocks are plain.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_projectile.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "support/shape_builder.h"

namespace {

constexpr Matrix Identity = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};

struct World {
  std::vector<CollisionReport> reports;
  std::vector<StrategyBlock*> projectiles;
  ViewDescriptorBlock view{};
};

// The shapes' slots in the shape list, -1 for plain blocks.
int CharacterShape = -1;
int ProjectileShape = -1;

void GiveShape(DisplayBlock* block, int slot) {
  block->ShapeIndex = slot;
  block->ShapeHeader = GetShapeListEntry(slot);
  if (block->ShapeHeader) block->Radius = block->ShapeHeader->Radius;
}

StrategyBlock* AddCharacter(Vector at, int type) {
  StrategyBlock* sb = StrategyBlock_Take();
  DisplayBlock* block = DisplayBlock_Alloc();
  DynBlock* d = DynBlock_Take(8);
  if (!sb || !block || !d) return nullptr;
  sb->BehaviourType = type;
  sb->DisplayPtr = block;
  block->Strategy = sb;
  GiveShape(block, CharacterShape);
  sb->DynPtr = d;
  sb->Damage.Health = 100 * 65536;
  d->Position = d->PrevPosition = at;
  d->Orientation = Identity;
  block->Position = at;
  block->Orientation = Identity;
  return sb;
}

// The fixed cast of 300: each kind in turn, spread over a 40000-unit square.
StrategyBlock* MakeKind(int i) {
  const Vector at = {(i % 20) * 2000 - 20000, -500, (i / 20) * 2000 - 15000};
  const DamageProfile profile = {{10, 0, 0, 0, 0, 0}, 0, 17};
  switch (i % 15) {
    case 0: return Grenade_Launch(27, &at, &Identity, 0);
    case 1: return Grenade_Launch(47, &at, &Identity, 0);
    case 2: return Grenade_Launch(42, &at, &Identity, 0);
    case 3: {
      StrategyBlock* mine = Grenade_Launch(44, &at, &Identity, 0);
      if (mine) {
        mine->DynPtr->Flags |= DynFlag_Frozen;
        static_cast<MineData*>(mine->DataPtr)->Timer = 19 * 65536;
      }
      return mine;
    }
    case 4: return Rocket_Launch(&at, &Identity, 0);
    case 5: return EnergyBolt_Launch(&at, &Identity, 0);
    case 6: return PlasmaBolt_Launch(&at, &Identity, 0, &profile, 65536);
    case 7: return DiscBolt_Launch(&at, &Identity, 0, &profile, 65536);
    case 8: return SkeeterDisc_Launch(&at, &Identity, 0);
    case 9: return ImpactGrenade_Make(&at, &Identity, 0);
    case 10: return Spear_Make(&at, &Identity, 0);
    default: {
      HModelSection hand{};
      hand.WorldPosition = at;
      Disc_Throw(nullptr, &hand);
      StrategyBlock* disc = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
      static_cast<DiscData*>(disc->DataPtr)->Timer = 0;  // homing at once
      return disc;
    }
  }
}

void Refill(World& w) {
  for (size_t i = 0; i < w.projectiles.size(); ++i) {
    StrategyBlock* sb = w.projectiles[i];
    if (sb && !(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd)) continue;
    if (sb) StrategyBlock_Destroy(sb);
    w.projectiles[i] = MakeKind(int(i));
  }
  // A contact for every tenth flying object, against scenery. Each block
  // shows its object's orientation, as the visibility pass leaves it.
  for (size_t i = 0; i < w.projectiles.size(); ++i) {
    StrategyBlock* sb = w.projectiles[i];
    if (!sb || !sb->DynPtr) continue;
    if (sb->DisplayPtr) sb->DisplayPtr->Orientation = sb->DynPtr->Orientation;
    sb->DynPtr->Reports = i % 10 == 9 ? &w.reports[i] : nullptr;
    w.reports[i] = {nullptr, {0, 0, -65536}, sb->DynPtr->Position, nullptr};
  }
}

void BM_ProjectilesFrame(benchmark::State& state) {
  World w;
  ShapeList_Reset();
  ShapeList_Init();
  // A character stands 2000 high and 800 across; a projectile is 100 long.
  const std::unique_ptr<engine_test::TestShape> character = engine_test::BoxRoom(400, 2000, 400);
  const std::unique_ptr<engine_test::TestShape> projectile = engine_test::BoxRoom(50, 50, 50);
  const bool shaped = state.range(0) != 0;
  CharacterShape = shaped ? character->PlaceInShapeList() : -1;
  ProjectileShape = shaped ? projectile->PlaceInShapeList() : -1;
  StrategyBlock_InitPool();
  InitialiseDisplayBlocks();
  DynBlock_InitPool();
  Flow_ResetServices();
  BehaviourTable_Reset();
  Flow.MakeModuleObject = [](Module* d) -> DisplayBlock* {
    DisplayBlock* b = DisplayBlock_Alloc();
    if (!b) return b;
    b->Position = d->WorldPosition;
    GiveShape(b, ProjectileShape);
    return b;
  };
  Flow.Light_AddObjectEffect = [](DisplayBlock*, int) {};
  Flow.Module_FindContaining = [](const Vector*, Module*) -> Module* { return nullptr; };
  Flow.Damage_ToObject = [](StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {};
  w.view.ViewMatrix = Identity;
  Global_VDB_Ptr = &w.view;
  FrameTime = 1092;  // 60 frames a second
  for (int i = 0; i < 200; ++i) AddCharacter({(i % 20) * 2000 - 20000, 0, (i / 20) * 3000 - 15000}, 7);
  w.projectiles.assign(300, nullptr);
  w.reports.resize(300);
  for (auto _ : state) {
    state.PauseTiming();
    Refill(w);
    NumActiveParticles = 0;
    state.ResumeTiming();
    Behaviours_RunAll();
  }
  state.SetItemsProcessed(state.iterations() * 300);
  StrategyBlock_DestroyAll();
  Global_VDB_Ptr = nullptr;
  Flow_ResetServices();
  ShapeList_Reset();
}
BENCHMARK(BM_ProjectilesFrame)->ArgName("shaped")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
