#pragma once
// Game types, scoring, rounds and respawn.

struct StrategyBlock;

// Set while the dead local player watches another player.
extern int SpectatorView;

// Moves the local player to a start position of its species.
void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers);
// Leaves the network game.
void Multiplayer_Shutdown();
