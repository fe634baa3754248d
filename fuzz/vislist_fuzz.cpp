// Module maps and visibility lists built from the input bytes, linked, then
// the per-frame visibility pass and the list queries. Input, one byte each
// (zero once the input runs out):
//   maps-1 (mod 3); per map: module count (mod 17);
//   per module: flags (bits 0-3 flags, bit 4 type 1, bit 5 no map block,
//     bit 6 in the AI group);
//   per module: list length (mod 9; 255 no list), then per entry: kind (mod 3),
//     module (past the last: none), label, target (255 "null");
//   viewer module, current map, then a decal's module index (4 bytes);
//   then objects: network byte (bit 0 a network game, bit 1 with creatures),
//     object count (mod 9), per object: what (mod 5: a remote player's
//     ghost, a creature, another ghost, a ghost without data, an object
//     keeping its room active) and its module (past the last: none).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/module.h"
#include "engine/view.h"
#include "npc/bh_ais.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/ghosts.h"

namespace {

struct Cursor {
  const uint8_t* p;
  size_t n;
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

void Label(char* out, uint8_t b) {
  if (b == 255) {
    std::memcpy(out, "null", 4);
  } else {
    out[0] = 'l', out[1] = char(b), out[2] = out[3] = 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor in{data, size};
  InitialiseRenderer();
  PlayerDisplayBlock = nullptr;
  ViewerModule = nullptr;

  std::deque<Module> modules;
  std::deque<MapBlock> maps;
  std::vector<std::vector<Module*>> mapLists(1 + in.Next() % 3);
  std::vector<Module*> group;
  for (std::vector<Module*>& list : mapLists) {
    const int count = in.Next() % 17;
    for (int i = 0; i < count; ++i) {
      Module& m = modules.emplace_back();
      const uint8_t f = in.Next();
      m.Flags = f & 0x0F;
      m.Type = (f >> 4) & 1;
      m.Label[0] = char('a' + modules.size() % 26);
      m.WorldPosition = {int32_t(1000 * modules.size()), 0, 0};
      m.MaxX = m.MaxY = m.MaxZ = 400;
      m.MinX = m.MinY = m.MinZ = -400;
      if (!(f & 0x20)) {
        MapBlock& mb = maps.emplace_back();
        mb.Position = m.WorldPosition;
        m.Map = &mb;
      }
      if (f & 0x40) group.push_back(&m);
      list.push_back(&m);
    }
  }
  group.push_back(nullptr);
  AIModule ai{};
  ai.Modules = group.data();

  std::deque<std::vector<VModuleEntry>> lists;
  for (Module& m : modules) {
    const uint8_t len = in.Next();
    if (group.size() > 1 && m.Index == 0) m.AIModulePtr = &ai;
    if (len == 255) continue;
    std::vector<VModuleEntry>& list = lists.emplace_back(len % 9 + 1);
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      VModuleEntry& e = list[i];
      e.Kind = in.Next() % 3;
      const size_t ref = in.Next() % (modules.size() + 1);
      e.Mod = ref < modules.size() ? &modules[ref] : nullptr;
      Label(e.Label, in.Next());
      Label(e.Target.Chars, in.Next());
    }
    list.back().Type = VModuleEntry_End;
    m.VisibilityList = list.data();
  }

  std::vector<ModuleMapHeader> headers;
  for (std::vector<Module*>& list : mapLists) {
    list.push_back(nullptr);
    headers.push_back({nullptr, list.data()});
  }
  std::vector<ModuleMapHeader*> headerPtrs;
  for (ModuleMapHeader& h : headers) headerPtrs.push_back(&h);
  headerPtrs.push_back(nullptr);
  ModuleMapHeaders = headerPtrs.data();

  const uint8_t viewer = in.Next();
  CurrentModuleMap = in.Next() % mapLists.size();
  LinkModuleVisibilityLists();
  if (GetModuleVisArrays()) {
    static ViewDescriptorBlock vdb;
    vdb = {};
    if (viewer < modules.size()) vdb.ViewPosition = modules[viewer].WorldPosition;
    Global_VDB_Ptr = &vdb;
    UpdateModuleVisibility();
    UpdateModuleVisibility();
    for (Module& a : modules)
      for (Module& b : modules) Module_InVisibilityList(&a, &b);
    Module_GroupsSeeEachOther(&ai, &ai);
    if (!modules.empty() && modules.front().AIModulePtr) Module_GroupsSeeEachOther(modules.front().AIModulePtr, &ai);
    Decal d{};
    for (int i = 0; i < 4; ++i) d.ModuleIndex = int32_t(uint32_t(d.ModuleIndex) << 8 | in.Next());
    Decal_ClassifyQuad(&d);
    void* slot = nullptr;
    std::memcpy(&slot, "null", 4);
    FindModuleByName(&slot, mapLists[CurrentModuleMap].data());

    const uint8_t network = in.Next();
    Kez.NetworkMode = network & 1;
    Kez.StateFlags = (network & 2) ? NetworkGameHasNpcs : 0;
    std::deque<NetGhostData> ghosts;
    std::vector<StrategyBlock*> objects;
    const int count = in.Next() % 9;
    for (int i = 0; i < count; ++i) {
      const int what = in.Next() % 5;
      const size_t ref = in.Next() % (modules.size() + 1);
      Module* m = ref < modules.size() ? &modules[ref] : nullptr;
      StrategyBlock* sb = StrategyBlock_Take();
      if (!sb) break;
      objects.push_back(sb);
      sb->containingModule = m;
      sb->BehaviourType = what == 1 ? 4 : what == 4 ? 15 : 40;
      if (what == 0 || what == 2) {
        NetGhostData& g = ghosts.emplace_back();
        g.Kind = what == 0 ? GhostKind_Marine + i % 3 : 39;
        sb->DataPtr = &g;
      }
      if (what == 4) {
        if (DisplayBlock* block = DisplayBlock_Alloc()) {
          block->Strategy = sb;
          block->Flags3 = DBFlag3_KeepsRoomActive;
          block->Position = m ? m->WorldPosition : Vector{-100000, 0, 0};
        }
      }
    }
    UpdateModuleVisibility();
    for (StrategyBlock* sb : objects) Object_ModuleIsVisible(sb);
    // Leave the modules without blocks before they go out of scope.
    std::memset(ModuleVisibility, 0, ModuleVisibilityCount);
    Global_VDB_Ptr = nullptr;
  }
  DeallocateModuleVisArrays();
  ModuleMapHeaders = nullptr;
  ViewerModule = nullptr;
  Kez.NetworkMode = 0;
  Kez.StateFlags = 0;
  InitialiseRenderer();
  return 0;
}
