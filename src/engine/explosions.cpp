#include "engine/explosions.h"

void VolExplosions_Save() {
  // stand-in
}

void VolExplosions_Load(const uint8_t* block) {
  // stand-in
}
