#pragma once
// Pheromone fields.

// Level start; once per frame; and the NPC count of every AI module, once per frame.
void InitPheromoneSystem();
// Frees the pheromone arrays.
void CleanUpPheromoneSystem();
void UpdatePheromoneSystem();
void CountNpcsPerAIModule();
struct AIModule;
// Adds to the pheromone the Ozrak NPCs read in the AI module.
void AddOzrakReadablePheromones(AIModule* module, int amount);
