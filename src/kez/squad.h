#pragma once
// The marine squad alert.
#include <cstdint>

void MarineSquad_InitForLevel();
void MarineSquad_UpdateAndReport();
// Save block 11.
void MarineSquad_Save();
void MarineSquad_Load(const uint8_t* block);
