#include "net/ghost_anim.h"

void MirrorSelf_Release() {
  // stand-in
}
