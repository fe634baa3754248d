#pragma once
// Game types, scoring, rounds and respawn.
#include <cstdint>

#include "net/session.h"
#include "win95/fixed.h"

struct StrategyBlock;

// Set while the dead local player watches another player.
extern int SpectatorView;
// The player whose ghost the dead local player watches; 0 none.
extern DPID SpectatedDPID;

// Moves the local player to a start position of its species: the seeded
// draw when StartPositionSeed is set, else a start away from the living
// players. The second argument is not read.
void Multiplayer_ChooseStartPosition(StrategyBlock* player, int unused);
// The seeded draw: every machine walks the occupied slots with the same
// seed, so each player gets another start without further messages.
void Multiplayer_PlaceAtSeededStart(StrategyBlock* player, int32_t seed);

// Indices of FreeCharacters.
enum : int {
  FreeCharacter_Marines = 0,
  FreeCharacter_Vorrak = 1,
  FreeCharacter_Ozrak = 2,
  FreeCharacter_Subtype0 = 3,  // marine subtypes 0..8 follow
};
// How many more players may take each character.
extern int32_t FreeCharacters[12];
// Seconds the host waits for its operate key in game type 2.
extern Fixed OzrakPromptTimer;
// The characters still free (marines + Vorrak + Ozrak); excludeOthers: 1
// to take away those of the other occupied slots. The limits of forbidden
// weapons' marines and of the game type are written into the settings.
int Multiplayer_ComputeFreeCharacters(int excludeOthers);
// Ends the network game on this machine (at level teardown).
void Multiplayer_Shutdown();
// The lives rule: 1 when the dead local player may come back.
int Multiplayer_CanRespawn();
// Lives left to the local player (or its team), at least 0.
int Multiplayer_LivesLeft();
// The local player's score; the weighted NPC kills in game type 4.
int Multiplayer_LocalScore();
struct NetPlayerSlot;
// A slot's NPC kills weighted by the NPC kill values.
int64_t Multiplayer_NpcScore(const NetPlayerSlot& slot);
// The signed score of a kill between two slots (the same slot: a suicide).
int Multiplayer_KillScore(int victimSlot, int killerSlot);
// The dead player's camera moves to the next player; and back to its own.
void Multiplayer_SpectateNextPlayer();
void Multiplayer_StopSpectating();
// Picks the character the local player comes back as (game types 3 and 5).
void Multiplayer_ChooseRespawnCharacter();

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
