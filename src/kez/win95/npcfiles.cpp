#include "kez/win95/npcfiles.h"

void UnloadAllNPCs() {
  // stand-in
}
