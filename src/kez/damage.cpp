#include "kez/damage.h"

const DamageProfile DestroyDamageProfile = {{0, 0, 10000, 0, 0, 0}, 0, -1};
const DamageProfile BurningDamageProfile = {{0, 0, 0, 5, 0, 0}, 0, 66};
const DamageProfile CrushDamageProfile = {{0, 0, 1, 0, 0, 0}, 0, 65};
const DamageProfile ParticleHitDamageProfile = {{0, 10, 0, 0, 0, 0}, Effect_Bleeds, 64};
const DamageProfile SmallBlastDamageProfile = {{50, 0, 1, 0, 0, 0}, 0x401, 0};
const DamageProfile LargeBlastDamageProfile = {{60, 0, 10, 0, 0, 0}, 0x402, 0};

void Damage_ToObject(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  // stand-in: no damage handlers yet.
}
