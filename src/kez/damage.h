#pragma once
// Damage profiles and the damage state every object and model section carries.
#include <cstdint>

#include "win95/fixed.h"

// One hurt: six amounts with their own rules, the effect bit fields and the
// owning ammunition id (or -1, 64, 65, 66 for the built-in profiles).
struct DamageProfile {
  int16_t Amount[6];
  uint32_t EffectBits;
  int32_t Id;
};
static_assert(sizeof(DamageProfile) == 20);

// Bit fields of DamageProfile::EffectBits; bits 11..31 are zero in every
// built-in profile.
enum : uint32_t {
  Effect_BlastKind = 0x7,
  Effect_SeverLevel = 0x18,
  Effect_SpareFlag = 0x20,
  Effect_DeathSeverity = 0xC0,
  Effect_BlowApart = 0x100,
  Effect_AimChest = 0x200,
  Effect_Bleeds = 0x400,
};

// The four words the damage arithmetic works on.
struct DamageState {
  Fixed Health;
  Fixed Armour;
  uint32_t Status;          // bit 0 burning (strategy blocks)
  uint32_t ToughnessFlags;  // immunities
};
static_assert(sizeof(DamageState) == 16);

extern const DamageProfile DestroyDamageProfile;
extern const DamageProfile BurningDamageProfile;
extern const DamageProfile CrushDamageProfile;
extern const DamageProfile ParticleHitDamageProfile;
extern const DamageProfile SmallBlastDamageProfile;
extern const DamageProfile LargeBlastDamageProfile;

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;
// Applies the profile times the multiplier through the object's damage
// handler; direction may be null.
void Damage_ToObject(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector* direction);

// Applies the profile to one section of the object's model, then to the
// object, and runs its handler; direction and hitPoint may be null;
// fromNetwork is non-zero while a received damage message is applied. The
// display block of a piece that was cut off, or null.
DisplayBlock* Damage_ToSection(HModelController* controller, StrategyBlock* object, const DamageProfile* profile,
                               Fixed multiplier, HModelSection* section, const Vector* direction,
                               const Vector* hitPoint, int fromNetwork);

// The particle kind of the object's blood: 0..3, 20 for machines, or 40 for
// no blood (callers then make no particle).
int Object_BloodKind(const StrategyBlock* object);
