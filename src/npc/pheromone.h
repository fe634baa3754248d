#pragma once
// Pheromone fields over the AI modules: the player trail, the scent the
// Ozraks follow, the marine alert, and the NPC count of each AI module.
#include <cstdint>

struct AIModule;

// Each field has a read and a write array of NumAIModules + 1 values; the
// update spreads the read arrays into the write arrays and swaps them.
struct PheromoneBuffers {
  uint32_t* PlayerTrail[2];  // [0] read, [1] write
  uint32_t* OzrakReadable[2];
  uint32_t* MarineAlert[2];
  uint8_t* NpcCount;  // Ozraks and marines per AI module, rebuilt every frame
  uint32_t TrailStamp;
};
extern PheromoneBuffers Pheromones;

// Level start, a switch, a restart: allocates the arrays (stopping at the
// first failure, which sets AllocationFailed) and sets their first values.
void InitPheromoneSystem();
// Frees every array and clears the pointers.
void CleanUpPheromoneSystem();
// Once per frame, before the hive, the squad and the behaviours.
void UpdatePheromoneSystem();
void CountNpcsPerAIModule();
// Adds 3 to the Ozrak-readable (marine-alert) write value of the AI module.
void AddOzrakReadablePheromones(AIModule* module);
void AddMarineAlertPheromones(AIModule* module);
// The read values of an AI module (0, or 1 for the trail, without arrays).
uint32_t Pheromone_PlayerTrail(const AIModule* module);
uint32_t Pheromone_OzrakReadable(const AIModule* module);
uint32_t Pheromone_MarineAlert(const AIModule* module);
uint8_t Pheromone_NpcCount(const AIModule* module);
