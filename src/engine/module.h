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

// Module flags.
enum : int32_t {
  ModuleFlag_NoContainment = 0x1,
  ModuleFlag_Linked = 0x2,
  ModuleFlag_SightPasses = 0x4,    // an open door or a window
  ModuleFlag_NoDisplayBlock = 0x8,
  ModuleFlag_DrawAsObject = 0x40,
  ModuleFlag_Sky = 0x20000000,
};
constexpr int32_t ModuleType_NoObjects = 1;

// The description a display block is made from.
struct MapBlock {
  int32_t Type;  // MapBlockType_*
  int32_t ShapeIndex;
  Vector Position;
  Euler Angles;
  int32_t Flags, Flags2, Flags3;  // copied into the display block's flag words
  int32_t* ViewSetup;  // 17 words for a view descriptor block, or null
  int32_t Kind;
  MorphHeader* Morph;  // modules only
};
enum : int32_t { MapBlockType_Player = 1, MapBlockType_End = 4 };

// One room.
struct Module {
  int32_t Type;
  char Name[4];  // not terminated
  int32_t Index;  // position in its module map; indexes ModuleVisibility
  int32_t Flags;
  Vector Position;
  int32_t MaxX, MinX, MaxY, MinY, MaxZ, MinZ;  // relative to Position
  MapBlock* Map;
  DisplayBlock* Display;
  VModuleEntry* VisList;
  StrategyBlock* Strategy;
  int32_t NumLights;
  LightBlock* Lights;  // not pooled
  uint32_t* VertexColours;
  const char* NameText;
  AIModule* AI;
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

// A module map: a null-terminated list of modules.
struct ModuleMapHeader {
  Module** Modules;
};
// The level's module maps, ended by a null header.
extern ModuleMapHeader** ModuleMapHeaders;
extern int CurrentModuleMap;

// One byte per module of the current map: 0 inactive, 1 active, 2 visible.
enum : uint8_t { ModuleVis_Inactive = 0, ModuleVis_Active = 1, ModuleVis_Visible = 2 };
extern uint8_t* ModuleVisibility;
extern int ModuleVisibilityCount;
// The module that held the viewer last frame, or null.
extern Module* ViewerModule;

// The current map's null-terminated module list, or null.
Module** CurrentModuleList();

// 1 on success, 0 when there is no map or no memory.
int GetModuleVisArrays();
void DeallocateModuleVisArrays();
void LinkModuleVisibilityLists();
void UpdateModuleVisibility();

// Calls visit(module, context) for every module met on the module's list
// (a branch's own module included). The walk visits at most as many entries
// as the list holds, so a branch back to an earlier entry ends it.
void Module_WalkVisibilityList(const Module* module, void (*visit)(Module*, void*), void* context);

void MakeModuleObject(Module* descriptor);
DisplayBlock* CreateMapObjects(MapBlock* mapBlocks);
void DisplayBlock_AttachShape(DisplayBlock* block);
int DisplayBlock_AttachVdb(DisplayBlock* block, int32_t* viewSetup);
void FindModuleByName(void* slot, Module** modules);
int Module_InVisibilityList(const Module* module, const Module* other);
int Module_GroupsSeeEachOther(const AIModule* a, const AIModule* b);
int Object_ModuleIsVisible(const StrategyBlock* sb);
