// The kit's Vorrak and Ozrak HUD weapon files through the model-file loader:
// every hierarchy the weapon rows and functions name, the sections the
// functions look up, the sequences they play and the keyframe marks they act on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapenames.h"
#include "test_support.h"
#include "win95/levelpool.h"

namespace {

// The frame flags of every keyframe of the root's sequence, in order.
std::vector<uint32_t> Marks(HModelSectionTemplate* root, int type, int sub) {
  std::vector<uint32_t> marks;
  HModelSequence* s = HModel_FindSequence(type, sub, root);
  if (!s || !s->FirstKeyframe) return marks;
  for (HModelKeyframe* k = s->FirstKeyframe; k; k = k->Next) {
    marks.push_back(k->FrameFlags);
    if (k->Flags & KeyframeFlag_Last) break;
  }
  return marks;
}

TEST(KitAlienHuds, EveryHierarchyCarriesItsSectionsSequencesAndMarks) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  ShapeList_Init();
  for (const char* path : {"kez_huds/vorr_hud.lof", "kez_huds/ozrak_hud.lof"}) {
    const std::string bytes = kez_test::ReadFile(dir / path);
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(file.error_code, 0) << path;
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1) << path;
    // The tree is ours and goes at the end of this block.
    EXPECT_NE(EnvironmentFileChunk, &file) << path;
  }
  struct Case {
    const char* file;
    const char* hierarchy;
    int type;
    std::vector<int> subsequences;
    std::vector<const char*> sections;
  } cases[] = {
      {"vorr_HUD", "Template", 9, {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15}, {"Camera Root", "Dum bar display"}},
      {"vorr_HUD", "wrist blade", 9, {2, 3, 10, 11}, {"Camera Root", "Dum bar display"}},
      {"vorr_HUD", "wrist display", 9, {2, 3}, {"Camera Root", "Dum bar display"}},
      {"vorr_HUD", "pistol", 9, {0, 2, 3, 4}, {"Camera Root", "dum flash"}},
      {"vorr_HUD", "Speargun", 9, {0, 2, 3, 4, 6}, {"Camera Root", "dum flash"}},
      {"vorr_HUD", "disk", 9, {0, 2, 3, 4}, {"Camera Root", "disk"}},
      {"vorr_HUD", "staff", 9, {0, 1, 2, 3, 4, 8}, {"Camera Root", "Staff ROOT", "Staff R blade", "Staff L blade"}},
      {"ozrak_HUD", "claws", 20, {0, 1, 2, 3, 4, 5, 9, 10}, {"Camera Root"}},
      {"ozrak_HUD", "tail", 20, {6, 7, 8, 11, 12}, {"Camera Root"}},
      {"ozrak_HUD", "eat", 20, {13}, {"Camera Root"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hierarchy);
    HModelSectionTemplate* root = GetHierarchyByName(c.file, c.hierarchy);
    ASSERT_NE(root, nullptr);
    for (int sub : c.subsequences) EXPECT_TRUE(HModel_TemplateHasSequence(root, c.type, sub)) << sub;
    for (const char* name : c.sections) EXPECT_NE(HModel_SearchTemplateByName(root, name), nullptr) << name;
  }
  // The HUD shapes the weapon rows name.
  for (const char* shape : {"Shell", "claw"}) EXPECT_GE(get_shape_index_by_name(shape), 0) << shape;

  struct Mark {
    const char* file;
    const char* hierarchy;
    int type, sub;
    std::vector<uint32_t> marks;
  } marks[] = {
      {"vorr_HUD", "Template", 9, 10, {0, 1, 2, 4, 8, 16, 32}},  // the wind-up's six stages
      {"vorr_HUD", "Template", 9, 5, {0, 1, 2}},                 // the heal's start and the heal
      {"vorr_HUD", "Template", 9, 14, {0, 1}},                   // a jab's strike
      {"vorr_HUD", "disk", 9, 4, {0, 1}},                        // the throw
      {"ozrak_HUD", "claws", 20, 4, {0, 1}},
      {"ozrak_HUD", "tail", 20, 8, {0, 1}},
      {"ozrak_HUD", "tail", 20, 6, {0, 0}},
      {"ozrak_HUD", "eat", 20, 13, {0, 1, 2}},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(std::string(m.hierarchy) + " " + std::to_string(m.sub));
    EXPECT_EQ(Marks(GetHierarchyByName(m.file, m.hierarchy), m.type, m.sub), m.marks);
  }
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

}  // namespace
