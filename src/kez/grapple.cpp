#include "kez/grapple.h"

void Grapple_BuildRope() {
  // stand-in: no hook can be fired yet, so there is no rope to draw.
}
