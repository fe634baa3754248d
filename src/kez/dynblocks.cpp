#include "kez/dynblocks.h"

void DynBlock_InitPool() {
  // stand-in
}

DynBlock* DynBlock_Take(int templateIndex) {
  // stand-in: no pool yet; callers do without a dynamics block.
  return nullptr;
}

void DynBlock_Return(DynBlock* block) {
  // stand-in
}
