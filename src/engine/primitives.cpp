#include "engine/primitives.h"

void StarField_Init() {
  // stand-in
}
