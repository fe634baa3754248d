#include "engine/decals.h"

void Decals_SaveBlock() {
  // stand-in
}

void Decals_LoadBlock(const uint8_t* block) {
  // stand-in
}

void DetailLevels_SetMax() {
  // stand-in
}
