#include "kez/bh_light.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/lightchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"

namespace {

// The light set the level is lit with.
Chunk_With_Children* NormalLightSet(Chunk_With_Children* environment) {
  for (Chunk* c = environment->children; c; c = c->next) {
    auto* set = c->HasId("LIGHTSET") ? dynamic_cast<Chunk_With_Children*>(c) : nullptr;
    auto* header = set ? dynamic_cast<Light_Set_Header_Chunk*>(set->FindChild("LTSETHDR")) : nullptr;
    if (header && std::memcmp(header->light_set_name, "NORMALLT", 8) == 0) return set;
  }
  return nullptr;
}

int32_t Scaled(int32_t v) { return int32_t(std::trunc(double(v) * WorldScale)); }

bool InBox(const Module* m, const Vector& p) {
  const Vector& o = m->WorldPosition;
  return p.x >= o.x + m->MinX && p.x <= o.x + m->MaxX && p.y >= o.y + m->MinY && p.y <= o.y + m->MaxY &&
         p.z >= o.z + m->MinZ && p.z <= o.z + m->MaxZ;
}

void FillLight(LightBlock& l, const Light_Chunk& c, const Vector& at) {
  l = LightBlock{};
  l.Flags = c.light_flags | 0x5c1;
  if (c.light_flags & 0x40) l.Flags &= ~0x40;
  l.Kind = 2;
  l.Position = at;
  l.Brightness = c.brightness;
  l.Range = Scaled(c.range);
  l.Red = Fixed((c.colour >> 16) & 0xFF) * 257;
  l.Green = Fixed((c.colour >> 8) & 0xFF) * 257;
  l.Blue = Fixed(c.colour & 0xFF) * 257;
}

}  // namespace

void SetupLightSets() {
  auto* environment =
      EnvironmentFileChunk ? dynamic_cast<Chunk_With_Children*>(EnvironmentFileChunk->FindChild("ULVENVDT")) : nullptr;
  Chunk_With_Children* set = environment ? NormalLightSet(environment) : nullptr;
  if (!set) return;
  if (auto* ambience = dynamic_cast<Lighting_Ambience_Chunk*>(set->FindChild("AMBIENCE"))) {
    CurrentAmbientLight = ambience->ambience;
    if (Global_VDB_Ptr) Global_VDB_Ptr->Ambient = ambience->ambience;
  }
  std::vector<Light_Chunk*> lights;
  for (Chunk* c = set->children; c; c = c->next)
    if (auto* l = c->HasId("STDLIGHT") ? dynamic_cast<Light_Chunk*>(c) : nullptr) lights.push_back(l);
  // The level's modules as the copy made them; the module map is linked
  // only when the level starts.
  for (Module** p = LevelModuleMap.List; p && *p; ++p) {
    Module* m = *p;
    if (m->Flags & Module_NoContainment) continue;
    std::vector<std::pair<Light_Chunk*, Vector>> claimed;
    for (Light_Chunk* l : lights) {
      if (l->assigned || !(l->light_flags & LightFlag_InContainingModule)) continue;
      const Vector at = {Scaled(l->x), Scaled(l->y), Scaled(l->z)};
      if (!InBox(m, at)) continue;
      l->assigned = 1;
      claimed.emplace_back(l, at);
    }
    if (claimed.empty()) continue;
    auto* array = static_cast<LightBlock*>(LevelPool_Alloc(claimed.size() * sizeof(LightBlock)));
    if (!array) {
      AllocationFailed = 1;
      return;
    }
    for (size_t i = 0; i < claimed.size(); ++i) FillLight(array[i], *claimed[i].first, claimed[i].second);
    m->Lights = array;
    m->NumLights = int32_t(claimed.size());
  }
}
