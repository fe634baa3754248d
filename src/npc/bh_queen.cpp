#include "npc/bh_queen.h"

void Queen_Init(QueenTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void Queen_Update(StrategyBlock* sb) {
  // stand-in
}

void Queen_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Queen_MakeFar(StrategyBlock* sb) {
  // stand-in
}

void Queen_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                    const Vector* direction) {
  // stand-in
}

void Queen_Save(StrategyBlock* sb) {
  // stand-in
}

void Queen_Load(const uint8_t* block) {
  // stand-in
}
