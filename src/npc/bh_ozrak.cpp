#include "npc/bh_ozrak.h"

void Ozrak_PlayDismemberVoice(HModelSection* section) {
  // stand-in
}
