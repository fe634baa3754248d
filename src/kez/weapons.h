#pragma once
// Weapon and ammunition templates, weapon slots and loadouts.

// Clears the ability word of the player's status; once per game frame.
void Player_ClearAbilityBits();
