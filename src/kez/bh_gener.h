#pragma once
// Generators and the hive.
#include <cstdint>

void Hive_InitForLevel();
// Once per frame, after the pheromone update.
void Hive_UpdateAndReport();
// Save block 4.
void Hive_Save();
void Hive_Load(const uint8_t* block);
