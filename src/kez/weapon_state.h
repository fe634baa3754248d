#pragma once
// The player's weapon state machine.
#include <cstdint>

#include "win95/fixed.h"

// 1 while the player's weapon makes a noise that marines can hear; the
// status step clears it every frame.
extern int32_t PlayerNoise;
// Melee strikes that hit.
extern int32_t HandToHandStrikes;
// Rounds fired in the current automatic burst; -1 none.
extern int32_t WeaponBurstCount;
// 1 once the marine pistol model file (kez_huds/mdisk.lof) is loaded.
extern int PistolModelsLoaded;

// Save block 18, the player's weapon globals.
void PlayerWeapons_SaveBlock();
void PlayerWeapons_LoadBlock(const uint8_t* block);
// The weapon state machine's frame; from the player's view.
void UpdatePlayerWeapons();

struct DisplayBlock;
struct HModelController;
// The HUD weapon object and its hierarchical model.
extern DisplayBlock HudWeaponDisplay;
extern HModelController HudWeaponController;
// The point in the HUD shape where projectiles start.
extern Vector HudMuzzlePoint;
// The reload key: asks the weapon in the hands to reload.
void PlayerWeapon_RequestReload();
// When the player owns a disc slot, asks for it as the next weapon.
void Inventory_FindDiscSlot();
