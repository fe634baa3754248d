#include "npc/squad.h"

void MarineSquad_InitForLevel() {
  // stand-in
}

void MarineSquad_UpdateAndReport() {
  // stand-in
}

void MarineSquad_Save() {
  // stand-in
}

void MarineSquad_Load(const uint8_t* block) {
  // stand-in
}

void MarineSquad_NoticeCorpse(StrategyBlock* corpse) {
  // stand-in
}

void MarineSquad_AlertAtPoint(const Vector*, int) {
  // stand-in
}
