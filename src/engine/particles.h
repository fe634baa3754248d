#pragma once
// Particles: the pool, per-frame motion and the save block.
#include <cstdint>

// Level start and restart: empties the particle pool and the effects it resets with it.
void Particles_Reset();
// Save block 12.
void Particles_SaveBlock();
void Particles_LoadBlock(const uint8_t* block);
