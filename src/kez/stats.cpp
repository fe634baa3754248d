#include "kez/stats.h"

#include <cstring>

#include "kez/gameflow.h"
#include "platform/frametimer.h"

LevelStatsRecord LevelStats;

void LevelStats_Reset() {
  // stand-in: the counting operations come with their Part.
  std::memset(&LevelStats, 0, sizeof LevelStats);
  Kez.PlayHours = 0;
  Kez.PlayMinutes = 0;
  Kez.PlaySeconds = 0;
}

void LevelStats_AddVisionTime(int mode) {
  // stand-in: the frame time into the mode's counter.
  if (mode >= 0 && mode < 6) LevelStats.VisionTime[mode] += FrameTime;
}

void LevelStats_AddDamageTaken(Fixed health, Fixed armour) {
  // stand-in
  LevelStats.HealthDamageTaken += health;
  LevelStats.ArmourDamageTaken += armour;
}

void LevelStats_AddDistance(int32_t distance) {
  // stand-in
  LevelStats.Distance += distance;
}

void LevelStats_AddChargeUsed(Fixed charge) {
  // stand-in
  LevelStats.ChargeUsed += charge;
}

void LevelStats_AddCloakTime() {
  // stand-in
  LevelStats.CloakSeconds += FrameTime;
}

void LevelStats_AddWeaponTime(int slot) {
  // stand-in: the frame time into the slot's counter.
  if (slot >= 0 && slot < 11) LevelStats.WeaponTime[slot] += FrameTime;
}

void LevelStats_AddShots(int slot, int rounds) {
  // stand-in
  if (slot >= 0 && slot < 11) LevelStats.Shots[slot] += rounds;
}

void LevelStats_AddHits(int slot, int hits) {
  // stand-in
  if (slot >= 0 && slot < 11) LevelStats.Hits[slot] += hits;
}

void LevelStats_DrawScreen(int completed) {
  // stand-in
  (void)completed;
}

void LevelStats_DrawOnDeath() {
  // stand-in
}

void LevelStats_CountBite(StrategyBlock* victim) {
  // stand-in
  (void)victim;
}

void LevelStats_CountHeadTaken(StrategyBlock* body) {
  // stand-in
  (void)body;
}
