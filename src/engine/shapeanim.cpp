#include "engine/shapeanim.h"

void ShapeAnim_UpdateAll() {
  // stand-in
}
