#pragma once
// The player's status step, cloak, burning and taunts.

// The player's second step of each game frame, after every behaviour has run.
void Player_FrameStatus();
