#include "win95/levelpool.h"

#include <cstdint>
#include <cstring>

#include "win95/mem.h"

static void* LevelPoolBlocks[LevelPoolMaxBlocks];
static int LevelPoolLastBlock = -1;
static uint8_t* LevelPoolPosition = nullptr;
static size_t LevelPoolRemaining = 0;
// Whether the current block came uncleared (requests are cleared as handed out).
static bool LevelPoolClears = false;

// The pool's own blocks are not cleared when taken: each request is, as it
// is handed out, so a level clears what it uses rather than 8 MB a block.
// A test's allocator hands out zeroed blocks.
static void* (*BlockAlloc)(size_t) = AllocMemUncleared;
static void (*BlockFree)(void*) = FreeMem;

void LevelPool_SetBlockAllocator(void* (*alloc)(size_t size), void (*release)(void* block)) {
  BlockAlloc = alloc ? alloc : AllocMemUncleared;
  BlockFree = release ? release : FreeMem;
}

void* LevelPool_Alloc(size_t size) {
  if (size > LevelPoolBlockSize) return nullptr;
  size = (size + 7) & ~(size_t)7;
  if (size > LevelPoolRemaining) {
    if (LevelPoolLastBlock + 1 >= LevelPoolMaxBlocks) return nullptr;
    // The slot counts even when the block cannot be had; the current block
    // stays in use for requests that still fit it.
    int slot = ++LevelPoolLastBlock;
    LevelPoolBlocks[slot] = BlockAlloc(LevelPoolBlockSize);
    if (!LevelPoolBlocks[slot]) return nullptr;
    LevelPoolPosition = (uint8_t*)LevelPoolBlocks[slot];
    LevelPoolRemaining = LevelPoolBlockSize;
    LevelPoolClears = BlockAlloc == AllocMemUncleared;
  }
  void* answer = LevelPoolPosition;
  if (LevelPoolClears && answer) std::memset(answer, 0, size);
  if (LevelPoolPosition) LevelPoolPosition += size;
  LevelPoolRemaining -= size;
  return answer;
}

void LevelPool_FreeAll() {
  for (int i = 0; i <= LevelPoolLastBlock; i++) {
    if (LevelPoolBlocks[i]) BlockFree(LevelPoolBlocks[i]);
    LevelPoolBlocks[i] = nullptr;
  }
  LevelPoolPosition = nullptr;
  LevelPoolRemaining = 0;
  LevelPoolLastBlock = -1;
}
