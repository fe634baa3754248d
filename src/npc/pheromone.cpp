#include "npc/pheromone.h"

void InitPheromoneSystem() {
  // stand-in
}

void UpdatePheromoneSystem() {
  // stand-in
}

void CountNpcsPerAIModule() {
  // stand-in
}

void CleanUpPheromoneSystem() {
  // stand-in
}

void AddOzrakReadablePheromones(AIModule*) {
  // stand-in
}
