#include "npc/bh_mekr.h"

void Mekrax_Init(MekraxLevelTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void Mekrax_Update(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_MakeFar(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t struckFlags,
                     const Vector* direction) {
  // stand-in
}

void Mekrax_PowerUp(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_PowerDown(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_Save(StrategyBlock* sb) {
  // stand-in
}

void Mekrax_Load(const uint8_t* block) {
  // stand-in
}

int Mekrax_InViewCone(StrategyBlock* sb, const Vector* point) {
  // stand-in
  return 1;
}

void Console_CreateMekraxBot() {
  // stand-in
}
