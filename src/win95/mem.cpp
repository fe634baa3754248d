/*
 * Wraps the C heap so that a zero-byte request still gets a block and failure prints a message and
 * returns null.
 */
#include "win95/mem.h"

#include <cstdio>
#include <cstdlib>

void* AllocMem(size_t size) {
  void* block = std::calloc(size ? size : 1, 1);
  if (!block) std::puts("ERROR in AllocMem");
  return block;
}

void* AllocMemUncleared(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) std::puts("ERROR in AllocMem");
  return block;
}

void FreeMem(void* block) { std::free(block); }
