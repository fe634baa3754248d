#pragma once
// The player's status step, cloak, burning and taunts.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

// The light level at the player, refreshed every status step (NPCs read it).
extern Fixed PlayerLight;
// 1 once the current taunt's voice has played.
extern int32_t TauntVoicePlayed;
// 1 while the species key was up in the previous step.
extern int32_t CloakKeyLatch;
// Calls of GIMME_CHARGE since the last reset.
extern int32_t GimmeChargeCalls;

// The player's second step of each game frame, after every behaviour has run.
void Player_FrameStatus();
// The Vorrak's cloak and field charge; nothing unless the player is a living Vorrak.
void Player_UpdateCloak();
// The cloak off and not given away, the field charge full, the counters 0.
void Player_ResetCloak();
// 1 when the NPC notices the player; npc may be null (no distance test).
int Player_SeenByNpc(int chanceAllowed, const StrategyBlock* npc);
// Starts the base's self-destruct countdown unless one runs.
void SelfDestruct_Start(int seconds);
// The marine's flare key: at most four flares live.
void Player_ThrowFlare();
// A taunt key held: asks for a taunt.
void Player_RequestTaunt();
// The console's GIMME_CHARGE: a Vorrak's field charge full.
void Player_GimmeCharge();
