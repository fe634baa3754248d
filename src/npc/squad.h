#pragma once
// The marine squad alert.
#include <cstdint>

#include "win95/fixed.h"

void MarineSquad_InitForLevel();
void MarineSquad_UpdateAndReport();
// Save block 11.
void MarineSquad_Save();
void MarineSquad_Load(const uint8_t* block);

struct StrategyBlock;
// Marines that see the corpse within 500 become suspicious at its position.
void MarineSquad_NoticeCorpse(StrategyBlock* corpse);
// Raises the squad's alert to the level at the point.
void MarineSquad_AlertAtPoint(const Vector* point, int level);
