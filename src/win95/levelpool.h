#pragma once
// The level pool: memory that lives exactly as long as one level. Requests
// are a pointer bump inside 8 MB blocks (at most 64); nothing is freed on
// its own, and LevelPool_FreeAll empties the pool in one stroke.
#include <cstddef>

constexpr size_t LevelPoolBlockSize = 8388608;
constexpr int LevelPoolMaxBlocks = 64;

// size bytes rounded up to a multiple of 8, zeroed when first handed out;
// null for a request above one block, when the pool is full, or when a
// new block cannot be had.
void* LevelPool_Alloc(size_t size);

// Frees every block of the pool; every pool pointer is invalid afterwards.
void LevelPool_FreeAll();

// Where the pool's blocks come from (tests; blocks handed out zeroed. Null
// for both restores the pool's own, from the heap).
void LevelPool_SetBlockAllocator(void* (*alloc)(size_t size), void (*release)(void* block));
