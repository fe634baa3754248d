#pragma once
// Zeroed heap blocks for game code.
#include <cstddef>

// A zeroed block of size bytes (0 is taken as 1), or null after printing
// "ERROR in AllocMem"; the caller decides what a failure means.
void* AllocMem(size_t size);

// The same without the zeroing, for owners that clear what they hand out.
void* AllocMemUncleared(size_t size);

// Frees a block from AllocMem or AllocMemUncleared; null is ignored.
void FreeMem(void* block);
