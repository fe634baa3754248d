/*
 * Sprite loading that answers slot -1 for any chunk.
 */
#include "kez/win95/spriteload.h"

int load_lof_sprite(Chunk* spriteHeader) {
  // stand-in
  return -1;
}
