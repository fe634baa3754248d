#pragma once
// What a human NPC notices: targets, hiding players and Vorraks, the view
// cone, suspicion and the sounds that alarm it.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

// The alarm factor and the per-frame courage change of a game sound.
Fixed Marine_SoundAlarmFactor(int32_t sound);
Fixed Marine_SoundCourageRate(int32_t sound);
// Unchanged up to 10000, then falling linearly to an eighth at 110000.
int32_t Marine_ScaleByDistance(int32_t value, int32_t distance);

// Whether the NPC notices the candidate now (near case).
int Marine_LookForTarget(StrategyBlock* sb, StrategyBlock* candidate);
// The target check of the state handlers.
int Marine_CheckTargetAndSuspicion(StrategyBlock* sb);
// Hears the level's positioned sounds and the player's noise.
void Marine_ReactToSounds(StrategyBlock* sb);
