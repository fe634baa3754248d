#include "engine/lights.h"

void Lights_RemoveTransient() {
  // stand-in
}
