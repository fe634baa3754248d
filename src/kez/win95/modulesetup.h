#pragma once
// Modules, map blocks, AI modules, visibility lists and waypoints of the
// level file.
#include "engine/module.h"

class Object_Chunk;
struct ShapeLoadResult;

// The level's module storage and null-ended module list.
extern ModuleMapHeader LevelModuleMap;

// The level's map header: its map blocks, the player's first; and one
// memory block the shape loader frees when the level's shapes go.
struct LevelMapHeaderRecord {
  MapBlock* MapBlocks;
  void* MemoryBlock;
};
extern LevelMapHeaderRecord LevelMapHeader;

// The Object_Chunk of each level module and the AI module index of each
// (-1 until assigned), from the storage to the end of the level copy.
extern Object_Chunk** ModuleObjectTable;
extern int* ModuleAIModuleIndex;

// The AI module of the level module made from the object; null when the
// object made no module or its module has no AI module (during the copy).
struct AIModule;
AIModule* ModuleSetup_AIModuleOf(const Object_Chunk* object);

// Takes the module storage and list for count modules and fills them from
// the module template with the acoustics; 0 when the level pool refuses.
int ModuleSetup_BuildStorage(int count, int reverbEnvironment, float reverbMix);
// The map block, strategy and number of module moduleNumber, as the shape
// pass meets its object.
void ModuleSetup_AddModule(Object_Chunk* object, int moduleNumber, const ShapeLoadResult* load, int txAnimSlot);
// Closes the module array and builds the AI modules with their module lists.
void ModuleSetup_BuildAIModules();
// The far-location table; 0 when memory runs out.
int ModuleSetup_TakeEntryPoints();
// Positions, extents, visibility lists, flags, acoustics, adjacency and
// waypoints of every module; 0 when the level pool refuses.
int ModuleSetup_ModulePass();
// The entry-point lists become arrays.
void ModuleSetup_EntryPointArrays();
// The world module and the end module at the head of the storage.
void ModuleSetup_HeadModules();
// Frees the module-object table and the AI index table of the copy.
void ModuleSetup_FreeTables();
