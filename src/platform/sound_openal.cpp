#include "platform/sound_openal.h"

void SoundBackend_ResetEnvironment() {
  // stand-in
}

void SoundBackend_SetEnvironment(unsigned environment, float mix) {
  // stand-in
}
