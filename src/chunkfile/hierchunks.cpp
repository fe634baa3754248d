/*
 * Reads and writes the payloads of hierarchy sections, shape sets and keyframe sequences, and
 * looks up children in the containers that hold them. Payload chunks read and write their fields
 * in the same order, so both sides must change together. A section stores only the name of its
 * object; PostInputProcessing turns that into a pointer in a later step, when the objects under
 * the root can be searched. Keyframes come either as one chunk per frame or packed into a single
 * chunk, and both forms share the helpers for rotation, offset and time.
 */
#include "chunkfile/hierchunks.h"

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapelinks.h"


// ---- the section tree ----

Object_Hierarchy_Data_Chunk* Object_Hierarchy_Chunk::GetData() const {
  // Null when the child is missing or is not of this class, so callers must test the result.
  return dynamic_cast<Object_Hierarchy_Data_Chunk*>(FindChild("OBJHIERD"));
}

Object_Hierarchy_Name_Chunk* Object_Hierarchy_Chunk::GetNameChunk() const {
  return dynamic_cast<Object_Hierarchy_Name_Chunk*>(FindChild("OBHIERNM"));
}

void Object_Hierarchy_Chunk::ListChildHierarchies(List<Object_Hierarchy_Chunk*>& list) const {
  list.Empty();
  // Only direct children are listed; a caller that wants the whole tree has to call this again on
  // each section.
  for (Chunk* c = children; c; c = c->next)
    if (auto* h = dynamic_cast<Object_Hierarchy_Chunk*>(c)) list.AddTail(h);
}

void Object_Hierarchy_Data_Chunk::ReadPayload(PayloadReader& r) {
  ReadCountedInt32s(r, values);
  object_name = r.Text();
}

void Object_Hierarchy_Data_Chunk::WritePayload(PayloadWriter& w) const {
  // The object pointer is not saved. To make a section draw another object, change object_name as
  // well as the link.
  WriteCountedInt32s(w, values);
  w.Text(object_name);
}

void Object_Hierarchy_Data_Chunk::PostInputProcessing() {
  // Cleared first, so that running this again after a name change cannot leave the old link; it
  // stays null for an empty name or when nothing matches.
  object = nullptr;
  if (object_name.empty()) return;
  Chunk* top = GetRoot();
  // A File_Chunk root does its own lookup by name. Under another root the loop below goes through
  // the direct children, and the first object with an equal name wins.
  if (auto* file = dynamic_cast<File_Chunk*>(top)) {
    object = file->FindObjectNamed(object_name);
    return;
  }
  auto* root = dynamic_cast<Chunk_With_Children*>(top);
  if (!root) return;
  for (Chunk* c = root->children; c; c = c->next) {
    auto* o = dynamic_cast<Object_Chunk*>(c);
    if (o && ObjectChunkName(o) == object_name) {
      object = o;
      return;
    }
  }
}

void Hierarchy_Bounding_Box_Chunk::ReadPayload(PayloadReader& r) {
  // The corners are kept as stored, without sorting into minimum and maximum, so code using the
  // box should not assume an order.
  ReadVector(r, corner1);
  ReadVector(r, corner2);
}

void Hierarchy_Bounding_Box_Chunk::WritePayload(PayloadWriter& w) const {
  WriteVector(w, corner1);
  WriteVector(w, corner2);
}

void Hierarchy_Degradation_Distance_Chunk::ReadPayload(PayloadReader& r) { ReadCountedInt32s(r, distances); }

void Hierarchy_Degradation_Distance_Chunk::WritePayload(PayloadWriter& w) const {
  WriteCountedInt32s(w, distances);
}

// ---- alternate shape sets ----

void Object_Hierarchy_Alternate_Shape_Set_Chunk::ReadPayload(PayloadReader& r) {
  set_number = r.Int32();
  shape_set_name = r.Text();
  int32_t n = r.Count(8);  // a pair is at least two empty padded texts
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    Replaced_Shape_Details d;
    d.section_name = r.Text();
    d.replacing_object_name = r.Text();
    replaced_shapes.push_back(std::move(d));
  }
  // These values come after the variable-length list, so they can only be found once all the pairs
  // have been read.
  ReadInt32s(r, values, 4);
}

void Object_Hierarchy_Alternate_Shape_Set_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(set_number);
  w.Text(shape_set_name);
  w.Int32(int32_t(replaced_shapes.size()));
  for (const Replaced_Shape_Details& d : replaced_shapes) {
    w.Text(d.section_name);
    w.Text(d.replacing_object_name);
  }
  WriteInt32s(w, values, 4);
}

void Hierarchy_Shape_Set_Collection_Chunk::ReadPayload(PayloadReader& r) {
  collection_number = r.Int32();
  collection_name = r.Text();
  ReadCountedInt32s(r, set_numbers);
  ReadInt32s(r, values, 2);
}

void Hierarchy_Shape_Set_Collection_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(collection_number);
  w.Text(collection_name);
  WriteCountedInt32s(w, set_numbers);
  WriteInt32s(w, values, 2);
}

// ---- keyframe sequences ----

void Object_Animation_Sequences_Chunk::ListSequences(List<Chunk*>& list) const {
  // Selects by id, not by class, which is why the list holds plain Chunk pointers. Unlike
  // ListChildHierarchies it does not empty the list first, so a reused list keeps its old entries.
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId("OBANSEQC")) list.AddTail(c);
}

void Object_Animation_Sequence_Chunk::ListFrames(List<Object_Animation_Sequence_Frame_Chunk*>& list) const {
  // Frames are appended in child order, not sorted by frame_number, and the list is not emptied
  // first.
  for (Chunk* c = children; c; c = c->next)
    if (auto* f = dynamic_cast<Object_Animation_Sequence_Frame_Chunk*>(c)) list.AddTail(f);
}

Object_Animation_Sequence_Header_Chunk* Object_Animation_Sequence_Chunk::GetHeader() const {
  return dynamic_cast<Object_Animation_Sequence_Header_Chunk*>(FindChild("OBASEQHD"));
}

int Object_Animation_Sequence_Chunk::GetTime() const {
  // A result of 0 can also be a stored duration of zero, so check it before dividing by it.
  auto* t = dynamic_cast<Object_Animation_Sequence_Time_Chunk*>(FindChild("OBASEQTM"));
  return t ? t->sequence_time : 0;
}

void Object_Animation_Sequence_Header_Chunk::ReadPayload(PayloadReader& r) {
  value = r.Int32();
  sequence_type = r.Int32();
  sub_sequence = r.Int32();
  ReadCountedInt32s(r, extra);
  sequence_name = r.Text();
}

void Object_Animation_Sequence_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value);
  w.Int32(sequence_type);
  w.Int32(sub_sequence);
  WriteCountedInt32s(w, extra);
  w.Text(sequence_name);
}

void Object_Animation_Sequence_Speed_Chunk::ReadPayload(PayloadReader& r) { ReadInt32s(r, values, 3); }

void Object_Animation_Sequence_Speed_Chunk::WritePayload(PayloadWriter& w) const { WriteInt32s(w, values, 3); }

// Reads the 32 bytes that both keyframe forms have in common: four floats and four int32 values.
// The flags are left to the callers because their place differs: a frame chunk has frame_number
// before them, while the packed form has them directly after the time.
static void ReadRotationAndOffset(PayloadReader& r, ChunkKeyframe& k) {
  k.qx = r.Float();
  k.qy = r.Float();
  k.qz = r.Float();
  k.qw = r.Float();
  k.x = r.Int32();
  k.y = r.Int32();
  k.z = r.Int32();
  k.time = r.Int32();
}

static void WriteRotationAndOffset(PayloadWriter& w, const ChunkKeyframe& k) {
  w.Float(k.qx);
  w.Float(k.qy);
  w.Float(k.qz);
  w.Float(k.qw);
  w.Int32(k.x);
  w.Int32(k.y);
  w.Int32(k.z);
  w.Int32(k.time);
}

void Object_Animation_Sequence_Frame_Chunk::ReadPayload(PayloadReader& r) {
  ReadRotationAndOffset(r, frame);
  frame_number = r.Int32();
  frame.flags = r.Int32();
  ReadCountedInt32s(r, extra);
}

void Object_Animation_Sequence_Frame_Chunk::WritePayload(PayloadWriter& w) const {
  WriteRotationAndOffset(w, frame);
  w.Int32(frame_number);
  w.Int32(frame.flags);
  WriteCountedInt32s(w, extra);
}

void Object_Animation_All_Sequence_Chunk::ReadPayload(PayloadReader& r) {
  // A sequence without keyframes still takes 16 bytes, its four int32 header fields.
  int32_t n = r.Count(16);
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    Object_Animation_Sequence s;
    int32_t k = r.Int32();
    s.sequence_type = r.Int32();
    s.sub_sequence = r.Int32();
    s.sequence_time = r.Int32();
    // Checked before the resize so that a corrupt count cannot allocate a huge array. Dividing the
    // bytes left, instead of multiplying k, rules out overflow: with 100 bytes left, 100 / 36
    // allows 2 keyframes and a count of 3 fails. Sequences read before the failure stay in the
    // vector.
    if (k < 0 || k > r.Remaining() / KeyframeBytes) {
      r.Fail();
      return;
    }
    s.keyframes.resize(size_t(k));
    for (ChunkKeyframe& f : s.keyframes) {
      ReadRotationAndOffset(r, f);
      // These 4 bytes complete the 36 of KeyframeBytes; a field added to the packed keyframe must
      // be added to that constant too.
      f.flags = r.Int32();
    }
    sequences.push_back(std::move(s));
  }
}

void Object_Animation_All_Sequence_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(sequences.size()));
  for (const Object_Animation_Sequence& s : sequences) {
    // The keyframe count leads the header, ahead of the type, because the reader takes it first.
    w.Int32(int32_t(s.keyframes.size()));
    w.Int32(s.sequence_type);
    w.Int32(s.sub_sequence);
    w.Int32(s.sequence_time);
    for (const ChunkKeyframe& f : s.keyframes) {
      WriteRotationAndOffset(w, f);
      w.Int32(f.flags);
    }
  }
}

// Sections, sequence lists and single sequences are containers; the other ids here carry a
// payload. Each id must equal the one its class passes to its base constructor, and a new chunk
// class needs its own entry.
void RegisterHierarchyChunkCreators() {
  RegisterChunkCreator("OBJCHIER", nullptr, CreateContainerFromData<Object_Hierarchy_Chunk>);
  RegisterChunkCreator("OBJHIERD", nullptr, CreateFromPayload<Object_Hierarchy_Data_Chunk>);
  RegisterChunkCreator("OBHIERNM", nullptr, CreateFromPayload<Object_Hierarchy_Name_Chunk>);
  RegisterChunkCreator("HIERBBOX", nullptr, CreateFromPayload<Hierarchy_Bounding_Box_Chunk>);
  RegisterChunkCreator("HIDEGDIS", nullptr, CreateFromPayload<Hierarchy_Degradation_Distance_Chunk>);
  RegisterChunkCreator("OBHALTSH", nullptr, CreateFromPayload<Object_Hierarchy_Alternate_Shape_Set_Chunk>);
  RegisterChunkCreator("HSETCOLL", nullptr, CreateFromPayload<Hierarchy_Shape_Set_Collection_Chunk>);
  RegisterChunkCreator("OBANSEQS", nullptr, CreateContainerFromData<Object_Animation_Sequences_Chunk>);
  RegisterChunkCreator("OBANSEQC", nullptr, CreateContainerFromData<Object_Animation_Sequence_Chunk>);
  RegisterChunkCreator("OBASEQHD", nullptr, CreateFromPayload<Object_Animation_Sequence_Header_Chunk>);
  RegisterChunkCreator("OBASEQTM", nullptr, CreateFromPayload<Object_Animation_Sequence_Time_Chunk>);
  RegisterChunkCreator("OBASEQSP", nullptr, CreateFromPayload<Object_Animation_Sequence_Speed_Chunk>);
  RegisterChunkCreator("OBASEQFL", nullptr, CreateFromPayload<Object_Animation_Sequence_Flags_Chunk>);
  RegisterChunkCreator("OBASEQFR", nullptr, CreateFromPayload<Object_Animation_Sequence_Frame_Chunk>);
  RegisterChunkCreator("OBANALLS", nullptr, CreateFromPayload<Object_Animation_All_Sequence_Chunk>);
}
