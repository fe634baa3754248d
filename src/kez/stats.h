#pragma once
// Level statistics counters.
#include <cstdint>

#include "win95/fixed.h"

// The counters of one level (388 bytes of little-endian int32 in save block 10).
struct LevelStatsRecord {
  int32_t Kills[10];
  int32_t HeadShots[10];
  int32_t HeadsTaken[10];
  int32_t Bites[10];
  int32_t CorpseBites[10];
  Fixed WeaponTime[11];
  int32_t Shots[11];
  int32_t Hits[11];
  Fixed VisionTime[6];
  int32_t TimesSpotted;
  Fixed CloakSeconds;
  int32_t CloakMinutes;
  int32_t CloakHours;
  Fixed ChargeUsed;
  Fixed HealthDamageTaken;
  Fixed ArmourDamageTaken;
  int32_t Distance;
};
static_assert(sizeof(LevelStatsRecord) == 388);

extern LevelStatsRecord LevelStats;

// All counters 0, and the play clock 0 (level start and restart).
void LevelStats_Reset();
// Counts this frame's time in the vision mode (0..5).
void LevelStats_AddVisionTime(int mode);
// The player's health and armour lost to one hit.
void LevelStats_AddDamageTaken(Fixed health, Fixed armour);
// Distance travelled this frame.
void LevelStats_AddDistance(int32_t distance);
// Field charge spent by the Vorrak's cloak.
void LevelStats_AddChargeUsed(Fixed charge);
// One frame of cloaked time.
void LevelStats_AddCloakTime();
// The current weapon slot's time, shots and hits.
void LevelStats_AddWeaponTime(int slot);
void LevelStats_AddShots(int slot, int rounds);
void LevelStats_AddHits(int slot, int hits);
// The statistics page: completed 1 (every frame of the completed-level
// screen) or 0; and the dead player's page in single player.
void LevelStats_DrawScreen(int completed);
void LevelStats_DrawOnDeath();
// A bitten victim, and a body whose head the wrist blade took.
struct StrategyBlock;
void LevelStats_CountBite(StrategyBlock* victim);
void LevelStats_CountHeadTaken(StrategyBlock* body);
