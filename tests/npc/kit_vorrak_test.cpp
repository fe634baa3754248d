// The kit's Vorrak model file: the bare body and a hierarchy for each
// weapon row, each with the sections its row aims and fires from, and the
// keyframe marks the strikes and the self-destruct's arming count on.
#include <gtest/gtest.h>

#include <string>

#include "../kez/support/level_fixture.h"
#include "kez/bh_dispatch.h"
#include "kez/strategy.h"
#include "kit_hive_layout.h"
#include "kit_temple_stage.h"
#include "support/kit_hive_fixture.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "npc/bh_vorr.h"
#include "npc/npc_sequences.h"
#include "test_support.h"
#include "win95/levelpool.h"

namespace {

// The flags of the root's keyframes of the sequence, ORed.
uint32_t RootMarks(HModelSectionTemplate* root, int type, int subtype) {
  HModelSequence* s = HModel_FindSequence(type, subtype, root);
  uint32_t flags = 0;
  if (!s || s->Key != HModel_SequenceKey(type, subtype)) return 0;
  for (HModelKeyframe* k = s->FirstKeyframe; k; k = k->Next) {
    // ORing tells which marks occur, not where or in what order: keyframes flagged 0, 2, 4, 8 and
    // 1 give 0xf.
    flags |= k->FrameFlags;
    if (k == s->LastKeyframe) break;
  }
  return flags;
}

// Works without a level, so it sets up the shape list and loads the hierarchies itself, and has to
// empty the global stores again at the end.
TEST(KitVorrak, EveryWeaponRowFindsItsHierarchyAndSections) {
  RegisterAllChunkCreators();
  ShapeList_Init();
  const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/hnpcvorrak.lof");
  File_Chunk file(bytes.data(), bytes.size());
  ASSERT_EQ(file.error_code, 0);
  ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
  HModelSectionTemplate* body = GetHierarchyByName(VorrakModelFile, "Template");
  ASSERT_NE(body, nullptr);
  for (const char* name : {"head", "chest", "R shoulder"})
    EXPECT_TRUE(HModel_FindTemplateByName(body, name)) << name;
  // Only bit 0 is examined; the sequence may carry other marks as well.
  EXPECT_EQ(RootMarks(body, 14, 17) & 1, 1u) << "arming ends on bit 0";
  for (int id = 0; id < 7; ++id) {
    const VorrakWeapon* row = VorrakWeapon_Find(id);
    SCOPED_TRACE(row->Hierarchy);
    HModelSectionTemplate* root = GetHierarchyByName(row->ModelFile, row->Hierarchy);
    ASSERT_NE(root, nullptr);
    // A row may name no gun or elevation section, and a null name is skipped.
    for (const char* section : {row->GunSection, row->ElevationSection})
      if (section) EXPECT_TRUE(HModel_FindTemplateByName(root, section)) << section;
    // These four rows must have the flash section; for the others its presence is not checked.
    if (id == 0 || id == 2 || id == 5 || id == 6) EXPECT_TRUE(HModel_FindTemplateByName(root, "dum flash"));
    for (auto [type, subtype] : {std::pair{0, 0}, {11, 0}, {11, 8}, {12, 0}, {13, 0}, {13, 4}, {13, 5}, {13, 10},
                                 {13, 22}, {14, 0}, {14, 17}, {14, 18}})
      EXPECT_TRUE(HModel_TemplateHasSequence(root, type, subtype)) << type << "/" << subtype;
    // Both tables are tried on every row's hierarchy, whichever weapon it holds. A negative
    // sequence type ends a table. The marks must be exactly 1, 2, 4 and 8 together, so a missing
    // bit fails and so does an extra one.
    for (const AttackSequence* table : {VorrakBladeAttackTable, VorrakStaffAttackTable})
      for (const AttackSequence* r = table; r->SequenceType >= 0; ++r)
        EXPECT_EQ(RootMarks(root, r->SequenceType, r->SequenceSubtype), 0xfu)
            << "strikes on bits 1-3, the end on bit 0: " << r->SequenceType << "/" << r->SequenceSubtype;
  }
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

}  // namespace

namespace {

class KitHiveVorraks : public npc_test::KitHivePlayTest {
 protected:
  void LoadModels() override { ASSERT_TRUE(KitLevel_LoadModelFiles({"kez_huds/hnpcvorrak.lof"})); }
  void TearDown() override {
    FreeAllHierarchyStores();
    KitHivePlayTest::TearDown();
  }
  // Looks at every behaviour type, because the lever is no Vorrak and the sleeper is not one yet
  // when it is looked up.
  static StrategyBlock* Named(const char* name) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb->NameText && std::string(sb->NameText) == name) return sb;
    }
    return nullptr;
  }
};

TEST_F(KitHiveVorraks, TheVaultThePatrolAndTheSleeperWhomTheLeverWakes) {
  StrategyBlock* vault = Named("vault_vorrak");
  // The status is checked along with the block, since the lines below read through it.
  ASSERT_TRUE(vault && Vorrak_Status(vault));
  EXPECT_EQ(Vorrak_Status(vault)->Level, 2);
  EXPECT_EQ(Vorrak_Status(vault)->Weapon->Id, 2);
  EXPECT_EQ(Vorrak_Status(vault)->SecondaryWeapon, 3);
  EXPECT_EQ(vault->containingModule, Kit(kit_hive::Vault));
  StrategyBlock* patrol = Named("patrol_vorrak");
  ASSERT_TRUE(patrol && Vorrak_Status(patrol));
  EXPECT_EQ(Vorrak_Status(patrol)->Weapon->Id, 0);
  EXPECT_EQ(Vorrak_Status(patrol)->State, VorrakState_Pathfinding);
  EXPECT_EQ(Vorrak_Status(patrol)->PathId, kit_hive::PatrolPath);
  StrategyBlock* sleeper = Named("lair_vorrak");
  ASSERT_TRUE(sleeper);
  // Until it is woken the sleeper's block has type 62 and not a Vorrak's behaviour, so its status
  // is not read here.
  EXPECT_EQ(sleeper->BehaviourType, 62);
  StrategyBlock* lever = Named("vorrlvr");
  ASSERT_TRUE(lever);
  Behaviour_SendRequest(lever, 1, player_);
  // Stops at the first frame in which the type changes, or gives up after 60. The same block turns
  // into the Vorrak, so the pointer stays good and its status can be read next.
  for (int i = 0; i < 60 && sleeper->BehaviourType == 62; ++i) Frame();
  ASSERT_TRUE(Vorrak_Status(sleeper));
  EXPECT_EQ(Vorrak_Status(sleeper)->Weapon->Id, 1);
  // Play runs on for 60 more frames with the sleeper awake; the vault's Vorrak must then still
  // have its status or have passed to type 57.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_TRUE(Vorrak_Status(vault) || vault->BehaviourType == 57);
}

}  // namespace
