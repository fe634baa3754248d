#include "net/ghost_anim.h"

void MirrorSelf_Release() {
  // stand-in
}

int IsDemoLevel() {
  // stand-in
  return 0;
}

void MirrorSelf_Setup() {
  // stand-in
}

void MirrorSelf_Draw() {
  // stand-in
}

StrategyBlock* MakePlayerCorpse() {
  // stand-in
  return nullptr;
}

int PlayerDeath_ChooseMarineSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

int PlayerDeath_ChooseVorrakSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

int PlayerDeath_ChooseOzrakSequence(StrategyBlock*, const DamageProfile*, Fixed, const Vector*) {
  // stand-in
  return 0;
}

void PlayerCorpse_PlayDeathSequence(StrategyBlock*, int) {
  // stand-in
}
