/*
 * Holds the death and attack rows as constant tables and picks a row to play from how a character
 * was hit, its wounds and its posture. A chooser counts the rows that match, draws a number below
 * that count and walks the table again to the drawn row; when nothing matches it loosens the
 * criteria and counts anew. Both walks must use the same matching test, or the draw could run past
 * the last match. The returned pointers refer to the static tables, so callers don't free them,
 * and a row's code can be turned back into the same pointer.
 */
#include "npc/npc_sequences.h"

#include <initializer_list>

#include "kez/hmodel.h"
#include "win95/random.h"

namespace {
// The rows that end the tables.
constexpr DeathSequence DeathEnd = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// The walks stop on the negative first word before reading anything else, so the code 0 here is
// never taken for the special strike's code 0.
constexpr AttackSequence AttackEnd = {-1, 0, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
}  // namespace

// Rows: type, subtype, tween, length, id, code, location, wound, model,
// condition, match.
const DeathSequence OzrakDeathTable[] = {
    {3, 1, 16384, -1, 0, 0, 0, 0, 0, 0, 4},
    {1, 7, 16384, -1, 1, 1, 0, 0, 0, 0, 4},
    {1, 9, 4096, -1, 2, 2, 0, 0, 0, 1, 28},
    {2, 5, 16384, -1, 3, 3, 0, 0, 0, 0, 0},
    {2, 1, 16384, -1, 4, 4, 0, 0, 0, 0, 0},
    {2, 4, 16384, -1, 5, 5, 0, 0, 0, 0, 0},
    {2, 8, 4096, -1, 6, 6, 0, 0, 0, 2, 24},
    {2, 9, 2048, -1, 7, 7, 0, 0, 0, 0, 24},
    {2, 12, 2048, -1, 8, 8, 0, 0, 0, 0, 8},
    {3, 5, 16384, -1, 9, 9, 0, 0, 0, 0, 4},
    {2, 9, 2048, -1, 10, 10, 0, 0, 0, 0, 2},
    {2, 5, 16384, -1, 11, 11, 0, 0, 0, 0, 2},
    {2, 4, 16384, -1, 12, 12, 0, 0, 0, 0, 0},
    {2, 12, 2048, -1, 13, 13, 0, 0, 0, 0, 2},
    {1, 7, 16384, -1, 14, 14, 0, 0, 0, 0, 6},
    {1, 9, 4096, -1, 15, 15, 0, 0, 0, 1, 6},
    DeathEnd,
};

// Row r has the code 65536 + r. Row 19 too: with the code 15 it would be
// found as the Ozrak's row 15, a sequence a marine's model lacks.
const DeathSequence MarineDeathTable[] = {
    {7, 1, 8192, -1, 0, 65536, 0, 0, 0, 0, 0},
    {8, 1, 8192, -1, 1, 65537, 0, 0, 0, 0, 4},
    {7, 9, 16384, -1, 2, 65538, 0, 0, 1, 1, 0},
    {7, 10, 16384, -1, 3, 65539, 0, 0, 1, 2, 0},
    {7, 11, 2048, -1, 4, 65540, 0, 0, 1, 1, 24},
    {7, 30, 16384, -1, 5, 65541, 0, 0, 1, 0, 1},
    {7, 22, 16384, -1, 6, 65542, 0x10000, 0, 1, 0, 0},
    {7, 23, 16384, -1, 7, 65543, 0x20000, 0, 1, 0, 0},
    {7, 26, 16384, -1, 8, 65544, 0x400000, 0, 1, 0, 0},
    {7, 27, 16384, -1, 9, 65545, 0x800000, 0, 1, 0, 0},
    {7, 24, 16384, -1, 10, 65546, 0x40000, 0x140000, 1, 0, 0},
    {7, 25, 16384, -1, 11, 65547, 0x80000, 0x280000, 1, 0, 0},
    {7, 28, 16384, -1, 12, 65548, 0x100000, 0x100000, 1, 0, 0},
    {7, 29, 16384, -1, 13, 65549, 0x200000, 0x200000, 1, 0, 0},
    {7, 24, 16384, -1, 10, 65550, 0x40000, 0x140000, 1, 0, 24},
    {7, 25, 16384, -1, 11, 65551, 0x80000, 0x280000, 1, 0, 24},
    {7, 28, 16384, -1, 12, 65552, 0x100000, 0x100000, 1, 0, 24},
    {7, 29, 16384, -1, 13, 65553, 0x200000, 0x200000, 1, 0, 24},
    {7, 9, 16384, -1, 14, 65554, 0, 0, 1, 1, 0},
    {8, 1, 8192, -1, 1, 65555, 0x10013, 0, 1, 0, 4},
    {7, 9, 16384, -1, 16, 65556, 0, 0, 1, 0, 0},
    {7, 50, 16384, -1, 17, 65557, 0, 0, 1, 0, 2},
    {7, 51, 16384, -1, 18, 65558, 0, 0, 1, 0, 2},
    {8, 15, 16384, -1, 19, 65559, 0, 0, 1, 0, 6},
    DeathEnd,
};

// No row accepts a wound bit (the wound masks are all 0), so a wounded Vorrak matches only after
// Relax has cleared the wounds. The first two rows are looked up in the model, the rest in the
// template.
const DeathSequence VorrakDeathTable[] = {
    {13, 1, 8192, -1, 0, 131072, 0, 0, 0, 0, 0},
    {14, 1, 8192, -1, 1, 131073, 0, 0, 0, 0, 4},
    {13, 14, 8192, -1, 2, 131074, 0, 0, 1, 2, 0},
    {13, 15, 8192, -1, 3, 131075, 0, 0, 1, 1, 0},
    {13, 16, 8192, -1, 4, 131076, 0x10000, 0, 1, 0, 0},
    {13, 17, 8192, -1, 5, 131077, 0x40000, 0, 1, 0, 0},
    {13, 18, 8192, -1, 6, 131078, 0x20000, 0, 1, 0, 0},
    {13, 19, 8192, -1, 7, 131079, 0x80000, 0, 1, 0, 0},
    {13, 20, 8192, -1, 8, 131080, 0, 0, 1, 0, 24},
    {13, 21, 8192, -1, 9, 131081, 0, 0, 1, 0, 1},
    {14, 1, 8192, -1, 10, 131082, 0, 0, 1, 0, 4},
    DeathEnd,
};

// Several sequences appear twice, with match word 0 and with 24, because one row can't admit both
// severity 0 and severities 1 and 2. No row admits flag d or e, so a caller that sets either gets
// a match only after Relax has cleared it.
const DeathSequence MekraxDeathTable[] = {
    {21, 0, 16384, -1, 0, 196608, 0, 0, 0, 1, 0},
    {21, 1, 16384, -1, 1, 196609, 0, 0, 0, 2, 0},
    {21, 0, 16384, -1, 2, 196610, 0, 0, 0, 1, 24},
    {21, 1, 16384, -1, 3, 196611, 0, 0, 0, 2, 24},
    {21, 14, 16384, -1, 4, 196612, 0, 0, 0, 0, 0},
    {21, 14, 16384, -1, 5, 196613, 0, 0, 0, 0, 1},
    {21, 19, 4096, -1, 6, 196614, 0x40000, 0x140000, 0, 0, 0},
    {21, 20, 4096, -1, 7, 196615, 0x80000, 0x280000, 0, 0, 0},
    {21, 19, 4096, -1, 8, 196616, 0x40000, 0x140000, 0, 0, 24},
    {21, 20, 4096, -1, 9, 196617, 0x80000, 0x280000, 0, 0, 24},
    DeathEnd,
};

// Rows: type, subtype, tween, length, id, code, exclusion, the three
// strikes' ammunition, flags.
const AttackSequence OzrakAttackTable[] = {
    {3, 2, 16384, -1, 0, 65536, 0, {36, 36, 36}, 1},
    {3, 3, 16384, -1, 1, 65537, 0x2000000, {35, 35, 35}, 1},
    {3, 4, 16384, -1, 2, 65538, 0x400000, {32, 32, 32}, 1},
    {2, 3, 16384, -1, 3, 65539, 0, {36, 36, 36}, 0},
    {2, 20, 16384, -1, 4, 65540, 0x400000, {32, 32, 32}, 0},
    {2, 2, 16384, -1, 5, 65541, 0x800000, {32, 32, 32}, 0},
    {2, 21, 16384, -1, 5, 65542, 0x2000000, {35, 35, 35}, 0},
    {3, 7, 16384, 32768, 6, 65543, 0x2000000, {35, 32, 32}, 3},
    {2, 24, 16384, -1, 7, 65544, 0xc00000, {32, 32, 32}, 0},
    {2, 25, 16384, -1, 8, 65545, 0xc00000, {32, 32, 32}, 0},
    {2, 31, 16384, -1, 9, 65546, 0x400000, {32, 32, 32}, 0},
    {2, 32, 16384, -1, 10, 65547, 0x800000, {32, 32, 32}, 0},
    AttackEnd,
};

// Stands outside the tables, so no random chooser returns it. Table codes start at 65536, which
// leaves 0 free for it.
const AttackSequence OzrakSpecialStrike = {2, 14, 16384, -1, 0, 0, 0, {36, 36, 36}, 1};

// Row 0 is the only crouched row and also the fallback. The exclusion masks are 0, so wounds never
// rule out a blade attack.
const AttackSequence VorrakBladeAttackTable[] = {
    {14, 3, 16384, -1, 0, 131072, 0, {14, 14, 14}, 1},
    {13, 3, 16384, -1, 1, 131073, 0, {46, 46, 46}, 0},
    {13, 26, 16384, -1, 2, 131074, 0, {14, 14, 14}, 0},
    {13, 27, 16384, -1, 3, 131075, 0, {46, 46, 46}, 0},
    AttackEnd,
};

// The first two rows play the same sequences as the blade table's first two and differ in
// ammunition and code, so a row has to be identified by its code, not by its sequence.
const AttackSequence VorrakStaffAttackTable[] = {
    {14, 3, 16384, -1, 0, 196608, 0, {44, 44, 44}, 1},
    {13, 3, 16384, -1, 1, 196609, 0, {44, 44, 44}, 0},
    {13, 23, 16384, -1, 2, 196610, 0, {44, 44, 44}, 0},
    {13, 24, 16384, -1, 3, 196611, 0, {44, 44, 44}, 0},
    {13, 25, 16384, -1, 4, 196612, 0, {44, 44, 44}, 0},
    AttackEnd,
};

namespace {

bool Bit(uint32_t word, uint32_t bit) { return (word & bit) != 0; }

// The word tests come first; the sequence lookup runs only for a row that has passed them all.
bool DeathRowMatches(const HModelController* model, const HModelSectionTemplate* tmpl, const DeathSequence& row,
                     const DeathCriteria& k) {
  const uint32_t m = row.MatchWord;
  // Flags must agree both ways: match word 4 wants d set and also c and e clear.
  if (Bit(m, DeathMatch_C) != (k.C != 0) || Bit(m, DeathMatch_E) != (k.E != 0) || Bit(m, DeathMatch_D) != (k.D != 0))
    return false;
  // Severity 1 needs bit 3, severity 2 needs bit 4, and any other value needs both clear. So 24
  // admits 1 and 2 but not 0, and 8 admits 1 alone.
  const bool s1 = Bit(m, DeathMatch_Severity1), s2 = Bit(m, DeathMatch_Severity2);
  if (k.Severity == 1 ? !s1 : k.Severity == 2 ? !s2 : (s1 || s2)) return false;
  const uint32_t needed = row.ConditionWord & DeathConditionBits;
  // DeathConditions_None is -1, which as an unsigned word has every bit set and would satisfy
  // every row; it has to become 0 first.
  const uint32_t given = k.Conditions == DeathConditions_None ? 0 : uint32_t(k.Conditions);
  // Surplus conditions do no harm: given 3, rows that need 1, 2 or nothing all pass.
  if (needed & ~given) return false;
  // All of the row's location bits are required, so 0x10013 needs four bits at once. A zero mask
  // accepts any location.
  if (row.LocationMask && (row.LocationMask & ~k.Location)) return false;
  // This test runs the other way round: the caller's wounds must lie within the row's mask.
  // 0x140000 accepts 0x40000, 0x100000 or both, while a zero mask refuses any wound.
  if (k.Wounds && (k.Wounds & ~row.WoundMask)) return false;
  return row.ModelWord & DeathModel_Template
             ? HModel_TemplateHasSequence(tmpl, row.SequenceType, row.SequenceSubtype) != 0
             : HModel_HasSequence(model, row.SequenceType, row.SequenceSubtype) != 0;
}

// Loosens one criterion in the chooser's order; false when none is left.
bool Relax(DeathCriteria& k) {
  if (k.Wounds) {
    k.Wounds = 0;
  } else if (k.Location != 0xffffffffu) {
    // With all bits set, every location mask passes.
    k.Location = 0xffffffffu;
  } else if (k.Conditions != DeathConditions_None) {
    // From here on only rows that need no condition can match.
    k.Conditions = DeathConditions_None;
  } else if (k.Severity > 0) {
    // One step per call, so severity 2 is tried as 1 before it becomes 0.
    --k.Severity;
  } else if (k.E) {
    // A cleared flag doesn't widen the match: it swaps the rows that want the flag set for those
    // that want it clear.
    k.E = 0;
  } else if (k.C) {
    k.C = 0;
  } else if (k.D) {
    k.D = 0;
  } else {
    return false;
  }
  // Each successful call moves one criterion towards its final value, which is what ends the loop
  // in DeathSequence_Choose.
  return true;
}

// Unlike a death row's wound mask, the exclusion mask lists wounds that forbid the row: 0xc00000
// is ruled out by 0x400000 or 0x800000 alone.
bool AttackRowMatches(const HModelController* model, const AttackSequence& row, bool special, uint32_t wounds,
                      int crouched) {
  return Bit(row.Flags, AttackFlag_Special) == special && Bit(row.Flags, AttackFlag_Crouched) == (crouched != 0) &&
         !(row.ExclusionMask & wounds) && HModel_HasSequence(model, row.SequenceType, row.SequenceSubtype);
}

// A random matching attack row, relaxing the wounds and then the crouched
// flag; null when none matches.
const AttackSequence* ChooseAttack(const HModelController* model, const AttackSequence* table, bool special,
                                   uint32_t wounds, int crouched) {
  // At most three rounds: as given, without wounds, then standing. The special flag is never
  // relaxed, and a standing caller is never moved to crouched rows.
  for (;;) {
    int count = 0;
    for (const AttackSequence* r = table; r->SequenceType >= 0; ++r) count += AttackRowMatches(model, *r, special, wounds, crouched);
    if (count) {
      // The count is non-zero here, as the modulo requires. With 3 matches a draw of 7 gives k =
      // 1, the second matching row.
      int k = Random_Next() % count;
      // k drops only on matching rows, because && skips the decrement for the others.
      for (const AttackSequence* r = table; r->SequenceType >= 0; ++r)
        if (AttackRowMatches(model, *r, special, wounds, crouched) && k-- == 0) return r;
    }
    if (wounds)
      wounds = 0;
    else if (crouched)
      crouched = 0;
    else
      return nullptr;
  }
}

const AttackSequence* ChooseOrdinary(const HModelController* model, const AttackSequence* table, uint32_t wounds,
                                     int crouched) {
  const AttackSequence* row = ChooseAttack(model, table, false, wounds, crouched);
  // The fallback is row 0, without asking whether the model has its sequence. In the three attack
  // tables that is a crouched row, even for a standing caller.
  return row ? row : table;
}

const AttackSequence* FindAttackByCode(const AttackSequence* table, int32_t code) {
  for (const AttackSequence* r = table; r->SequenceType >= 0; ++r)
    if (r->Code == code) return r;
  return nullptr;
}

}  // namespace

int DeathSequence_CountMatches(const HModelController* model, const HModelSectionTemplate* tmpl,
                               const DeathSequence* table, const DeathCriteria& criteria) {
  int count = 0;
  // The test of r lets a null table count as 0 matches.
  for (const DeathSequence* r = table; r && r->SequenceType >= 0; ++r) count += DeathRowMatches(model, tmpl, *r, criteria);
  return count;
}

const DeathSequence* DeathSequence_NthMatch(const HModelController* model, const HModelSectionTemplate* tmpl,
                                            const DeathSequence* table, const DeathCriteria& criteria, int n) {
  // n falls only on a match; an n at or above the match count ends in null.
  for (const DeathSequence* r = table; r && r->SequenceType >= 0; ++r)
    if (DeathRowMatches(model, tmpl, *r, criteria) && n-- == 0) return r;
  return nullptr;
}

const DeathSequence* DeathSequence_Choose(const HModelController* model, const HModelSectionTemplate* tmpl,
                                          const DeathSequence* table, uint32_t location, uint32_t wounds,
                                          int32_t severity, int32_t conditions, int c, int d, int e) {
  // Without this, the fallback below would hand out the terminating row of an empty table.
  if (!table || table->SequenceType < 0) return nullptr;
  // The flags are reduced to 0 or 1, so callers may pass any non-zero value.
  DeathCriteria k = {location, wounds, severity, conditions, c != 0, d != 0, e != 0};
  int count;
  // Example with the Mekrax table: location 0x40000, wounds 0x80000, severity 1, no conditions or
  // flags. Row 8 refuses the wound and row 9 wants location 0x80000, so the count is 0; once the
  // wounds are cleared, row 8 matches if the model has its sequence.
  while ((count = DeathSequence_CountMatches(model, tmpl, table, k)) == 0)
    if (!Relax(k)) return table;
  return DeathSequence_NthMatch(model, tmpl, table, k, Random_Next() % count);
}

// These rows have no location masks and no template bit, so neither the location nor tmpl affects
// the result.
const DeathSequence* OzrakDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                               uint32_t location, uint32_t wounds, int32_t severity,
                                               int32_t conditions, int c, int d, int e) {
  return DeathSequence_Choose(model, tmpl, OzrakDeathTable, location, wounds, severity, conditions, c, d, e);
}

// From row 2 on, the sequences are looked up in tmpl, so the result depends on both model and
// tmpl.
const DeathSequence* MarineDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e) {
  return DeathSequence_Choose(model, tmpl, MarineDeathTable, location, wounds, severity, conditions, c, d, e);
}

const DeathSequence* VorrakDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e) {
  return DeathSequence_Choose(model, tmpl, VorrakDeathTable, location, wounds, severity, conditions, c, d, e);
}

const DeathSequence* MekraxDeath_ChooseSequence(const HModelController* model, const HModelSectionTemplate* tmpl,
                                                uint32_t location, uint32_t wounds, int32_t severity,
                                                int32_t conditions, int c, int d, int e) {
  return DeathSequence_Choose(model, tmpl, MekraxDeathTable, location, wounds, severity, conditions, c, d, e);
}

// Ids can repeat: marine rows 10 and 14 both have id 10, and row 10 is returned. Use the code
// where the exact row matters.
const DeathSequence* DeathSequence_FindById(const DeathSequence* table, int32_t id) {
  for (const DeathSequence* r = table; r && r->SequenceType >= 0; ++r)
    if (r->Id == id) return r;
  return nullptr;
}

const DeathSequence* DeathSequence_FindByCode(int32_t code) {
  // The order must follow the high halves of the codes: Ozrak 0, marine 1, Vorrak 2, Mekrax 3.
  static const DeathSequence* const tables[] = {OzrakDeathTable, MarineDeathTable, VorrakDeathTable,
                                                MekraxDeathTable};
  // 131077 gives 2, the Vorrak table, where the search finds row 5.
  const int32_t table = code >> 16;
  if (code < 0 || table >= int32_t(sizeof tables / sizeof tables[0])) return nullptr;
  // Comparing codes instead of indexing by the low half keeps a bad code inside the table: 65560
  // is one past the last marine row and yields null.
  for (const DeathSequence* r = tables[table]; r->SequenceType >= 0; ++r)
    if (r->Code == code) return r;
  return nullptr;
}

// Never returns row 7, whose special flag leaves it to OzrakSequence_ChooseRandom.
const AttackSequence* OzrakAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched) {
  return ChooseOrdinary(model, OzrakAttackTable, wounds, crouched);
}

const AttackSequence* VorrakStaffAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched) {
  return ChooseOrdinary(model, VorrakStaffAttackTable, wounds, crouched);
}

const AttackSequence* VorrakBladeAttack_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched) {
  return ChooseOrdinary(model, VorrakBladeAttackTable, wounds, crouched);
}

// The table's one special row is also crouched (flags 3), so a standing caller gets null and must
// handle it.
const AttackSequence* OzrakSequence_ChooseRandom(const HModelController* model, uint32_t wounds, int crouched) {
  return ChooseAttack(model, OzrakAttackTable, true, wounds, crouched);
}

// Attack codes overlap death codes: 65536 is row 0 of both the Ozrak attacks and the marine
// deaths. The caller must know which kind it holds.
const AttackSequence* OzrakSequence_FindByCode(int32_t code) {
  if (code < 0) return nullptr;
  // The tables' codes don't overlap, so the search order doesn't change the result.
  for (const AttackSequence* table : {OzrakAttackTable, VorrakBladeAttackTable, VorrakStaffAttackTable})
    if (const AttackSequence* r = FindAttackByCode(table, code)) return r;
  return OzrakSpecialStrike.Code == code ? &OzrakSpecialStrike : nullptr;
}
