#include "frontend/texts.h"

void InitTextStrings() {
  // stand-in
}

const char* Text_Get(int id) {
  // stand-in: no texts are loaded yet.
  return "";
}
