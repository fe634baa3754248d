#pragma once
// Game types, scoring, rounds and respawn.
#include <cstdint>

#include "net/session.h"

struct StrategyBlock;

// Set while the dead local player watches another player.
extern int SpectatorView;
// The player whose ghost the dead local player watches; 0 none.
extern DPID SpectatedDPID;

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


// When non-zero, the next placement of the local player draws its start
// from this seed, the same draw on every machine; 0 a free choice.
extern int32_t StartPositionSeed;

// Every game setting that has a default takes it; the game type, the level
// and the rules' run-time state keep their values.
void Multiplayer_SetDefaultGameSettings();
// The occupied slots playing the species.
int Multiplayer_CountSpecies(int species);
// Books a kill on this machine's score table (killer species 3 and above:
// no player to blame).
void Multiplayer_RecordKill(DPID victim, DPID killer, int victimSpecies, int killerSpecies);
// The player becomes the hunted species (game types 3 and 5) if it is the
// local one; the species then stays with it for 5 s.
void Multiplayer_TakeOverSpecies(DPID id);
// The host's choice of the next Ozrak in game type 2, once per flush.
void Multiplayer_UpdateOzrakChoice();
// Game type 2: the chosen player becomes the Ozrak, everyone else a marine,
// and the level restarts from the seed's starts.
void Multiplayer_ChosenBecomesOzrak(DPID id, int32_t seed);
// Scores cleared and the level restarted (states 2 and 8 only); seed 0
// becomes 1.
void Multiplayer_StartNewRound(int32_t seed);
// The game is over: the final score table goes out five times.
void Multiplayer_EndGame();
// The local player leaves: the leaving message goes out five times.
void Multiplayer_SendLeaving();
// ID_PLAYER: shows the name of the player nearest the centre of the screen.
void Multiplayer_IdentifyPlayer();
// Moves a character choice (0..10) on past characters the game's limits
// leave no room for, forward or back.
void Multiplayer_CycleCharacterChoice(int32_t* choice, int forward);
