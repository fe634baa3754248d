// The object spine's hot paths: one behaviour pass over a full active list
// of 1000 objects with trivial frame functions (beside a plain loop calling
// the same function, the hub's cost is the difference), and a save and load
// round trip of a full pool through the save file's blocks, packed image and
// block walk (in memory; the file itself is two writes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <new>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "platform/frametimer.h"
#include "win95/mem.h"
#include "kez/savegame.h"
#include "kez/strategy.h"

namespace {

volatile int Sink;

void TrivialFrame(StrategyBlock* sb) { Sink = Sink + sb->Integrity; }

void FillPool(int type) {
  StrategyBlock_InitPool();
  for (int i = 0; i < MaxStrategyBlocks; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = type;
    std::snprintf(sb->Name.bytes, sizeof sb->Name.bytes, "B%06d", i);
    sb->ObjectFlags |= ObFlag_Persistent;
    sb->Integrity = i;
  }
}

void BM_BehavioursRunAll(benchmark::State& state) {
  BehaviourTable[40].Frame = TrivialFrame;
  FillPool(40);
  for (auto _ : state) Behaviours_RunAll();
  state.SetItemsProcessed(state.iterations() * MaxStrategyBlocks);
  StrategyBlock_DestroyAll();
  BehaviourTable_Reset();
}
BENCHMARK(BM_BehavioursRunAll);

// The peer: the same function called over the same list directly.
void BM_PlainLoopOverTheList(benchmark::State& state) {
  FillPool(40);
  for (auto _ : state)
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) TrivialFrame(ActiveStrategyBlocks[i]);
  state.SetItemsProcessed(state.iterations() * MaxStrategyBlocks);
  StrategyBlock_DestroyAll();
}
BENCHMARK(BM_PlainLoopOverTheList);

// A block the size of a prop's (header, five words, four damage words and a
// dynamics block image).
constexpr int PropBlockBytes = 392;

void SaveProp(StrategyBlock* sb) {
  uint8_t* block = SaveBlock_Reserve(PropBlockBytes);
  if (!block) return;
  SaveWriter w(block, PropBlockBytes);
  StrategySaveHeader_Write(w, sb, PropBlockBytes);
  w.I32(sb->Integrity);
  for (int i = 0; i < 4; ++i) w.I32(sb->Integrity * i);
  w.I32(sb->Damage.Health);
  w.I32(sb->Damage.Armour);
  w.U32(sb->Damage.Status);
  w.U32(sb->Damage.ToughnessFlags);
  for (int i = 0; i < 84; ++i) w.I32((sb->Integrity << 4) + i);
}

void LoadProp(const uint8_t* block) {
  StrategyBlockName name;
  SaveReader header(block + 12, 8);
  header.Raw(name.bytes, 8);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  if (!sb) return;
  SaveReader r(block + StrategySaveHeaderBytes, PropBlockBytes - StrategySaveHeaderBytes);
  sb->Integrity = r.I32();
  r.Skip(16);
  sb->Damage.Health = r.I32();
}

void BM_SaveAndLoadAFullPool(benchmark::State& state) {
  BehaviourTable[39].Save = SaveProp;
  BehaviourTable[39].Load = LoadProp;
  FillPool(39);
  size_t fileBytes = 0;
  for (auto _ : state) {
    SaveGame_WriteBlocks();
    uint8_t* image = nullptr;
    if (!SaveGame_BuildFileImage(&image, &fileBytes)) state.SkipWithError("no image");
    if (!SaveGame_ApplyFile(image, fileBytes)) state.SkipWithError("bad file");
    std::free(image);
  }
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.counters["stream_bytes"] = static_cast<double>(SaveBuffer_Used());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SaveBuffer_Used()));
  StrategyBlock_DestroyAll();
  BehaviourTable_Reset();
}
BENCHMARK(BM_SaveAndLoadAFullPool)->Unit(benchmark::kMillisecond);

}  // namespace

// One frame of 200 shape fragments and 50 corpses (fade, spin, lifetime;
// the corpses' sound, cloak and countdown checks). Target: 0.3 ms a frame.
void BM_FragmentsAndCorpsesFrame(benchmark::State& state) {
  StrategyBlock_InitPool();
  DynBlock_InitPool();
  InitialiseDisplayBlocks();
  std::vector<StrategyBlock*> objects;
  for (int i = 0; i < 250; ++i) {
    StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, DisplayBlock_Alloc());
    sb->DynPtr = DynBlock_Take(i < 200 ? DynTemplate_DebrisNoCollision : DynTemplate_Npc);
    sb->DynPtr->Spin = {100, 200, 300};
    if (i < 200) {
      sb->BehaviourType = 26;
      sb->DataPtr = AllocMem(sizeof(Fixed));
    } else {
      sb->BehaviourType = 57;
      auto* c = new (AllocMem(sizeof(CorpseStatus))) CorpseStatus{};
      c->VoiceSound = c->HeadSound = c->BurningSound = c->DeathSound = -1;
      c->SelfDestructCountdown = -1;
      c->Kind = i % 2 ? 7 : 4;
      sb->DataPtr = c;
    }
    objects.push_back(sb);
  }
  FrameTime = 4096;
  for (auto _ : state) {
    for (StrategyBlock* sb : objects) {
      // Kept alive: every frame measured is a full one.
      if (sb->BehaviourType == 26) {
        *static_cast<Fixed*>(sb->DataPtr) = 3 * ONE_FIXED;
        Debris_PieceFrame(sb);
      } else {
        static_cast<CorpseStatus*>(sb->DataPtr)->Lifetime = 8 * ONE_FIXED;
        Corpse_Update(sb);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 250);
  StrategyBlock_DestroyAll();
}
BENCHMARK(BM_FragmentsAndCorpsesFrame)->Unit(benchmark::kMicrosecond);
