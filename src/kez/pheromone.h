#pragma once
// Pheromone fields.

// Level start; once per frame; and the NPC count of every AI module, once per frame.
void InitPheromoneSystem();
void UpdatePheromoneSystem();
void CountNpcsPerAIModule();
