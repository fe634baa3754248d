#include "npc/bh_ozrak.h"

#include "kez/dynblocks.h"
#include "kez/strategy.h"

void Ozrak_Init(OzrakTemplate* levelTemplate, StrategyBlock* sb) {
  // stand-in
}

void Ozrak_Update(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_MakeNear(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_MakeFar(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t woundFlags,
                    HModelSection* section, const Vector* direction, int severed) {
  // stand-in
}

void Ozrak_StartAwakening(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_Save(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_Load(const uint8_t* block) {
  // stand-in
}

void Ozrak_PlayDismemberVoice(const Vector* position) {
  // stand-in
}

void Console_CreateOzrakBot() {
  // stand-in
}

void Console_CreateVorrozrakBot() {
  // stand-in
}

void Console_CreateWardenBot() {
  // stand-in
}

int Npc_IsWalkingOzrak(const StrategyBlock* sb) {
  // stand-in
  return sb && sb->BehaviourType == 4 && sb->DynPtr && !(sb->DynPtr->Flags & DynFlag_WorldGravity) ? 1 : 0;
}
