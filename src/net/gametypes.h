#pragma once
// Game types, scoring, rounds and respawn.

struct StrategyBlock;

// Set while the dead local player watches another player.
extern int SpectatorView;

// Moves the local player to a start position of its species.
void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers);
// The characters still free (marines + Vorrak + Ozrak); excludeOthers: 1
// to take away those of the other occupied slots.
int Multiplayer_ComputeFreeCharacters(int excludeOthers);
// Leaves the network game.
void Multiplayer_Shutdown();
// The lives rule: 1 when the dead local player may come back.
int Multiplayer_CanRespawn();
// The dead player's camera moves to the next player; and back to its own.
void Multiplayer_SpectateNextPlayer();
void Multiplayer_StopSpectating();
// Picks the character the local player comes back as (game types 3 and 5).
void Multiplayer_ChooseRespawnCharacter();
// The network game's overlay: game code, spectated name, scores, time limit.
void Multiplayer_DrawOverlay();
// ID_PLAYER: shows the name of the player nearest the centre of the screen.
void Multiplayer_IdentifyPlayer();
