#pragma once
// The level's placements: the player start, paths and placed hierarchies.
// The set-ups read the level file being copied (LevelLofHandle).
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

struct AIModule;
struct LofHandle;
struct StrategyBlock;
struct loaded_sound;
class Placed_Hierarchy_Chunk;

extern Vector PlayerStartPosition;
extern Matrix PlayerStartMatrix;

// One NPC path: its AI modules in visiting order.
struct AIPath {
  int32_t NumModules;
  AIModule** Modules;  // not null-ended
};
extern AIPath* AIPaths;
extern int NumAIPaths;

// The model files of placed hierarchies; a level names its row 0..2. Row 0
// is the drop ship; rows 1 and 2 are the kit's two other placed machines,
// the hunter ship and the hunter skiff.
struct PlacedHierarchyFile {
  const char* FileName;
  const char* HierarchyName;
  LofHandle* Handle;  // once loaded
};
constexpr int NumPlacedHierarchyFiles = 3;
extern PlacedHierarchyFile PlacedHierarchyFiles[NumPlacedHierarchyFiles];

// The behaviour data of a placed hierarchy (behaviour type 59) and its tables.
struct PlacedHierarchySound {
  int32_t InnerRange;
  int32_t OuterRange;
  int32_t Volume;
  int32_t Pitch;
  loaded_sound* Sound;
  int32_t Handle;  // -1 when none plays
  uint32_t Flags;  // bit 0 loops, bit 1 playing
};

// A stretch of a sequence's timer (0..0xFFFF) in which a sound plays.
struct PlacedHierarchyCue {
  int32_t StartTime;
  int32_t EndTime;
  PlacedHierarchySound* Sound;  // null when the index names no sound
};

struct PlacedHierarchySequence {
  int32_t Type;  // -1 for an index the file does not define
  int32_t Subtype;
  Fixed Length;    // seconds; 0 plays the model's own length
  uint32_t Flags;  // bit 0 loops
  int32_t NumCues;
  PlacedHierarchyCue* Cues;
};

struct PlacedHierarchyTarget {
  StrategyBlockName Name;
  StrategyBlock* Object;  // null until the target names are resolved
  int32_t Request;
  int32_t Word;
};

struct PlacedHierarchyEvent {
  int32_t KeyframeMask;
  int32_t NumTargets;
  PlacedHierarchyTarget* Targets;
};

struct PlacedHierarchyTemplate {
  StrategyBlockName Name;
  Vector Position;
  Euler Orientation;
  int32_t NumSequences;
  PlacedHierarchySequence* Sequences;
  PlacedHierarchySequence* InitialSequence;  // null without sequences
  int32_t PlayAtStart;
  int32_t NumSounds;
  PlacedHierarchySound* Sounds;
  int32_t NumEvents;
  PlacedHierarchyEvent* Events;
  const char* FileName;
  const char* HierarchyName;
};

enum : int { BehaviourType_PlacedHierarchy = 59 };

class Chunk_With_Children;
// The SPECLOBJ chunk of the level being copied, or null.
Chunk_With_Children* LevelSpecialObjects();

void SetupPlayerStart();
void SetupPaths();
// The first slot of the path that holds the AI module of the module made
// from the level file's object of that index; -1 when there is none.
int GetAdjacentAIModuleSlot(int pathNumber, int objectIndex);
void LoadPlacedHierarchies();
// The behaviour entry of one placed hierarchy.
void SetupPlacedHierarchies(Placed_Hierarchy_Chunk* chunk, const char* fileName, const char* hierarchyName);
// Its behaviour data, in the level pool; null without a PLACHIDT or when
// the pool refuses.
PlacedHierarchyTemplate* MakePlacedHierarchyTemplate(Placed_Hierarchy_Chunk* chunk, const char* fileName,
                                                     const char* hierarchyName);
