#pragma once
// Modules (the rooms of a level), their visibility lists and the per-frame
// visibility pass that decides which rooms are drawn and which keep their
// objects running.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct DisplayBlock;
struct LightBlock;
struct MorphHeader;
struct StrategyBlock;
struct VModuleEntry;
struct WaypointHeader;

// The view set-up data of a map block: flags, word, screen kind, centre x,
// centre y, x scale, y scale, x word, clip left, right, top, bottom, four
// words not used, ambient light.
struct ViewSetupData {
  int32_t Words[17];
};

enum : int32_t { MapBlock_Player = 1, MapBlock_End = 4 };

// The description a display block is made from.
struct MapBlock {
  int32_t Type;  // 1 the player's block, 4 ends a list of map blocks
  int32_t ShapeIndex;
  Vector Position;
  Euler Orientation;
  uint32_t DisplayFlags;  // the display block's three flag words
  uint32_t SecondFlags;
  uint32_t ObjectFlags;
  ViewSetupData* ViewSetup;
  int32_t Kind;
  int32_t Word;
  MorphHeader* Morph;  // modules only
};

// Bits of Module::Flags.
enum : uint32_t {
  Module_NoContainment = 0x1,
  Module_ListLinked = 0x2,
  Module_SightPasses = 0x4,
  Module_NoDisplayBlock = 0x8,
  Module_DrawnAmongObjects = 0x40,
  Module_Sky = 0x20000000,
  Module_NoPortalSteering = 0x40000000,  // NPC steering takes no opening through it
  Module_Low = 0x80000000,               // NPCs crawl; half the clearance does
};
// A module of this type, like one with Module_NoContainment, holds no objects.
constexpr int32_t ModuleType_NoObjects = 1;

// One room of the level, in the level pool. The link words hold a
// four-character label until the engine links them, in room for a pointer.
struct Module {
  int32_t Type;  // 0 a module, 1 an end record
  char Label[4];
  int32_t Index;
  uint32_t Flags;
  Vector WorldPosition;
  char LinkA[8];
  int32_t MaxX, MinX, MaxY, MinY, MaxZ, MinZ;  // the box, relative to WorldPosition
  MapBlock* Map;
  DisplayBlock* DisplayPtr;
  char LinkB[8];
  VModuleEntry* VisibilityList;
  int64_t LoaderWord;
  char LinkC[8];
  StrategyBlock* SBptr;  // the module's own object (a door, a lift ...)
  int32_t NumLights;
  LightBlock* Lights;
  void* VertexColours;
  const char* NameText;
  WaypointHeader* Waypoints;
  AIModule* AIModulePtr;
  float ReverbMix;  // 0..1, or -1.0 for none
  int32_t ReverbEnvironment;
};

// One entry of a module's visibility list; an entry of type 1 ends it.
enum : int32_t { VModuleEntry_End = 1 };
enum : int32_t { VModuleKind_Seen = 0, VModuleKind_Branch = 1 };
enum : int32_t { VModuleEntryFlag_Linked = 0x1 };
struct VModuleEntry {
  int32_t Type;
  char Label[4];
  int32_t Kind;
  // Before linking the first 4 bytes hold the target's label ("null" for
  // none); after linking, the entry jumped to or null.
  union {
    char Chars[8];
    VModuleEntry* Entry;
  } Target;
  Module* Mod;
  int32_t Unread[4];
  int32_t Flags;
};

// A module map: its module storage and its null-ended list of modules.
struct ModuleMapHeader {
  Module* Storage;
  Module** List;
};

// The null-ended table of module maps and the one in use.
extern ModuleMapHeader** ModuleMapHeaders;
extern int CurrentModuleMap;
// The module list of the map in use, or null when there is none.
Module** CurrentModuleList();

// The module that holds the viewer this frame, or null.
extern Module* ViewerModule;

// The per-frame visibility pass; also run once at level start, after a
// loaded save game and at a restart.
void UpdateModuleVisibility();
// Makes the display block of a module, or of a record laid out like one
// around a map block; answers it (also left in descriptor->DisplayPtr), or
// null when there is no map block or no free display block.
DisplayBlock* MakeModuleObject(Module* descriptor);
// The slot holds four characters on entry and receives the first module of
// the null-ended list with that label, or null ("null" or no match).
void FindModuleByName(void* slot, Module** moduleList);

// One byte per module of the current map: 0 inactive, 1 active, 2 visible.
enum : uint8_t { ModuleVis_Inactive = 0, ModuleVis_Active = 1, ModuleVis_Visible = 2 };
extern uint8_t* ModuleVisibility;
extern int ModuleVisibilityCount;
// Whether the module of an index (any value: level files and peers name
// them) is drawn this frame.
inline bool Module_IndexDrawn(int32_t index) {
  return ModuleVisibility && index >= 0 && index < ModuleVisibilityCount && ModuleVisibility[index] == ModuleVis_Visible;
}
// 1 on success, 0 when there is no map or no memory.
int GetModuleVisArrays();
void DeallocateModuleVisArrays();
void LinkModuleVisibilityLists();

// Calls visit(module, context) for every module met on the module's list
// (a branch's own module included). The walk visits at most as many entries
// as the list holds, so a branch back to an earlier entry ends it.
void Module_WalkVisibilityList(const Module* module, void (*visit)(Module*, void*), void* context);

DisplayBlock* CreateMapObjects(MapBlock* mapBlocks);
void DisplayBlock_AttachShape(DisplayBlock* block);
int DisplayBlock_AttachVdb(DisplayBlock* block, ViewSetupData* viewSetup);
int Module_InVisibilityList(const Module* module, const Module* other);
int Module_GroupsSeeEachOther(const AIModule* a, const AIModule* b);
int Object_ModuleIsVisible(const StrategyBlock* sb);
