#pragma once
// Inventory, starting loadout and pickups.

struct PlayerStatus;

void Inventory_FreeSlotLists();
// Loads one magazine into every weapon side that is empty, has spare
// magazines and takes ammunition.
void Inventory_RefillMagazines(PlayerStatus* player);
// The starting loadout of the player's species.
void Inventory_InitLoadout(PlayerStatus* status);
// Takes the pickups touching the living player.
void Inventory_CollectPickups();
// The Vorrak's disc recall key.
void Disc_Recall();
// Removes every thrown disc and disc pickup from the level.
void Pickups_RemoveRespawning();
