#include "engine/view.h"

void RenderPlayerView() {
  // stand-in
}

Fixed LeanScale = ONE_FIXED;

void Vdb_SetViewPosition(const Vector* position) {
  // stand-in
}
