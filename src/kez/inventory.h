#pragma once
// Inventory, starting loadout and pickups.

struct PlayerStatus;

void Inventory_FreeSlotLists();
// Loads one magazine into every weapon side that is empty, has spare
// magazines and takes ammunition.
void Inventory_RefillMagazines(PlayerStatus* player);
