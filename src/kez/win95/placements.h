#pragma once
// The level's placements: the player start, paths and placed hierarchies.
#include <cstdint>

struct AIModule;
struct LofHandle;

// One NPC path: its AI modules in visiting order.
struct AIPath {
  int32_t NumModules;
  AIModule** Modules;
};
extern AIPath* AIPaths;
extern int NumAIPaths;

// The model files of placed hierarchies; a level names its row 0..2.
struct PlacedHierarchyFile {
  const char* FileName;
  const char* HierarchyName;
  LofHandle* Handle;  // once loaded
};
constexpr int NumPlacedHierarchyFiles = 3;
extern PlacedHierarchyFile PlacedHierarchyFiles[NumPlacedHierarchyFiles];

void SetupPlayerStart();
void SetupPaths();
void LoadPlacedHierarchies();
