#pragma once
// Inventory, starting loadout and pickups.

void Inventory_FreeSlotLists();
