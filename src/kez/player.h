#pragma once
// The local player's status record.

// Non-zero while the local player is alive (status bit 0).
int Player_IsAlive();
