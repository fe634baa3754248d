// The section damage table and the preparation of template trees.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kez/hmodel.h"
#include "support/model_fixture.h"
#include "win95/trig_tables.h"

using namespace kez_test;

namespace {

// The rows of a model file must form one unbroken run. The scan notes where each run starts and
// how long it is, then compares that with the list, whose counts add up to the 451 rows of the
// table.
TEST(SectionDamageTable, EachModelFileKeepsItsRowsInOrder) {
  struct FileRows {
    const char* model;
    int count;
    const char* first;
    const char* last;
  };
  const FileRows files[] = {
      {"hnpcclutcher", 39, "body", "right d3 finger"}, {"HNPCozrak", 44, "head", "l11 tail"},
      {"hnpcwarden", 41, "head", "l11 tail"},          {"hnpcvorr_ozrak", 45, "head", "tail i"},
      {"hnpcmarine", 32, "pelvis", "helm"},            {"hnpcvorrak", 41, "Pelvis", "staff center retracted"},
      {"hnpc_civvie", 48, "pelvis kestrow", "hair"},    {"vorr_hud", 61, "lbs", "Staff R bicep"},
      {"hnpc_mekrax", 39, "pelvis kestrow", "led"},     {"sentry", 3, "legs", "gun"},
      {"queen", 58, "chest", "Talis"},
  };
  ASSERT_EQ(SectionDamageTableRows, 451);
  // One entry past the last row has a null model name and marks the end, so the array holds one
  // more element than the row count says.
  EXPECT_EQ(SectionDamageTable[451].ModelName, nullptr);
  std::map<std::string, std::pair<int, int>> seen;  // first index, count
  for (int i = 0; i < SectionDamageTableRows; ++i) {
    const SectionDamageTemplate& row = SectionDamageTable[i];
    EXPECT_EQ(row.Spare, 0);
    EXPECT_EQ(row.Spare2, 0);
    // try_emplace leaves an entry alone when the name is already there, so the first index stays
    // fixed while the count grows.
    auto [it, added] = seen.try_emplace(row.ModelName, i, 0);
    ++it->second.second;
    // For a run that starts at row 39, the third row met must be row 39 + 3 - 1 = 41. A row
    // stranded elsewhere in the table breaks the sum.
    EXPECT_EQ(it->second.first + it->second.second - 1, i) << row.ModelName << " rows are not together";
  }
  ASSERT_EQ(seen.size(), 11u);
  // With exactly 11 names seen and each of the 11 listed ones found, the table can't hold a model
  // that is absent from this list.
  for (const FileRows& f : files) {
    SCOPED_TRACE(f.model);
    auto [first, count] = seen.at(f.model);
    EXPECT_EQ(count, f.count);
    EXPECT_STREQ(SectionDamageTable[first].SectionName, f.first);
    EXPECT_STREQ(SectionDamageTable[first + count - 1].SectionName, f.last);
  }
}

TEST(SectionDamageTable, FindMatchesExactlyAndExtraNamesTakeTheLastRow) {
  struct Case {
    const char* model;
    const char* section;
    const char* extra;
    bool found;
    int health, armour, kind;
    uint32_t flags;
  };
  // Names match byte for byte, so case and trailing blanks count: "light " has a row and "light"
  // has none. An extra name can lead to another row for the same section, as with the chest, where
  // 0x120A becomes 0x100A. Null for model or section finds nothing.
  const Case cases[] = {
      {"hnpcozrak", "head", nullptr, false, 0, 0, 0, 0},
      {"HNPCozrak", "head", nullptr, true, 10, 5, 8, 0x1000012},
      {"HNPCozrak", "Head", nullptr, false, 0, 0, 0, 0},
      {"hnpc_civvie", "chest", nullptr, true, 8, 1, 0, 0x120A},
      {"hnpc_civvie", "chest", "Android template", true, 8, 1, 0, 0x100A},
      {"hnpc_civvie", "chest", "Android template ", false, 0, 0, 0, 0},
      {"hnpc_civvie", "hair", "Android shotgun", true, 10, 8, 0, 0x4500},
      {"hnpcmarine", "light ", nullptr, true, 5, 8, 0, 0x4100},
      {"hnpcmarine", "light", nullptr, false, 0, 0, 0, 0},
      {"hnpcwarden", "left ankle", nullptr, true, 50, 60, 8, 0x40010},
      {"hnpc_mekrax", "left foot", nullptr, true, 270, 120, 9, 0x100012},
      {"hnpcvorrak", "staff center retracted", nullptr, true, 1000, 2000, 0, 0x100},
      {"vorr_hud", "rph", nullptr, true, 100, 100, 0, 0x200},
      {"vorr_hud", "rpf", nullptr, true, 100, 100, 0, 0x400},
      {"queen", "rrrrrr fing", nullptr, true, 160, 100, 9, 0x10},
      {nullptr, "head", nullptr, false, 0, 0, 0, 0},
      {"HNPCozrak", nullptr, nullptr, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Building a std::string from a null pointer is undefined, so the null cases get a printable
    // text instead.
    SCOPED_TRACE(std::string(c.model ? c.model : "(null)") + "/" + (c.section ? c.section : "(null)"));
    const SectionDamageTemplate* row = SectionDamageTable_Find(c.model, c.section, c.extra);
    ASSERT_EQ(row != nullptr, c.found);
    if (!row) continue;
    EXPECT_EQ(row->Health, c.health);
    EXPECT_EQ(row->Armour, c.armour);
    EXPECT_EQ(row->DamageKind, c.kind);
    EXPECT_EQ(row->Flags, c.flags);
  }
}

// A marine-named tree: pelvis with two legs, one of them a chain of three.
std::vector<SectionSpec> MarineLegs() {
  auto pose = [](Vector at) { return std::vector<SeqSpec>{{7, 0, 65536, {{at, 0, 0, 0xFFFF}}}}; };
  // The number after each name is the index of the parent, -1 for the root. "mystery" has no row
  // under hnpcmarine and so shows the defaults. Rthigh has a z offset so that the children's
  // offsets don't cancel out around the pelvis.
  return {
      {"pelvis", -1, pose({0, 0, 0})},         {"Lthigh", 0, pose({-300, 0, 0})},
      {"Lshin", 1, pose({0, 400, 0})},         {"Lfoot", 2, pose({0, 400, 0})},
      {"Rthigh", 0, pose({300, 0, 400})},      {"mystery", 0, pose({0, 0, 0})},
  };
}

TEST(HModelPrepare, DamageValuesIdsAndBleedDirections) {
  ModelTemplates t(MarineLegs());
  t.section(0)->Flags = 0x4;  // the loader's root bit, cleared by a row and set again
  // A bit set beforehand shows whether the default flags replace or join it: 0x4100 with 0x1 gives
  // 0x4101.
  t.section(5)->Flags = 0x1;
  HModel_PrepareTemplate(t.root(), "hnpcmarine");
  const int ids[] = {0, 1, 2, 3, 4, 5};
  // Ids count up depth first from the root, which for this tree is the same as the order of the
  // list.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.section(i)->SectionId, ids[i]) << t.section(i)->SectionName;
  EXPECT_EQ(t.root()->Flags, 0x40Au | 0x4u);
  EXPECT_EQ(t.section(3)->Flags, 0x10040Au);
  EXPECT_EQ(t.section(3)->Damage.Health, 10);
  EXPECT_EQ(t.section(3)->Damage.Armour, 8);
  // No row: the defaults, added to the flags the section had.
  EXPECT_EQ(t.section(5)->Damage.Health, 10000);
  EXPECT_EQ(t.section(5)->Damage.Armour, 5000);
  EXPECT_EQ(t.section(5)->Damage.DamageKind, 15);
  EXPECT_EQ(t.section(5)->Flags, 0x4101u);
  // Leaves bleed along -x; a parent away from its children's offsets; the root not at all.
  for (int leaf : {3, 4, 5}) {
    EXPECT_EQ(t.section(leaf)->BleedDirection.x, -65536);
    EXPECT_EQ(t.section(leaf)->BleedDirection.y, 0);
    EXPECT_EQ(t.section(leaf)->BleedDirection.z, 0);
  }
  // Lshin lies at (0, 400, 0) from Lthigh, so the direction away from it is -1.0 along y, or
  // -65536.
  EXPECT_EQ(t.section(1)->BleedDirection.y, -65536);
  // The children's offsets add up to (0, 0, 400), which would give a direction along -z if the
  // root were treated like other parents. Zero in z shows that it is left out.
  EXPECT_EQ(t.root()->BleedDirection.x, 0);
  EXPECT_EQ(t.root()->BleedDirection.z, 0);
}

TEST(HModelPrepare, AFileWithoutRowsGivesDefaultsEverywhereAndTheRootItsBit) {
  ModelTemplates t(MarineLegs());
  HModel_PrepareTemplate(t.root(), "no such file");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.section(i)->Damage.Health, 10000);
    // Even without a single matching row the root must end up with bit 0x4, so 0x4100 becomes
    // 0x4104 for section 0 alone.
    EXPECT_EQ(t.section(i)->Flags, i == 0 ? 0x4104u : 0x4100u);
  }
}

TEST(HModelPrepare, SecondNameChoosesTheRowsThatListIt) {
  std::vector<SectionSpec> sections = {{"chest", -1, {{0, 0, 65536, {{{0, 0, 0}, 0, 0, 0xFFFF}}}}}};
  // A second name that no row lists falls back to the row used without one, so both give 0x120A.
  // The direct table search in the test above finds nothing for an unlisted extra name, so the
  // fallback belongs to the preparation.
  for (auto [second, flags] : {std::pair<const char*, uint32_t>{"Android template", 0x100A | 0x4},
                               {"Some other model", 0x120A | 0x4},
                               {nullptr, 0x120A | 0x4}}) {
    ModelTemplates t(sections);
    t.root()->SecondName = const_cast<char*>(second);
    HModel_PrepareTemplate(t.root(), "hnpc_civvie");
    EXPECT_EQ(t.root()->Flags, flags) << (second ? second : "(none)");
  }
}

TEST(HModelPrepare, SlerpAnglesNegationAndDurationScales) {
  // Keyframe pairs (by rotation about y) and the angle and negation of the first.
  struct Case {
    Angle from, to;
    bool opposite;
    int angle;
  };
  // Angles run 4096 to the full turn, so 1024 is a quarter. The angle between two quaternions is
  // half the angle between their rotations, hence 512 for the quarter turn.
  const Case cases[] = {
      {0, 0, false, 0},       // equal: linear
      {0, 1024, false, 512},  // a quarter turn apart
      {0, 0, true, 0},        // the same rotation, opposite signs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::vector<SectionSpec> sections = {
        {"s", -1, {{0, 0, 65536, {{{0, 0, 0}, 1, c.from, 16384}, {{0, 0, 0}, 1, c.to, 49152}}}}}};
    ModelTemplates t(sections);
    if (c.opposite) {
      // Negating all four components keeps the rotation but puts the quaternion on the opposite
      // side. Without the negate bit, blending between the two would take the long way round
      // instead of standing still.
      HModelKeyframe* k = t.keyframe(0, 0, 1);
      k->QX = -k->QX, k->QY = -k->QY, k->QZ = -k->QZ, k->QW = -k->QW;
    }
    HModel_PrepareTemplate(t.root(), "x");
    HModelKeyframe* k = t.keyframe(0, 0, 0);
    EXPECT_EQ((k->Flags & KeyframeFlag_NegateNext) != 0, c.opposite);
    EXPECT_NEAR(k->Flags & KeyframeFlag_AngleMask, c.angle, 1);
    // The scale is 1.0 divided by the keyframe's duration: 65536 / 16384 = 4.0 here and 65536 /
    // 49152, about 1.33, for the second. The two durations add up to the whole sequence, 65536.
    EXPECT_EQ(k->DurationScale, 4 * 65536);
    EXPECT_EQ(t.keyframe(0, 0, 1)->DurationScale, Fixed_Div(65536, 49152));
  }
}

TEST(HModelPrepare, ZeroDurationsGetNoScale) {
  std::vector<SectionSpec> sections = {{"s", -1, {{0, 0, 65536, {{{0, 0, 0}, 0, 0, 0}, {{0, 0, 0}, 0, 0, 0}}}}}};
  ModelTemplates t(sections);
  HModel_PrepareTemplate(t.root(), "x");
  // A duration of 0 can't be divided by, so the scale stays 0.
  EXPECT_EQ(t.keyframe(0, 0, 0)->DurationScale, 0);
}

}  // namespace
