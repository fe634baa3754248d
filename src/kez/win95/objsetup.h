#pragma once
// Object set-ups by strategy: the set-up records the level loader fills for
// the objects made from level data.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName

// Type 15, an animated-texture module or shape.
struct AnimatedShapeTemplate {
  int32_t TxAnimSlot;      // the texture-animation slot, also the shape index
  uint8_t ModuleSlot[8];   // the module's 4-byte label (0 without a module), room for a pointer
  StrategyBlockName OwnName;
};

class Object_Chunk;

// The behaviour entry of a placed object (OBJHEAD1 flag 0x400) and its shape.
void SetupPlacedObject(Object_Chunk* object, int shapeIndex);
void SetupVirtualObjects();
void SetupGenerators();
