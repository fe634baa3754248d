#pragma once
// Inventory, starting loadout and pickups.

struct PlayerStatus;
struct StrategyBlock;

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
// Turns a thrown disc that has come to rest into a disc pickup.
void Disc_MakePickup(StrategyBlock* sb);
