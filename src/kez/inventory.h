#pragma once
// Inventory, starting loadout and pickups.

struct PlayerStatus;

void Inventory_FreeSlotLists();
// The starting loadout of the player's species.
void Inventory_InitLoadout(PlayerStatus* status);
// The Vorrak's disc recall key.
void Disc_Recall();
