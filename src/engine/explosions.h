#pragma once
// Volumetric explosions.
#include <cstdint>

// Save block 15.
void VolExplosions_Save();
void VolExplosions_Load(const uint8_t* block);
