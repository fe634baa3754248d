#pragma once
// Corpses (behaviour type 57).
#include <cstdint>

#include "kez/hmodel.h"
#include "win95/fixed.h"

struct DeathSequence;
struct HitTable;
struct MarineWeapon;
struct HierarchyHeader;

// CorpseStatus::Flags.
enum : uint32_t { CorpseFlag_WasFiring = 0x1 };

// The behaviour data of a corpse.
struct CorpseStatus {
  Fixed Lifetime;     // removed at 0 or below
  Fixed SecondTimer;  // 0.25 s at death
  int32_t VoiceSound, HeadSound, BurningSound, DeathSound;  // -1 silent
  HModelController Model;
  int32_t Kind;  // 1 marine, 2 Vorrak, 3 Ozrak player; 4 Ozrak, 7 Vorrak, 8 Mekrax, 9 marine or civilian
  HitTable* Hits;
  Fixed ImpactResponse;
  const DeathSequence* Death;
  int32_t CloakState, CloakTimer;
  Fixed SelfDestructCountdown;  // -1 none
  void (*WeaponFunction)(void* effect);
  void* WeaponEffect;
  const MarineWeapon* Weapon;
  HierarchyHeader* Hierarchy;
  int32_t Spare;
  int32_t Synthetic;  // a marine's white blood (an android)
  int32_t MarineVariant;
  int32_t SubKind;  // Ozrak kind: 0 basic, 1 hybrid, 2 warden
  uint32_t SectionFlags;
  uint32_t Flags;
};

struct DamageProfile;
struct StrategyBlock;
struct BehaviourFunctions;

// The dying character's object becomes a corpse in place (its name,
// dynamics and display blocks stay; its model moves into the corpse).
void Corpse_MakeOzrak(StrategyBlock* sb, const DeathSequence* row, const DamageProfile* profile);
void Corpse_MakeMarine(StrategyBlock* sb, const DeathSequence* row);
void Corpse_MakeVorrak(StrategyBlock* sb, const DeathSequence* row);
void Corpse_MakeMekrax(StrategyBlock* sb, const DeathSequence* row);
void Corpse_Update(StrategyBlock* sb);
void Corpse_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t sectionFlags);
void Corpse_MakeNear(StrategyBlock* sb);
// Frees the object's display block and clears the pointer.
void Object_RemoveDisplayBlock(StrategyBlock* sb);
constexpr int CorpseSaveBytes = 440;
void Corpse_Save(StrategyBlock* sb);
// Replaces a live character of the saved name; rejects a hit-table index,
// death-sequence code or marine weapon id that names no row.
void Corpse_Load(const uint8_t* block);
extern const BehaviourFunctions CorpseBehaviour;
