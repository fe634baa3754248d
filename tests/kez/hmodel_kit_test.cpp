// The kit's marine model file through the model-file loader: its sections
// match their section damage rows, and it carries the standing and running
// sequences with the footstep flag.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/objchunks.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "test_support.h"
#include "win95/levelpool.h"

namespace {

void Collect(HModelSectionTemplate* t, std::vector<HModelSectionTemplate*>& out) {
  out.push_back(t);
  for (HModelSectionTemplate** c = t->Children; c && *c; ++c) Collect(*c, out);
}

TEST(KitMarine, LoadsWithItsTableRowsSequencesAndFootstep) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  const std::string bytes = kez_test::ReadFile(dir / "kez_huds/hnpcmarine.lof");
  ShapeList_Init();
  {
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(file.error_code, 0);
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
  }
  EXPECT_EQ(GetHierarchyByName("HNPCMARINE", "marine with assault rifle"),
            GetHierarchyByName("hnpcmarine", "marine with assault rifle"));
  EXPECT_EQ(GetHierarchyByName("hnpcmarine", "Marine with assault rifle"), nullptr);
  HModelSectionTemplate* root = GetHierarchyByName("hnpcmarine", "marine with assault rifle");
  ASSERT_NE(root, nullptr);
  std::vector<HModelSectionTemplate*> sections;
  Collect(root, sections);
  ASSERT_EQ(sections.size(), 16u);
  std::set<std::string> names;
  int footsteps = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    HModelSectionTemplate* t = sections[i];
    SCOPED_TRACE(t->SectionName);
    names.insert(t->SectionName);
    EXPECT_EQ(t->SectionId, (int)i);
    const SectionDamageTemplate* row = SectionDamageTable_Find("hnpcmarine", t->SectionName, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(t->Damage.Health, row->Health);
    EXPECT_EQ(t->Flags & ~HTemplateFlag_Root, row->Flags);
    ASSERT_NE(t->Shape, nullptr);
    EXPECT_EQ(GetShapeListEntry(get_shape_index_by_name(t->SectionName)), t->Shape);
    EXPECT_TRUE(HModel_TemplateHasSequence(t, 7, 0));
    EXPECT_TRUE(HModel_TemplateHasSequence(t, 5, 0));
    for (int s = 0; s < t->NumSequences; ++s)
      for (HModelKeyframe* k = t->Sequences[s].FirstKeyframe; k; k = k->Next) {
        if (k->Flags & KeyframeFlag_Events) footsteps += k->FrameFlags == 1;
        if (k->Flags & KeyframeFlag_Last) break;
      }
  }
  EXPECT_EQ(footsteps, 1);
  EXPECT_EQ(root->Flags & HTemplateFlag_Root, HTemplateFlag_Root);
  for (const char* end : {"Lfoot", "Rfoot", "Lpalm", "Rpalm", "head"}) EXPECT_TRUE(names.count(end)) << end;
  EXPECT_EQ(HModel_FindSequence(5, 0, root)->Length, 800 * 65536 / 1000);
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

TEST(KitMarine, CarriesAHelmetedSetAndCollectionForTheHead) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  const std::string bytes = kez_test::ReadFile(dir / "kez_huds/hnpcmarine.lof");
  File_Chunk file(bytes.data(), bytes.size());
  ASSERT_EQ(file.error_code, 0);
  auto* set = dynamic_cast<Object_Hierarchy_Alternate_Shape_Set_Chunk*>(file.FindChild("OBHALTSH"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->set_number, 1);
  ASSERT_EQ(set->replaced_shapes.size(), 1u);
  EXPECT_EQ(set->replaced_shapes[0].section_name, "head");
  EXPECT_EQ(set->replaced_shapes[0].replacing_object_name, "helmet");
  auto* collection = dynamic_cast<Hierarchy_Shape_Set_Collection_Chunk*>(file.FindChild("HSETCOLL"));
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->collection_number, 1);
  EXPECT_EQ(collection->set_numbers, std::vector<int32_t>{1});
  List<Object_Chunk*> objects;
  file.ListObjects(objects);
  bool helmet = false;
  for (int i = 0; i < objects.Count(); ++i) helmet |= std::string(objects.At(i)->record.name) == "helmet";
  EXPECT_TRUE(helmet) << "the replacement shape's object";
}

}  // namespace
