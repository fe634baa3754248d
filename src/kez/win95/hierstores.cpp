/*
 * Turns the chunk tree of a loaded model file into a store of section templates, keyframe lists,
 * sounds and alternate shape sets, and answers lookups by file name. LoadHierarchyLofFile drives
 * the work: it loads the objects' shapes first and writes each slot back into its object, then
 * builds the store, whose sounds must exist before the keyframes that point at them. Hierarchies
 * follow, then shape sets and their collections. The steps share WorldScale, CurrentSoundDirectory
 * and the list of sequence lengths, so loads must not overlap. Templates, keyframes and
 * replacement arrays lie in the level pool, while the stores own their descriptors, set objects
 * and file name.
 */
#include "kez/win95/hierstores.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/soundchunks.h"
#include "engine/clip.h"
#include "engine/shapelist.h"
#include "kez/psndproj.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"
#include "platform/debugtext.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"
#include "win95/random.h"

// Stores in load order. Where two share a file name, FirstStoreNamed sees only the earlier one.
// The list owns its stores: they are deleted when unlinked.
List<Global_Hierarchy_Store*> HierarchyStores;
// Sequence lengths of the hierarchy being built. LoadHierarchies fills the list from the root
// section and empties it once the templates are made.
List<Hierarchy_ID_Time_Pair*> HierarchyIdTimePairs;

namespace {

constexpr int ObjectsPerMark = 16;
constexpr int MaxDetailLevels = 10;  // HIDEGDIS word 0 the full shape, words 1..9 the levels

// Sequence time in milliseconds as a length in Fixed seconds. The product
// is taken in 64 bits: in 32 it would overflow past 32767 ms.
Fixed MillisecondsToLength(int64_t ms) {
  // 1500 ms gives 98304, which is 1.5 in Fixed. Times too long for 32 bits are clamped rather than
  // wrapped.
  int64_t length = ms * 65536 / 1000;
  if (length > INT32_MAX) return INT32_MAX;
  if (length < INT32_MIN) return INT32_MIN;
  return Fixed(length);
}

// A sequence that claims no time at all plays for one second, as the model
// engine would play it; nothing downstream then divides by its length.
Fixed UsableLength(Fixed length) { return length > 0 ? length : 65536; }

// The tests run left to right and stop at a terminating zero, so short names are not read past
// their end. The character after L is not checked to be a digit here; BuildDetailTables does that.
bool IsDetailName(const char* name) { return name[0] == 'L' && name[1] && name[2] == '#'; }

// f is the part of the span already done, from 0 to 1: with start 20 and span 40, 0.5 sets
// position 40.
void Progress(int start, int span, double f) { LEVEL(LoadingBar_SetPosition)(int(start + span * f)); }

// Exact match, case included; of several objects with one name the first loaded is taken.
Object_ShapeNum_Pair* FindPairByName(const List<Object_ShapeNum_Pair*>& pairs, const std::string& name) {
  for (int i = 0; i < pairs.Count(); ++i)
    if (name == pairs.At(i)->Object->record.name) return pairs.At(i);
  return nullptr;
}

// The level-of-detail tables of the main shapes from the L?# objects.
void BuildDetailTables(const List<Object_ShapeNum_Pair*>& mainPairs, List<Object_ShapeNum_Pair*>& detailPairs,
                       LofHandle* handle) {
  int32_t distances[MaxDetailLevels];
  // The distances: with the environment data, else at the top of the file.
  auto* given = LofChildOf<Hierarchy_Degradation_Distance_Chunk>(handle->EnvironmentData, "HIDEGDIS");
  // Without a chunk the distances are 0, 10000, 20000 and so on up to 90000. A chunk with too few
  // words leaves 0 for the missing levels.
  if (!given) given = LofChildOf<Hierarchy_Degradation_Distance_Chunk>(handle->FileChunk, "HIDEGDIS");
  for (int d = 0; d < MaxDetailLevels; ++d)
    distances[d] = given ? (size_t(d) < given->distances.size() ? given->distances[size_t(d)] : 0) : d * 10000;
  for (int m = 0; m < mainPairs.Count(); ++m) {
    Object_ShapeNum_Pair* main = mainPairs.At(m);
    shapeheader* levels[MaxDetailLevels] = {};
    int supplied = 0;
    // d does not advance after a removal, because the next pair then moves into its place. Removed
    // pairs belong to this main shape alone: a later main shape of the same name finds none left.
    for (int d = 0; d < detailPairs.Count();) {
      Object_ShapeNum_Pair* pair = detailPairs.At(d);
      const char* name = pair->Object->record.name;
      // A detail name is a three-character prefix plus the main shape's name, so "L2#body" belongs
      // to "body". IsDetailName has made sure that three characters are there to skip.
      if (std::strcmp(name + 3, main->Object->record.name) != 0) {
        ++d;
        continue;
      }
      detailPairs.Remove(pair);
      // Prefixes such as "L0#" or "LX#" give no level; their pair is still taken out and deleted.
      if (name[1] >= '1' && name[1] <= '9') {
        levels[name[1] - '0'] = GetShapeListEntry(pair->ShapeIndex);
        ++supplied;
      }
      delete pair;
    }
    shapeheader* shape = GetShapeListEntry(main->ShapeIndex);
    if (!supplied || !shape) continue;
    auto* table = LevelPoolArray<ShapeDetailEntry>(supplied + 1);
    if (!table) continue;
    int n = 0;
    // Entries run from the highest level down to the full shape. With L2# and L5# and the default
    // distances the table holds level 5 at 50000, level 2 at 20000, then the full shape at 0.
    for (int level = MaxDetailLevels - 1; level >= 1; --level)
      if (levels[level]) table[n++] = {levels[level], distances[level], level == 9 ? 0 : 1};
    table[n] = {shape, distances[0], 1};
    shape->DetailTable = table;
    shape->NumDetailEntries = supplied + 1;
  }
}

// An empty texture list counts as no restriction, so the result is false even for the two known
// names. The caller may use the list only after a true result.
bool IsNpcFileWithTextures(const char* fileName, const List<int>** list) {
  if (!fileName) return false;
  if (strcasecmp(fileName, "hnpcmarine") == 0)
    *list = &MarineRandomTextures;
  else if (strcasecmp(fileName, "hnpc_civvie") == 0)
    *list = &CivilianRandomTextures;
  else
    return false;
  return (*list)->Count() > 0;
}

bool ListHolds(const List<int>& list, int value) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.At(i) == value) return true;
  return false;
}

// A store without a file name can never match and is passed over.
Global_Hierarchy_Store* FirstStoreNamed(const char* fileName) {
  if (!fileName) return nullptr;
  for (int i = 0; i < HierarchyStores.Count(); ++i) {
    Global_Hierarchy_Store* store = HierarchyStores.At(i);
    if (store->FileName && strcasecmp(store->FileName, fileName) == 0) return store;
  }
  return nullptr;
}

// The frames of one OBANSEQC, each at its own frame index; frames whose
// index lies outside the sequence or repeats an earlier one are left out.
std::vector<ChunkKeyframe> PlacedFrames(Object_Animation_Sequence_Chunk* seq) {
  List<Object_Animation_Sequence_Frame_Chunk*> frames;
  seq->ListFrames(frames);
  const int n = frames.Count();
  // One slot for each frame, filled by frame number. Gaps close up afterwards: three frames
  // numbered 0, 2, 2 give two frames, the one numbered 0 and the first one numbered 2.
  std::vector<const ChunkKeyframe*> slots(size_t(n), nullptr);
  for (int f = 0; f < n; ++f) {
    Object_Animation_Sequence_Frame_Chunk* frame = frames.At(f);
    if (frame->frame_number >= 0 && frame->frame_number < n && !slots[size_t(frame->frame_number)])
      slots[size_t(frame->frame_number)] = &frame->frame;
  }
  std::vector<ChunkKeyframe> out;
  for (const ChunkKeyframe* k : slots)
    if (k) out.push_back(*k);
  return out;
}

void PackQuat(HModelKeyframe* k, const Quat& q) {
  int16_t packed[4];
  Quat_PackToKeyframe(&q, packed);
  k->QX = packed[0], k->QY = packed[1], k->QZ = packed[2], k->QW = packed[3];
}

// 0.5 gives 32768. The lower clamp is -INT32_MAX and not INT32_MIN because BuildSequenceKeyframes
// negates three of the results, and INT32_MIN has no positive counterpart.
Fixed FloatToFixed(float f) {
  double v = double(f) * 65536.0;
  if (!(v > -INT32_MAX)) return -INT32_MAX;  // also NaN; stays negatable
  if (v >= INT32_MAX) return INT32_MAX;
  return Fixed(v);
}

// Stamps of a frame list made usable: within 0..65535 and never earlier
// than the frame before, so every duration is 0 or more and the durations
// of the sequence add up to at least 1.
std::vector<int32_t> UsableStamps(const ChunkKeyframe* frames, int count) {
  // Stamps 0, 30000, 20000, 70000 become 0, 30000, 30000, 65535. The durations made from them are
  // 30000, 0, 35535 and 1, which add up to 65536.
  std::vector<int32_t> stamps(static_cast<size_t>(count));
  int32_t floor = 0;
  for (int i = 0; i < count; ++i) {
    int32_t t = frames[i].time;
    if (t < floor) t = floor;
    if (t > 0xFFFF) t = 0xFFFF;
    stamps[size_t(i)] = floor = t;
  }
  return stamps;
}

}  // namespace

// ------------------------------------------------------------------ keyframes

HModelKeyframe* BuildSequenceKeyframes(Global_Hierarchy_Store* store, const ChunkKeyframe* frames, int count,
                                       HModelKeyframe** last) {
  *last = nullptr;
  // No frames, or no pool memory, gives null with *last null as well; the template builder then
  // leaves the sequence out.
  if (!frames || count <= 0) return nullptr;
  auto* keys = LevelPoolArray<HModelKeyframe>(count);
  if (!keys) return nullptr;
  const std::vector<int32_t> stamps = UsableStamps(frames, count);
  // Index of the frame the others are made relative to, -1 for none. If several frames are marked,
  // the last one counts.
  int reference = -1;
  for (int i = 0; i < count; ++i) {
    const ChunkKeyframe& f = frames[i];
    HModelKeyframe* k = &keys[i];
    // The flags word packs three things: bits 0 to 23 are the event value, bits 24 to 30 a sound
    // index, and bit 31 marks the reference frame. 0x83000005 means value 5, sound 3, reference
    // frame.
    const uint32_t word = uint32_t(f.flags);
    const uint32_t value = word & 0xFFFFFF;
    const int soundIndex = int((word >> 24) & 0x7F);
    HierarchySound* sound = nullptr;
    // Index 0 means no sound, so a sound stored at index 0 cannot be reached from a keyframe. An
    // index past the array, or one whose sound did not load, is treated as no sound.
    if (store && soundIndex >= 1 && soundIndex < store->NumSounds && store->Sounds &&
        store->Sounds[soundIndex].Sound)
      sound = &store->Sounds[soundIndex];
    // The keyframe points into the store's sound array instead of holding a copy, so that array
    // must stay in place as long as the keyframes are used.
    if (value || sound) {
      k->Flags |= KeyframeFlag_Events;
      k->FrameFlags = value;
      k->Sound = sound ? &sound->Play : nullptr;
    }
    if (f.flags < 0) reference = i;
    // WorldScale must still hold the file's scale here, or the offsets would not fit the scaled
    // shapes.
    const Vector position{TruncateToInt32(f.x * WorldScale), TruncateToInt32(f.y * WorldScale),
                          TruncateToInt32(f.z * WorldScale)};
    HModel_PackKeyframeOffset(k, &position);
    // Negating x, y and z while keeping w turns the file's rotation into its conjugate, the
    // opposite rotation for a unit quaternion.
    PackQuat(k, Quat{FloatToFixed(f.qw), -FloatToFixed(f.qx), -FloatToFixed(f.qy), -FloatToFixed(f.qz)});
    // Stamps divide a sequence into 65536 parts, and the last frame lasts until the end. A single
    // frame at 0 would need 65536, which the 16-bit field cannot hold, so 65535 is stored.
    const int32_t duration = i + 1 < count ? stamps[size_t(i) + 1] - stamps[size_t(i)] : 65536 - stamps[size_t(i)];
    k->Duration = uint16_t(duration >= 0xFFFF ? 0xFFFF : duration);
    k->Next = i + 1 < count ? &keys[i + 1] : nullptr;
  }
  HModelKeyframe* end = &keys[count - 1];
  end->Flags |= KeyframeFlag_Last;
  // A last frame of 6 parts or fewer points to itself and so holds the final pose; a longer one
  // leads back to the first frame. A last stamp of 65530 holds, 65529 loops.
  end->Next = end->Duration <= 6 ? end : &keys[0];

  // Keyframes relative to the reference frame: its position taken off and
  // its rotation undone (by its conjugate).
  if (reference >= 0) {
    Vector origin;
    Quat q;
    // Read out before the loop, which rewrites the reference keyframe too; reading it inside would
    // make the later frames relative to an already changed one.
    HModel_UnpackKeyframeOffset(&keys[reference], &origin);
    Quat_UnpackFromKeyframe(&keys[reference], &q);
    const Quat conjugate{q.w, -q.x, -q.y, -q.z};
    for (int i = 0; i < count; ++i) {
      HModelKeyframe* k = &keys[i];
      Vector p;
      HModel_UnpackKeyframeOffset(k, &p);
      p = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
      // The flag belongs to the old offset, which has been unpacked by now, and must not carry
      // over to the one packed next.
      k->Flags &= uint16_t(~KeyframeFlag_Packed);
      HModel_PackKeyframeOffset(k, &p);
      Quat r, out;
      Quat_UnpackFromKeyframe(k, &r);
      // The key's rotation is the left factor and the conjugate the right one. For the reference
      // frame itself the product is the identity, apart from rounding.
      Quat_Multiply(&r, &conjugate, &out);
      PackQuat(k, out);
    }
  }
  *last = end;
  return keys;
}

// ------------------------------------------------------------------ the store

Global_Hierarchy_Store::Global_Hierarchy_Store(LofHandle* handle) : File(handle) {
  // Without a LOFFNAME the file name stays unset, and the lookups by file name skip the store.
  Chunk_With_Children* env = handle ? handle->EnvironmentData : nullptr;
  if (auto* name = LofChildOf<LOF_Name_Chunk>(env, "LOFFNAME")) {
    FileName = new (std::nothrow) char[name->name.size() + 1];
    if (FileName) std::memcpy(FileName, name->name.c_str(), name->name.size() + 1);
  }
  List<Indexed_Sound_Chunk*> sounds;
  LofChildrenOf(handle ? handle->FileChunk : nullptr, "INDSOUND", sounds);
  // The array is sized by the highest index, not by the number of chunks: indices 2 and 7 need 8
  // entries. 64 bits keep highest + 1 from overflowing.
  int64_t highest = -1;
  for (int i = 0; i < sounds.Count(); ++i)
    if (sounds.At(i)->index > highest) highest = sounds.At(i)->index;
  if (highest < 0) return;
  Sounds = LevelPoolArray<HierarchySound>(highest + 1);
  if (!Sounds) return;
  NumSounds = int32_t(highest + 1);
  for (int i = 0; i < sounds.Count(); ++i) {
    Indexed_Sound_Chunk* chunk = sounds.At(i);
    if (chunk->index < 0) continue;  // the array starts at 0
    // If two chunks share an index, the later one overwrites the earlier.
    HierarchySound& s = Sounds[chunk->index];
    s.Play.Position.InnerRange = TruncateToInt32(chunk->inner_range * WorldScale);
    s.Play.Position.OuterRange = TruncateToInt32(chunk->outer_range * WorldScale);
    // CurrentSoundDirectory is still set at this point, as LoadHierarchyLofFile clears it only
    // after the store is made.
    s.Sound = chunk->file_name.empty() ? nullptr : GetLofSound(chunk->file_name.c_str());
    s.Play.SoundIndex = s.Sound ? s.Sound->Slot : SOUND_NONE;
    s.Play.Pitch = chunk->values[1];
    s.Play.Volume = chunk->values[0];
  }
}

// Deletes what came from new. Sounds, collections and templates come from the level pool and are
// not freed here, and File is left alone because it belongs to the caller unless it is also the
// OwnedHandle.
Global_Hierarchy_Store::~Global_Hierarchy_Store() {
  for (int i = 0; i < Hierarchies.Count(); ++i) delete Hierarchies.At(i);
  Hierarchies.Empty();
  for (int i = 0; i < ShapeSets.Count(); ++i) delete ShapeSets.At(i);
  ShapeSets.Empty();
  RandomChoices.Empty();
  delete[] FileName;
  // The handle's image table came with the file's catalogue.
  if (OwnedHandle) delete[] OwnedHandle->ImageIndexTable;
  delete OwnedHandle;
}

// Collects the lengths of the root section's sequences under their keys. Sequences with time 0 are
// left out, which PairLength reports as 0 and UsableLength then turns into one second.
void LoadHierarchySequences(Global_Hierarchy_Store*, Object_Hierarchy_Chunk* rootSection) {
  auto* seqs = LofChildOf<Object_Animation_Sequences_Chunk>(rootSection, "OBANSEQS");
  if (!seqs) return;
  List<Chunk*> list;
  seqs->ListSequences(list);
  for (int i = 0; i < list.Count(); ++i) {
    auto* seq = dynamic_cast<Object_Animation_Sequence_Chunk*>(list.At(i));
    Object_Animation_Sequence_Header_Chunk* header = seq ? seq->GetHeader() : nullptr;
    if (!header) continue;
    Fixed length = MillisecondsToLength(seq->GetTime());
    if (!length) continue;
    auto* pair = new (std::nothrow) Hierarchy_ID_Time_Pair{HModel_SequenceKey(header->sequence_type,
                                                                               header->sub_sequence), length};
    if (pair) HierarchyIdTimePairs.AddTail(pair);
  }
}

// The first pair with the key wins; 0 stands for no length known.
static Fixed PairLength(int32_t key) {
  for (int i = 0; i < HierarchyIdTimePairs.Count(); ++i)
    if (HierarchyIdTimePairs.At(i)->Key == key) return HierarchyIdTimePairs.At(i)->Length;
  return 0;
}

static void EmptyIdTimePairs() {
  for (int i = 0; i < HierarchyIdTimePairs.Count(); ++i) delete HierarchyIdTimePairs.At(i);
  HierarchyIdTimePairs.Empty();
}

// Builds one section and, by recursion, those below it. All sections share the one hierarchyName
// pointer. Null means no pool memory; the parent then leaves out that child with everything below
// it.
HModelSectionTemplate* BuildHierarchySectionTemplate(Global_Hierarchy_Store* store, Object_Hierarchy_Chunk* section,
                                                     char* hierarchyName) {
  auto* t = LevelPoolArray<HModelSectionTemplate>(1);
  if (!t) return nullptr;
  t->ShapeIndex = -1;
  t->HierarchyName = hierarchyName;
  t->FileName = LevelPoolText(store->FileName);
  if (Object_Hierarchy_Data_Chunk* data = section->GetData()) {
    if (!data->object_name.empty()) t->SectionName = LevelPoolText(data->object_name.c_str());
    // module_number holds the shape slot that LoadHierarchyLofFile wrote into the object, so the
    // objects must be loaded first. A negative slot leaves the section without a shape.
    if (data->object && data->object->module_number >= 0) {
      t->ShapeIndex = data->object->module_number;
      t->Shape = GetShapeListEntry(t->ShapeIndex);
    }
  }

  // Sequences: all of them in one OBANALLS, or one OBANSEQC each.
  if (auto* all = LofChildOf<Object_Animation_All_Sequence_Chunk>(section, "OBANALLS")) {
    t->Sequences = LevelPoolArray<HModelSequence>(int64_t(all->sequences.size()));
    for (size_t i = 0; t->Sequences && i < all->sequences.size(); ++i) {
      const Object_Animation_Sequence& from = all->sequences[i];
      HModelSequence& s = t->Sequences[t->NumSequences];
      s.FirstKeyframe = BuildSequenceKeyframes(store, from.keyframes.data(), int(from.keyframes.size()),
                                               &s.LastKeyframe);
      // NumSequences has not advanced yet, so the next sequence reuses this slot and the array has
      // no holes.
      if (!s.FirstKeyframe) continue;
      s.Key = HModel_SequenceKey(from.sequence_type, from.sub_sequence);
      // The time is taken as unsigned 16 bits, at most 65535 ms. 2500 ms gives a length of 163840.
      s.Length = UsableLength(MillisecondsToLength(uint16_t(from.sequence_time)));
      ++t->NumSequences;
    }
  } else if (auto* seqs = LofChildOf<Object_Animation_Sequences_Chunk>(section, "OBANSEQS")) {
    List<Chunk*> list;
    seqs->ListSequences(list);
    t->Sequences = LevelPoolArray<HModelSequence>(list.Count());
    for (int i = 0; t->Sequences && i < list.Count(); ++i) {
      auto* seq = dynamic_cast<Object_Animation_Sequence_Chunk*>(list.At(i));
      Object_Animation_Sequence_Header_Chunk* header = seq ? seq->GetHeader() : nullptr;
      if (!header) continue;
      const std::vector<ChunkKeyframe> frames = PlacedFrames(seq);
      HModelSequence& s = t->Sequences[t->NumSequences];
      s.FirstKeyframe = BuildSequenceKeyframes(store, frames.data(), int(frames.size()), &s.LastKeyframe);
      if (!s.FirstKeyframe) continue;
      s.Key = HModel_SequenceKey(header->sequence_type, header->sub_sequence);
      // The length comes from the root section's list, not from this section's own header, so a
      // sequence has the same length in every section. A key the root lacks plays for one second.
      s.Length = UsableLength(PairLength(s.Key));
      ++t->NumSequences;
    }
  }
  if (!t->NumSequences) t->Sequences = nullptr;

  List<Object_Hierarchy_Chunk*> kids;
  section->ListChildHierarchies(kids);
  if (kids.Count()) {
    // One slot beyond the last child is left unwritten to end the array, as no count of children
    // is kept in the template.
    t->Children = LevelPoolArray<HModelSectionTemplate*>(kids.Count() + 1);
    int n = 0;
    for (int i = 0; t->Children && i < kids.Count(); ++i)
      if (HModelSectionTemplate* child = BuildHierarchySectionTemplate(store, kids.At(i), hierarchyName))
        t->Children[n++] = child;
  }
  return t;
}

void Global_Hierarchy_Store::LoadHierarchies(const List<Object_ShapeNum_Pair*>&, Object_Hierarchy_Chunk* top) {
  List<Object_Hierarchy_Chunk*> sections;
  top->ListChildHierarchies(sections);
  if (!sections.Count()) return;
  // Only the first section below the top becomes a root; further ones are not read.
  Object_Hierarchy_Chunk* root = sections.At(0);
  // A hierarchy is made only if its root has sequences, either in one OBANALLS or as at least one
  // OBANSEQC.
  if (!root->FindChild("OBANALLS")) {
    auto* seqs = LofChildOf<Object_Animation_Sequences_Chunk>(root, "OBANSEQS");
    if (!seqs || !seqs->FindChild("OBANSEQC")) return;
  }
  Object_Hierarchy_Name_Chunk* named = top->GetNameChunk();
  // The fallback name is the one GetTemplateHierarchy asks for, so an unnamed hierarchy is found
  // through it.
  char* name = LevelPoolText(named ? named->hierarchy_name.c_str() : "Template");
  if (!name) return;
  // The three calls belong together in this order. Lengths left in the list would be found first
  // by the next hierarchy with the same keys. Emptying comes before the null test so that a failed
  // build leaves nothing behind.
  LoadHierarchySequences(this, root);
  HModelSectionTemplate* tmpl = BuildHierarchySectionTemplate(this, root, name);
  EmptyIdTimePairs();
  if (!tmpl) return;
  auto* descriptor = new (std::nothrow) Hierarchy_Descriptor{tmpl, name};
  if (!descriptor) return;
  tmpl->Flags |= HTemplateFlag_Root;
  Hierarchies.AddTail(descriptor);
  HModel_PrepareTemplate(tmpl, FileName);
}

void Global_Hierarchy_Store::LoadShapeSets(const List<Object_ShapeNum_Pair*>& pairs, File_Chunk* file) {
  List<Object_Hierarchy_Alternate_Shape_Set_Chunk*> sets;
  LofChildrenOf(file, "OBHALTSH", sets);
  for (int i = 0; i < sets.Count(); ++i) {
    Object_Hierarchy_Alternate_Shape_Set_Chunk* chunk = sets.At(i);
    const int n = int(chunk->replaced_shapes.size());
    // The extra entry keeps a null SectionName, which ends the array for those who walk it.
    auto* replacements = LevelPoolArray<ShapeReplacement>(n + 1);
    if (!replacements) continue;
    for (int r = 0; r < n; ++r) {
      const Replaced_Shape_Details& details = chunk->replaced_shapes[size_t(r)];
      replacements[r].SectionName = LevelPoolText(details.section_name.c_str());
      // The pairs passed in are the main shapes, so a detail object's name finds nothing here. An
      // entry without a match keeps its section name but gets no shape.
      if (Object_ShapeNum_Pair* pair = FindPairByName(pairs, details.replacing_object_name)) {
        replacements[r].ShapeIndex = pair->ShapeIndex;
        replacements[r].Shape = GetShapeListEntry(pair->ShapeIndex);
      }
    }
    auto* set = new (std::nothrow)
        Hierarchy_Alternate_Shape_Set{LevelPoolText(chunk->shape_set_name.c_str()), chunk->set_number, n,
                                      chunk->values[0], replacements};
    if (set) ShapeSets.AddTail(set);
  }

  List<Hierarchy_Shape_Set_Collection_Chunk*> collections;
  LofChildrenOf(file, "HSETCOLL", collections);
  if (!collections.Count()) return;
  // As with the sounds, the highest number sets the size: collections 1, 2 and 5 make 6 entries,
  // of which 0, 3 and 4 stay empty.
  int64_t highest = -1;
  for (int i = 0; i < collections.Count(); ++i)
    if (collections.At(i)->collection_number > highest) highest = collections.At(i)->collection_number;
  if (highest >= 0) {
    Collections = LevelPoolArray<ShapeSetCollection>(highest + 1);
    if (Collections) NumCollections = int32_t(highest + 1);
  }

  const List<int>* textures = nullptr;
  const bool npcTextures = IsNpcFileWithTextures(FileName, &textures);
  // Choice 1 is entered before the loop, which enters it again if the file has a collection 1.
  // With collections 1, 2 and 3 and no texture restriction the list is 1, 1, 2, 3, so 1 is drawn
  // in two of four cases.
  if (!npcTextures || ListHolds(*textures, 1)) RandomChoices.AddTail(1);

  for (int i = 0; i < collections.Count(); ++i) {
    Hierarchy_Shape_Set_Collection_Chunk* chunk = collections.At(i);
    const int32_t index = chunk->collection_number;
    if (index < 0 || index >= NumCollections) continue;  // the array starts at 0
    std::vector<Hierarchy_Alternate_Shape_Set*> gathered;
    // Numbers are looked up in the chunk's order, the first set of each number is used, and
    // unknown numbers are skipped. The order matters because FindReplacedShapeDetails lets the
    // last replacement of a section win.
    for (int32_t number : chunk->set_numbers)
      for (int s = 0; s < ShapeSets.Count(); ++s)
        if (ShapeSets.At(s)->SetNumber == number) {
          gathered.push_back(ShapeSets.At(s));
          break;
        }
    if (!gathered.empty()) {
      int64_t total = 0;
      for (Hierarchy_Alternate_Shape_Set* set : gathered) total += set->NumReplacements;
      auto* copy = LevelPoolArray<ShapeReplacement>(total + 1);
      if (copy) {
        int n = 0;
        uint32_t flags = 0;
        for (Hierarchy_Alternate_Shape_Set* set : gathered) {
          for (int r = 0; r < set->NumReplacements; ++r) {
            // Entries are copied so that the collection's index can be stored in them without
            // changing the sets, which other collections may share. The section name pointers stay
            // shared.
            copy[n] = set->Replacements[r];
            copy[n++].CollectionIndex = index;
          }
          // Bit 0 is set for the collection as soon as one of its sets has it; the other bits are
          // dropped.
          flags |= uint32_t(set->Flags) & 1;
        }
        Collections[index] = {copy, chunk->values[0], flags};
      }
    }
    if (!npcTextures || ListHolds(*textures, index)) RandomChoices.AddTail(index);
  }
}

// ------------------------------------------------------------------ loading

int LoadHierarchyLofFile(LofHandle* handle, unsigned flags, int progressStart, int progressSpan) {
  if (!handle || !handle->FileChunk) return 0;
  File_Chunk* file = handle->FileChunk;
  Chunk_With_Children* env = handle->EnvironmentData;
  // Starts again at 1 for each file, so the scale of the file before does not carry over.
  WorldScale = 1.0;
  if (auto* scale = LofChildOf<Environment_Scale_Chunk>(env, "ENVSDSCL")) WorldScale *= scale->scale;
  Progress(progressStart, progressSpan, 0);
  auto* soundDirectory = LofChildOf<Sound_Directory_Chunk>(env, "SOUNDDIR");
  // Points into the chunk's own string, so it is cleared before each return below; the tree may be
  // freed after the load.
  CurrentSoundDirectory = soundDirectory ? soundDirectory->directory.c_str() : nullptr;
  LEVEL(load_lof_bmp_names)(handle);

  List<Object_Chunk*> objects;
  LofChildrenOf(file, "ULOBJECT", objects);
  List<Object_ShapeNum_Pair*> mainPairs, detailPairs;
  auto dropPairs = [&] {
    for (int i = 0; i < mainPairs.Count(); ++i) delete mainPairs.At(i);
    for (int i = 0; i < detailPairs.Count(); ++i) delete detailPairs.At(i);
    mainPairs.Empty();
    detailPairs.Empty();
  };
  for (int i = 0; i < objects.Count(); ++i) {
    // The objects fill the first half of the span: object 32 of 64 reports 0.25.
    if (i % ObjectsPerMark == 0) Progress(progressStart, progressSpan, 0.5 * i / objects.Count());
    Object_Chunk* object = objects.At(i);
    int32_t slot = -1;
    if (Shape_Chunk* shape = object->GetShape()) {
      ShapeLoadResult load = LEVEL(load_lof_shape)(handle, shape, int32_t(flags), nullptr);
      FreeShapeMorphHeader(load.Morph);
      slot = load.MainShapeIndex;
    }
    // Written even when the object has no shape, so that the -1 reaches the section templates.
    object->module_number = slot;
    auto* pair = new (std::nothrow) Object_ShapeNum_Pair{slot, object};
    if (pair) (IsDetailName(object->record.name) ? detailPairs : mainPairs).AddTail(pair);
    // Running out of memory here ends the load before a store exists. The pairs are dropped, while
    // the shapes loaded so far stay in the shape list.
    if (!CopyNormalLightColours(object, slot)) {
      AllocationFailed = 1;
      dropPairs();
      CurrentSoundDirectory = nullptr;
      return 0;
    }
  }

  // Shapes that no object uses are loaded unscaled. The file's scale is put back afterwards
  // because sound ranges and keyframe offsets still need it.
  double saved = WorldScale;
  WorldScale = 1.0;
  List<Shape_Chunk*> shapes;
  LofChildrenOf(file, "ULVSHAPE", shapes);
  for (int i = 0; i < shapes.Count(); ++i)
    if (shapes.At(i)->ListUsingObjects().Count() == 0)
      FreeShapeMorphHeader(LEVEL(load_lof_shape)(handle, shapes.At(i), int32_t(flags), nullptr).Morph);
  WorldScale = saved;
  if (!(flags & LofCopy_KeepFastFiles)) LEVEL(ffUnloadAllButKept)();
  Progress(progressStart, progressSpan, 0.5);

  // Waits until all objects are loaded, as a detail object may come before or after its main shape
  // in the file.
  if (detailPairs.Count()) BuildDetailTables(mainPairs, detailPairs, handle);

  auto* store = new (std::nothrow) Global_Hierarchy_Store(handle);
  if (store) {
    List<Object_Hierarchy_Chunk*> tops;
    LofChildrenOf(file, "OBJCHIER", tops);
    for (int i = 0; i < tops.Count(); ++i) {
      Progress(progressStart, progressSpan, 0.7 + 0.2 * i / tops.Count());
      store->LoadHierarchies(mainPairs, tops.At(i));
    }
    store->LoadShapeSets(mainPairs, file);
    HierarchyStores.AddTail(store);
  }
  // Also frees the detail pairs that matched no main shape. The objects they point to belong to
  // the file's tree and stay.
  dropPairs();
  Progress(progressStart, progressSpan, 0.9);
  CurrentSoundDirectory = nullptr;
  return 1;
}

// Removes the store from the list before deleting it and stops there, so a second store made from
// the same handle would stay.
void HierarchyStore_DestroyForHandle(LofHandle* handle) {
  if (!handle) return;
  for (int i = 0; i < HierarchyStores.Count(); ++i) {
    Global_Hierarchy_Store* store = HierarchyStores.At(i);
    if (store->File != handle) continue;
    HierarchyStores.Remove(store);
    delete store;
    return;
  }
}

void FreeAllHierarchyStores() {
  for (int i = 0; i < HierarchyStores.Count(); ++i) delete HierarchyStores.At(i);
  HierarchyStores.Empty();
}

int LoadHierarchyFileChunk(File_Chunk* file) {
  if (!file || !file->CountChildren("OBJCHIER")) return 0;
  // The handle stays with the store's shapes; the tree stays the caller's.
  auto* handle = new (std::nothrow) LofHandle;
  if (!handle) return 0;
  handle->FileChunk = file;
  handle->EnvironmentData = LofChildOf<Chunk_With_Children>(file, "ULVENVDT");
  // Compared after the load to learn whether a store was added; the result of LoadHierarchyLofFile
  // cannot tell, as it is 1 even when the store could not be allocated.
  const int stores = HierarchyStores.Count();
  const int loaded = LoadHierarchyLofFile(handle, LofCopy_Hierarchies | LofCopy_KeepFastFiles, 0, 0);
  // The handle lives on with the store, so it must let go of the tree, which the caller may free.
  handle->FileChunk = nullptr;
  handle->EnvironmentData = nullptr;
  // The image loader takes the first file with a catalogue as the
  // environment's; this tree stays the caller's, who may free it.
  if (EnvironmentFileChunk == file) EnvironmentFileChunk = nullptr;
  if (HierarchyStores.Count() == stores) {
    delete[] handle->ImageIndexTable;
    delete handle;
    return 0;
  }
  // New stores go to the tail, so the last one is the one just made. From here its destructor
  // frees the handle.
  Global_Hierarchy_Store* store = HierarchyStores.At(HierarchyStores.Count() - 1);
  store->OwnedHandle = handle;
  // A store without hierarchies gives 0 but stays in the list, with its shapes and shape sets.
  return loaded && store->Hierarchies.Count() ? 1 : 0;
}

// ------------------------------------------------------------------ lookups

HModelSectionTemplate* GetHierarchyByName(const char* fileName, const char* hierarchyName) {
  if (!fileName || !hierarchyName) return nullptr;
  // Goes on to later stores of the same file name if the first lacks the hierarchy, unlike the
  // lookups that use FirstStoreNamed.
  for (int i = 0; i < HierarchyStores.Count(); ++i) {
    Global_Hierarchy_Store* store = HierarchyStores.At(i);
    if (!store->FileName || strcasecmp(store->FileName, fileName) != 0) continue;
    for (int h = 0; h < store->Hierarchies.Count(); ++h)
      if (std::strcmp(store->Hierarchies.At(h)->Name, hierarchyName) == 0) return store->Hierarchies.At(h)->Root;
  }
  return nullptr;
}

HModelSectionTemplate* GetTemplateHierarchy(const char* fileName) { return GetHierarchyByName(fileName, "Template"); }

// Set names are compared without case. The array returned ends at a null SectionName and stays in
// the level pool, so the caller must not free it.
ShapeReplacement* GetAlternateShapeSetByName(const char* fileName, const char* setName) {
  Global_Hierarchy_Store* store = FirstStoreNamed(fileName);
  if (!store || !setName) return nullptr;
  for (int i = 0; i < store->ShapeSets.Count(); ++i) {
    Hierarchy_Alternate_Shape_Set* set = store->ShapeSets.At(i);
    if (set->Name && strcasecmp(set->Name, setName) == 0) return set->Replacements;
  }
  return nullptr;
}

ShapeSetCollection* GetHierarchyAlternateShapeSet(const char* fileName, int index) {
  Global_Hierarchy_Store* store = FirstStoreNamed(fileName);
  if (!store || !store->Collections || store->NumCollections <= 0) return nullptr;
  // An index of 0 or less asks for a random collection from those the file allows. A positive one
  // wraps round: with 6 collections, 8 gives entry 2. The entry may be an empty one, with no
  // replacements.
  if (index <= 0) {
    if (!store->RandomChoices.Count()) return nullptr;
    index = store->RandomChoices.At(int(Random_Next() % store->RandomChoices.Count()));
  }
  return &store->Collections[index % store->NumCollections];
}

ShapeReplacement* FindReplacedShapeDetails(const char* fileName, int collectionIndex, const char* sectionName) {
  if (collectionIndex == 0 || !sectionName) return nullptr;
  Global_Hierarchy_Store* store = FirstStoreNamed(fileName);
  if (!store || collectionIndex < 0 || collectionIndex >= store->NumCollections || !store->Collections) return nullptr;
  // The search runs to the end of the array, so later sets override earlier ones: if the first and
  // second set of a collection both replace "head", the second one's shape is returned. Unlike
  // above, the index does not wrap.
  ShapeReplacement* found = nullptr;
  for (ShapeReplacement* r = store->Collections[collectionIndex].Replacements; r && r->SectionName; ++r)
    if (std::strcmp(r->SectionName, sectionName) == 0) found = r;
  return found;
}
