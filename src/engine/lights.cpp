#include "engine/lights.h"

Fixed LightScale = 65536;

void Lights_RemoveTransient() {
  // stand-in
}
