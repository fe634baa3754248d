#pragma once
// The player's life cycle: its frame, hits, death, respawn and species change.
#include <cstdint>

#include "win95/fixed.h"

struct DamageProfile;
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;

// 1.0 at death, run down while dead (the camera and the death page read it).
extern Fixed PlayerDeadTimer;
// The voice number the next network state message carries; -1 none.
extern int32_t NetPlayerVoice;

// Behaviour type 1's frame function.
void Player_Update(StrategyBlock* sb);
// The damage handler of behaviour types 1..3, after the damage arithmetic
// has taken health and armour from sb; direction may be null.
void Player_Hit(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, const Vector* direction);
// The dispatch table's form of Player_Hit.
void Player_DamageHandler(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t severReport,
                          HModelSection* section, const Vector* direction, const Vector* hitPoint,
                          DisplayBlock* piece);
// The local player dies; profile may be null.
void Player_Die(const DamageProfile* profile, Fixed multiplier, const Vector* direction);
// In a network game the corpse of a dead player of the species takes the
// blow that killed it: a head shot on the head, a chest blow on the chest,
// anything else where the network hit struck (or on the whole corpse).
void PlayerCorpse_TakeKillingBlow(StrategyBlock* corpse, int species, const DamageProfile* profile,
                                  const Vector* direction);
// Brings the player back with the loadout and health of its species.
void Player_Respawn(StrategyBlock* sb);
// Network game only: the player becomes that species and respawns.
void Player_BecomeMarine();
void Player_BecomeVorrak();
void Player_BecomeOzrak();

// The pain voice a hit plays for the species (0 marine, 1 Vorrak, 2 Ozrak).
int Player_PainVoice(int species, const DamageProfile* profile);
// Plays the species' voice with a random pitch into the player's voice
// handle (or into none), at the point or unpositioned; in a network game
// the number goes to the state message when toNetwork is set.
void PlayerVoice_Play(int voice, const Vector* at, int toNetwork, int keep = 1);
