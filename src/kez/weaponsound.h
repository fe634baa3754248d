#pragma once
// Player weapon sounds.

// The per-frame sounds of the player's current weapon.
void WeaponSound_Update();
