#pragma once
// Hierarchical models: a tree of OBJCHIER sections, each naming the object
// whose shape it draws, with keyframe sequences (OBANSEQS/OBANSEQC or the
// packed OBANALLS form), bounding boxes and degradation distances; at the
// top level, alternate shape sets and collections of them.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"

class Object_Chunk;
class Object_Hierarchy_Data_Chunk;
class Object_Hierarchy_Name_Chunk;
class Object_Animation_Sequence_Header_Chunk;
class Object_Animation_Sequence_Frame_Chunk;

// One keyframe: rotation, offset from the parent section, time within the
// sequence (65536ths of its duration) and flags (negative = special).
struct ChunkKeyframe {
  float qx = 0, qy = 0, qz = 0, qw = 1;
  int32_t x = 0, y = 0, z = 0;
  int32_t time = 0;
  int32_t flags = 0;
};
constexpr int64_t KeyframeBytes = 36;

class Object_Hierarchy_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Hierarchy_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "OBJCHIER") {}
  Object_Hierarchy_Data_Chunk* GetData() const;
  Object_Hierarchy_Name_Chunk* GetNameChunk() const;
  // Empties list, then appends the child sections in file order.
  void ListChildHierarchies(List<Object_Hierarchy_Chunk*>& list) const;
};

// OBJHIERD: n values carried unchanged, then the name of the object whose
// shape the section draws (linked after reading).
class Object_Hierarchy_Data_Chunk : public Payload_Chunk {
 public:
  explicit Object_Hierarchy_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "OBJHIERD") {
    NotePostInputReachingFile();
  }
  void ReadPayload(PayloadReader& r);
  // Links the first ULOBJECT of the root whose name equals this name.
  void PostInputProcessing() override;

  std::vector<int32_t> values;
  std::string object_name;  // empty: none
  Object_Chunk* object = nullptr;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Object_Hierarchy_Name_Chunk : public Payload_Chunk {
 public:
  explicit Object_Hierarchy_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "OBHIERNM") {}
  void ReadPayload(PayloadReader& r) { hierarchy_name = r.Text(); }

  std::string hierarchy_name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(hierarchy_name); }
};

class Hierarchy_Bounding_Box_Chunk : public Payload_Chunk {
 public:
  explicit Hierarchy_Bounding_Box_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "HIERBBOX") {}
  void ReadPayload(PayloadReader& r);

  ChunkVector corner1, corner2;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Hierarchy_Degradation_Distance_Chunk : public Payload_Chunk {
 public:
  explicit Hierarchy_Degradation_Distance_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "HIDEGDIS") {}
  void ReadPayload(PayloadReader& r);

  std::vector<int32_t> distances;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct Replaced_Shape_Details {
  std::string section_name;
  std::string replacing_object_name;
};

// OBHALTSH: a set of sections whose shapes are swapped for others.
class Object_Hierarchy_Alternate_Shape_Set_Chunk : public Payload_Chunk {
 public:
  explicit Object_Hierarchy_Alternate_Shape_Set_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBHALTSH") {}
  void ReadPayload(PayloadReader& r);

  int32_t set_number = 0;
  std::string shape_set_name;
  std::vector<Replaced_Shape_Details> replaced_shapes;
  int32_t values[4] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// HSETCOLL: a named collection of alternate shape sets.
class Hierarchy_Shape_Set_Collection_Chunk : public Payload_Chunk {
 public:
  explicit Hierarchy_Shape_Set_Collection_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "HSETCOLL") {}
  void ReadPayload(PayloadReader& r);

  int32_t collection_number = 0;
  std::string collection_name;
  std::vector<int32_t> set_numbers;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Object_Animation_Sequences_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Animation_Sequences_Chunk(Chunk_With_Children* parent)
      : Chunk_With_Children(parent, "OBANSEQS") {}
  // Appends the OBANSEQC children in order.
  void ListSequences(List<Chunk*>& list) const;
};

class Object_Animation_Sequence_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Animation_Sequence_Chunk(Chunk_With_Children* parent)
      : Chunk_With_Children(parent, "OBANSEQC") {}
  // Appends the OBASEQFR children in order.
  void ListFrames(List<Object_Animation_Sequence_Frame_Chunk*>& list) const;
  Object_Animation_Sequence_Header_Chunk* GetHeader() const;
  // The duration in milliseconds; 0 without OBASEQTM.
  int GetTime() const;
};

class Object_Animation_Sequence_Header_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_Sequence_Header_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBASEQHD") {}
  void ReadPayload(PayloadReader& r);

  int32_t value = 0;
  int32_t sequence_type = 0;
  int32_t sub_sequence = 0;
  std::vector<int32_t> extra;
  std::string sequence_name;  // empty: none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// OBASEQTM, OBASEQFL: one int32 (duration in milliseconds, flags).
class Object_Animation_Sequence_Time_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_Sequence_Time_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBASEQTM") {}
  void ReadPayload(PayloadReader& r) { sequence_time = r.Int32(); }

  int32_t sequence_time = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(sequence_time); }
};

class Object_Animation_Sequence_Speed_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_Sequence_Speed_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBASEQSP") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[3] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Object_Animation_Sequence_Flags_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_Sequence_Flags_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBASEQFL") {}
  void ReadPayload(PayloadReader& r) { flags = r.Int32(); }

  int32_t flags = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(flags); }
};

// OBASEQFR: one keyframe with its index in the sequence and a trailing list.
class Object_Animation_Sequence_Frame_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_Sequence_Frame_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBASEQFR") {}
  void ReadPayload(PayloadReader& r);

  ChunkKeyframe frame;
  int32_t frame_number = 0;
  std::vector<int32_t> extra;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct Object_Animation_Sequence {
  int32_t sequence_type = 0;
  int32_t sub_sequence = 0;
  int32_t sequence_time = 0;  // milliseconds
  std::vector<ChunkKeyframe> keyframes;
};

// OBANALLS: every sequence of a section with its keyframes in one chunk.
class Object_Animation_All_Sequence_Chunk : public Payload_Chunk {
 public:
  explicit Object_Animation_All_Sequence_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "OBANALLS") {}
  void ReadPayload(PayloadReader& r);

  std::vector<Object_Animation_Sequence> sequences;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterHierarchyChunkCreators();
