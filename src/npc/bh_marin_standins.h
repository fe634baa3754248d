#pragma once
// Senses, faces, burning and the squad alert as the human NPC's behaviour
// sees them, until their own files take them over.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct StrategyBlock;

// The state handlers' target check: a target it can see now (or whose
// module it can see while far).
int Marine_CheckTargetAndSuspicion(StrategyBlock* sb);
// The alarming sounds of the frame.
void Marine_ReactToSounds(StrategyBlock* sb);
// Blinking, once a frame unless dying.
void Marine_UpdateBlink(StrategyBlock* sb);
// The wanted face shown, after the mission's step.
void Marine_ShowWantedFace(StrategyBlock* sb);
// A frame of burning: 1 when the damage made the NPC a corpse.
int Marine_UpdateBurning(StrategyBlock* sb);
// The near step of an NPC running on fire.
int32_t Marine_NearRunOnFire(StrategyBlock* sb);
void Marine_SetHurtFace(StrategyBlock* sb);
void Marine_PlayPanicVoice(StrategyBlock* sb);
void Marine_PlayAlarmVoice(StrategyBlock* sb);
void MarineSquad_RaiseAlert(int level, AIModule* zone);
