#pragma once
// NPC model files: the hierarchical models of the non-player characters,
// kept in ten files outside the level files and loaded as a level needs them.
#include <cstdint>

#include "win95/list_template.h"

struct LofHandle;

constexpr int NumNpcModelFiles = 10;
// File names by row: marine, Ozrak, Vorrak, clutcher, queen, civilian,
// Vorrozrak, Mekrax, warden, sentry gun.
extern const char* const NpcModelFiles[NumNpcModelFiles];
// The rows the last LoadNPCsForLevel wanted.
extern int32_t NpcModelWanted[NumNpcModelFiles];

// One model file kept for the level.
struct LoadedNPC {
  explicit LoadedNPC(const char* name);
  ~LoadedNPC();
  LoadedNPC(const LoadedNPC&) = delete;
  LoadedNPC& operator=(const LoadedNPC&) = delete;

  char* Name = nullptr;  // the table's file name; null for an empty name
  char* Path = nullptr;  // "kez_huds/" and the name's last part
  LofHandle* Handle = nullptr;  // null when the file could not be loaded
};
// The model files now loaded, in load order.
extern List<LoadedNPC*> LoadedNPCs;

void UnloadAllNPCs();
// Loads the NPC model files and voice banks the level needs, keeping those
// already loaded, and drops the level file's chunk tree.
void LoadNPCsForLevel(LofHandle* level);
