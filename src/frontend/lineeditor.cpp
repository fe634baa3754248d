#include "frontend/lineeditor.h"

void TextInputState_ToggleOverwrite() {
  // stand-in
}
