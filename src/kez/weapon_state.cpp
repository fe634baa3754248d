#include "kez/weapon_state.h"

#include "engine/dblocks.h"
#include "kez/hmodel.h"

DisplayBlock HudWeaponDisplay;
HModelController HudWeaponController;
Vector HudMuzzlePoint;

int32_t WeaponBurstCount = -1;
int32_t PlayerNoise;
int32_t HandToHandStrikes;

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

void PlayerWeapon_RequestReload() {
  // stand-in
}

void Inventory_FindDiscSlot() {
  // stand-in
}
