#include "frontend/texts.h"

void InitTextStrings() {
  // stand-in
}
