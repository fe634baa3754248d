#include "kez/bh_hazard.h"

void SetupPowerCables() {
  // stand-in
}
