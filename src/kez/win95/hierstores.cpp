#include "kez/win95/hierstores.h"

int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan) {
  // stand-in
  return 1;
}

void HierarchyStore_DestroyForHandle(LofHandle* handle) {
  // stand-in
}

#include <strings.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/objchunks.h"
#include "kez/hmodel.h"
#include "kez/win95/shapeload.h"

namespace {

// One loaded file's hierarchies, with everything their templates point into.
struct StandInStore {
  std::string fileName;
  std::vector<std::pair<std::string, HModelSectionTemplate*>> hierarchies;
  std::vector<std::unique_ptr<HModelSectionTemplate>> templates;
  std::vector<std::unique_ptr<std::vector<HModelSectionTemplate*>>> children;
  std::vector<std::unique_ptr<std::vector<HModelSequence>>> sequences;
  std::vector<std::unique_ptr<std::vector<HModelKeyframe>>> keyframes;
  std::vector<std::unique_ptr<std::string>> names;
};

std::vector<std::unique_ptr<StandInStore>> Stores;

char* Keep(StandInStore& store, const std::string& text) {
  store.names.push_back(std::make_unique<std::string>(text));
  return store.names.back()->data();
}

// The keyframes of one sequence from its frames.
HModelKeyframe* BuildKeyframes(StandInStore& store, const std::vector<ChunkKeyframe>& frames, HModelKeyframe** last) {
  if (frames.empty()) return nullptr;
  store.keyframes.push_back(std::make_unique<std::vector<HModelKeyframe>>(frames.size()));
  std::vector<HModelKeyframe>& keys = *store.keyframes.back();
  for (size_t i = 0; i < frames.size(); ++i) {
    const ChunkKeyframe& f = frames[i];
    HModelKeyframe& k = keys[i];
    const Vector position{f.x, f.y, f.z};
    HModel_PackKeyframeOffset(&k, &position);
    const Quat q{(Fixed)(f.qw * 65536), (Fixed)-(f.qx * 65536), (Fixed)-(f.qy * 65536), (Fixed)-(f.qz * 65536)};
    int16_t packed[4];
    Quat_PackToKeyframe(&q, packed);
    k.QX = packed[0], k.QY = packed[1], k.QZ = packed[2], k.QW = packed[3];
    const int32_t end = i + 1 < frames.size() ? frames[i + 1].time : 65536;
    const int32_t duration = end - f.time;
    k.Duration = (uint16_t)(duration >= 0xFFFF ? 0xFFFF : (duration < 0 ? 0 : duration));
    const uint32_t value = (uint32_t)f.flags & 0xFFFFFF;
    if (value && f.flags > 0) {
      k.Flags |= KeyframeFlag_Events;
      k.FrameFlags = value;
    }
    k.Next = i + 1 < frames.size() ? &keys[i + 1] : (k.Duration <= 6 ? &k : &keys[0]);
  }
  keys.back().Flags |= KeyframeFlag_Last;
  *last = &keys.back();
  return &keys.front();
}

HModelSectionTemplate* BuildSection(StandInStore& store, Object_Hierarchy_Chunk* section,
                                    const std::map<int32_t, Fixed>& lengths, const std::string& hierarchy) {
  store.templates.push_back(std::make_unique<HModelSectionTemplate>());
  HModelSectionTemplate* t = store.templates.back().get();
  t->ShapeIndex = -1;
  Object_Hierarchy_Data_Chunk* data = section->GetData();
  if (data && !data->object_name.empty()) {
    t->SectionName = Keep(store, data->object_name);
    t->ShapeName = t->SectionName;
  }
  t->HierarchyName = Keep(store, hierarchy);
  t->FileName = Keep(store, store.fileName);
  store.sequences.push_back(std::make_unique<std::vector<HModelSequence>>());
  std::vector<HModelSequence>& seqs = *store.sequences.back();
  if (auto* all = static_cast<Chunk_With_Children*>(section->FindChild("OBANSEQS"))) {
    List<Chunk*> list;
    static_cast<Object_Animation_Sequences_Chunk*>(all)->ListSequences(list);
    for (int i = 0; i < list.Count(); ++i) {
      auto* seq = static_cast<Object_Animation_Sequence_Chunk*>(list.At(i));
      Object_Animation_Sequence_Header_Chunk* header = seq->GetHeader();
      if (!header) continue;
      List<Object_Animation_Sequence_Frame_Chunk*> frames;
      seq->ListFrames(frames);
      std::vector<ChunkKeyframe> keys(frames.Count());
      for (int f = 0; f < frames.Count(); ++f) {
        const int32_t at = frames.At(f)->frame_number;
        if (at >= 0 && at < frames.Count()) keys[at] = frames.At(f)->frame;
      }
      HModelSequence s{HModel_SequenceKey(header->sequence_type, header->sub_sequence), nullptr, nullptr, 0};
      auto length = lengths.find(s.Key);
      s.Length = length == lengths.end() ? 0 : length->second;
      s.FirstKeyframe = BuildKeyframes(store, keys, &s.LastKeyframe);
      if (s.FirstKeyframe) seqs.push_back(s);
    }
  }
  t->NumSequences = (int32_t)seqs.size();
  t->Sequences = seqs.empty() ? nullptr : seqs.data();
  List<Object_Hierarchy_Chunk*> kids;
  section->ListChildHierarchies(kids);
  store.children.push_back(std::make_unique<std::vector<HModelSectionTemplate*>>());
  std::vector<HModelSectionTemplate*>& children = *store.children.back();
  for (int i = 0; i < kids.Count(); ++i) children.push_back(BuildSection(store, kids.At(i), lengths, hierarchy));
  children.push_back(nullptr);
  t->Children = kids.Count() ? children.data() : nullptr;
  return t;
}

}  // namespace

HModelSectionTemplate* GetHierarchyByName(const char* fileName, const char* hierarchyName) {
  // stand-in: the stores of the stand-in loader.
  if (!fileName || !hierarchyName) return nullptr;
  for (const auto& store : Stores) {
    if (strcasecmp(store->fileName.c_str(), fileName) != 0) continue;
    for (const auto& [name, root] : store->hierarchies)
      if (name == hierarchyName) return root;
  }
  return nullptr;
}

ShapeReplacement* FindReplacedShapeDetails(const char* fileName, int collectionIndex, const char* sectionName) {
  // stand-in: the stand-in stores hold no shape sets.
  return nullptr;
}

void FreeAllHierarchyStores() {
  // stand-in
  Stores.clear();
}

int LoadHierarchyFileChunk(File_Chunk* file) {
  // stand-in: until the copy of LOF files into the engine loads hierarchy
  // files, this loads the shapes of the file's objects and its hierarchies
  // (sequence frames only; no sounds, shape sets or reference frames).
  if (!file) return 0;
  auto* env = static_cast<Chunk_With_Children*>(file->FindChild("ULVENVDT"));
  auto* lofName = env ? static_cast<LOF_Name_Chunk*>(env->FindChild("LOFFNAME")) : nullptr;
  if (!lofName) return 0;
  auto store = std::make_unique<StandInStore>();
  store->fileName = lofName->name;
  List<Object_Chunk*> objects;
  file->ListObjects(objects);
  for (int i = 0; i < objects.Count(); ++i)
    if (Shape_Chunk* shape = objects.At(i)->GetShape()) load_lof_shape(nullptr, shape, 0, nullptr);
  List<Chunk*> tops;
  file->ListChildren("OBJCHIER", tops);
  for (int i = 0; i < tops.Count(); ++i) {
    auto* top = static_cast<Object_Hierarchy_Chunk*>(tops.At(i));
    List<Object_Hierarchy_Chunk*> sections;
    top->ListChildHierarchies(sections);
    if (!sections.Count()) continue;
    Object_Hierarchy_Name_Chunk* nameChunk = top->GetNameChunk();
    const std::string name = nameChunk ? nameChunk->hierarchy_name : "Template";
    // The root's sequence times give every section's sequence its length.
    std::map<int32_t, Fixed> lengths;
    if (auto* seqs = static_cast<Object_Animation_Sequences_Chunk*>(sections.At(0)->FindChild("OBANSEQS"))) {
      List<Chunk*> list;
      seqs->ListSequences(list);
      for (int s = 0; s < list.Count(); ++s) {
        auto* seq = static_cast<Object_Animation_Sequence_Chunk*>(list.At(s));
        if (Object_Animation_Sequence_Header_Chunk* header = seq->GetHeader())
          lengths[HModel_SequenceKey(header->sequence_type, header->sub_sequence)] =
              (Fixed)((int64_t)seq->GetTime() * 65536 / 1000);
      }
    }
    if (lengths.empty()) continue;
    HModelSectionTemplate* root = BuildSection(*store, sections.At(0), lengths, name);
    root->Flags |= HTemplateFlag_Root;
    HModel_PrepareTemplate(root, store->fileName.c_str());
    store->hierarchies.emplace_back(name, root);
  }
  if (store->hierarchies.empty()) return 0;
  Stores.push_back(std::move(store));
  return 1;
}
