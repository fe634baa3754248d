// The death and attack sequence tables: every row as the tables print
// them, the lookups by code, the choosers with their relaxation, and the
// kit's models carrying every sequence the rows name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "npc/npc_sequences.h"
#include "test_support.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

// ---------------------------------------------------------------- the tables

template <class Row>
std::vector<Row> RowsOf(const Row* table) {
  // Copies rows up to the terminator, a row whose SequenceType is negative, and leaves the
  // terminator out. A table without one would be read past its end, so the lone OzrakSpecialStrike
  // goes straight to ExpectAttackRow instead.
  std::vector<Row> rows;
  for (const Row* r = table; r->SequenceType >= 0; ++r) rows.push_back(*r);
  return rows;
}

// The row count is asserted first because the loop indexes both vectors by the same i. The
// assertion ends just this helper, so a table of the wrong size reports its two sizes and no row
// comparisons.
void ExpectDeathRows(const DeathSequence* table, const std::vector<DeathSequence>& printed) {
  const std::vector<DeathSequence> rows = RowsOf(table);
  ASSERT_EQ(rows.size(), printed.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    const DeathSequence &a = rows[i], &e = printed[i];
    EXPECT_EQ(a.SequenceType, e.SequenceType);
    EXPECT_EQ(a.SequenceSubtype, e.SequenceSubtype);
    EXPECT_EQ(a.TweenTime, e.TweenTime);
    // Compared with the constant and not with the printed row: no death table sets a length of its
    // own, and the four row builders fill in -1 as well.
    EXPECT_EQ(a.Length, -1);
    EXPECT_EQ(a.Id, e.Id);
    EXPECT_EQ(a.Code, e.Code);
    EXPECT_EQ(a.LocationMask, e.LocationMask);
    EXPECT_EQ(a.WoundMask, e.WoundMask);
    EXPECT_EQ(a.ModelWord, e.ModelWord);
    EXPECT_EQ(a.ConditionWord, e.ConditionWord);
    EXPECT_EQ(a.MatchWord, e.MatchWord);
  }
}

// Tween time is checked against 16384 for each attack row. Length is taken from the printed row,
// since the Ozrak table has one row, the seventh by index, with a length of 32768 where the others
// have -1.
void ExpectAttackRow(const AttackSequence& a, const AttackSequence& e) {
  EXPECT_EQ(a.SequenceType, e.SequenceType);
  EXPECT_EQ(a.SequenceSubtype, e.SequenceSubtype);
  EXPECT_EQ(a.TweenTime, 16384);
  EXPECT_EQ(a.Length, e.Length);
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.Code, e.Code);
  EXPECT_EQ(a.ExclusionMask, e.ExclusionMask);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.StrikeAmmo[k], e.StrikeAmmo[k]) << "strike " << k;
  EXPECT_EQ(a.Flags, e.Flags);
}

void ExpectAttackRows(const AttackSequence* table, const std::vector<AttackSequence>& printed) {
  const std::vector<AttackSequence> rows = RowsOf(table);
  ASSERT_EQ(rows.size(), printed.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    ExpectAttackRow(rows[i], printed[i]);
  }
}

// Built in the printed column order of each table.
DeathSequence OzrakRow(int id, int type, int sub, int tween, uint32_t loc, uint32_t wound, uint32_t model,
                       uint32_t cond, uint32_t match) {
  // Ozrak codes start from 0, so the id serves as the code too: row 15 has id 15 and code 15. This
  // works because ids and positions agree throughout this table.
  return {type, sub, tween, -1, id, id, loc, wound, model, cond, match};
}
// Takes the position apart from the id, since the marine table reuses ids. The code comes from the
// position: row 14 has id 10 but code 65536 + 14 = 65550.
DeathSequence MarineRow(int row, int id, int type, int sub, int tween, uint32_t loc, uint32_t wound, uint32_t model,
                        uint32_t cond, uint32_t match) {
  return {type, sub, tween, -1, id, 65536 + row, loc, wound, model, cond, match};
}
// Vorrak rows share a tween time of 8192 and have no wound mask. Id and position agree, so the
// code is 131072 plus the id, and row 3 is 131075.
DeathSequence VorrakRow(int id, int type, int sub, uint32_t loc, uint32_t model, uint32_t cond, uint32_t match) {
  return {type, sub, 8192, -1, id, 131072 + id, loc, 0, model, cond, match};
}
// Mekrax rows all use sequence type 21 and a model word of 0. Codes start from 196608, which makes
// the last row, 9, 196617.
DeathSequence MekraxRow(int id, int sub, int tween, uint32_t loc, uint32_t wound, uint32_t cond, uint32_t match) {
  return {21, sub, tween, -1, id, 196608 + id, loc, wound, 0, cond, match};
}

// Rows are compared by position, so moving one fails the test even if its contents stay the same.
// Position matters elsewhere too: row 0 is what the chooser falls back to, and the codes count
// from the start of the table.
TEST(SequenceTables, TheOzrakDeathTable) {
  ExpectDeathRows(OzrakDeathTable, {
      OzrakRow(0, 3, 1, 16384, 0, 0, 0, 0, 4),    OzrakRow(1, 1, 7, 16384, 0, 0, 0, 0, 4),
      OzrakRow(2, 1, 9, 4096, 0, 0, 0, 1, 28),    OzrakRow(3, 2, 5, 16384, 0, 0, 0, 0, 0),
      OzrakRow(4, 2, 1, 16384, 0, 0, 0, 0, 0),    OzrakRow(5, 2, 4, 16384, 0, 0, 0, 0, 0),
      OzrakRow(6, 2, 8, 4096, 0, 0, 0, 2, 24),    OzrakRow(7, 2, 9, 2048, 0, 0, 0, 0, 24),
      OzrakRow(8, 2, 12, 2048, 0, 0, 0, 0, 8),    OzrakRow(9, 3, 5, 16384, 0, 0, 0, 0, 4),
      OzrakRow(10, 2, 9, 2048, 0, 0, 0, 0, 2),    OzrakRow(11, 2, 5, 16384, 0, 0, 0, 0, 2),
      OzrakRow(12, 2, 4, 16384, 0, 0, 0, 0, 0),   OzrakRow(13, 2, 12, 2048, 0, 0, 0, 0, 2),
      OzrakRow(14, 1, 7, 16384, 0, 0, 0, 0, 6),   OzrakRow(15, 1, 9, 4096, 0, 0, 0, 1, 6),
  });
}

// Ids and positions part in this table: rows 14 to 17 reuse ids 10 to 13, row 19 reuses id 1, and
// no row has id 15. Row 19 still has a code of its own, 65536 + 19 = 65555, so a code names one
// row where an id may name two.
TEST(SequenceTables, TheMarineDeathTableWithRowNineteenCodedAsItsOwn) {
  ExpectDeathRows(MarineDeathTable, {
      MarineRow(0, 0, 7, 1, 8192, 0, 0, 0, 0, 0),
      MarineRow(1, 1, 8, 1, 8192, 0, 0, 0, 0, 4),
      MarineRow(2, 2, 7, 9, 16384, 0, 0, 1, 1, 0),
      MarineRow(3, 3, 7, 10, 16384, 0, 0, 1, 2, 0),
      MarineRow(4, 4, 7, 11, 2048, 0, 0, 1, 1, 24),
      MarineRow(5, 5, 7, 30, 16384, 0, 0, 1, 0, 1),
      MarineRow(6, 6, 7, 22, 16384, 0x10000, 0, 1, 0, 0),
      MarineRow(7, 7, 7, 23, 16384, 0x20000, 0, 1, 0, 0),
      MarineRow(8, 8, 7, 26, 16384, 0x400000, 0, 1, 0, 0),
      MarineRow(9, 9, 7, 27, 16384, 0x800000, 0, 1, 0, 0),
      MarineRow(10, 10, 7, 24, 16384, 0x40000, 0x140000, 1, 0, 0),
      MarineRow(11, 11, 7, 25, 16384, 0x80000, 0x280000, 1, 0, 0),
      MarineRow(12, 12, 7, 28, 16384, 0x100000, 0x100000, 1, 0, 0),
      MarineRow(13, 13, 7, 29, 16384, 0x200000, 0x200000, 1, 0, 0),
      MarineRow(14, 10, 7, 24, 16384, 0x40000, 0x140000, 1, 0, 24),
      MarineRow(15, 11, 7, 25, 16384, 0x80000, 0x280000, 1, 0, 24),
      MarineRow(16, 12, 7, 28, 16384, 0x100000, 0x100000, 1, 0, 24),
      MarineRow(17, 13, 7, 29, 16384, 0x200000, 0x200000, 1, 0, 24),
      MarineRow(18, 14, 7, 9, 16384, 0, 0, 1, 1, 0),
      MarineRow(19, 1, 8, 1, 8192, 0x10013, 0, 1, 0, 4),
      MarineRow(20, 16, 7, 9, 16384, 0, 0, 1, 0, 0),
      MarineRow(21, 17, 7, 50, 16384, 0, 0, 1, 0, 2),
      MarineRow(22, 18, 7, 51, 16384, 0, 0, 1, 0, 2),
      MarineRow(23, 19, 8, 15, 16384, 0, 0, 1, 0, 6),
  });
}

// Rows 1 and 10 name the same sequence, type 14 subtype 1, with the same match word 4. Apart from
// id and code they differ in the model word alone, which decides the model the sequence is looked
// up in.
TEST(SequenceTables, TheVorrakDeathTable) {
  ExpectDeathRows(VorrakDeathTable, {
      VorrakRow(0, 13, 1, 0, 0, 0, 0),        VorrakRow(1, 14, 1, 0, 0, 0, 4),
      VorrakRow(2, 13, 14, 0, 1, 2, 0),       VorrakRow(3, 13, 15, 0, 1, 1, 0),
      VorrakRow(4, 13, 16, 0x10000, 1, 0, 0), VorrakRow(5, 13, 17, 0x40000, 1, 0, 0),
      VorrakRow(6, 13, 18, 0x20000, 1, 0, 0), VorrakRow(7, 13, 19, 0x80000, 1, 0, 0),
      VorrakRow(8, 13, 20, 0, 1, 0, 24),      VorrakRow(9, 13, 21, 0, 1, 0, 1),
      VorrakRow(10, 14, 1, 0, 1, 0, 4),
  });
}

// Several rows repeat an earlier sequence under another match word: rows 2, 3, 8 and 9 are rows 0,
// 1, 6 and 7 with match word 24, and row 5 is row 4 with match word 1. They are separate rows with
// separate codes, not duplicates to be merged.
TEST(SequenceTables, TheMekraxDeathTable) {
  ExpectDeathRows(MekraxDeathTable, {
      MekraxRow(0, 0, 16384, 0, 0, 1, 0),
      MekraxRow(1, 1, 16384, 0, 0, 2, 0),
      MekraxRow(2, 0, 16384, 0, 0, 1, 24),
      MekraxRow(3, 1, 16384, 0, 0, 2, 24),
      MekraxRow(4, 14, 16384, 0, 0, 0, 0),
      MekraxRow(5, 14, 16384, 0, 0, 0, 1),
      MekraxRow(6, 19, 4096, 0x40000, 0x140000, 0, 0),
      MekraxRow(7, 20, 4096, 0x80000, 0x280000, 0, 0),
      MekraxRow(8, 19, 4096, 0x40000, 0x140000, 0, 24),
      MekraxRow(9, 20, 4096, 0x80000, 0x280000, 0, 24),
  });
}

// Rows 5 and 6 share id 5, so from row 6 on the id is one less than the position, while the code
// still follows the position. Row 7 stands out: it has a length, a first strike whose ammo differs
// from the other two, and flags 3, which keep it out of the ordinary chooser.
TEST(SequenceTables, TheOzrakAttackTableAndItsSpecialStrike) {
  auto row = [](int r, int id, int type, int sub, int length, uint32_t exclusion, int a0, int a1, int a2,
                uint32_t flags) {
    return AttackSequence{type, sub, 16384, length, id, 65536 + r, exclusion, {a0, a1, a2}, flags};
  };
  ExpectAttackRows(OzrakAttackTable, {
      row(0, 0, 3, 2, -1, 0, 36, 36, 36, 1),
      row(1, 1, 3, 3, -1, 0x2000000, 35, 35, 35, 1),
      row(2, 2, 3, 4, -1, 0x400000, 32, 32, 32, 1),
      row(3, 3, 2, 3, -1, 0, 36, 36, 36, 0),
      row(4, 4, 2, 20, -1, 0x400000, 32, 32, 32, 0),
      row(5, 5, 2, 2, -1, 0x800000, 32, 32, 32, 0),
      row(6, 5, 2, 21, -1, 0x2000000, 35, 35, 35, 0),
      row(7, 6, 3, 7, 32768, 0x2000000, 35, 32, 32, 3),
      row(8, 7, 2, 24, -1, 0xc00000, 32, 32, 32, 0),
      row(9, 8, 2, 25, -1, 0xc00000, 32, 32, 32, 0),
      row(10, 9, 2, 31, -1, 0x400000, 32, 32, 32, 0),
      row(11, 10, 2, 32, -1, 0x800000, 32, 32, 32, 0),
  });
  // The special strike is a single object outside the table, with code 0, below the table's codes
  // that start at 65536.
  ExpectAttackRow(OzrakSpecialStrike, {2, 14, 16384, -1, 0, 0, 0, {36, 36, 36}, 1});
}

// In both tables the position is also the id, and one ammo number fills all three strikes. The
// code bases, 131072 and 196608, are those of the Vorrak and Mekrax death tables as well, so a
// code means something only together with the kind of row it is looked up as.
TEST(SequenceTables, TheVorrakWristBladeAndStaffTables) {
  auto blade = [](int r, int type, int sub, int ammo, uint32_t flags) {
    return AttackSequence{type, sub, 16384, -1, r, 131072 + r, 0, {ammo, ammo, ammo}, flags};
  };
  ExpectAttackRows(VorrakBladeAttackTable,
                   {blade(0, 14, 3, 14, 1), blade(1, 13, 3, 46, 0), blade(2, 13, 26, 14, 0), blade(3, 13, 27, 46, 0)});
  auto staff = [](int r, int type, int sub, uint32_t flags) {
    return AttackSequence{type, sub, 16384, -1, r, 196608 + r, 0, {44, 44, 44}, flags};
  };
  ExpectAttackRows(VorrakStaffAttackTable, {staff(0, 14, 3, 1), staff(1, 13, 3, 0), staff(2, 13, 23, 0),
                                            staff(3, 13, 24, 0), staff(4, 13, 25, 0)});
}

// A code is a table's base plus a position: 65554 is 65536 + 18, marine row 18. The null cases sit
// just past the ends: 65560 would be marine row 24 of 24 rows counted from 0, 196618 Mekrax row 10
// of 10, and 262144 the base of a fifth table. A lookup must not hand out the terminator for them.
TEST(SequenceTables, RowsAreFoundByTheirCodes) {
  struct Case {
    int32_t code;
    const DeathSequence* row;
  } deaths[] = {
      {131075, &VorrakDeathTable[3]}, {65554, &MarineDeathTable[18]}, {65555, &MarineDeathTable[19]},
      {15, &OzrakDeathTable[15]},     {0, &OzrakDeathTable[0]},       {196617, &MekraxDeathTable[9]},
      {262144, nullptr},              {-1, nullptr},                  {65560, nullptr},
      {196618, nullptr},
  };
  // Compares addresses, so an equal row at another position, or a copy, does not pass.
  for (const Case& c : deaths) EXPECT_EQ(DeathSequence_FindByCode(c.code), c.row) << c.code;
  // The base 0 holds the special strike alone, so code 1 finds nothing. 65548 and 131076 are one
  // past the last Ozrak and blade rows, while 196612 is the last staff row.
  struct AttackCase {
    int32_t code;
    const AttackSequence* row;
  } attacks[] = {
      {0, &OzrakSpecialStrike},           {65543, &OzrakAttackTable[7]},     {65536, &OzrakAttackTable[0]},
      {131073, &VorrakBladeAttackTable[1]}, {196612, &VorrakStaffAttackTable[4]}, {-1, nullptr},
      {65548, nullptr},                   {131076, nullptr},                 {1, nullptr},
  };
  // Despite its name this lookup covers the Vorrak blade and staff tables too.
  for (const AttackCase& c : attacks) EXPECT_EQ(OzrakSequence_FindByCode(c.code), c.row) << c.code;
  // Rows 1 and 19 both have id 1, and the lookup answers the earlier one. Row 19 can therefore be
  // reached by its code but not by its id.
  EXPECT_EQ(DeathSequence_FindById(MarineDeathTable, 1), &MarineDeathTable[1]);
  EXPECT_EQ(DeathSequence_FindById(MarineDeathTable, 15), nullptr);
}

// ------------------------------------------------------------------ choosers

// A model controller whose template has exactly the sequences given.
class FakeModel {
 public:
  // The controller points at root_ and root_ at the vector's storage, all inside this object. A
  // copy would still point into the original, and growing sequences_ later could leave
  // root_.Sequences dangling, so each test builds its model in place and leaves it unchanged.
  explicit FakeModel(std::vector<std::pair<int, int>> sequences = {}) {
    // The entries carry no keyframes. That is enough for the choosers under test, which need to
    // learn whether a model has a sequence; it would not do for code that plays one.
    for (auto [type, subtype] : sequences) sequences_.push_back({HModel_SequenceKey(type, subtype), nullptr, nullptr, 65536});
    root_.NumSequences = int32_t(sequences_.size());
    root_.Sequences = sequences_.empty() ? nullptr : sequences_.data();
    controller_.TemplateRoot = &root_;
  }
  const HModelController* Controller() const { return &controller_; }
  // The bare template, for the separate template argument of the death choosers, as opposed to the
  // one reached through the controller.
  const HModelSectionTemplate* Template() const { return &root_; }

 private:
  std::vector<HModelSequence> sequences_;
  HModelSectionTemplate root_{};
  HModelController controller_{};
};

// Gathers the type and subtype of each row, so that a FakeModel built from a whole table can play
// all of it and a choice then depends on the criteria alone. Rows that share a sequence give
// repeated pairs.
template <class Row>
std::vector<std::pair<int, int>> SequencesOf(const Row* table) {
  std::vector<std::pair<int, int>> out;
  for (const Row* r = table; r->SequenceType >= 0; ++r) out.push_back({r->SequenceType, r->SequenceSubtype});
  return out;
}

// The rows a chooser answers over many seeds.
template <class Choose>
auto Answers(Choose choose, int draws = 400) {
  // A set of row addresses. Comparing it with an expected set checks both ways: no other row was
  // answered, and each expected row turned up at least once in the draws.
  std::set<decltype(choose())> seen;
  for (int i = 0; i < draws; ++i) {
    // Reseeding before each draw, with 1000 to 1399 by default, makes the answers the same on each
    // run, whatever tests ran before.
    Random_InitFromTicks(uint32_t(1000 + i));
    seen.insert(choose());
  }
  return seen;
}

// With the whole table available, severity 3 is met by rows 3, 4, 5 and 12, whose match word is 0.
// Rows carrying a severity bit must stay out for as long as one of those can be played.
TEST(SequenceChoosers, SeverityThreeTakesNoSeverityRowUntilItRelaxesToTwo) {
  const FakeModel all(SequencesOf(OzrakDeathTable));
  for (const DeathSequence* r : Answers([&] { return OzrakDeath_ChooseSequence(all.Controller(), nullptr, 0, 0, 3, 0, 0, 0, 0); })) {
    EXPECT_EQ(r->MatchWord & (DeathMatch_Severity1 | DeathMatch_Severity2), 0u) << r->Id;
    EXPECT_EQ(r->MatchWord & (DeathMatch_C | DeathMatch_D | DeathMatch_E), 0u) << r->Id;
  }
  // Without the plain falls (match word 0) nothing fits severity 3: it
  // relaxes to 2, where only row 7 fits without a condition.
  const FakeModel noPlainFalls({{3, 1}, {1, 7}, {1, 9}, {2, 8}, {2, 9}, {2, 12}, {3, 5}});
  // The count of 0 proves that nothing fits before relaxing, so the answer below can only come
  // from a relaxed search. The fields stand in the order of the chooser's arguments, with severity
  // third.
  const DeathCriteria severe = {0, 0, 3, 0, 0, 0, 0};
  EXPECT_EQ(DeathSequence_CountMatches(noPlainFalls.Controller(), nullptr, OzrakDeathTable, severe), 0);
  const auto relaxed = Answers([&] { return OzrakDeath_ChooseSequence(noPlainFalls.Controller(), nullptr, 0, 0, 3, 0, 0, 0, 0); });
  // At severity 2 row 7 fits with match word 24. Row 6 has the same match word but needs condition
  // 2, row 2 needs condition 1, and row 8 has match word 8, which lacks the bit for severity 2.
  EXPECT_EQ(relaxed, std::set<const DeathSequence*>{&OzrakDeathTable[7]});
}

// A strike is ruled out when its exclusion mask shares a bit with the wounds. Wound 0x400000
// removes rows 4 and 10, and also rows 8 and 9, whose mask 0xc00000 contains that bit, which
// leaves standing rows 3, 5, 6 and 11.
TEST(SequenceChoosers, ALostHandRulesOutTheStrikesThatNeedItWhileOthersRemain) {
  const FakeModel all(SequencesOf(OzrakAttackTable));
  const auto standing = Answers([&] { return OzrakAttack_ChooseRandom(all.Controller(), 0x400000, 0); });
  EXPECT_EQ(standing, (std::set<const AttackSequence*>{&OzrakAttackTable[3], &OzrakAttackTable[5],
                                                       &OzrakAttackTable[6], &OzrakAttackTable[11]}));
  const auto crouched = Answers([&] { return OzrakAttack_ChooseRandom(all.Controller(), 0x400000, 1); });
  // Row 2 is excluded by the wound. Row 7 is crouched and not excluded, but its second flag bit
  // marks it as special, so the ordinary chooser passes over it.
  EXPECT_EQ(crouched, (std::set<const AttackSequence*>{&OzrakAttackTable[0], &OzrakAttackTable[1]}));
  // Without the bite, the tail and the left hand lost leave no crouched
  // strike: the wounds are forgiven first, then the crouch.
  const FakeModel noBite({{3, 3}, {3, 4}, {2, 3}});
  // This model can play rows 1, 2 and 3, and the wounds exclude both crouched ones, 1 and 2.
  // Forgiving the wounds first brings those two back; had the crouch been given up first, the
  // answer would be standing row 3.
  const auto maimed = Answers([&] { return OzrakAttack_ChooseRandom(noBite.Controller(), 0x2400000, 1); });
  EXPECT_EQ(maimed, (std::set<const AttackSequence*>{&OzrakAttackTable[1], &OzrakAttackTable[2]}));
  // With no crouched sequence at all, forgiving the wounds does not help, and giving up the crouch
  // yields row 3.
  const FakeModel standingOnly({{2, 3}});
  EXPECT_EQ(Answers([&] { return OzrakAttack_ChooseRandom(standingOnly.Controller(), 0x2400000, 1); }),
            std::set<const AttackSequence*>{&OzrakAttackTable[3]});
}

// The ordinary choosers return a row even when the model can play none, so their result need not
// be playable. The special chooser returns null instead, and its callers have to check for that.
TEST(SequenceChoosers, NothingMatchingGivesTheFirstRowOrForTheSpecialChooserNone) {
  const FakeModel none;
  // Wounds, severity, conditions and the three flags are all set, so the search can relax them in
  // turn, yet no step helps a model without sequences. What remains is the table's address, its
  // first row.
  for (const DeathSequence* table : {OzrakDeathTable, MarineDeathTable, VorrakDeathTable, MekraxDeathTable})
    EXPECT_EQ(DeathSequence_Choose(none.Controller(), nullptr, table, 0, 0x40000, 2, 3, 1, 1, 1), table);
  EXPECT_EQ(OzrakAttack_ChooseRandom(none.Controller(), 0, 1), &OzrakAttackTable[0]);
  EXPECT_EQ(VorrakBladeAttack_ChooseRandom(none.Controller(), 0, 0), &VorrakBladeAttackTable[0]);
  EXPECT_EQ(VorrakStaffAttack_ChooseRandom(none.Controller(), 0, 0), &VorrakStaffAttackTable[0]);
  EXPECT_EQ(OzrakSequence_ChooseRandom(none.Controller(), 0, 1), nullptr);
  // The pounce is crouched: standing, even with every wound forgiven, there
  // is no special row.
  const FakeModel all(SequencesOf(OzrakAttackTable));
  EXPECT_EQ(OzrakSequence_ChooseRandom(all.Controller(), 0, 0), nullptr);
  EXPECT_EQ(OzrakSequence_ChooseRandom(all.Controller(), 0, 1), &OzrakAttackTable[7]);
  // Wound 0x2000000 is in the mask of row 7, the one special row of the table. The special chooser
  // forgives the wound as the ordinary one does, though it does not give up the stance.
  EXPECT_EQ(OzrakSequence_ChooseRandom(all.Controller(), 0x2000000, 1), &OzrakAttackTable[7]);
}

// Fixes the exact pick for a seed, beyond which rows are possible. It relies on the chooser taking
// its pick from the first random number after seeding; an extra draw ahead of it would change the
// results.
TEST(SequenceChoosers, TheDrawIsTheSeededRandomNumberModuloTheMatches) {
  const FakeModel all(SequencesOf(OzrakDeathTable));
  const DeathCriteria plain = {0, 0, 0, 0, 0, 0, 0};
  const int count = DeathSequence_CountMatches(all.Controller(), nullptr, OzrakDeathTable, plain);
  ASSERT_EQ(count, 4);  // rows 3, 4, 5 and 12
  std::set<const DeathSequence*> seen;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    Random_InitFromTicks(seed);
    // Draws the number the chooser is about to draw, then seeds again so that the chooser starts
    // from the same state. With 4 matches a number of 10 gives k = 2, the third match, row 5.
    const int k = Random_Next() % count;
    Random_InitFromTicks(seed);
    const DeathSequence* chosen = OzrakDeath_ChooseSequence(all.Controller(), nullptr, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(chosen, DeathSequence_NthMatch(all.Controller(), nullptr, OzrakDeathTable, plain, k));
    seen.insert(chosen);
  }
  // Guards against seeds that all lead to one row, which would leave the modulo untested.
  EXPECT_GT(seen.size(), 1u);
  // Attack rows likewise.
  const FakeModel strikes(SequencesOf(OzrakAttackTable));
  Random_InitFromTicks(5);
  const int k = Random_Next() % 8;  // the eight standing ordinary rows
  Random_InitFromTicks(5);
  const AttackSequence* strike = OzrakAttack_ChooseRandom(strikes.Controller(), 0, 0);
  // Maps the k-th match to its place in the table. The list skips row 7, which is crouched and
  // special, so k = 4 means row 8.
  const int standing[8] = {3, 4, 5, 6, 8, 9, 10, 11};
  EXPECT_EQ(strike, &OzrakAttackTable[standing[k]]);
}

// The criteria relax one at a time, in order: wounds, location, conditions,
// severity, then e, c and d. Each case's table holds, after a row that
// never fits, a row that fits once the first criterion has relaxed and one
// that fits once the second has (and the first has not): the chooser
// answers the first.
TEST(SequenceChoosers, CriteriaRelaxInTheirOrder) {
  // The model has the sequence 1, 1 alone. All the rows under test use it, so whether they fit is
  // settled by their masks and match words.
  const FakeModel model({{1, 1}});
  auto row = [](uint32_t loc, uint32_t wound, uint32_t match) {
    return DeathSequence{1, 1, 0, -1, 0, 0, loc, wound, 0, 0, match};
  };
  // Sequence 9, 9 is missing from the model, so this row cannot fit however far the criteria
  // relax. Placed first, it is also the fallback answer, which tells a failed search apart from a
  // match.
  const DeathSequence never = {9, 9, 0, -1, 0, 0, 0, 0, 0, 0, 0};
  const DeathSequence end = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Fits everything but wounds 2, location 1, severity 2 and c, d, e set.
  const DeathSequence needWounds = row(0, 0, 0x17), needLocation = row(4, 2, 0x17), needSeverity = row(0, 2, 0x0f),
                      needE = row(0, 2, 0x05), needC = row(0, 2, 0x04), needD = row(0, 2, 0x00);
  // Each row is blocked by one more step than the one before. The wounds row has no mask for wound
  // 2, and the location row asks for 4 where 1 is given. Match word 0x17 becomes 0x0f for the next
  // lower severity, 0x05 drops the severity bits and the bit for e, 0x04 also drops c, and 0x00
  // drops d as well.
  struct Case {
    const char* first;
    DeathSequence a, b;
  } cases[] = {
      {"wounds before location", needWounds, needLocation},
      {"location before severity", needLocation, needSeverity},
      {"severity before e", needSeverity, needE},
      {"e before c", needE, needC},
      {"c before d", needC, needD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Each pair is tried in both orders, so that the answer cannot be right merely because the row
    // that relaxes first also comes first in the table.
    for (int order = 0; order < 2; ++order) {
      const DeathSequence table[] = {never, order ? c.b : c.a, order ? c.a : c.b, end};
      // The criteria are location 1, wounds 2, severity 2, no conditions, and the three flags set.
      const DeathSequence* chosen = DeathSequence_Choose(model.Controller(), nullptr, table, 1, 2, 2, 0, 1, 1, 1);
      EXPECT_EQ(chosen, &table[order ? 2 : 1]);
    }
  }
  // Conditions: a row that needs one fits only while they are given.
  const DeathSequence needsCondition = {1, 1, 0, -1, 0, 0, 0, 0, 0, 2, 0};
  const DeathSequence table[] = {never, needsCondition, end};
  EXPECT_EQ(DeathSequence_Choose(model.Controller(), nullptr, table, 0, 0, 0, 2, 0, 0, 0), &table[1]);
  // Condition 1 does not meet a row that asks for 2, and relaxing does not waive the demand: it
  // takes away the conditions given, not the one the row needs. The search therefore ends at the
  // fallback row.
  EXPECT_EQ(DeathSequence_Choose(model.Controller(), nullptr, table, 0, 0, 0, 1, 0, 0, 0), &table[0]);
  EXPECT_EQ(DeathSequence_Choose(model.Controller(), nullptr, table, 0, 0, 0, DeathConditions_None, 0, 0, 0), &table[0]);
  // A template row looks in the template only.
  const DeathSequence templateRow = {1, 1, 0, -1, 0, 0, 0, 0, DeathModel_Template, 0, 0};
  const DeathSequence fromTemplate[] = {never, templateRow, end};
  const FakeModel none;
  // The controller's model has the sequence but no template is passed, so the row cannot fit. The
  // next check turns this round: the controller's model has nothing and the template has the
  // sequence.
  EXPECT_EQ(DeathSequence_Choose(model.Controller(), nullptr, fromTemplate, 0, 0, 0, 0, 0, 0, 0), &fromTemplate[0]);
  EXPECT_EQ(DeathSequence_Choose(none.Controller(), model.Template(), fromTemplate, 0, 0, 0, 0, 0, 0, 0), &fromTemplate[1]);
}

// ---------------------------------------------------------- the kit's models

class KitSpeciesModels : public ::testing::Test {
 protected:
  // Loads into global stores, after the shape list is set up. A fatal failure here makes gtest
  // skip the test body but still run TearDown, so models loaded before the failing file are
  // released.
  void SetUp() override {
    ShapeList_Init();
    for (const char* file : {"hnpcozrak", "hnpcvorr_ozrak", "hnpcwarden", "hnpcmarine", "hnpc_civvie", "hnpcvorrak",
                             "hnpc_mekrax"}) {
      const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/" + file + ".lof");
      File_Chunk chunk(bytes.data(), bytes.size());
      ASSERT_EQ(chunk.error_code, 0) << file;
      ASSERT_EQ(LoadHierarchyFileChunk(&chunk), 1) << file;
    }
  }
  // The stores, name tables, shape list and level pool are global, so a later test would otherwise
  // start with these models still loaded.
  void TearDown() override {
    FreeAllHierarchyStores();
    ClearShapeNameTables();
    ShapeList_Reset();
    LevelPool_FreeAll();
  }
  // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  static HModelSectionTemplate* Model(const char* file, const char* hierarchy) {
    HModelSectionTemplate* root = GetHierarchyByName(file, hierarchy);
    EXPECT_NE(root, nullptr) << file << " " << hierarchy;
    return root;
  }
};

TEST_F(KitSpeciesModels, EveryRowFindsItsSequenceInTheModelOfItsSpecies) {
  // A death row is looked up in characters or in templates, as its model word says; attack rows
  // use characters. The Ozrak and Mekrax entries can leave templates empty because all their death
  // rows have model word 0.
  struct Species {
    const char* name;
    std::vector<HModelSectionTemplate*> characters, templates;
    std::vector<const DeathSequence*> deaths;
    std::vector<const AttackSequence*> attacks;
  } species[] = {
      {"Ozrak family",
       {Model("HNPCozrak", "ozrak"), Model("hnpcvorr_ozrak", "TEMPLATE"), Model("hnpcwarden", "Template")},
       {},
       {OzrakDeathTable},
       {OzrakAttackTable, &OzrakSpecialStrike}},
      {"marine and civilian",
       {Model("hnpcmarine", "marine with assault rifle"), Model("hnpc_civvie", "TEMPLATE")},
       {Model("hnpcmarine", "Template"), Model("hnpc_civvie", "TEMPLATE")},
       {MarineDeathTable},
       {}},
      {"Vorrak",
       {Model("hnpcvorrak", "Template")},
       {Model("hnpcvorrak", "Template")},
       {VorrakDeathTable},
       {VorrakBladeAttackTable, VorrakStaffAttackTable}},
      {"Mekrax", {Model("hnpc_mekrax", "mekrbasic")}, {}, {MekraxDeathTable}, {}},
  };
  for (const Species& s : species) {
    SCOPED_TRACE(s.name);
    for (const DeathSequence* table : s.deaths)
      for (const DeathSequence* r = table; r->SequenceType >= 0; ++r) {
        const auto& models = r->ModelWord & DeathModel_Template ? s.templates : s.characters;
        // An empty list would let the loop below pass without checking anything, so a row that
        // asks for a kind of model its species lacks fails here.
        ASSERT_FALSE(models.empty()) << "row " << r->Code;
        for (HModelSectionTemplate* m : models)
          EXPECT_TRUE(HModel_TemplateHasSequence(m, r->SequenceType, r->SequenceSubtype))
              << m->HierarchyName << " row " << r->Code;
      }
    for (const AttackSequence* table : s.attacks)
      for (const AttackSequence* r = table; r->SequenceType >= 0; ++r) {
        for (HModelSectionTemplate* m : s.characters) {
          const HModelSequence* seq = HModel_FindSequence(r->SequenceType, r->SequenceSubtype, m);
          // Fatal, because seq is followed below and must be a real sequence by then.
          ASSERT_TRUE(HModel_TemplateHasSequence(m, r->SequenceType, r->SequenceSubtype)) << r->Code;
          // Three strike keyframes and the combination's end on the last.
          uint32_t strikes = 0, last = 0;
          int keys = 0;
          // Stops at the keyframe flagged as last, or at a null link. The last keyframe's flags
          // are kept apart, and the break comes before they could be mixed into the strike bits.
          for (HModelKeyframe* k = seq->FirstKeyframe; k; k = k->Next) {
            ++keys;
            if (k->Flags & KeyframeFlag_Last) {
              last = k->FrameFlags;
              break;
            }
            strikes |= k->FrameFlags;
          }
          EXPECT_GE(keys, 2);
          // 0xe is 2 + 4 + 8, one bit for each of the three strikes, gathered from the keyframes
          // before the last. A missing strike or a stray end bit of 1 among them changes the sum.
          EXPECT_EQ(strikes, 0xeu) << r->Code;
          EXPECT_EQ(last, 1u) << r->Code;
        }
        // The special strike is a single object with no terminator after it, so the loop must not
        // step on to a next row.
        if (table == &OzrakSpecialStrike) break;
      }
  }
}

}  // namespace
