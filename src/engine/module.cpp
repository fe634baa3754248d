/*
 * Decides each frame which modules of the current map are inactive, active or visible, and makes
 * or frees their display blocks to match. Level data is prepared first: LinkModuleVisibilityLists
 * numbers the modules and turns branch names into pointers, then GetModuleVisArrays sizes a byte
 * array by those numbers. UpdateModuleVisibility clears the bytes, raises them for objects, remote
 * players and the viewer along the visibility lists, then acts on the result. The queries at the
 * end read the same lists and bytes.
 */
#include "engine/module.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "engine/view.h"
#include "kez/PVisible.h"
#include "npc/bh_ais.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "win95/mem.h"

// Ends with a null entry; CurrentModuleMap indexes it, and a negative index means no map.
ModuleMapHeader** ModuleMapHeaders;
int CurrentModuleMap;
// One byte for each module index of the current map, allocated by GetModuleVisArrays and freed by
// DeallocateModuleVisArrays.
uint8_t* ModuleVisibility;
int ModuleVisibilityCount;
// Where the last pass found the viewer, handed to the next pass's search; null when it found no
// module.
Module* ViewerModule;

Module** CurrentModuleList() {
  if (!ModuleMapHeaders || CurrentModuleMap < 0) return nullptr;
  // Checks each entry on the way, so an index past the table's end gives null instead of a read
  // beyond it: with two maps, index 5 stops at entry 2.
  for (int i = 0; i <= CurrentModuleMap; ++i)
    if (!ModuleMapHeaders[i]) return nullptr;
  return ModuleMapHeaders[CurrentModuleMap]->List;
}

// The old array goes first, so after a return of 0 there is none, and Raise and ByteOf pass over
// every module. The size comes from the indices as they stand, so the modules must be numbered
// before this runs.
int GetModuleVisArrays() {
  DeallocateModuleVisArrays();
  Module** list = CurrentModuleList();
  if (!list) return 0;
  // Starts below any real index: modules 0 to 11 give 12 bytes, while an empty list leaves it
  // negative and the count 0.
  int highest = -1073741824;
  for (; *list; ++list)
    if ((*list)->Index > highest) highest = (*list)->Index;
  // An empty map has nothing to mark; a block is still kept so that callers
  // can tell a map without modules from a failure.
  const int count = highest < 0 ? 0 : highest + 1;
  ModuleVisibility = static_cast<uint8_t*>(AllocMem(count));
  if (!ModuleVisibility) return 0;
  ModuleVisibilityCount = count;
  return 1;
}

void DeallocateModuleVisArrays() {
  if (!ModuleVisibility) return;
  FreeMem(ModuleVisibility);
  ModuleVisibility = nullptr;
  ModuleVisibilityCount = 0;
}

// ---- visibility lists ---------------------------------------------------------------

namespace {

bool IsNullName(const char* four) { return std::memcmp(four, "null", 4) == 0; }

int ListLength(const VModuleEntry* list) {
  int n = 0;
  if (list)
    while (list[n].Type != VModuleEntry_End) ++n;
  return n;
}

void LinkList(VModuleEntry* list) {
  const int n = ListLength(list);
  for (int i = 0; i < n; ++i) {
    VModuleEntry* e = &list[i];
    // Linking puts a pointer where the name was, so a second pass would take pointer bytes for
    // characters.
    if (e->Flags & VModuleEntryFlag_Linked) continue;
    if (e->Kind == VModuleKind_Branch) {
      VModuleEntry* target = nullptr;
      if (!IsNullName(e->Target.Chars)) {
        // A name that matches no label leads to the end entry, while "null" gives a null pointer;
        // either one stops a walk. When labels repeat, the first wins.
        target = &list[n];
        for (int j = 0; j < n; ++j)
          if (std::memcmp(list[j].Label, e->Target.Chars, 4) == 0) {
            target = &list[j];
            break;
          }
      }
      e->Target.Entry = target;
    }
    e->Flags |= VModuleEntryFlag_Linked;
  }
}

// Sets a module's byte to at least the level; modules outside the array are
// left alone.
void Raise(const Module* m, uint8_t level) {
  if (!m || !ModuleVisibility || m->Index < 0 || m->Index >= ModuleVisibilityCount) return;
  if (ModuleVisibility[m->Index] < level) ModuleVisibility[m->Index] = level;
}

// Modules outside the array read as 0, the value each frame's clearing gives.
uint8_t ByteOf(const Module* m) {
  if (!m || !ModuleVisibility || m->Index < 0 || m->Index >= ModuleVisibilityCount) return 0;
  return ModuleVisibility[m->Index];
}

void RaiseVisit(Module* m, void* level) { Raise(m, *static_cast<uint8_t*>(level)); }

// Marks a module and everything its list meets.
void MarkWithList(Module* m, uint8_t level) {
  Raise(m, level);
  // The visitor gets the address of the local level, which is good only because the walk finishes
  // before this returns.
  Module_WalkVisibilityList(m, RaiseVisit, &level);
}

}  // namespace

void LinkModuleVisibilityLists() {
  if (!ModuleMapHeaders) return;
  for (ModuleMapHeader** map = ModuleMapHeaders; *map; ++map) {
    if (!(*map)->List) continue;
    int index = 0;
    for (Module** list = (*map)->List; *list; ++list) {
      Module* m = *list;
      // Numbers restart at 0 in each map and are given again on every call, unlike the linking
      // below. An index therefore picks the right byte only for a module of the current map.
      m->Index = index++;
      if (!(m->Flags & Module_ListLinked) && m->VisibilityList) LinkList(m->VisibilityList);
      m->Flags |= Module_ListLinked;
    }
  }
}

void Module_WalkVisibilityList(const Module* module, void (*visit)(Module*, void*), void* context) {
  if (!module || !module->VisibilityList) return;
  const VModuleEntry* list = module->VisibilityList;
  const int n = ListLength(list);
  const VModuleEntry* e = list;
  // Level data may branch back to an earlier entry; a walk never takes more
  // steps than the list has entries.
  for (int steps = 0; steps < n && e && e->Type != VModuleEntry_End; ++steps) {
    if (e->Mod) visit(e->Mod, context);
    // A branch is taken only when its module does not let sight pass; otherwise the walk goes on
    // to the next entry. With a branch at entry 1 aimed at entry 4, a blocking module skips
    // entries 2 and 3. The branch's own module has been visited by then either way.
    if (e->Kind == VModuleKind_Branch && e->Mod && !(e->Mod->Flags & Module_SightPasses)) {
      // Before linking the slot holds characters, not an entry.
      e = (e->Flags & VModuleEntryFlag_Linked) ? e->Target.Entry : nullptr;
      // The end entry at list + n is a valid target, as unmatched names link to it.
      if (e && (e < list || e > list + n)) e = nullptr;
    } else {
      ++e;
    }
  }
}

// ---- the object side of a module ----------------------------------------------------

namespace {

void StrategyBlock_SetDisplay(StrategyBlock* sb, DisplayBlock* block) { sb->DisplayPtr = block; }
MorphControl* StrategyBlock_Morph(StrategyBlock* sb) { return sb->MorphCtrl; }
TxAnimBlock* StrategyBlock_AnimatedShapeTxAnims(StrategyBlock* sb) {
  // The data is an AnimatedShapeData only for this behaviour type, so the test must come before
  // the cast.
  if (sb->BehaviourType != 15 || !sb->DataPtr) return nullptr;
  return static_cast<AnimatedShapeData*>(sb->DataPtr)->TxAnimList;
}
Module* StrategyBlock_ContainingModule(const StrategyBlock* sb) { return sb->containingModule; }
void StrategyBlock_SetContainingModule(StrategyBlock* sb, Module* m) { sb->containingModule = m; }
constexpr int32_t Behaviour_Creature = 4;
constexpr int32_t Behaviour_NetGhost = 40;

// The first active creature in or in sight of the module, or null.
const StrategyBlock* CreatureSeenFrom(const Module* m) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType == Behaviour_Creature && Module_InVisibilityList(m, StrategyBlock_ContainingModule(sb)))
      return sb;
  }
  return nullptr;
}

// In a network game with creatures, a remote player keeps its room active
// while a creature is in or in sight of it, so the creatures near every
// player keep running.
void MarkRemotePlayerRooms() {
  if (Kez.NetworkMode == 0 || !(Kez.StateFlags & NetworkGameHasNpcs)) return;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType != Behaviour_NetGhost || !sb->DataPtr) continue;
    if (!NetGhost_IsPlayerKind(static_cast<const NetGhostData*>(sb->DataPtr)->Kind)) continue;
    Module* m = StrategyBlock_ContainingModule(sb);
    // Cheaper tests come first, since this one may walk the room's list once for each active
    // creature.
    if (!m || !CreatureSeenFrom(m)) continue;
    if (Module_CanContainObjects(m)) MarkWithList(m, ModuleVis_Active);
  }
}

}  // namespace

// ---- display blocks of modules -------------------------------------------------------

void DisplayBlock_AttachShape(DisplayBlock* block) {
  // Needs ShapeIndex set beforehand. An index without a shape leaves ShapeHeader null and the old
  // radius and bounds untouched.
  if (!block) return;
  shapeheader* shape = GetShapeListEntry(block->ShapeIndex);
  block->ShapeHeader = shape;
  if (!shape) return;
  if (shape->Flags & ShapeFlag_MarkBlock) block->Flags2 |= DBFlag2_ShapeMarked;
  block->Flags |= DBFlag_ShapeAttached;
  block->Radius = shape->Radius;
  block->MaxX = shape->MaxX;
  block->MinX = shape->MinX;
  block->MaxY = shape->MaxY;
  block->MinY = shape->MinY;
  block->MaxZ = shape->MaxZ;
  block->MinZ = shape->MinZ;
}

int DisplayBlock_AttachVdb(DisplayBlock* block, ViewSetupData* setup) {
  if (!block || !setup) return 0;
  const int32_t* w = setup->Words;
  ViewDescriptorBlock* vdb = Vdb_Alloc();
  if (!vdb) return 0;
  block->Vdb = vdb;
  // Block and descriptor point at each other before the set-up runs, and stay joined even if it
  // returns 0.
  vdb->Owner = block;
  // Words 12..15 of the set-up data are not used.
  return Vdb_Setup(vdb, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[16]);
}

namespace {

void CopyFromMapBlock(DisplayBlock* block, const MapBlock* map) {
  block->ShapeIndex = map->ShapeIndex;
  block->Position = map->Position;
  block->Angles = map->Orientation;
  block->Flags = map->DisplayFlags;
  block->Flags2 = map->SecondFlags;
  block->Flags3 = map->ObjectFlags;
}

// Must follow CopyFromMapBlock: attaching the shape reads the copied ShapeIndex and adds flag bits
// that a later copy would overwrite. A map kind of 0 becomes 1.
void FinishFromMapBlock(DisplayBlock* block, MapBlock* map) {
  if (map->ViewSetup) DisplayBlock_AttachVdb(block, map->ViewSetup);
  block->MapKind = map->Kind ? map->Kind : 1;
  DisplayBlock_AttachShape(block);
}

}  // namespace

// Call only for a module without a block, as the pointer is cleared at once without freeing
// anything. After a failed allocation it stays null, so the next frame's UpdateModuleBlocks tries
// again.
DisplayBlock* MakeModuleObject(Module* m) {
  if (!m) return nullptr;
  m->DisplayPtr = nullptr;
  MapBlock* map = m->Map;
  if (!map) return nullptr;
  DisplayBlock* block = DisplayBlock_Alloc();
  if (!block) return nullptr;
  m->DisplayPtr = block;
  block->OwnerModule = m;
  StrategyBlock* sb = m->SBptr;
  if (sb) {
    block->Strategy = sb;
    StrategyBlock_SetDisplay(sb, block);
  }
  CopyFromMapBlock(block, map);
  if (MorphControl* morph = sb ? StrategyBlock_Morph(sb) : nullptr) {
    block->Morph = morph;
    morph->Header = map->Morph;
  }
  // Added after the copy, which replaces the whole flag word.
  block->Flags |= DBFlag_FromMapBlock;
  FinishFromMapBlock(block, map);
  // Modules get the identity whatever their map angles say; CreateMapObjects builds a rotation
  // from them instead.
  block->Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  for (int i = 0; m->Lights && i < m->NumLights; ++i) {
    m->Lights[i].Flags |= LightFlag_NotPooled;
    Light_AttachToDisplayBlock(block, &m->Lights[i]);
  }
  block->VertexColours = static_cast<uint32_t*>(m->VertexColours);
  block->NameText = m->NameText;
  if (sb && !block->TxAnims) block->TxAnims = StrategyBlock_AnimatedShapeTxAnims(sb);
  return block;
}

// Returns the last block made, or null if there was none. An entry whose allocation fails is
// skipped and the rest still go ahead.
DisplayBlock* CreateMapObjects(MapBlock* map) {
  DisplayBlock* last = nullptr;
  for (; map && map->Type != MapBlock_End; ++map) {
    DisplayBlock* block = DisplayBlock_Alloc();
    if (!block) continue;
    CopyFromMapBlock(block, map);
    if (map->Type == MapBlock_Player)
      PlayerDisplayBlock = block;
    else
      block->Flags |= DBFlag_FromMapBlock;
    FinishFromMapBlock(block, map);
    Matrix_FromEuler(&block->Angles, &block->Orientation);
    // The transpose of a rotation is its inverse, so the block holds the opposite turn to the one
    // Matrix_FromEuler gives.
    Matrix_Transpose(&block->Orientation);
    last = block;
  }
  return last;
}

// ---- the per-frame pass ------------------------------------------------------------

namespace {

void MarkObjectRooms() {
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    DisplayBlock* block = ActiveDisplayBlocks[i];
    if (!(block->Flags3 & DBFlag3_KeepsRoomActive)) continue;
    // Level data can set the flag on a block no object owns.
    StrategyBlock* sb = block->Strategy;
    if (!sb) continue;
    // The search is given the module already stored, and its answer is stored back even when null,
    // so an object outside every module loses its old one.
    Module* m = Module_FindContaining(&block->Position, StrategyBlock_ContainingModule(sb));
    StrategyBlock_SetContainingModule(sb, m);
    if (m && Module_CanContainObjects(m)) MarkWithList(m, ModuleVis_Active);
  }
}

void MarkViewerRooms() {
  Module* found = nullptr;
  if (Global_VDB_Ptr) found = Module_FindContaining(&Global_VDB_Ptr->ViewPosition, ViewerModule);
  // The player's position is the fallback when there is no view or the view lies in no module.
  if (!found && PlayerDisplayBlock) found = Module_FindContaining(&PlayerDisplayBlock->Position, nullptr);
  ViewerModule = found;
  if (found) MarkWithList(found, ModuleVis_Visible);
}

void MarkGroups(Module** list) {
  for (Module** p = list; *p; ++p) {
    if (ByteOf(*p) != ModuleVis_Visible || !(*p)->AIModulePtr || !(*p)->AIModulePtr->Modules) continue;
    // Group members are raised to active, not visible, so marking does not spread on from one
    // group to the next.
    for (Module** g = (*p)->AIModulePtr->Modules; *g; ++g)
      if (ByteOf(*g) == ModuleVis_Inactive) Raise(*g, ModuleVis_Active);
  }
}

void UpdateModuleBlocks(Module** list) {
  for (Module** p = list; *p; ++p) {
    Module* m = *p;
    if (ByteOf(m) != ModuleVis_Inactive) {
      if (!m->DisplayPtr && !(m->Flags & Module_NoDisplayBlock) && m->Map) MakeModuleObject(m);
    } else if (m->DisplayPtr) {
      DisplayBlock_Free(m->DisplayPtr);
      m->DisplayPtr = nullptr;
      // The strategy block holds its own pointer to the freed block, so it must be cleared too.
      if (m->SBptr) StrategyBlock_SetDisplay(m->SBptr, nullptr);
    }
  }
}

}  // namespace

void UpdateModuleVisibility() {
  Module** list = CurrentModuleList();
  if (ModuleVisibility && ModuleVisibilityCount > 0) std::memset(ModuleVisibility, 0, ModuleVisibilityCount);
  // Goes before the remote players' pass, which reads the containing modules refreshed here.
  // Raising never lowers a byte, so a room marked by several passes keeps its highest level.
  MarkObjectRooms();
  MarkRemotePlayerRooms();
  MarkViewerRooms();
  if (list) {
    MarkGroups(list);
    UpdateModuleBlocks(list);
  }
  // Comes last, once the bytes and module blocks are settled, and runs even without a current map.
  ObjectVisibility_UpdateAll();
}

// ---- queries ---------------------------------------------------------------------

void FindModuleByName(void* slot, Module** modules) {
  // The slot is both input and output: four characters are copied out before a whole pointer is
  // written over them, so it needs room for a pointer. No match, or the name "null", writes null.
  char name[4];
  std::memcpy(name, slot, 4);
  Module* found = nullptr;
  if (!IsNullName(name) && modules)
    for (Module** p = modules; *p; ++p)
      if (std::memcmp((*p)->Label, name, 4) == 0) {
        found = *p;
        break;
      }
  std::memcpy(slot, &found, sizeof found);
}

namespace {
struct Seek {
  const Module* Wanted;
  bool Met;
};
void SeekVisit(Module* m, void* context) {
  Seek* s = static_cast<Seek*>(context);
  // A visitor cannot stop the walk, so Met is only ever set and later modules leave it alone.
  if (m == s->Wanted) s->Met = true;
}
}  // namespace

// Reads only the first module's list, so swapping the arguments can change the answer. A module
// counts as in its own list.
int Module_InVisibilityList(const Module* module, const Module* other) {
  if (!other) return 0;
  if (module == other) return 1;
  Seek s{other, false};
  Module_WalkVisibilityList(module, SeekVisit, &s);
  return s.Met ? 1 : 0;
}

int Module_GroupsSeeEachOther(const AIModule* a, const AIModule* b) {
  if (!a || !b) return 0;
  if (a == b) return 1;
  if (!a->Modules || !b->Modules) return 0;
  for (Module** ma = a->Modules; *ma; ++ma)
    for (Module** mb = b->Modules; *mb; ++mb)
      if (Module_InVisibilityList(*ma, *mb)) return 1;
  return 0;
}

int Object_ModuleIsVisible(const StrategyBlock* sb) {
  const Module* m = sb ? StrategyBlock_ContainingModule(sb) : nullptr;
  if (!m) return 0;
  if (ByteOf(m) == ModuleVis_Visible) return 1;
  const int n = ListLength(m->VisibilityList);
  // Goes through every entry in order without following branches, so it can meet modules that a
  // walk would skip. A visible neighbour counts only if its entry is of the seen kind or it lets
  // sight pass.
  for (int i = 0; i < n; ++i) {
    const VModuleEntry* e = &m->VisibilityList[i];
    if (!e->Mod || ByteOf(e->Mod) != ModuleVis_Visible) continue;
    if (e->Kind == VModuleKind_Seen || (e->Mod->Flags & Module_SightPasses)) return 1;
  }
  return 0;
}
