#include "kez/win95/npcfiles.h"

void UnloadAllNPCs() {
  // stand-in
}

void LoadNPCsForLevel(LofHandle* level) {
  // stand-in
}
