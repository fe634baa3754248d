#include "kez/win95/leveldecals.h"

void Decals_FindModules() {
  // stand-in
}
