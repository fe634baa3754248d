/*
 * Name and fragment-type entry points; calling them changes no state.
 */
#include "kez/win95/shapenames.h"

void load_lof_fragment_type(Chunk* fragmentType) {
  // stand-in
}

void FreeShapeFragmentTypes() {
  // stand-in
}

void ClearShapeNameTables() {
  // stand-in
}
