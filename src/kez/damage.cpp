#include "kez/damage.h"

#include "kez/strategy.h"

const DamageProfile DestroyDamageProfile = {{0, 0, 10000, 0, 0, 0}, 0, -1};
const DamageProfile BurningDamageProfile = {{0, 0, 0, 5, 0, 0}, 0, 66};
const DamageProfile CrushDamageProfile = {{0, 0, 1, 0, 0, 0}, 0, 65};
const DamageProfile ParticleHitDamageProfile = {{0, 10, 0, 0, 0, 0}, Effect_Bleeds, 64};
const DamageProfile SmallBlastDamageProfile = {{50, 0, 1, 0, 0, 0}, 0x401, 0};
const DamageProfile LargeBlastDamageProfile = {{60, 0, 10, 0, 0, 0}, 0x402, 0};

void Damage_ToObject(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector* direction) {
  // stand-in: no damage handlers yet.
}

DisplayBlock* Damage_ToSection(HModelController* controller, StrategyBlock* object, const DamageProfile* profile,
                               Fixed multiplier, HModelSection* section, const Vector* direction,
                               const Vector* hitPoint, int fromNetwork) {
  // stand-in: the whole object takes the damage; no section is cut off.
  Damage_ToObject(object, profile, multiplier, direction);
  return nullptr;
}

int Object_BloodKind(const StrategyBlock* object) {
  // stand-in: by behaviour type alone (no androids, corpses or ghosts yet).
  if (!object) return 40;
  switch (object->BehaviourType) {
    case 4:
    case 5:
      return 1;
    case 9:
    case 10:
    case 23:
    case 32:
      return 2;
    case 8:
    case 19:
      return 20;
    case 7:
      return 0;
    default:
      return 40;
  }
}
