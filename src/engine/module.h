#pragma once
// Modules (the level's rooms), their map blocks and per-frame module visibility.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct DisplayBlock;
struct LightBlock;
struct MorphHeader;
struct StrategyBlock;
struct ViewSetupData;
struct VModuleEntry;
struct WaypointHeader;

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
};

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
