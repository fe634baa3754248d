#include "kez/bh_sound.h"

void SetupSoundObjects() {
  // stand-in
}
