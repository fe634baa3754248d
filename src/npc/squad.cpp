#include "npc/squad.h"

MarineSquad Squad;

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

void MarineSquad_AlertAtPoint(int level, const Vector* point) {
  // stand-in
}

void MarineSquad_NoticeTarget(StrategyBlock* npc, StrategyBlock* candidate) {
  // stand-in
}

void MarineSquad_NoticeCorpse(StrategyBlock* corpse) {
  // stand-in
}
