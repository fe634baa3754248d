#pragma once
// The built-in death and attack sequence rows of the NPCs, with the
// choosers that match them against how a character was hit, its missing
// limbs and its posture, and the codes by which saves and messages name a
// row.
#include <cstdint>

#include "win95/fixed.h"

struct HModelController;
struct HModelSectionTemplate;

// One death-sequence row; a table ends with a row whose first word is negative.
struct DeathSequence {
  int32_t SequenceType;
  int32_t SequenceSubtype;
  Fixed TweenTime;
  Fixed Length;  // -1: the sequence's own length
  int32_t Id;
  int32_t Code;  // table x 65536 + row (Ozrak 0, marine 1, Vorrak 2, Mekrax 3)
  uint32_t LocationMask;  // non-zero: all of it among the caller's location bits
  uint32_t WoundMask;     // holds all the caller's wound bits
  uint32_t ModelWord;     // DeathModel_Template: the sequence is the species' template's
  uint32_t ConditionWord;  // bits 0..3 each needed among the caller's condition bits
  uint32_t MatchWord;      // DeathMatch_...
};
static_assert(sizeof(DeathSequence) == 44);
enum : uint32_t { DeathModel_Template = 0x1 };
// Bits of DeathSequence::MatchWord: flags c, e and d must equal bits 0, 1
// and 2; bit 3 admits severity 1, bit 4 severity 2, neither any other.
enum : uint32_t {
  DeathMatch_C = 0x1,
  DeathMatch_E = 0x2,  // also: a player corpse plays the burning death sound
  DeathMatch_D = 0x4,
  DeathMatch_Severity1 = 0x8,
  DeathMatch_Severity2 = 0x10,
};
constexpr uint32_t DeathConditionBits = 0xf;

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

// The tables (each ends with its terminating row) and the single special
// strike row an Ozrak makes at a target it touches.
extern const DeathSequence OzrakDeathTable[];
extern const DeathSequence MarineDeathTable[];
extern const DeathSequence VorrakDeathTable[];
extern const DeathSequence MekraxDeathTable[];
extern const AttackSequence OzrakAttackTable[];
extern const AttackSequence OzrakSpecialStrike;
extern const AttackSequence VorrakBladeAttackTable[];
extern const AttackSequence VorrakStaffAttackTable[];

// What a death is matched against. Conditions: bits 0..3, or
// DeathConditions_None (then rows that need any condition are left out).
constexpr int32_t DeathConditions_None = -1;
struct DeathCriteria {
  uint32_t Location;  // a; all bits (0xffffffff) matches every location mask
  uint32_t Wounds;    // b
  int32_t Severity;   // s
  int32_t Conditions;  // p
  int32_t C, D, E;     // flags, 0 or 1
};

// The rows of the table that match (the sequence looked up in the template
// for rows that name it, else in the character's model).
int DeathSequence_CountMatches(const HModelController* model, const HModelSectionTemplate* tmpl,
                               const DeathSequence* table, const DeathCriteria& criteria);
// The n-th matching row (from 0, in table order), or null.
const DeathSequence* DeathSequence_NthMatch(const HModelController* model, const HModelSectionTemplate* tmpl,
                                            const DeathSequence* table, const DeathCriteria& criteria, int n);
// A matching row drawn at random (Random_Next modulo the count). While none
// matches, the criteria relax one at a time: the wounds, the location (all
// bits), the conditions (none), the severity (down to 0), e, c, d; with
// nothing left to relax, the table's first row. Never null for a table
// with rows.
const DeathSequence* DeathSequence_Choose(const HModelController* model, const HModelSectionTemplate* tmpl,
                                          const DeathSequence* table, uint32_t location, uint32_t wounds,
                                          int32_t severity, int32_t conditions, int c, int d, int e);
// DeathSequence_Choose on the species' table.
const DeathSequence* OzrakDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                               uint32_t location, uint32_t wounds, int32_t severity,
                                               int32_t conditions, int c, int d, int e);
const DeathSequence* MarineDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e);
const DeathSequence* VorrakDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e);
const DeathSequence* MekraxDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e);
// The first row with that id, or null.
const DeathSequence* DeathSequence_FindById(const DeathSequence* table, int32_t id);
// The row with that code in the table its high half names, or null for a
// negative or unknown code.
const DeathSequence* DeathSequence_FindByCode(int32_t code);

// A random ordinary (not special) attack row that the model has, whose
// crouched flag is the one given and that no wound rules out; relaxing the
// wounds, then the crouched flag; the table's first row when none matches.
const AttackSequence* OzrakAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched);
const AttackSequence* VorrakStaffAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched);
const AttackSequence* VorrakBladeAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched);
// The same over the Ozrak's special (pounce) rows; null when none matches.
const AttackSequence* OzrakSequence_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched);
// The attack row with that code: the Ozrak attack table, the wrist-blade
// table, the staff table, then the special strike; null for a negative
// code or when absent.
const AttackSequence* OzrakSequence_FindByCode(int32_t code);
