#include "net/mpconfig.h"

void CustomLevels_BuildList() {
  // stand-in
}

const char* CustomLevels_GetBareName(int row, int listKind) {
  // stand-in
  return "";
}
