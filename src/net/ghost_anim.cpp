#include "net/ghost_anim.h"

void MirrorSelf_Release() {
  // stand-in
}

int IsDemoLevel() {
  // stand-in
  return 0;
}

void MirrorSelf_Setup() {
  // stand-in
}

void MirrorSelf_Draw() {
  // stand-in
}
