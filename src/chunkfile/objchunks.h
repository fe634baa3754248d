#pragma once
// Object chunks: every placed thing and every room (module) of a level is a
// ULOBJECT container whose OBJHEAD1 header fills the object's record
// (position, orientation, index, name); project data, tracks, alternate
// locations and notes sit beside it. Module data is in modulechunks.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk_text.h"
#include "chunkfile/lockable.h"
#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"

struct ChunkQuat {
  float x = 0, y = 0, z = 0, w = 0;
};

// What the loaders read of an object.
struct ObjectRecord {
  ChunkVector location;
  ChunkQuat orientation;
  int32_t flag = 0;     // bit 8 of the header flags
  char name[52] = {};   // at most 51 characters
  int32_t index = 0;
};

class Object_Header_Chunk;
class LOF_Name_Chunk;

class Object_Chunk : public Lockable_Chunk_With_Children {
  // First, so that they take the spare bytes at the end of the container's fields.
  mutable StrategyBlockName object_id;
  // Read from a file, and not yet asked for.
  mutable bool object_id_pending = false;

 public:
  explicit Object_Chunk(Chunk_With_Children* parent);
  // Leaves the users list of its shape.
  ~Object_Chunk() override;

  // Leaves the identifier to be computed when first asked for, takes the
  // lock from the header, then forwards.
  void PostInputProcessing() override;
  // Whether the file's ULOBJECT at its position has exactly one OBJHEAD1
  // naming this object.
  int SameObjectInFile(FILE*& file) override;
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  Object_Header_Chunk* GetHeader() const;
  Shape_Chunk* GetShape() const;
  // 1 when the object now uses shape (which must have a SHPHEAD1).
  int LinkToShape(Shape_Chunk* shape);
  // The same with the object's header (own) and the shape's (theirs)
  // already found, as GetHeader() on each would find them.
  int LinkToShape(Shape_Chunk* shape, Object_Header_Chunk* own, Shape_Header_Chunk* theirs);
  int UnlinkFromShape(Shape_Chunk* shape);
  // First 7 bytes of the MD5 of the environment's LOFFNAME text followed by
  // the object's name, then a zero byte; all zero without LOFFNAME. Computed
  // now, from the names as they are, and kept as ObjectId.
  StrategyBlockName ComputeObjectId();
  // The kept identifier (zero until computed or set). An object read from a
  // file has it computed on the first ask, from the names as they are then:
  // a load hashes no names that nothing asks for.
  const StrategyBlockName& ObjectId() const;
  void SetObjectId(const StrategyBlockName& id) {
    object_id = id;
    object_id_pending = false;
  }

  // The object's index in its file (from the header; 0, as the rest of the
  // zeroed record, without one).
  int GetIndex() const;
  // The shape index (shape file id) of the header; false without a header.
  bool GetShapeIndex(int& shapeIndex) const;

  ObjectRecord record;
  int32_t module_number = -1;  // numbered by the level loader

 private:
  friend class File_Chunk;
  StrategyBlockName IdFromNames(const LOF_Name_Chunk* environmentName) const;
};

// OBJHEAD1: lock data, version and shape index; position, orientation,
// index and name belong to the parent object's record.
class Object_Header_Chunk : public Payload_Chunk {
 public:
  explicit Object_Header_Chunk(Chunk_With_Children* parent);
  ~Object_Header_Chunk() override;
  // Points record at the parent object's record, or at one of the chunk's
  // own under another container. Throws std::bad_alloc when that cannot be had.
  void Bind(Chunk_With_Children* parent);
  static ObjectRecord Stage() { return {}; }
  void ReadPayload(PayloadReader& r, ObjectRecord& read);
  // Hands what was read to the record (of its own when it has none yet).
  void Commit(ObjectRecord&& read, Chunk_With_Children* owner);
  void PrepareForOutput() override { version = NextVersion(version); }

  int32_t flags = 0;
  char lock_owner[17] = {};

 private:
  // Whether record is the chunk's own, made under a container that is not
  // an object (under an object, nearly always, none is needed). Here, where
  // the lock owner leaves spare bytes.
  bool owns_record = false;

 public:
  int32_t version = 0;
  int32_t shape_index = 0;
  Shape_Chunk* shape = nullptr;
  // Null only for a chunk made without a parent that has read nothing.
  ObjectRecord* record = nullptr;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  void KeepOwnRecord();
};

class Object_Project_Data_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Project_Data_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "OBJPRJDT") {}
};

class Object_Interface_Data_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Interface_Data_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "OBINTDT") {}
};

// A 20-character and a 100-character field (copied with copy-at-most-n
// semantics), then Count values: MAPBLOCK and STRATEGY. The long field is
// nearly always empty, so it is held as a text that takes no storage then.
template <int Count>
class Named_Fields_Chunk : public Payload_Chunk {
 public:
  Named_Fields_Chunk(Chunk_With_Children* parent, const char* id) : Payload_Chunk(parent, id) {}
  // Every module carries one (a map block): its fields are taken whole.
  void ReadPayload(PayloadReader& r) {
    r.FixedText(short_name, 20);
    const char* text = r.Take(100);
    if (!text) return;
    long_name.assign(text, strnlen(text, 100));
    const char* p = r.Take(4 * int64_t(Count));
    if (!p) return;
    for (int i = 0; i < Count; ++i) values[size_t(i)] = LoadInt32(p + 4 * i);
  }

  char short_name[21] = {};
  ChunkText long_name;  // at most 100 characters
  std::array<int32_t, Count> values = {};

 protected:
  void WritePayload(PayloadWriter& w) const override {
    w.FixedText(short_name, 20);
    w.FixedText(long_name.c_str(), 100);
    for (int32_t v : values) w.Int32(v);
  }
};

// STRATEGY, 136 bytes.
class Strategy_Chunk : public Named_Fields_Chunk<1> {
 public:
  explicit Strategy_Chunk(Chunk_With_Children* parent) : Named_Fields_Chunk(parent, "STRATEGY") {}
};

struct ChunkTrackPoint {
  ChunkQuat orient;
  ChunkQuat orient2;
  int32_t vectors[9] = {};
  int32_t value1 = 0;
  int32_t value2 = 0;
};

// OBJTRAK2: track points, flags and a value. Quaternions are converted to
// the engine's component order once, marked by flags bit 31.
class Object_Track_Chunk2 : public Payload_Chunk {
 public:
  explicit Object_Track_Chunk2(Chunk_With_Children* parent) : Payload_Chunk(parent, "OBJTRAK2") {}
  void ReadPayload(PayloadReader& r);

  std::vector<ChunkTrackPoint> points;
  int32_t flags = 0;
  int32_t value = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Object_Track_Sound_Chunk : public Payload_Chunk {
 public:
  explicit Object_Track_Sound_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "TRAKSOUN") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[6] = {};
  std::string sound_name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct Alternate_Location {
  ChunkVector position;
  ChunkQuat orientation;
  int32_t value1 = 0;
  int32_t value2 = 0;
};

class Object_Alternate_Locations_Chunk : public Payload_Chunk {
 public:
  explicit Object_Alternate_Locations_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ALTLOCAT") {}
  void ReadPayload(PayloadReader& r);

  int32_t value1 = 0;  // copied into the object's behaviour entry
  int32_t value2 = 0;
  std::vector<Alternate_Location> locations;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// OBJNOTES: bytes kept as they are, padded to a multiple of 4 when written.
class Object_Notes_Chunk : public Payload_Chunk {
 public:
  explicit Object_Notes_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "OBJNOTES") {}
  void ReadPayload(PayloadReader& r);

  std::string notes;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterObjectChunkCreators();
