#pragma once
// LOF handles and the level life cycle: opening a file into a handle,
// releasing it in whole or in part, and the level's start, restart,
// environment switch and teardown built on them.
#include <cstdint>

#include "win95/list_template.h"

class Chunk_With_Children;
class File_Chunk;

// One loaded LOF file while its contents live in the engine.
struct LofHandle {
  File_Chunk* FileChunk = nullptr;                 // null once the tree is dropped
  Chunk_With_Children* EnvironmentData = nullptr;  // the first ULVENVDT, or null
  Chunk_With_Children* GameModeChunk = nullptr;    // where the game mode's chunks are found
  List<int> ShapeIndices;                          // main-shape-list slots filled from the file
  int32_t MaxBitmapIndex = 0;
  int32_t* ImageIndexTable = nullptr;              // MaxBitmapIndex + 1 level image slots, or null
};

// Exit statuses of a level file that cannot be had.
constexpr int LofLoadExitStatus = 273;
constexpr int LevelFileExitStatus = 13345;

extern LofHandle* LevelLofHandle;
extern LofHandle* MainHudLofHandle;
extern LofHandle* OzrakHudLofHandle;
extern LofHandle* MarineWeaponsLofHandle;
extern LofHandle* VorrakHudLofHandle;
// The file of the environment in use.
extern File_Chunk* EnvironmentFileChunk;

// The level file names by environment number: each entry the address of a
// text pointer; entry 0 refers to the current level name, the others are empty.
constexpr int NumEnvironments = 32;
extern const char* const* EnvironmentFileNames[NumEnvironments];

// Open a file into a new handle; a file that cannot be read ends the program
// with LofLoadExitStatus. load_lof makes it the environment in use.
LofHandle* load_lof(const char* path);
LofHandle* load_lof_non_env(const char* path);
LofHandle* LoadLofWithDataPath(const char* path);
LofHandle* LoadNonEnvLofWithDataPath(const char* path);
// Frees the handle's shapes, its chunk tree and the handle.
void unload_lof(LofHandle* handle);
// Drops the chunk tree, keeping the shapes and the handle.
void unload_lof_file_chunk(LofHandle* handle);
// Destroys the hierarchy store made from the handle, then unloads it.
void kez_undo_lof_load(LofHandle* handle);

void InitCharacter();
void LoadLevelLofFile();
void UnloadHudLofFiles();
// The map objects, the module objects and the player's block of a level.
void CreateLevelModuleObjects();
void RestartLevel();
// Loads another environment of the level in place of the current one; 0
// (and the level kept) when the environment has no file name.
int SwitchToEnvironment(int environment);
void PrepareSwitchedEnvironment();
void Destroy_CurrentEnvironment();
void ReleaseLevelData();
void DeallocateModules();
void UnloadPlacedHierarchyFiles();
