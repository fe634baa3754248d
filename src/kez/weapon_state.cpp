#include "kez/weapon_state.h"

int PistolModelsLoaded;

void PlayerWeapons_SaveBlock() {
  // stand-in
}

void PlayerWeapons_LoadBlock(const uint8_t* block) {
  // stand-in
}

void UpdatePlayerWeapons() {
  // stand-in
}
