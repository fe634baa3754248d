#pragma once
// The behaviour list and the objects made from it.
#include <cstdint>

struct StrategyBlockName;
class Chunk;

// One strategy block for every behaviour entry allowed at the difficulty.
void CreateBehaviourObjects();
// Frees the behaviour list of the level.
void DeallocateBehaviourList();
// Appends one entry: the object's name text (or null), its 8-byte name, its
// behaviour type and set-up template, its shape, its alternate-locations
// chunk (or null) and the level object's flag word (or 0).
void AddToBehaviourList(const char* nameText, const StrategyBlockName& name, int type, void* templ, int shapeIndex,
                        Chunk* locations, int32_t flagWord);
