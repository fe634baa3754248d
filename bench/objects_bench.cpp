// The object spine's hot paths: one behaviour pass over a full active list
// of 1000 objects with trivial frame functions (beside a plain loop calling
// the same function, the hub's cost is the difference), and a save and load
// round trip of a full pool through the save file's blocks, packed image and
// block walk (in memory; the file itself is two writes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/bh_switch.h"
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
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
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

// A frame of 50 area switches among 1000 objects: each switch looks over
// the active list for a player in its volume (none stands in one).
void BM_AreaSwitchesAmongAFullPool(benchmark::State& state) {
  BehaviourTable[40].Frame = TrivialFrame;
  FillPool(40);
  static StrategyBlockName target{};
  static int32_t word = 1;
  for (int i = 0; i < 50; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i * 20];
    TriggerSwitchTemplate t{};
    t.Mode = 1;
    t.TargetCount = 1;
    t.TargetNames = &target;
    t.TargetRequests = &word;
    t.ShapeIndex = -1;
    t.OwnName = sb->Name;
    t.VolumeFlag = 1;
    t.VolumeCorners[0] = {i * 1000, -2000, 0};
    t.VolumeCorners[1] = {i * 1000 + 500, 0, 500};
    Behaviour_Init(sb, 16, &t);
  }
  for (auto _ : state) Behaviours_RunAll();
  state.SetItemsProcessed(state.iterations() * MaxStrategyBlocks);
  StrategyBlock_DestroyAll();
  BehaviourTable_Reset();
}
BENCHMARK(BM_AreaSwitchesAmongAFullPool);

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

// One behaviour pass with 50 proximity doors, each testing who is near
// among the 1000 objects (a network game tests every frame), and 100 track
// objects on smooth four-point tracks; the rest are characters standing
// about. Target: at most 0.2 ms a frame.
void BM_DoorsAndTracksFrame(benchmark::State& state) {
  StrategyBlock_InitPool();
  static DynBlock dyns[MaxStrategyBlocks];
  static Module modules[50];
  static TrackPoint points[100][4];
  static TrackController tracks[100];
  const int32_t savedMode = Kez.NetworkMode;
  Kez.NetworkMode = 1;
  FrameTime = 65536 / 60;
  for (int i = 0; i < MaxStrategyBlocks; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    std::snprintf(sb->Name.bytes, sizeof sb->Name.bytes, "O%06d", i);
    dyns[i] = DynBlock{};
    dyns[i].Position = {(i % 40) * 700, -1000, (i / 40) * 700};
    if (i < 50) {
      ProximityDoorTemplate t{};
      t.MorphValue = -1;
      t.OpeningSpeed = t.ClosingSpeed = 65536;
      sb->BehaviourType = 12;
      sb->DataPtr = ProximityDoor_Init(sb, &t);
      Module& m = modules[i];
      m = Module{};
      m.WorldPosition = dyns[i].Position;
      m.MinX = -100, m.MaxX = 100, m.MinY = -3000, m.MaxY = 0, m.MinZ = -1000, m.MaxZ = 1000;
      sb->AssociatedModule = &m;
    } else if (i < 150) {
      const int k = i - 50;
      TrackController& t = tracks[k];
      t = TrackController{};
      for (int p = 0; p < 4; ++p) {
        points[k][p] = TrackPoint{};
        points[k][p].StartOrientation = points[k][p].EndOrientation = {46341, 0, 46341 * (p & 1), 0};
        points[k][p].StartPosition = {p * 1000, 0, (p & 1) * 500};
        points[k][p].Displacement = {1000, 0, 0};
        points[k][p].Duration = 65536;
      }
      t.NumPoints = 4;
      t.Points = points[k];
      t.Flags = TrackFlag_Playing | TrackFlag_Loop | TrackFlag_Smooth;
      t.Timer = k * 1000;
      Track_PrepareSpline(&t);
      TrackObjectTemplate tt{};
      tt.ShapeIndex = -1;
      tt.Track = &t;
      tt.Strength = 21;
      sb->BehaviourType = 54;
      sb->DynPtr = &dyns[i];
      sb->DataPtr = TrackObject_Init(sb, &tt);
    } else {
      sb->BehaviourType = 2 + i % 3;
      sb->DynPtr = &dyns[i];
    }
  }
  for (auto _ : state) Behaviours_RunAll();
  state.SetItemsProcessed(state.iterations() * MaxStrategyBlocks);
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) ActiveStrategyBlocks[i]->DynPtr = nullptr;
  StrategyBlock_DestroyAll();
  Kez.NetworkMode = savedMode;
}
BENCHMARK(BM_DoorsAndTracksFrame)->Unit(benchmark::kMicrosecond);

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
