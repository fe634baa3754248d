// Model save blocks 5 to 9 on arbitrary bytes, taken as a stream of save
// blocks and loaded into a controller attached to a small in-memory model
// (file "fuzz", hierarchy "model": root, arm with a hand, leg). Whatever the
// sizes, counts, indices and names say, the loaders keep within each block
// and the section's rings, and the tree stays a tree.
#include <cstdint>
#include <vector>

#include "kez/hmodel.h"
#include "kez/hmodel_save.h"
#include "kez/savegame.h"

namespace {

struct Model {
  HModelKeyframe keys[4][2]{};
  HModelSequence sequences[4]{};
  HModelSectionTemplate templates[4]{};
  HModelSectionTemplate* rootChildren[3]{&templates[1], &templates[3], nullptr};
  HModelSectionTemplate* armChildren[2]{&templates[2], nullptr};
  char names[4][8] = {"root", "arm", "hand", "leg"};
  char hierarchy[8] = "model";
  char file[8] = "fuzz";

  Model() {
    for (int i = 0; i < 4; ++i) {
      HModelKeyframe* k = keys[i];
      k[0] = {0, 0, 0, 0, 0, 0, 0x4000, 32768, &k[1], 2, 0, 0, nullptr};
      k[1] = {0, 10, 0, 0, 0, 0, 0x4000, 32768, &k[0], 2, KeyframeFlag_Last, 0, nullptr};
      sequences[i] = {HModel_SequenceKey(5, 0), &k[0], &k[1], 65536};
      HModelSectionTemplate& t = templates[i];
      t.ShapeIndex = -1;
      t.SectionName = names[i];
      t.HierarchyName = hierarchy;
      t.FileName = file;
      t.NumSequences = 1;
      t.Sequences = &sequences[i];
      t.Damage = {10, 5, 0, 1};
    }
    templates[0].Children = rootChildren;
    templates[1].Children = armChildren;
    // Depth first: root 0, arm 1, hand 2, leg 3.
    for (int i = 0; i < 4; ++i) templates[i].SectionId = i;
  }
};

void Check(const HModelSection* s, const HModelSection* parent, int depth) {
  if (depth > 4 || s->Parent != parent || s->NumDecals < 0 || s->NumDecals > SectionDecalRing ||
      s->NextDecal < 0 || s->NextDecal >= SectionDecalRing)
    __builtin_trap();
  const HModelSection* prev = nullptr;
  for (const HModelSection* c = s->FirstChild; c; c = c->NextSibling) {
    if (c->PrevSibling != prev) __builtin_trap();
    Check(c, s, depth + 1);
    prev = c;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Model model;
  // A copy of the exact size, so a read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  HModelController controller{};
  HModel_Attach(&controller, &model.templates[0]);
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  for (;;) {
    const size_t left = SaveLoad_Remaining();
    if (const uint8_t* block = SaveBlock_TakeNext(HModelBlock_Controller)) {
      HModel_LoadState(block, &controller);
    } else if (const uint8_t* delta = SaveBlock_TakeNext(HModelBlock_Delta)) {
      HModel_LoadDeltaBlock(delta, &controller);
    } else {
      HModel_LoadSectionBlocks(controller.SectionRoot);
      if (SaveLoad_Remaining() == left && !SaveBlock_TakeNext(HModelBlock_Decals) &&
          !SaveBlock_TakeNext(HModelBlock_Tween))
        break;
    }
    if (SaveLoad_Remaining() == left) break;
  }
  SaveLoad_SetBuffer(nullptr, 0);
  if (!controller.SectionRoot) __builtin_trap();
  Check(controller.SectionRoot, nullptr, 0);
  // What was loaded must write back.
  SaveBuffer_Empty();
  HModel_WriteSaveBlocks(&controller);
  SaveBuffer_Empty();
  HModel_Release(&controller);
  return 0;
}
