#include "platform/sound_openal.h"

void SoundBackend_ResetEnvironment() {
  // stand-in
}
