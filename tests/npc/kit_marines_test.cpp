// The kit's human models armed for every weapon row, the hive's firing
// range (six humans standing in the fifth corridor in their rows'
// hierarchies) and the hive's squad past the door.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kit_temple_stage.h"
#include "../kez/support/level_fixture.h"
#include "chunkfile/animchunks.h"
#include "chunkfile/bmpnames.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/shapechunks.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "support/kit_hive_fixture.h"
#include "test_support.h"

namespace {

using namespace kit_hive;

// Checks that the human model files, the weapon rows and the tables keyed by section name agree,
// and that the humans placed in the hive come up armed as their rows say. The fixture loads both
// model files and frees the hierarchy stores afterwards. The model tests find a row by id, fetch
// its hierarchy by model file and name, then walk the section tree and the keyframe lists. The
// placement tests start from a human's name and compare its status with the row and the stored
// hierarchy. The face test needs no level: it parses the files as chunks and follows picture
// numbers through the catalogue to disk.
class KitMarines : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override {
    ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcmarine.lof", "kez_huds/hnpc_civvie.lof"}));
  }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  // Considers only blocks of behaviour type 9, and tests NameText first because a std::string
  // cannot be built from null. The result is null when nobody bears the name, so callers assert on
  // it before use.
  static StrategyBlock* Human(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->BehaviourType == 9 && sb->NameText && std::string(sb->NameText) == name) return sb;
    }
    return nullptr;
  }
  // The flags of each keyframe of the root's sequence.
  static std::vector<uint32_t> Markers(HModelSectionTemplate* root, int type, int subtype) {
    // Stays empty when the sequence is missing, which no expected list in the tests equals, so a
    // missing sequence fails there.
    std::vector<uint32_t> flags;
    const HModelSequence* s = HModel_FindSequence(type, subtype, root);
    // The lookup may hand back another sequence when the section lacks the one asked for, so only
    // a matching key counts.
    if (!s || s->Key != HModel_SequenceKey(type, subtype)) return flags;
    for (const HModelKeyframe* k = s->FirstKeyframe; k; k = k->Next) {
      flags.push_back(k->FrameFlags);
      // Checked after the push, so the last keyframe's flags are included and its Next is not
      // followed.
      if (k == s->LastKeyframe) break;
    }
    return flags;
  }
  static void Sections(HModelSectionTemplate* t, std::vector<HModelSectionTemplate*>& out) {
    // Parents come before their children. A leaf may have a null Children array, and any other
    // array ends with a null entry.
    out.push_back(t);
    for (HModelSectionTemplate** c = t->Children; c && *c; ++c) Sections(*c, out);
  }
  static bool Named(const HModelSectionTemplate* t, const char* name) {
    // A null name matches nothing, so a row's optional muzzle, gun and clip names can be passed as
    // they are.
    return name && std::strcmp(t->SectionName, name) == 0;
  }
};

TEST_F(KitMarines, EveryRowHasItsHierarchyWithItsSectionsAndSequences) {
  for (int32_t id : {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18}) {
    SCOPED_TRACE(id);
    const MarineWeapon* row = MarineWeapon_Find(id);
    HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy);
    ASSERT_NE(root, nullptr);
    // A row may leave any of its three part names null, and those are skipped; the head and chest
    // are required of every row.
    for (const char* section : {row->MuzzleSection, row->GunSection, row->ClipSection, "head", "chest"})
      if (section) EXPECT_NE(HModel_FindTemplateByName(root, section), nullptr) << section;
    EXPECT_NE(GetHierarchyByName(row->ModelFile, row->TemplateHierarchy), nullptr) << row->TemplateHierarchy;
    // The whole list is compared, so the number of keyframes and the order of the marks count too:
    // here 4 comes before 1 and 2, with plain keyframes at both ends.
    EXPECT_EQ(Markers(root, 7, 45), (std::vector<uint32_t>{0, 4, 1, 2, 0}));
    EXPECT_EQ(Markers(root, 7, 34), (std::vector<uint32_t>{0, 2, 4, 8, 16}));
    EXPECT_EQ(Markers(root, 7, 21), (std::vector<uint32_t>{0, 1, 0}));
    for (auto [type, subtype] : std::vector<std::pair<int, int>>{{5, 12}, {6, 0}, {7, 4}, {7, 33}, {7, 53}, {8, 15}})
      EXPECT_TRUE(HModel_TemplateHasSequence(root, type, subtype)) << type << "/" << subtype;
  }
  for (const char* file : {"hnpcmarine", "hnpc_civvie"})
    for (int voice = 0; voice < 3; ++voice) {
      // The voices' sets start at 2 and carry the voice number as their weight: voice 1 is set 3
      // with weight 1.
      const ShapeSetCollection* set = GetHierarchyAlternateShapeSet(file, 2 + voice);
      ASSERT_NE(set, nullptr) << file;
      EXPECT_EQ(set->Weight, voice) << file;
    }
}

// Each row's hierarchy and the tables keyed by its section names agree:
// every section its hit table can strike is there, its body sections carry
// their section damage rows, and its weapon parts (gun, muzzle, clip), which
// no table names, take the defaults and are never struck as a body part.
TEST_F(KitMarines, EveryRowsHierarchyIsInStepWithItsHitTableAndSectionRows) {
  const struct {
    int32_t id;
    const char* table;
  } cases[] = {{0, "marine with assault rifle"},
               {1, "marine with flame thrower"},
               {2, "marine with auto gun"},
               {3, "marine with assault rifle"},
               {4, "marine with assault rifle"},
               {5, "marine with assault rifle"},
               {11, "marine with assault rifle"},
               {17, "marine with assault rifle"},
               {18, "marine with assault rifle"},
               {6, "male civvie"},
               {7, "male civvie"},
               {8, "male civvie"},
               {9, "male civvie"},
               {10, "male civvie"},
               {12, "male civvie"},
               {13, "male civvie"},
               {14, "male civvie"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const MarineWeapon* row = MarineWeapon_Find(c.id);
    ASSERT_NE(row, nullptr);
    HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy);
    ASSERT_NE(root, nullptr);
    std::set<std::string> struck;
    // A hit table named after the hierarchy itself takes precedence, and must then be the one the
    // case names; a hierarchy without one falls back on the case's table.
    const HitTable* table = HitTable_FindByName(HitTable_FindByName(row->Hierarchy) ? row->Hierarchy : c.table);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, c.table);
    // Each list ends at an entry with a null section name. The names from all lists are pooled, as
    // a section counts as struck if any one of them holds it.
    for (const HitLocation* list : table->Lists)
      for (const HitLocation* e = list; e->SectionName; ++e) {
        struck.insert(e->SectionName);
        EXPECT_NE(HModel_FindTemplateByName(root, e->SectionName), nullptr) << e->SectionName;
      }
    std::vector<HModelSectionTemplate*> all;
    Sections(root, all);
    for (const HModelSectionTemplate* t : all) {
      SCOPED_TRACE(t->SectionName);
      const SectionDamageTemplate* damage = SectionDamageTable_Find(row->ModelFile, t->SectionName, t->SecondName);
      // A row for the exact pair of names is preferred; failing that, one that gives no second
      // name.
      if (!damage) damage = SectionDamageTable_Find(row->ModelFile, t->SectionName, nullptr);
      const bool weaponPart = Named(t, row->MuzzleSection) || Named(t, row->GunSection) || Named(t, row->ClipSection);
      if (damage) {
        EXPECT_EQ(t->Damage.Health, damage->Health);
        // Masked, so the section may carry further flags of its own: a row's 0x5 is satisfied by a
        // section's 0x7, but not by 0x6.
        EXPECT_EQ(t->Flags & damage->Flags, damage->Flags);
      } else {
        EXPECT_TRUE(weaponPart || Named(t, "flash dummy") || Named(t, "dum flash") || Named(t, "dum L flash") ||
                    Named(t, "dum flame"))
            << "a body section without its section damage row";
        // These are the values a section has when no damage row covers it. Both bits of 0x4100
        // must be set, while other flags are left open.
        EXPECT_EQ(t->Damage.Health, 10000);
        EXPECT_EQ(t->Damage.Armour, 5000);
        EXPECT_EQ(t->Flags & 0x4100u, 0x4100u);
      }
      // A weapon part that does have a damage row is exempt, since the hit table may then name it.
      if (weaponPart && !damage) EXPECT_EQ(struck.count(t->SectionName), 0u);
    }
  }
}

// The deltas the code layers on the pose (elevation 7/4, minigun 7/33, hit
// 7/16) are every section's own, with no offset: a section without one
// would play its first sequence instead, adding that pose's offset again
// and tearing the figure apart. Only the part each delta moves turns.
TEST_F(KitMarines, EverySectionCarriesTheDeltasTurningOnlyThePartTheyMove) {
  const struct {
    int type, subtype;
    const char* turns;  // null: the root
  } deltas[] = {{7, 4, "chest"}, {7, 33, "mini gun"}, {7, 16, nullptr}};
  for (int32_t id : {0, 1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18}) {
    SCOPED_TRACE(id);
    const MarineWeapon* row = MarineWeapon_Find(id);
    HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy);
    ASSERT_NE(root, nullptr);
    std::vector<HModelSectionTemplate*> all;
    Sections(root, all);
    for (const HModelSectionTemplate* t : all)
      for (const auto& d : deltas) {
        SCOPED_TRACE(std::string(t->SectionName) + " " + std::to_string(d.subtype));
        const HModelSequence* seq = HModel_FindSequence(d.type, d.subtype, t);
        ASSERT_NE(seq, nullptr);
        // A non-null result is not enough, because the lookup can fall back on another sequence;
        // the key shows that the delta is the section's own.
        ASSERT_EQ(seq->Key, HModel_SequenceKey(d.type, d.subtype));
        // The root is told by its address rather than by a name, as its name is not the same thing
        // the delta is defined by.
        const bool moves = d.turns ? Named(t, d.turns) : t == root;
        bool turned = false;
        for (const HModelKeyframe* k = seq->FirstKeyframe; k; k = k->Next) {
          Vector offset;
          HModel_UnpackKeyframeOffset(k, &offset);
          // The OR is zero only when all three are zero. A sum would let 4 and -4 cancel out.
          EXPECT_EQ(offset.x | offset.y | offset.z, 0);
          turned |= (k->QX | k->QY | k->QZ) != 0;
          if (k == seq->LastKeyframe) break;
        }
        // Compared both ways: the part the delta moves must turn in at least one keyframe, and
        // every other section must stay still in all of them.
        EXPECT_EQ(turned, moves);
      }
  }
}

TEST_F(KitMarines, TheFiringRangeHoldsSixHumansInTheirRowsHierarchies) {
  for (const RangeNpc& n : FiringRange) {
    SCOPED_TRACE(n.name);
    StrategyBlock* sb = Human(n.name);
    ASSERT_NE(sb, nullptr);
    auto* m = static_cast<MarineStatus*>(sb->DataPtr);
    ASSERT_NE(m->Weapon, nullptr);
    EXPECT_EQ(m->Weapon->Id, n.row);
    // Compares addresses: the human must use the stored template itself, not merely one that looks
    // like it.
    EXPECT_EQ(m->Model.TemplateRoot, GetHierarchyByName(m->Weapon->ModelFile, m->Weapon->Hierarchy));
    EXPECT_EQ(sb->containingModule, Kit(FiringRangeCorridor));
    // Both null or both set: the muzzle is found exactly when the row names one.
    EXPECT_EQ(m->MuzzleSection != nullptr, m->Weapon->MuzzleSection != nullptr);
    // Row 9 must be a noncombatant, and the humans of the other rows must not be.
    EXPECT_EQ(m->Mission == MarineMission_Noncombatant, n.row == 9);
  }
}

// The squad: its soldiers military, the civilian and the android not, each
// on its guard or local-guard post in the first two corridors.
TEST_F(KitMarines, TheSquadStandsGuardInTheCorridorsPastTheDoor) {
  // The two arrays run in parallel, entry i of the second being the weapon row of human i, so a
  // human added to one alone stops the build.
  static_assert(std::size(SquadNpcs) == std::size(SquadNpcRows));
  int military = 0;
  for (size_t i = 0; i < std::size(SquadNpcs); ++i) {
    const MissionNpc& n = SquadNpcs[i];
    SCOPED_TRACE(n.name);
    StrategyBlock* sb = Human(n.name);
    ASSERT_NE(sb, nullptr);
    auto* m = static_cast<MarineStatus*>(sb->DataPtr);
    ASSERT_NE(m->Weapon, nullptr);
    EXPECT_EQ(m->Weapon->Id, SquadNpcRows[i]);
    EXPECT_EQ(m->Model.TemplateRoot, GetHierarchyByName(m->Weapon->ModelFile, m->Weapon->Hierarchy));
    // Word 2 gives a guard; any other word is expected to give a local guard.
    EXPECT_EQ(m->Mission, n.word == 2 ? MarineMission_Guard : MarineMission_LocalGuard);
    EXPECT_TRUE(sb->containingModule == Kit(Corridor1) || sb->containingModule == Kit(Corridor2));
    military += (m->Weapon->Flags & MarineWeaponFlag_Military) != 0;
  }
  EXPECT_EQ(military, 4);
}

// Every face the code shows is a frame of its own on the head's front, in
// both human files: one held animation of eight frames, each its own
// picture of the file's catalogue, all on disk.
TEST(KitHumanFaces, TheHeadsFrontShowsEachOfTheEightFacesAsItsOwnPicture) {
  RegisterAllChunkCreators();
  const std::string dir = kez_test::KitData();
  for (const char* file : {"hnpcmarine.lof", "hnpc_civvie.lof"}) {
    SCOPED_TRACE(file);
    const std::string bytes = kez_test::ReadFile(dir + "/kez_huds/" + file);
    File_Chunk lof(bytes.data(), bytes.size());
    ASSERT_EQ(lof.error_code, 0);
    auto* env = dynamic_cast<Chunk_With_Children*>(lof.FindChild("ULVENVDT"));
    auto* catalogue = env ? dynamic_cast<Global_BMP_Name_Chunk*>(env->FindChild("BMPNAMES")) : nullptr;
    // A missing environment chunk also leaves the catalogue null, so this one check covers both.
    ASSERT_NE(catalogue, nullptr);
    int animated = 0;
    for (Chunk* c = lof.children; c; c = c->next) {
      auto* shape = dynamic_cast<Shape_Chunk*>(c);
      auto* anim = shape ? dynamic_cast<Animation_Chunk*>(shape->FindChild("TEXTANIM")) : nullptr;
      if (!anim) continue;
      ++animated;
      ASSERT_EQ(anim->entries.size(), 1u) << "one face only";
      const Texture_Animation_Entry& face = anim->entries[0];
      ASSERT_GE(face.polygon, 0);
      // The index must be in range before it is used on the normals below; a failed ASSERT leaves
      // the test at once.
      ASSERT_LT(size_t(face.polygon), shape->shape_data.polygons.size());
      EXPECT_GT(shape->shape_data.poly_normals[size_t(face.polygon)].z, 0.5f) << "the front";
      EXPECT_EQ(face.flags & 1, 1) << "held on the face shown";
      ASSERT_EQ(face.sequences.size(), 1u);
      const std::vector<int32_t>& frames = face.sequences[0].image_indices;
      EXPECT_EQ(frames.size(), 8u);
      EXPECT_TRUE(face.sequences[0].flags & int32_t(0x80000000u)) << "no ninth, closing frame";
      // The set drops repeats, so two frames sharing a picture would leave seven.
      EXPECT_EQ(std::set<int32_t>(frames.begin(), frames.end()).size(), 8u);
      for (int32_t picture : frames) {
        const BMP_Name* entry = nullptr;
        // Frames refer to a picture by the number stored in its catalogue entry, not by the
        // entry's position in the list.
        for (const BMP_Name& b : catalogue->bmps)
          if (b.index == picture) entry = &b;
        ASSERT_NE(entry, nullptr) << picture;
        std::string path = entry->filename;
        // The separators are turned round because a backslash is an ordinary character in file
        // names outside Windows.
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_TRUE(std::filesystem::exists(dir + "/graphics/" + path)) << path;
      }
    }
    // Shapes without an animation were skipped above, so this is what fails when a file has no
    // animated head at all.
    EXPECT_EQ(animated, 1);
  }
}

}  // namespace
