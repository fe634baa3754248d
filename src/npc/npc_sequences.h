#pragma once
// The built-in death and attack sequence rows of the NPCs.
#include <cstdint>

#include "win95/fixed.h"

// One death-sequence row.
struct DeathSequence {
  int32_t SequenceType;
  int32_t SequenceSubtype;
  Fixed TweenTime;
  Fixed Length;  // -1: the sequence's own length
  int32_t Id;
  int32_t Code;  // table x 65536 + row (Ozrak 0, marine 1, Vorrak 2, Mekrax 3)
  uint32_t LocationMask;
  uint32_t WoundMask;
  uint32_t ModelWord;  // bit 0 the corpse swaps to the species' template model
  uint32_t ConditionWord;
  uint32_t MatchWord;  // bit 1 a burning death
};
static_assert(sizeof(DeathSequence) == 44);

// One attack-sequence row; a table ends with a row whose first word is negative.
struct AttackSequence {
  int32_t SequenceType;
  int32_t SequenceSubtype;
  Fixed TweenTime;
  Fixed Length;  // -1: the sequence's own length
  int32_t Id;
  int32_t Code;  // table x 65536 + row; 0 for the Ozrak's special strike
  uint32_t ExclusionMask;  // ruled out while any of these wound bits is set
  int32_t StrikeAmmo[3];   // ammunition of the first, second and third strike
  uint32_t Flags;          // AttackFlag_...
};
static_assert(sizeof(AttackSequence) == 44);
enum : uint32_t { AttackFlag_Crouched = 0x1, AttackFlag_Special = 0x2 };

// The row with that code, or null for a negative or unknown code.
const DeathSequence* DeathSequence_FindByCode(int32_t code);
