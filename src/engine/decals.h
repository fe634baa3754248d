#pragma once
// Decals and detail levels.
#include <cstdint>

// Save block 13, the decal ring.
void Decals_SaveBlock();
void Decals_LoadBlock(const uint8_t* block);
// Every detail setting at its highest value, applied.
void DetailLevels_SetMax();
