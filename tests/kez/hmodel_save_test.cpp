// Model save blocks: their layouts, round trips onto a freshly attached
// model, severed pieces, reordered children and the rejection of bad blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "kez/hmodel_save.h"
#include "kez/hmodel_surgery.h"
#include "kez/savegame.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "win95/levelpool.h"
#include "le_bytes.h"

using namespace kez_test;

namespace {

using kez_test::I32At;
// Writes v low byte first, the order the blocks use, so 75 becomes 4B 00 00 00. The cast to
// unsigned keeps the shift well defined for negative values.
void PutI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)((uint32_t)v >> (8 * i));
}

// A block opens with its type and size, four bytes each, and the size counts those eight bytes.
struct Block {
  int32_t type;
  size_t at;  // offset in the saved bytes
  int32_t size;
};

class ModelSave : public ::testing::Test {
 protected:
  ModelSave() : a(MarineSections()) { PrepareMarine(a); }
  // Load hands the reader a pointer into a vector that belongs to the test body and is gone by
  // now, so that pointer is dropped along with the saved bytes.
  ~ModelSave() override {
    SaveBuffer_Empty();
    SaveLoad_SetBuffer(nullptr, 0);
  }
  // The bytes are copied out because the save buffer is shared: the next Save empties it, and
  // several tests compare two saves.
  static std::vector<uint8_t> Save(HModelController* c) {
    SaveBuffer_Empty();
    HModel_WriteSaveBlocks(c);
    return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  }
  static std::vector<Block> Blocks(const std::vector<uint8_t>& bytes) {
    std::vector<Block> out;
    for (size_t at = 0; at + 8 <= bytes.size();) {
      const int32_t size = I32At(&bytes[at + 4]);
      out.push_back({I32At(&bytes[at]), at, size});
      // A size under eight would not get past the block's own header, and 0 would keep the walk on
      // one spot for ever.
      if (size < 8) break;
      at += (size_t)size;
    }
    return out;
  }
  // Takes the controller block first; HModel_LoadState then reads the blocks after it from the
  // same buffer, so bytes must stay alive and keep its size meanwhile.
  static void Load(std::vector<uint8_t>& bytes, HModelController* c) {
    SaveLoad_SetBuffer(bytes.data(), bytes.size());
    HModel_LoadState(SaveBlock_TakeNext(HModelBlock_Controller), c);
  }
  // A model in the middle of things: playing the run, two deltas, decals
  // on the head and the left forearm tweening.
  static void Busy(AttachedModel& m) {
    HModelController& c = m.controller;
    HModel_SetSequence(&c, 5, 0, 3 * 65536);
    c.Timer = 40000;
    c.FrameStamp = 12;
    c.LastPosition = {1, 2, 3};
    c.KeyframeFlags = 1;
    c.AfterTweenType = 7;
    c.Flags |= HModelFlag_Looped | HModelFlag_NoBleeding;
    HModelDelta* aim = HModel_AddDeltaSequence(&c, "aim", 5, 0, 65536);
    aim->Timer = 300;
    aim->Flags |= DeltaFlag_Playing;
    HModel_AddDeltaSequence(&c, "breathe", 7, 0, 2 * 65536)->Timer = 9;
    HModelSection* head = m.Section("head");
    head->Keyframe = head->Sequence->FirstKeyframe->Next;
    head->LocalOffset = {0, -120, 0};
    head->Health = 1234;
    head->ReplacementSet = 0;
    head->NumDecals = 2;
    head->NextDecal = 2;
    head->Decals[0] = {3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {13, 14, 15}};
    head->Decals[1] = {5, {{-1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}, {13, 14, 15}};
    HModelSection* forearm = m.Section("Lforearm");
    forearm->TweenFlags = 1;
    forearm->TweenStartOffset = {5, 6, 7};
    forearm->TweenStartQuat = {65536, 0, 0, 0};
    forearm->TweenAngle = 300;
    forearm->TweenSpeed = 2 * 65536;
  }
  ModelTemplates a;
};

// One controller block and sixteen sections make 17, with block i holding id i - 1. A controller
// without a tree writes nothing, and neither does a null one.
TEST_F(ModelSave, AQuietModelWritesItsControllerAndOneSectionBlockPerSectionInIdOrder) {
  AttachedModel m(a.root());
  const std::vector<uint8_t> bytes = Save(&m.controller);
  const std::vector<Block> blocks = Blocks(bytes);
  ASSERT_EQ(blocks.size(), 17u);
  EXPECT_EQ(blocks[0].type, HModelBlock_Controller);
  for (size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].type, HModelBlock_Section);
    EXPECT_EQ(blocks[i].size, 168);
    EXPECT_EQ(I32At(&bytes[blocks[i].at + 8]), (int)i - 1);
  }
  HModelController none{};
  EXPECT_TRUE(Save(&none).empty());
  EXPECT_TRUE(Save(nullptr).empty());
}

TEST_F(ModelSave, BlocksKeepTheirLayouts) {
  AttachedModel m(a.root());
  Busy(m);
  const std::vector<uint8_t> bytes = Save(&m.controller);
  const std::vector<Block> blocks = Blocks(bytes);
  std::vector<int32_t> types;
  for (const Block& b : blocks) types.push_back(b.type);
  // Controller, two deltas in list order, pelvis..neck, head with its decals,
  // Lbicep, Lforearm with its tween, Lpalm, the right arm.
  std::vector<int32_t> expected{5, 9, 9};
  // Three blocks come before the sections, so the head, id 9, is block 12 with its decals in 13.
  // The decals push the left forearm, id 11, to block 15, with its tween in 16. The indices used
  // below rest on this.
  for (int i = 0; i < 16; ++i) {
    expected.push_back(6);
    if (i == 9) expected.push_back(7);
    if (i == 11) expected.push_back(8);
  }
  ASSERT_EQ(types, expected);

  const uint8_t* b5 = &bytes[0];
  const std::string h = MarineHierarchyName, f = MarineFileName;
  // The two names follow the 76 fixed bytes, each with its closing NUL, hence the two extra ones.
  EXPECT_EQ(I32At(b5 + 4), 76 + (int)h.size() + 1 + (int)f.size() + 1);
  EXPECT_EQ(I32At(b5 + 8), 76);
  EXPECT_EQ(I32At(b5 + 12), 3 * 65536);
  EXPECT_EQ(I32At(b5 + 20), 5);
  EXPECT_EQ(I32At(b5 + 28), 40000);
  EXPECT_EQ(I32At(b5 + 32), 12);
  EXPECT_EQ(I32At(b5 + 44), 3);
  EXPECT_EQ(I32At(b5 + 52), 7);
  EXPECT_EQ(I32At(b5 + 68), (int)(m.controller.Flags & 0x1FFF));
  EXPECT_NE(I32At(b5 + 68) & HModelFlag_NoBleeding, 0);
  EXPECT_EQ(I32At(b5 + 72), 0);
  EXPECT_EQ(std::string((const char*)b5 + 76), h);
  EXPECT_EQ(std::string((const char*)b5 + 76 + h.size() + 1), f);

  const uint8_t* b9 = &bytes[blocks[1].at];
  // 36 fixed bytes, seven letters and the NUL make 44. The list order puts breathe ahead of aim,
  // though it was added later.
  EXPECT_EQ(blocks[1].size, 37 + 7);
  EXPECT_EQ(I32At(b9 + 8), 9);
  EXPECT_EQ(I32At(b9 + 16), 7);
  EXPECT_EQ(I32At(b9 + 24), 2 * 65536);
  EXPECT_EQ(std::string((const char*)b9 + 36), "breathe");
  EXPECT_EQ(I32At(&bytes[blocks[2].at + 32]), DeltaFlag_Playing | DeltaFlag_Active);

  const uint8_t* head = &bytes[blocks[12].at];
  EXPECT_EQ(I32At(head + 8), 9);
  EXPECT_EQ(I32At(head + 12 + 4), -120) << "local offset y";
  EXPECT_EQ(I32At(head + 120), 1234);
  // A pointer would mean nothing in a save, so the sequence is written as its key and the keyframe
  // as the time at which it starts; loading finds the keyframe again from these.
  EXPECT_EQ(I32At(head + 156), HModel_SequenceKey(5, 0));
  EXPECT_EQ(I32At(head + 160), 32768) << "the second keyframe starts half way";
  const uint8_t* decals = &bytes[blocks[13].at];
  // The header, the count and the next index take 16 bytes. A decal is its kind, twelve
  // coordinates and three more values, 16 numbers or 64 bytes, so the second one's first
  // coordinate lies at 16 + 64 + 4.
  EXPECT_EQ(blocks[13].size, 16 + 2 * 64);
  EXPECT_EQ(I32At(decals + 8), 2);
  EXPECT_EQ(I32At(decals + 12), 2);
  EXPECT_EQ(I32At(decals + 16), 3);
  EXPECT_EQ(I32At(decals + 16 + 64 + 4), -1);
  const uint8_t* tween = &bytes[blocks[16].at];
  EXPECT_EQ(blocks[16].size, 92);
  EXPECT_EQ(I32At(tween + 8), 5);
  EXPECT_EQ(I32At(tween + 44), 65536);
  EXPECT_EQ(I32At(tween + 76), 300);
  EXPECT_EQ(I32At(tween + 84), 2 * 65536);
  EXPECT_EQ(I32At(tween + 88), 1);
}

TEST_F(ModelSave, AModelRoundTripsByteForByteOntoAFreshAttach) {
  AttachedModel m(a.root());
  Busy(m);
  std::vector<uint8_t> first = Save(&m.controller);
  AttachedModel fresh(a.root());
  Load(first, &fresh.controller);
  EXPECT_EQ(SaveLoad_Remaining(), 0u);
  // Saving the loaded model again compares everything the blocks hold in one go; the pointer check
  // below shows that the keyframe was found in the templates.
  EXPECT_EQ(Save(&fresh.controller), first);
  EXPECT_EQ(fresh.Section("head")->Keyframe, a.keyframe(9, 1, 1));
  EXPECT_EQ(HModel_FindDeltaSequence(&fresh.controller, "aim")->Timer, 300);
}

TEST_F(ModelSave, ChildrenOutOfIdOrderAreWrittenInOrderAndRelinked) {
  AttachedModel m(a.root());
  // A regrown section becomes its parent's first child, ahead of lower ids.
  HModelSection* chest = m.Section("chest");
  HModel_RemoveSection(m.Section("Rbicep"));
  HModel_SwapShapeSet(nullptr, &m.controller, a.root(), 0, 0, 1);
  ASSERT_EQ(chest->FirstChild->Template->SectionName, std::string("Rbicep"));
  // Saving does more than write in id order: it relinks the live children too, which the loop
  // below sees on the same model. Rbicep moves from first to last, and both sibling links must
  // agree.
  std::vector<uint8_t> bytes = Save(&m.controller);
  std::vector<int32_t> ids;
  for (const Block& b : Blocks(bytes))
    if (b.type == HModelBlock_Section) ids.push_back(I32At(&bytes[b.at + 8]));
  std::vector<int32_t> ascending(16);
  for (int i = 0; i < 16; ++i) ascending[i] = i;
  EXPECT_EQ(ids, ascending);
  std::vector<std::string> order;
  for (HModelSection* c = chest->FirstChild; c; c = c->NextSibling) {
    order.push_back(c->Template->SectionName);
    if (c->NextSibling) EXPECT_EQ(c->NextSibling->PrevSibling, c);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"neck", "Lbicep", "Rbicep"}));
  EXPECT_EQ(chest->FirstChild->PrevSibling, nullptr);
}

// Detaching the bicep leaves a stump in the body, with both 0xC bits set and no children. No
// blocks are written for the forearm and palm, so loading removes them from the fresh model.
TEST_F(ModelSave, ACutOffSectionComesBackWithoutItsLostChildren) {
  AttachedModel m(a.root());
  HModel_SetSequence(&m.controller, 7, 0, 65536);
  HModelController piece{};
  HModel_DetachSubtree(&piece, m.Section("Lbicep"));
  HModel_Release(&piece);
  std::vector<uint8_t> bytes = Save(&m.controller);
  AttachedModel fresh(a.root());
  Load(bytes, &fresh.controller);
  EXPECT_EQ(fresh.Section("Lforearm"), nullptr);
  EXPECT_EQ(fresh.Section("Lpalm"), nullptr);
  HModelSection* stump = fresh.Section("Lbicep");
  ASSERT_NE(stump, nullptr);
  EXPECT_EQ(stump->Flags & 0xC, 0xCu);
  EXPECT_EQ(stump->FirstChild, nullptr);
  EXPECT_EQ(Save(&fresh.controller), bytes);
}

// Blocks are matched to sections by id. Without the chest the save ends at id 6, so the fresh
// model loses its chest. A full save loaded onto a model with no left thigh has blocks that
// nothing takes, and these must be read past until the buffer is empty.
TEST_F(ModelSave, SuperfluousBlocksAreSkippedAndMissingOnesRemoveTheirSections) {
  AttachedModel small(a.root());
  HModel_RemoveSection(small.Section("chest"));
  std::vector<uint8_t> bytes = Save(&small.controller);  // pelvis and legs: ids 0..6
  AttachedModel m(a.root());
  Load(bytes, &m.controller);
  EXPECT_EQ(m.Section("chest"), nullptr) << "no block: removed";
  EXPECT_NE(m.Section("Rfoot"), nullptr);

  AttachedModel whole(a.root());
  std::vector<uint8_t> full = Save(&whole.controller);
  AttachedModel legless(a.root());
  HModel_RemoveSection(legless.Section("Lthigh"));
  Load(full, &legless.controller);
  EXPECT_EQ(SaveLoad_Remaining(), 0u) << "the blocks of the missing leg are skipped";
  EXPECT_NE(legless.Section("Rfoot"), nullptr);

  // Blocks that start below the root's id: the walk removes what has no
  // block but keeps the root, so the controller still has a tree.
  HModelController limb{};
  HModel_DetachSubtree(&limb, whole.Section("Lforearm"));
  std::vector<uint8_t> limbBytes = Save(&limb);
  HModel_Release(&limb);
  AttachedModel target(a.root());
  SaveLoad_SetBuffer(limbBytes.data(), limbBytes.size());
  // The controller block is taken but not applied, so the limb's blocks meet the whole model's
  // tree. HModel_LoadState would move the model onto the limb's own template.
  ASSERT_NE(SaveBlock_TakeNext(HModelBlock_Controller), nullptr);
  HModel_LoadSectionBlocks(target.controller.SectionRoot);
  ASSERT_NE(target.controller.SectionRoot, nullptr);
  EXPECT_EQ(target.controller.SectionRoot->FirstChild, nullptr);
  EXPECT_EQ(SaveLoad_Remaining(), 0u);
}

TEST_F(ModelSave, ASeveredLimbRestoresOnItsSubtreeTemplateById) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  const std::string file = kez_test::ReadFile(dir / "kez_huds/hnpcmarine.lof");
  ShapeList_Init();
  {
    File_Chunk chunks(file.data(), file.size());
    ASSERT_EQ(LoadHierarchyFileChunk(&chunks), 1);
  }
  HModelSectionTemplate* marine = GetHierarchyByName(MarineFileName, MarineHierarchyName);
  ASSERT_NE(marine, nullptr);
  HModelSectionTemplate* forearmTemplate = HModel_FindTemplateByName(marine, "Lforearm");
  ASSERT_NE(forearmTemplate, nullptr);
  // The bytes outlive the whole model, which is gone at the end of the scope, so the restore has
  // just the blocks and the templates to work from.
  std::vector<uint8_t> bytes;
  {
    AttachedModel whole(marine);
    HModelController limb{};
    HModel_DetachSubtree(&limb, HModel_FindSectionByName(whole.controller.SectionRoot, "Lforearm"));
    bytes = Save(&limb);
    HModel_Release(&limb);
  }
  AttachedModel restored(marine);
  Load(bytes, &restored.controller);
  // The model was attached as a whole marine. Loading a save whose root is the forearm has to
  // rebuild it on that part of the template tree, so the palm exists and the pelvis does not.
  EXPECT_EQ(restored.controller.TemplateRoot, forearmTemplate);
  ASSERT_NE(restored.controller.SectionRoot, nullptr);
  EXPECT_EQ(restored.controller.SectionRoot->Template, forearmTemplate);
  EXPECT_NE(restored.controller.SectionRoot->Flags & HSectionFlag_Severed, 0u);
  EXPECT_NE(restored.Section("Lpalm"), nullptr);
  EXPECT_EQ(restored.Section("pelvis"), nullptr);
  // The sections point at templates from the hierarchy stores, so the model is released before the
  // stores are freed. Its destructor would come too late, as it runs after these calls.
  HModel_Release(&restored.controller);
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

TEST_F(ModelSave, MalformedBlocksLeaveTheModelAsItWas) {
  AttachedModel m(a.root());
  Busy(m);
  const std::vector<uint8_t> good = Save(&m.controller);
  const std::vector<Block> blocks = Blocks(good);
  const size_t delta = blocks[1].at, decals = blocks[13].at, tween = blocks[16].at;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Copies the good bytes and overwrites one number, so a case made this way has a single bad
  // value.
  auto with = [&](const char* what, size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    PutI32(b, at, v);
    cases.push_back({what, b});
  };
  with("block 5 fixed size 75", 8, 75);
  {
    std::vector<uint8_t> b = good;  // the file name's NUL becomes a letter
    b[blocks[0].size - 1] = 'x';
    cases.push_back({"block 5 unterminated name", b});
  }
  with("block 7 count 17", decals + 8, 17);
  with("block 7 next index 16", decals + 12, 16);
  with("block 7 kind 10", decals + 16, 10);
  {
    std::vector<uint8_t> b = good;  // the delta one byte short: its name loses its NUL
    b.erase(b.begin() + (long)(delta + blocks[1].size - 1));
    // The size is lowered along with the bytes, so the blocks after this one are still found and
    // just this delta is bad.
    PutI32(b, delta + 4, blocks[1].size - 1);
    cases.push_back({"block 9 one byte short", b});
  }
  {
    std::vector<uint8_t> b = good;  // a tween of 88 bytes
    b.erase(b.begin() + (long)(tween + 88), b.begin() + (long)(tween + 92));
    PutI32(b, tween + 4, 88);
    cases.push_back({"block 8 of 88 bytes", b});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    AttachedModel fresh(a.root());
    const std::vector<uint8_t> before = Save(&fresh.controller);
    Load(c.bytes, &fresh.controller);
    const std::string what = c.what;
    HModelSection* head = fresh.Section("head");
    HModelSection* forearm = fresh.Section("Lforearm");
    // How much is lost depends on the block. A bad controller block stops the load before the
    // model changes. A bad decal or delta block loses its own content while others still load, as
    // the head's health and the aim delta show, and a bad tween leaves the forearm without one.
    if (what.rfind("block 5", 0) == 0) {
      EXPECT_EQ(Save(&fresh.controller), before);
    } else if (what.rfind("block 7", 0) == 0) {
      EXPECT_EQ(head->NumDecals, 0);
      EXPECT_EQ(head->NextDecal, 0);
      EXPECT_EQ(head->Health, 1234) << "the section block itself is taken";
    } else if (what.rfind("block 9", 0) == 0) {
      EXPECT_EQ(HModel_FindDeltaSequence(&fresh.controller, "breathe"), nullptr);
      EXPECT_NE(HModel_FindDeltaSequence(&fresh.controller, "aim"), nullptr);
    } else {
      EXPECT_EQ(forearm->TweenFlags & 1, 0);
      EXPECT_EQ(forearm->TweenAngle, 0);
    }
  }
}

}  // namespace
