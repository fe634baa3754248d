#include "npc/bh_gener.h"

void Hive_InitForLevel() {
  // stand-in
}

void Hive_UpdateAndReport() {
  // stand-in
}

void Hive_Save() {
  // stand-in
}

void Hive_Load(const uint8_t* block) {
  // stand-in
}

void Hive_SetLevelParameters(int32_t mode, int32_t npcLimit, int32_t rate, int32_t rateIncrease, Fixed period) {
  // stand-in
}
