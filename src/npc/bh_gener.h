#pragma once
// Generators and the hive.
#include <cstdint>

#include "win95/fixed.h"

void Hive_InitForLevel();
// Once per frame, after the pheromone update.
void Hive_UpdateAndReport();
// Save block 4.
void Hive_Save();
void Hive_Load(const uint8_t* block);

constexpr int GeneratorWeights = 15;

// The level's set-up record of a generator, laid out as the generator's
// status it is copied into.
struct GeneratorTemplate {
  int32_t Weights[GeneratorWeights];  // marine kinds 0..10, Ozrak kinds 0..2, marine kind 11
  int32_t TotalWeight;                // at least 1
  int32_t PathNumber;                 // -1 none
  int32_t PathStart;
  Vector Position;
  Fixed SpawnTimer;
  int32_t On;
  int32_t Rate;          // NPCs per 100 minutes
  int32_t RateIncrease;
  Fixed RateTimer;
  int32_t NpcLimit;
  int32_t Flags;  // bit 0 own rate, bit 1 own NPC limit
};
static_assert(sizeof(GeneratorTemplate) == 112);

// The level's hive: its mode (4 or 9), NPC limit, spawn rate, rate increase
// and period.
void Hive_SetLevelParameters(int32_t mode, int32_t npcLimit, int32_t rate, int32_t rateIncrease, Fixed period);
