#include "engine/trails.h"

void Sfx_ReturnBlock(SfxBlock* block) {
  // stand-in: no special-effect blocks are handed out yet.
}
