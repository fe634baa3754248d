#include "kez/psndproj.h"

void LoadSounds() {
  // stand-in
}
