#include "npc/bh_marin.h"

void Marine_Init(StrategyBlock* sb, MarineTemplate* levelTemplate) {
  // stand-in
}

void Civilian_Init(StrategyBlock* sb, MarineTemplate* levelTemplate) {
  // stand-in
}

void Marine_Update(StrategyBlock* sb) {
  // stand-in
}

void Marine_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Marine_MakeFar(StrategyBlock* sb) {
  // stand-in
}

void Marine_OnRequest(StrategyBlock* sb, int on, int32_t value) {
  // stand-in
}

void Marine_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t damageFlags,
                     HModelSection* section, const Vector* direction) {
  // stand-in
}

void Marine_Save(StrategyBlock* sb) {
  // stand-in
}

void Marine_Load(const uint8_t* block) {
  // stand-in
}

void Console_CreateMarineBot(int choice) {
  // stand-in
}

void Generator_CreateMarine(StrategyBlock* generator, int32_t weaponId) {
  // stand-in
}

int Marine_ViewCone(const Vector* point, StrategyBlock* candidate) {
  // stand-in
  return 1;
}
