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

// The arithmetic alone: a fraction pass, then one whole pass per unit of the
// multiplier, each seeing the armour the last one left. No handler, sound or
// message. A multiplier below 0 damages nothing.
void Damage_ApplyProfile(DamageState* state, const DamageProfile* profile, Fixed multiplier);

// Applies the profile times the multiplier to a whole object and runs its
// type's damage handler; direction may be null.
void Damage_ToObject(StrategyBlock* object, const DamageProfile* profile, Fixed multiplier, const Vector* direction);

// Applies the profile to one section of the object's model, then to the
// object, and runs its handler; direction and hitPoint may be null;
// fromNetwork is non-zero while a received damage message is applied. The
// display block of a piece that was cut off, or null.
DisplayBlock* Damage_ToSection(HModelController* controller, StrategyBlock* object, const DamageProfile* profile,
                               Fixed multiplier, HModelSection* section, const Vector* direction,
                               const Vector* hitPoint, int fromNetwork);

// Amounts 0 + 1 + 2.
int DamageProfile_Total(const DamageProfile* profile);

// The particle kind of the object's blood: 0..3, 20 for machines, or 40 for
// no blood (callers then make no particle).
int Object_BloodKind(const StrategyBlock* object);

// The player's health after a claw or melee strike on a human: up by 5.0,
// 2.0, 1.0 or 0 by difficulty, capped at toughness row 24's health.
void Player_HealOnStrike();

// The push a blow gives an object of that mass: amount x 5000 / mass, and
// none for a mass of 0 or less (a level may give a placed object no mass).
int32_t Damage_PushFromMass(int32_t amount, int32_t mass);

// Bit 1 of the sever report the debris code hands back: the object must die.
constexpr uint32_t SeverReport_MustDie = 0x2;
