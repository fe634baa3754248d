#pragma once
// Pheromone fields.

// Level start; once per frame; and the NPC count of every AI module, once per frame.
void InitPheromoneSystem();
// Frees the pheromone arrays.
void CleanUpPheromoneSystem();
void UpdatePheromoneSystem();
void CountNpcsPerAIModule();
struct AIModule;
// Marks the AI module with pheromones the Ozrak can read.
void AddOzrakReadablePheromones(AIModule* module);
