#include "kez/dynblocks.h"

const ObjectExtentsRow CharacterExtents[NumExtentsRows] = {
    {450, 0, -1950, -1200},  // marine
    {450, 0, -2098, -1309},  // Vorrak
    {450, 0, -2033, -900},   // Ozrak
    {450, 0, -2033, -900},   // Mekrax
    {400, 0, -2189, -851},   // behaviour type 11
    {300, 0, -302, 27},      // clutcher
    {1300, 0, -4000, -867},  // queen
    {700, 0, -200, -200},    // corpse
};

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
