#pragma once
// The behaviour list: one entry per level object, appended while the level
// file is copied into the engine, and the objects made from it at level
// start and at every restart.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/fixed.h"

class Chunk;

// One level object to make (level pool; never freed one by one).
struct BehaviourBlockData {
  int32_t BehaviourType;
  StrategyBlockName Name;
  int32_t ShapeIndex;  // -1 for none
  void* Template;      // the kind's set-up record, handed to Behaviour_Init
  const char* NameText;  // level pool copy, or null
  // Bit 0: exists at difficulty 0; bit 1: at 1; bit 2: at 2 and 3.
  uint32_t DifficultyBits;
  int32_t NumLocations;  // 0 unless the object has two or more
  int32_t LocationGroup;  // a non-zero group shares one roll per pass
  Vector* Positions;
  Euler* Orientations;
};

struct LocationGroupDieRoll {
  int32_t Group;
  int32_t Roll;  // 0..65535
};

// Appends one entry. locations is the object's ALTLOCAT chunk or null;
// flagWord the object's OBJHEAD1 flags or 0 (bits 20..22 opt out of the
// difficulty groups).
void AddToBehaviourList(const char* nameText, const StrategyBlockName& name, int type, void* levelTemplate,
                        int shapeIndex, Chunk* locations, uint32_t flagWord);
// One strategy block for every behaviour entry allowed at the difficulty.
void CreateBehaviourObjects();
// Writes the entry's chosen location into its template.
void ChooseAlternateLocation(BehaviourBlockData* entry);
// Frees the behaviour list of the level.
void DeallocateBehaviourList();

// The entries in list order (tests, the level tools).
int BehaviourList_Count();
BehaviourBlockData* BehaviourList_At(int index);
// The rolls of the pass under way (empty between passes).
int LocationGroupRolls_Count();
