#pragma once
// Inventory, starting loadout and pickups.
#include <cstdint>

struct PlayerStatus;
struct StrategyBlock;

// Frees every slot's HUD texture-animation list and leaves it empty.
void Inventory_FreeSlotLists();
// Loads one magazine into every weapon side that is empty, has spare
// magazines and takes ammunition.
void Inventory_RefillMagazines(PlayerStatus* player);
// The starting loadout of the player's species.
void Inventory_InitLoadout(PlayerStatus* status);
// 1 when the ammunition was taken.
int Inventory_GiveAmmo(int ammoId);
// 1 when the weapon or its ammunition was taken.
int Inventory_GiveWeapon(int weaponId);
// Takes the pickups touching the living player.
void Inventory_CollectPickups();
// The first slot (0..10) holding the weapon, or -1.
int Inventory_SlotOfWeapon(int weaponId);
// Sound, notification and removal of a taken pickup.
void Pickup_Taken(StrategyBlock* sb);
// The Vorrak's disc recall key.
void Disc_Recall();
// Turns a thrown disc that has come to rest into a disc pickup.
void Disc_MakePickup(StrategyBlock* sb);
// Removes every thrown disc and every disc pickup from the level.
void Pickups_RemoveRespawning();
