#include "kez/bh_light.h"

void SetupLightSets() {
  // stand-in
}
