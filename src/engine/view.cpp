#include "engine/view.h"

void RenderPlayerView() {
  // stand-in
}
