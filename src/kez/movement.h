#pragma once
// The player's movement.

struct StrategyBlock;

// Requests cleared, standing, the view level: at set-up, respawn and a
// species change.
void Player_ResetMovement(StrategyBlock* sb);
