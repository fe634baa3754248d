#include "npc/pheromone.h"

PheromoneBuffers Pheromones;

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

void AddMarineAlertPheromones(AIModule*) {
  // stand-in
}

uint32_t Pheromone_PlayerTrail(const AIModule*) {
  // stand-in
  return 1;
}

uint32_t Pheromone_OzrakReadable(const AIModule*) {
  // stand-in
  return 0;
}

uint32_t Pheromone_MarineAlert(const AIModule*) {
  // stand-in
  return 0;
}

uint8_t Pheromone_NpcCount(const AIModule*) {
  // stand-in
  return 0;
}
