#include "kez/projectiles.h"

int LivingFlareCount;

void PlayerWeapon_FireObject(int kind) {
  // stand-in
}

StrategyBlock* Grenade_Launch(int type, const Vector* position, const Matrix* orientation, int fromPlayer) {
  // stand-in
  return nullptr;
}

StrategyBlock* Rocket_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  // stand-in
  return nullptr;
}

StrategyBlock* EnergyBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  // stand-in
  return nullptr;
}

StrategyBlock* SkeeterDisc_Launch(const Vector* position, const Matrix* orientation, int fromPlayer) {
  // stand-in
  return nullptr;
}

StrategyBlock* PlasmaBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                                 const DamageProfile* profile, Fixed rangeMultiplier) {
  // stand-in
  return nullptr;
}

StrategyBlock* DiscBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                               const DamageProfile* profile, Fixed rangeMultiplier) {
  // stand-in
  return nullptr;
}

void Grenade_LaunchFromPlayer(int type) {
  // stand-in
}

void ImpactGrenade_Launch() {
  // stand-in
}

void Spear_Launch() {
  // stand-in
}

void PlasmaBolt_LaunchFromPlayer(const DamageProfile* profile, Fixed rangeMultiplier) {
  // stand-in
}

void Spit_Launch() {
  // stand-in
}

void Disc_Throw(StrategyBlock* target, HModelSection* hand) {
  // stand-in
}

void FlyingSection_Launch(HModelSection* section, const Matrix* orientation) {
  // stand-in
}

void Flame_EmitParticles(const Vector* position, const Vector* muzzleOffset, const Matrix* orientation,
                         int fromPlayer, int32_t* accumulator) {
  // stand-in
}

void Flame_EmitRemote(const Vector* position, const Matrix* orientation) {
  // stand-in
}
