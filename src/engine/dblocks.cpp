#include "engine/dblocks.h"

DisplayBlock* PlayerDisplayBlock;

void InitialiseRenderer() {
  // stand-in
}

StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block) {
  // stand-in: no display blocks exist yet.
  return nullptr;
}
