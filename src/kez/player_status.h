#pragma once
// The player's status step, cloak, burning and taunts.

// The player's second step of each game frame, after every behaviour has run.
void Player_FrameStatus();
// The cloak off and not given away, the field charge full.
void Player_ResetCloak();
// Starts the base's self-destruct countdown unless one runs.
void SelfDestruct_Start(int seconds);
// The marine's flare key.
void Player_ThrowFlare();
// A taunt key held: asks for a taunt.
void Player_RequestTaunt();
