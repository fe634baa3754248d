#include "engine/particles.h"

void Particles_Reset() {
  // stand-in
}

void Particles_SaveBlock() {
  // stand-in
}

void Particles_LoadBlock(const uint8_t* block) {
  // stand-in
}
