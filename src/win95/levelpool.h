#pragma once
// The level pool: memory for one level, freed all at once.

// Frees every block of the pool; every pool pointer is invalid afterwards.
void LevelPool_FreeAll();
