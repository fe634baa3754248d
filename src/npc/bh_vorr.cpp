#include "npc/bh_vorr.h"

void Vorrak_Init(VorrakLevelTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void DormantVorrak_Init(VorrakLevelTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void DormantVorrak_Activate(StrategyBlock* sb) {
  // stand-in
}

void Vorrak_Update(StrategyBlock* sb) {
  // stand-in
}

void Vorrak_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Vorrak_MakeFar(StrategyBlock* sb) {
  // stand-in
}

void Vorrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                     const Vector* direction) {
  // stand-in
}

void Vorrak_Save(StrategyBlock* sb) {
  // stand-in
}

void Vorrak_Load(const uint8_t* block) {
  // stand-in
}

void Vorrak_SelfDestructBlast(StrategyBlock* sb) {
  // stand-in
}

void Console_CreateVorrakBot(int level) {
  // stand-in
}
