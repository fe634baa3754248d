#include "net/mpconfig.h"

void CustomLevels_BuildList() {
  // stand-in
}
