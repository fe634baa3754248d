/*
 * Builds the level's modules in storage from the level pool and hands them over through
 * LevelModuleMap. ModuleSetup_BuildStorage must come first, then ModuleSetup_AddModule for each
 * object; ModuleSetup_BuildAIModules groups the results into AI modules.
 * ModuleSetup_TakeEntryPoints follows, since it sizes its table by the AI module count.
 * ModuleSetup_ModulePass then fills in what needs every module to exist: visibility, neighbours
 * and waypoints. It collects entry points in lists that ModuleSetup_EntryPointArrays copies out.
 * ModuleSetup_HeadModules adds the two head records, and ModuleSetup_FreeTables ends the span in
 * which an object can be traced to its module.
 */
#include "kez/win95/modulesetup.h"

#include <cstring>
#include <new>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "engine/shapeanim.h"
#include "npc/bh_ais.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapeload.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

ModuleMapHeader LevelModuleMap;

// The player's view: the whole screen window (flag 4), with a dim ambient
// light so rooms without lights are not black.
static ViewSetupData PlayerViewSetup = {{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2000}};
// The list ends at the MapBlock_End record, which must stay last; the player's block has no shape,
// hence -1.
static MapBlock LevelMapBlocks[2] = {{MapBlock_Player, -1, {}, {}, 0, 0, 0, &PlayerViewSetup},
                                     {MapBlock_End, -1}};
LevelMapHeaderRecord LevelMapHeader = {LevelMapBlocks, nullptr};

// The copy's tables live from ModuleSetup_BuildStorage to ModuleSetup_FreeTables;
// the steps between them do nothing outside that span (the storage of an
// earlier level may still be named).
Object_Chunk** ModuleObjectTable;
int* ModuleAIModuleIndex;

namespace {

// The storage and list of the copy under way: the level modules start at
// storage record 2 and list slot 1 until the head modules are made.
Module* Storage;
// Slot 0 stays free for the world module, so level module k sits in slot 1 + k here but in record
// 2 + k of Storage.
Module** ModuleList;
int ModulesCounted;  // n: room for this many level modules
int ModulesMade;     // m
// Per AI module the entry points into it, until they become arrays.
std::vector<std::vector<AIModuleEntry>> EntryPointLists;

// The number k is the one stored in Object_Chunk::module_number. With k equal to ModulesMade it
// names the closing record, for which the storage has room.
Module* LevelModule(int k) { return &Storage[2 + k]; }

// The label takes the number's four raw bytes, not its digits, so it can't be printed as text.
void SetLabel(char label[4], int32_t value) { std::memcpy(label, &value, 4); }

// Wipes the whole record before setting the type, so anything set on the module earlier is lost.
// Type 0 modules get the text "null" in the label and links; the type 1 records that close a run
// keep them blank.
void FillFromTemplate(Module* module, int32_t type) {
  *module = Module{};
  module->Type = type;
  if (type == 0) {
    std::memcpy(module->Label, "null", 4);
    std::memcpy(module->LinkA, "null", 4);
    std::memcpy(module->LinkB, "null", 4);
    std::memcpy(module->LinkC, "null", 4);
  }
}

Vector Scaled(const ChunkVector& v) {
  return {TruncateToInt32(v.x * WorldScale), TruncateToInt32(v.y * WorldScale), TruncateToInt32(v.z * WorldScale)};
}

// Answers null for a null parent, an absent child or a child of another class, so calls can be
// nested without tests between them: IsSlave relies on this for objects that have no MODULEDT.
template <class T>
T* ChildOf(const Chunk_With_Children* parent, const char* id) {
  return parent ? dynamic_cast<T*>(parent->FindChild(id)) : nullptr;
}

Chunk_With_Children* ModuleData(const Object_Chunk* object) {
  return ChildOf<Chunk_With_Children>(object, "MODULEDT");
}

bool IsSlave(const Object_Chunk* object) { return ChildOf<Chunk>(ModuleData(object), "AIMODSLA") != nullptr; }

// The copy includes the ending zero and belongs to the level pool, so the name outlives the chunk
// tree it came from. Null when the pool refuses.
char* PoolText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(LevelPool_Alloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The level module made from an object, or -1.
int ModuleNumberOf(const Object_Chunk* object) {
  // The number in the chunk alone proves nothing, as it may be unset or come from elsewhere. The
  // table entry must point back to the same object. Once the tables are freed every object answers
  // -1.
  if (!ModuleObjectTable || !object || object->module_number < 0 || object->module_number >= ModulesMade) return -1;
  return ModuleObjectTable[object->module_number] == object ? object->module_number : -1;
}

// The index counts within the file that holds the object, so the search starts from that object's
// root. Null when the root is no File_Chunk.
Object_Chunk* ObjectByIndex(const Object_Chunk* from, int index) {
  auto* file = dynamic_cast<File_Chunk*>(const_cast<Object_Chunk*>(from)->GetRoot());
  return file ? file->GetObjectByIndex(index) : nullptr;
}

MapBlock* MakeMapBlock(const Object_Chunk* object, int32_t shapeIndex) {
  auto* block = static_cast<MapBlock*>(LevelPool_Alloc(sizeof(MapBlock)));
  if (!block) return nullptr;
  *block = MapBlock{};
  block->ShapeIndex = shapeIndex;
  block->Position = Scaled(object->record.location);
  block->DisplayFlags = 0x60000;
  block->ObjectFlags = 0x106;
  block->Word = 2;
  auto* project = ChildOf<Chunk_With_Children>(object, "OBJPRJDT");
  // All three values are taken or none: the highest index read is 10, so a shorter MAPBLOCK leaves
  // the defaults set above.
  if (auto* map = ChildOf<Map_Block_Chunk>(project, "MAPBLOCK"); map && map->values.size() > 10) {
    block->Type = map->values[1];
    block->DisplayFlags = uint32_t(map->values[3]);
    block->Kind = map->values[10];
  }
  return block;
}

// Frees the morph header a shape load made; answers its morph value.
int32_t TakeMorphValue(MorphHeader* morph) {
  // The value -1 stands for no morph, and SetupModuleStrategy tests for exactly that. A header
  // without frames also gives -1 but is still freed.
  if (!morph) return -1;
  int32_t value = -1;
  if (MorphFrameTable* table = morph->FrameTable)
    if (table->NumFrames > 0 && table->Frames) value = table->Frames[0].SecondShape;
  FreeShapeMorphHeader(morph);
  return value;
}

// The module's visibility list from its VMDARRAY; false when the pool refuses.
bool BuildVisibilityList(Module* module, Object_Chunk* object, Chunk_With_Children* data) {
  auto* array = ChildOf<VModule_Array_Chunk>(data, "VMDARRAY");
  size_t c = array ? array->modules.size() : 0;
  // With an array there is room for each entry and the end mark. Without one, two entries do: the
  // module itself and the end mark.
  auto* list = static_cast<VModuleEntry*>(LevelPool_Alloc((array ? c + 1 : 2) * sizeof(VModuleEntry)));
  if (!list) return false;
  size_t n = 0;
  if (array) {
    for (size_t j = 0; j < c; ++j) {
      const VModuleArrayEntry& e = array->modules[j];
      int seen = ModuleNumberOf(ObjectByIndex(object, e.object_index));
      // Entries whose object made no module are dropped and the list closes up, but labels keep
      // the file's numbering. Of three entries with the second dropped, the labels are 0 and 2 and
      // the end mark gets 3.
      if (seen < 0) continue;
      VModuleEntry& v = list[n++];
      SetLabel(v.Label, int32_t(j));
      v.Kind = e.branch ? VModuleKind_Branch : VModuleKind_Seen;
      std::memcpy(v.Target.Chars, &e.branch, 4);
      v.Mod = LevelModule(seen);
      v.Flags = e.value3;
    }
  } else {
    list[n].Mod = module;
    ++n;
  }
  list[n].Type = VModuleEntry_End;
  SetLabel(list[n].Label, array ? int32_t(c) : 1);
  module->VisibilityList = list;
  return true;
}

// The neighbours of AI module a through one ADJMDLEP.
void LinkNeighbours(Object_Chunk* object, int a, std::vector<int>& linked) {
  auto* points = ChildOf<Adjacent_Module_Entry_Points_Chunk>(ModuleData(object), "ADJMDLEP");
  if (!points) return;
  for (const Adjacent_Module& entry : points->adjacent_modules) {
    int neighbour = ModuleNumberOf(ObjectByIndex(object, entry.object_index));
    if (neighbour < 0) continue;
    int b = ModuleAIModuleIndex[neighbour];
    // A slave no master lists has no AI module of its own.
    if (b < 1 || b >= NumAIModules || b == a) continue;
    bool already = false;
    for (int x : linked) already |= x == b;
    // An entry with either of the bits 0x6 makes no link. It is not put in linked either, so a
    // later entry for the same neighbour can still join the two. Bit 3 does not block the link but
    // is carried into the entry point.
    if (already || (entry.flags & 0x6)) continue;
    AIModuleEntry ep{Scaled(entry.entry_point), a, uint32_t((entry.flags >> 3) & 1)};
    EntryPointLists[size_t(b)].push_back(ep);
    linked.push_back(b);
  }
}

// The master's waypoints; false when the pool refuses.
bool BuildWaypoints(Module* module, AIModule* ai, Chunk_With_Children* data) {
  // Needs module->WorldPosition, which ModuleSetup_ModulePass sets before calling. Having no
  // waypoints counts as success. The header is attached only at the end, so a refusal by the pool
  // leaves neither the module nor the AI module pointing at a half-filled one.
  auto* chunk = ChildOf<Module_Waypoint_Chunk>(data, "WAYPOINT");
  if (!chunk || chunk->waypoints.empty()) return true;
  int32_t w = int32_t(chunk->waypoints.size());
  auto* header = static_cast<WaypointHeader*>(LevelPool_Alloc(sizeof(WaypointHeader)));
  auto* points = static_cast<Waypoint*>(LevelPool_Alloc(size_t(w) * sizeof(Waypoint)));
  if (!header || !points) return false;
  header->NumWaypoints = w;
  header->Waypoints = points;
  for (int32_t i = 0; i < w; ++i) {
    const ChunkWaypoint& c = chunk->waypoints[size_t(i)];
    Waypoint& p = points[i];
    Vector centre = Scaled(c.point), min = Scaled(c.corner1), max = Scaled(c.corner2);
    // Extents are measured from the waypoint's own centre, and the upper one is drawn in by one
    // unit. With centre 100 and corners 50 and 150 on an axis, they are -50 and 49. The centre
    // itself is stored relative to the module.
    p.MaxExtent = {max.x - centre.x - 1, max.y - centre.y - 1, max.z - centre.z - 1};
    p.MinExtent = {min.x - centre.x, min.y - centre.y, min.z - centre.z};
    p.Centre = {centre.x - module->WorldPosition.x, centre.y - module->WorldPosition.y,
                centre.z - module->WorldPosition.z};
    p.Word = c.value;
    p.Cost = 5;
    // A link to a waypoint the header does not hold is dropped.
    int32_t kept = 0;
    // Counting with the same test as the copy below makes the link array exactly large enough;
    // change both together.
    for (const ChunkWaypointLink& l : c.links) kept += l.index >= 0 && l.index < w;
    if (kept) {
      p.Links = static_cast<WaypointLink*>(LevelPool_Alloc(size_t(kept) * sizeof(WaypointLink)));
      if (!p.Links) return false;
      for (const ChunkWaypointLink& l : c.links)
        if (l.index >= 0 && l.index < w) p.Links[p.NumLinks++] = {l.index, l.flags};
    }
  }
  ai->Waypoints = header;
  module->Waypoints = header;
  return true;
}

}  // namespace

int ModuleSetup_BuildStorage(int count, int reverbEnvironment, float reverbMix) {
  // Tables of an earlier copy go first, whether or not that copy finished. The old Storage pointer
  // is only forgotten, since its memory is the pool's.
  ModuleSetup_FreeTables();
  Storage = nullptr;
  ModuleList = nullptr;
  ModulesCounted = ModulesMade = 0;
  NumAIModules = 0;
  AIModules = nullptr;
  if (count < 0) return 0;
  // Three records beyond the level modules: the world and end modules at the head, and the closing
  // record after the last module. The list needs slots for the world module and the ending null.
  Storage = static_cast<Module*>(LevelPool_Alloc(size_t(count + 3) * sizeof(Module)));
  ModuleList = static_cast<Module**>(LevelPool_Alloc(size_t(count + 3) * sizeof(Module*)));
  if (!Storage || !ModuleList) return 0;
  for (int i = 0; i < count; ++i) {
    Module* module = LevelModule(i);
    FillFromTemplate(module, 0);
    module->ReverbMix = reverbMix;
    module->ReverbEnvironment = reverbEnvironment;
    ModuleList[1 + i] = module;
  }
  // A level with no modules still gets tables of one entry, because the later steps take a null
  // ModuleObjectTable to mean that no copy is under way.
  size_t n = size_t(count ? count : 1);
  ModuleObjectTable = static_cast<Object_Chunk**>(AllocMem(n * sizeof(Object_Chunk*)));
  ModuleAIModuleIndex = static_cast<int*>(AllocMem(n * sizeof(int)));
  if (!ModuleObjectTable || !ModuleAIModuleIndex) return 0;
  for (size_t i = 0; i < n; ++i) {
    ModuleObjectTable[i] = nullptr;
    ModuleAIModuleIndex[i] = -1;
  }
  // Set only after every allocation has succeeded. Until then it is 0 and ModuleSetup_AddModule
  // accepts no number.
  ModulesCounted = count;
  return 1;
}

void ModuleSetup_AddModule(Object_Chunk* object, int moduleNumber, const ShapeLoadResult* load, int txAnimSlot) {
  // Done before the checks, so the morph header is freed even when the module is then turned away.
  int32_t morphValue = TakeMorphValue(load ? load->Morph : nullptr);
  if (!ModuleObjectTable || !object || moduleNumber < 0 || moduleNumber >= ModulesCounted) return;
  Module* module = LevelModule(moduleNumber);
  int32_t shapeIndex = load ? load->FirstShapeIndex : -1;
  module->Map = MakeMapBlock(object, shapeIndex);
  module->NameText = PoolText(object->record.name);
  // The label has to be in place before SetupModuleStrategy, which copies it into the behaviour
  // records so they can find the module. Module 3 gets 65539.
  SetLabel(module->Label, moduleNumber + 65536);
  SetupModuleStrategy(object, shapeIndex, txAnimSlot, morphValue, module);
  if (!IsSlave(object)) ++NumAIModules;
  ModuleObjectTable[moduleNumber] = object;
  object->module_number = moduleNumber;
  ModuleAIModuleIndex[moduleNumber] = -1;
  if (moduleNumber + 1 > ModulesMade) ModulesMade = moduleNumber + 1;
}

AIModule* ModuleSetup_AIModuleOf(const Object_Chunk* object) {
  int k = ModuleNumberOf(object);
  // AI module 0 is never given to a level module, so a valid index starts at 1.
  if (k < 0 || !ModuleAIModuleIndex || !AIModules) return nullptr;
  int a = ModuleAIModuleIndex[k];
  return a >= 1 && a < NumAIModules ? &AIModules[a] : nullptr;
}

void ModuleSetup_BuildAIModules() {
  if (!ModuleObjectTable) return;
  // The level modules are closed at ModulesMade, not at the count the storage was sized for, so
  // unused records fall outside the run.
  FillFromTemplate(LevelModule(ModulesMade), 1);
  ModuleList[1 + ModulesMade] = nullptr;
  // Until here the number counted the modules that are no slaves. One more makes room for the
  // unused entry 0.
  ++NumAIModules;
  AIModules = static_cast<AIModule*>(LevelPool_Alloc(size_t(NumAIModules) * sizeof(AIModule)));
  if (!AIModules) {
    NumAIModules = 0;
    return;
  }
  EntryPointLists.assign(size_t(NumAIModules), {});
  int a = 1;
  for (int k = 0; k < ModulesMade && a < NumAIModules; ++k) {
    Object_Chunk* object = ModuleObjectTable[k];
    if (!object || IsSlave(object)) continue;
    AIModule* ai = &AIModules[a];
    ai->Index = a;
    ai->Position = Scaled(object->record.location);
    auto* master = ChildOf<AI_Module_Master_Chunk>(ModuleData(object), "AIMODMAS");
    int slaves = master ? master->modules.Count() : 0;
    // The list starts with the master's own module, followed by the slaves that became modules.
    // The room is taken for all listed slaves plus one further slot.
    auto** modules = static_cast<Module**>(LevelPool_Alloc(size_t(slaves + 2) * sizeof(Module*)));
    if (modules) {
      int n = 0;
      modules[n++] = LevelModule(k);
      for (int s = 0; s < slaves; ++s) {
        int slave = ModuleNumberOf(master->modules.At(s));
        if (slave >= 0) modules[n++] = LevelModule(slave);
      }
      ai->Modules = modules;
      for (int i = 0; i < n; ++i) {
        modules[i]->AIModulePtr = ai;
        // The pointer difference gives back the module number. A slave listed by two masters ends
        // up with the later one.
        ModuleAIModuleIndex[modules[i] - LevelModule(0)] = a;
      }
    }
    ++a;
  }
}

int ModuleSetup_TakeEntryPoints() {
  // A table the previous level left behind (its teardown never ran).
  if (FarLocsTable) {
    // The entry arrays hang off the table and have to be freed before it.
    for (int i = 0; i < FarLocsCount; ++i) FreeMem(FarLocsTable[i].EntryPoints);
    FreeMem(FarLocsTable);
    FarLocsTable = nullptr;
  }
  FarLocsCount = 0;
  if (NumAIModules <= 0) return 1;
  FarLocsTable = static_cast<EntryPointArray*>(AllocMem(size_t(NumAIModules) * sizeof(EntryPointArray)));
  if (!FarLocsTable) return 0;
  for (int i = 0; i < NumAIModules; ++i) FarLocsTable[i] = EntryPointArray{};
  FarLocsCount = NumAIModules;
  return 1;
}

int ModuleSetup_ModulePass() {
  if (!ModuleObjectTable) return 1;
  // The vectors used for linking can throw when memory runs out. That is turned into the same 0 as
  // a refusal by the pool, so callers have one failure to handle.
  try {
    for (int k = 0; k < ModulesMade; ++k) {
      Object_Chunk* object = ModuleObjectTable[k];
      if (!object) continue;
      Module* module = LevelModule(k);
      Chunk_With_Children* data = ModuleData(object);
      const ChunkVector& location = object->record.location;
      module->WorldPosition = Scaled(location);
      if (Shape_Chunk* shape = object->GetShape()) {
        const ShapeData& s = shape->shape_data;
        // The corners are added to the location before scaling, and the scaled position is taken
        // off afterwards. Position plus extent therefore gives exactly the truncated world corner,
        // with no drift from rounding each part alone.
        Vector max = Scaled(ChunkVector_Add(location, s.max)), min = Scaled(ChunkVector_Add(location, s.min));
        const Vector& p = module->WorldPosition;
        module->MaxX = max.x - p.x;
        module->MaxY = max.y - p.y;
        module->MaxZ = max.z - p.z;
        module->MinX = min.x - p.x;
        module->MinY = min.y - p.y;
        module->MinZ = min.z - p.z;
      }
      if (auto* acoustics = ChildOf<Module_Acoustics_Chunk>(data, "MODACOUS")) {
        // Negative values leave what ModuleSetup_BuildStorage set for the whole level. A reverb
        // above 1 is stored as -1, so 0.4 stays 0.4 while 1.5 becomes -1.
        if (acoustics->env_index >= 0) module->ReverbEnvironment = acoustics->env_index;
        if (acoustics->reverb >= 0) module->ReverbMix = acoustics->reverb > 1.0f ? -1.0f : acoustics->reverb;
      }
      if (!BuildVisibilityList(module, object, data)) return 0;
      module->LoaderWord = 0;
      if (auto* flags = ChildOf<Module_Flag_Chunk>(data, "MODFLAGS")) module->Flags |= uint32_t(flags->value1);

      // Slaves have their position, extents and visibility by now; neighbours and waypoints are
      // worked out once for the group, from its master.
      if (IsSlave(object)) continue;
      int a = ModuleAIModuleIndex[k];
      if (a < 1 || a >= NumAIModules) continue;
      AIModule* ai = &AIModules[a];
      std::vector<int> linked;
      LinkNeighbours(object, a, linked);
      if (auto* master = ChildOf<AI_Module_Master_Chunk>(data, "AIMODMAS"))
        for (int s = 0; s < master->modules.Count(); ++s) LinkNeighbours(master->modules.At(s), a, linked);
      auto** adjacency = static_cast<AIModule**>(LevelPool_Alloc((linked.size() + 1) * sizeof(AIModule*)));
      if (!adjacency) return 0;
      for (size_t i = 0; i < linked.size(); ++i) adjacency[i] = &AIModules[linked[i]];
      ai->Adjacency = adjacency;
      if (!BuildWaypoints(module, ai, data)) return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void ModuleSetup_EntryPointArrays() {
  // List and table share the AI module index. Lists without a table entry are dropped.
  for (size_t a = 0; a < EntryPointLists.size() && FarLocsTable && int(a) < FarLocsCount; ++a) {
    std::vector<AIModuleEntry>& list = EntryPointLists[a];
    if (list.empty()) continue;
    auto* entries = static_cast<AIModuleEntry*>(AllocMem(list.size() * sizeof(AIModuleEntry)));
    if (entries) {
      const Vector& origin = AIModules[a].Position;
      // Points were gathered in world coordinates and become relative to the AI module being
      // entered, whose position is that of its master object.
      for (size_t i = 0; i < list.size(); ++i) {
        entries[i] = list[i];
        entries[i].Position = {list[i].Position.x - origin.x, list[i].Position.y - origin.y,
                               list[i].Position.z - origin.z};
      }
      FarLocsTable[a] = {int32_t(list.size()), entries};
    }
  }
  EntryPointLists.clear();
  EntryPointLists.shrink_to_fit();
}

void ModuleSetup_HeadModules() {
  if (!ModuleObjectTable) return;
  Module* world = &Storage[0];
  FillFromTemplate(world, 0);
  world->Flags = Module_NoContainment;
  SetLabel(world->Label, 1);
  Module* first = ModulesMade ? LevelModule(0) : nullptr;
  if (first) std::memcpy(world->LinkB, &first, sizeof first);
  // The world module sees every level module. Its entries are labelled from 1000, and the end mark
  // carries 1000 plus the module count.
  auto* list = static_cast<VModuleEntry*>(LevelPool_Alloc(size_t(ModulesMade + 1) * sizeof(VModuleEntry)));
  if (list) {
    for (int i = 0; i < ModulesMade; ++i) {
      SetLabel(list[i].Label, 1000 + i);
      list[i].Mod = LevelModule(i);
    }
    list[ModulesMade].Type = VModuleEntry_End;
    SetLabel(list[ModulesMade].Label, 1000 + ModulesMade);
    world->VisibilityList = list;
  } else {
    // The map is still handed over below, only without the world's visibility list; the failure is
    // passed on through this flag.
    AllocationFailed = 1;
  }
  FillFromTemplate(&Storage[1], 1);
  SetLabel(Storage[1].Label, 2);
  ModuleList[0] = world;
  LevelModuleMap.Storage = Storage;
  LevelModuleMap.List = ModuleList;
}

void ModuleSetup_FreeTables() {
  FreeMem(ModuleObjectTable);
  FreeMem(ModuleAIModuleIndex);
  ModuleObjectTable = nullptr;
  // Nulling the pointers is what switches the other steps off. The modules themselves stay, as
  // they live in the pool.
  ModuleAIModuleIndex = nullptr;
  EntryPointLists.clear();
}
