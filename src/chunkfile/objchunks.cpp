/*
 * Loads, links, identifies and writes back the objects of a level. Reading a header fills a staged
 * ObjectRecord, which Commit copies into the record the header points at, normally the one inside
 * the parent object; writing takes the fields back from there. An object and its shape refer to
 * each other, the header holding the shape pointer and the shape's header a list of users, so
 * linking and unlinking must change both sides. Identifiers are hashed from names that may still
 * change after loading, so that work waits until one is asked for. The remaining payloads are read
 * and written field by field in mirrored order.
 */
#include "chunkfile/objchunks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "chunkfile/bound_payload.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "win95/md5.h"

// The order of these four reads is the file layout, and WriteQuat must keep the same one.
static void ReadQuat(PayloadReader& r, ChunkQuat& q) {
  q.x = r.Float();
  q.y = r.Float();
  q.z = r.Float();
  q.w = r.Float();
}

static void WriteQuat(PayloadWriter& w, const ChunkQuat& q) {
  w.Float(q.x);
  w.Float(q.y);
  w.Float(q.z);
  w.Float(q.w);
}

// ---- ULOBJECT ----

Object_Chunk::Object_Chunk(Chunk_With_Children* parent) : Lockable_Chunk_With_Children(parent, "ULOBJECT") {}

// This body runs before the base class destructor, while the header child that holds the shape
// pointer can still be found.
Object_Chunk::~Object_Chunk() {
  if (Shape_Chunk* s = GetShape()) UnlinkFromShape(s);
}

// Searched for on each call and not cached, so callers that need the header more than once keep
// the pointer.
Object_Header_Chunk* Object_Chunk::GetHeader() const {
  return ChunkOfClass<Object_Header_Chunk>(FindChild("OBJHEAD1"));
}

Shape_Chunk* Object_Chunk::GetShape() const {
  Object_Header_Chunk* h = GetHeader();
  return h ? h->shape : nullptr;
}

int Object_Chunk::LinkToShape(Shape_Chunk* shape) {
  return LinkToShape(shape, GetHeader(), shape ? shape->GetHeader() : nullptr);
}

int Object_Chunk::LinkToShape(Shape_Chunk* shape, Object_Header_Chunk* h, Shape_Header_Chunk* sh) {
  if (!h || !shape) return 0;
  // Already linked counts as success, even when the shape's header was not found.
  if (h->shape == shape) return 1;
  if (!sh) return 0;
  // An object uses one shape at a time, so it leaves the former shape's users before joining the
  // new one's.
  if (h->shape) UnlinkFromShape(h->shape);
  // Listed among the shape's users first: should that fail for want of
  // memory, the object is not left pointing at a shape that does not know it.
  if (!sh->users.Contains(this)) sh->users.Add(this);
  h->shape = shape;
  return 1;
}

// Changes nothing and returns 0 when shape is null or has no header. Otherwise both sides of the
// link are cleared.
int Object_Chunk::UnlinkFromShape(Shape_Chunk* shape) {
  Shape_Header_Chunk* sh = shape ? shape->GetHeader() : nullptr;
  if (!sh) return 0;
  sh->users.Remove(this);
  if (Object_Header_Chunk* h = GetHeader()) h->shape = nullptr;
  return 1;
}

StrategyBlockName Object_Chunk::IdFromNames(const LOF_Name_Chunk* name) const {
  StrategyBlockName id;
  if (!name) return id;
  // The whole text is hashed, however long the two names are.
  Md5Context md5;
  Md5_Begin(&md5);
  Md5_Add(&md5, name->name.data(), name->name.size());
  // The object's name follows directly, with no separator added: "lev" and "door" are hashed as
  // "levdoor". strnlen ends at the terminator, so the unused zero bytes of the array do not count.
  Md5_Add(&md5, record.name, strnlen(record.name, sizeof record.name));
  uint8_t digest[16];
  Md5_End(&md5, digest);
  std::memcpy(id.bytes, digest, 7);
  id.bytes[7] = 0;
  return id;
}

StrategyBlockName Object_Chunk::ComputeObjectId() {
  // A file root knows its environment's name without searching all its
  // children, or the environment's, for each object.
  const LOF_Name_Chunk* name = nullptr;
  if (auto* file = ChunkOfClass<File_Chunk>(parent))
    name = file->FindEnvironmentName();
  else if (parent)
    name = EnvironmentNameChunk(parent->FindChild("ULVENVDT"));
  // Without a name the default identifier is stored. SetObjectId also clears the pending mark, so
  // later calls to ObjectId return this value without hashing.
  SetObjectId(IdFromNames(name));
  return object_id;
}

const StrategyBlockName& Object_Chunk::ObjectId() const {
  if (!object_id_pending) return object_id;
  // A file's objects are asked for one after another: the file computes
  // all it holds with one search for its environment's name.
  if (auto* file = ChunkOfClass<File_Chunk>(parent)) file->ComputeObjectIds();
  // Asked a second time because the file's pass may have settled this object already. An object
  // outside a file root is computed alone here.
  if (object_id_pending) const_cast<Object_Chunk*>(this)->ComputeObjectId();
  return object_id;
}

void Object_Chunk::PostInputProcessing() {
  object_id_pending = true;
  Object_Header_Chunk* h = GetHeader();
  // Bit 0 of the header flags marks the lock. It is only ever set here, not cleared.
  if (h && (h->flags & 1)) external_lock = 1;
  Chunk_With_Children::PostInputProcessing();
}

int Object_Chunk::SameObjectInFile(FILE*& file) {
  if (!file) return 0;
  List<int> offsets;
  ScanFileForChunks(offsets, file, "OBJHEAD1");
  if (offsets.Count() != 1) return 0;
  // 72 is the 60 bytes of fixed fields that ReadPayload takes plus the 12 bytes in front of the
  // payload, which leads to the first character of the name.
  if (std::fseek(file, long(offsets.At(0)) + 72, SEEK_SET) != 0) return 0;
  std::string name;
  // Ends at the zero terminator, at the end of the file (a negative result) or after 4096
  // characters, so a name without a terminator cannot run on through the file.
  for (int c; (c = std::fgetc(file)) > 0 && name.size() < 4096;) name.push_back(char(c));
  return name == record.name;
}

const char* Object_Chunk::GetHeaderId() {
  Object_Header_Chunk* h = GetHeader();
  return h ? h->Identifier() : nullptr;
}

const char* Object_Chunk::SetLockOwner(const char* owner) {
  Object_Header_Chunk* h = GetHeader();
  return h ? CopyLockOwner(h->lock_owner, owner) : nullptr;
}

int Object_Chunk::GetIndex() const { return record.index; }

// shapeIndex is left as it was when there is no header.
bool Object_Chunk::GetShapeIndex(int& shapeIndex) const {
  Object_Header_Chunk* h = GetHeader();
  if (!h) return false;
  shapeIndex = h->shape_index;
  return true;
}

// ---- OBJHEAD1 ----

Object_Header_Chunk::Object_Header_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "OBJHEAD1") {
  if (parent) Bind(parent);
}

// A record inside a parent object belongs to that object and must not be deleted here.
Object_Header_Chunk::~Object_Header_Chunk() {
  if (owns_record) delete record;
}

void Object_Header_Chunk::KeepOwnRecord() {
  if (owns_record) return;
  // Allocated before the mark is set: if new throws, the chunk does not claim a record it never
  // got.
  record = new ObjectRecord;
  owns_record = true;
}

void Object_Header_Chunk::Bind(Chunk_With_Children* parent) {
  // Every room's object has a header: the exact class is asked first, which
  // is far cheaper than the cast.
  auto* o = parent && typeid(*parent) == typeid(Object_Chunk) ? static_cast<Object_Chunk*>(parent)
                                                               : dynamic_cast<Object_Chunk*>(parent);
  // Only the pointer moves. Values held in an own record are dropped with it, not copied to the
  // object. A null parent leaves everything as it is.
  if (o) {
    if (owns_record) delete record;
    owns_record = false;
    record = &o->record;
  } else if (parent) {
    KeepOwnRecord();
  }
}

// The object's fields go into the staged record, while flags, lock owner, version and shape index
// are stored in the chunk directly. Byte offsets: flags 0, lock owner 4 to 19, location 20,
// orientation 32, index 48, version 52, shape index 56.
void Object_Header_Chunk::ReadPayload(PayloadReader& r, ObjectRecord& read) {
  // Every room has one: its fixed fields (flags up to the shape index) are
  // taken whole. A payload too short for them does not read.
  const char* p = r.Take(60);
  if (!p) return;
  flags = LoadInt32(p);
  std::memcpy(lock_owner, p + 4, 16);
  lock_owner[16] = 0;
  read.location = {LoadInt32(p + 20), LoadInt32(p + 24), LoadInt32(p + 28)};
  read.orientation = {LoadFloat(p + 32), LoadFloat(p + 36), LoadFloat(p + 40), LoadFloat(p + 44)};
  read.index = LoadInt32(p + 48);
  version = LoadInt32(p + 52);
  shape_index = LoadInt32(p + 56);
  // Longer names are cut at 51.
  std::string_view name = r.TextView();
  // The staged name starts zeroed, and copying at most 51 of its 52 bytes keeps the last one as
  // terminator.
  if (!name.empty()) std::memcpy(read.name, name.data(), std::min(name.size(), sizeof read.name - 1));
}

void Object_Header_Chunk::Commit(ObjectRecord&& read, Chunk_With_Children*) {
  if (!record) KeepOwnRecord();
  // The bit is kept in place, not reduced to 1: flags of 0x101 give a flag of 256.
  read.flag = flags & 0x100;
  *record = read;
}

void Object_Header_Chunk::WritePayload(PayloadWriter& w) const {
  // Stands in when the chunk has no record, so the payload keeps its full layout with zero fields
  // and an empty name.
  static const ObjectRecord none;
  const ObjectRecord& rec = record ? *record : none;
  // The chunk's own flags are written. The record's flag is derived from them on reading, so
  // changing it alone does not reach the file.
  w.Int32(flags);
  w.FixedText(lock_owner, 16);
  WriteChunkVector(w, rec.location);
  WriteQuat(w, rec.orientation);
  w.Int32(rec.index);
  w.Int32(version);
  w.Int32(shape_index);
  w.Text(rec.name);
}

// ---- tracks and the rest ----

static float Negated(float f) {
  // Flips the sign bit of the raw bits: 1.0 (0x3F800000) becomes -1.0 (0xBF800000), and 0.0
  // becomes -0.0. memcpy is the permitted way to view a float as an integer.
  uint32_t u;
  std::memcpy(&u, &f, 4);
  u ^= 0x80000000u;
  std::memcpy(&f, &u, 4);
  return f;
}

// File order (c0, c1, c2, c3) becomes (-c3, c0, c1, -c2).
static ChunkQuat ConvertedQuat(const ChunkQuat& q) { return {Negated(q.w), q.x, q.y, Negated(q.z)}; }

void Object_Track_Chunk2::ReadPayload(PayloadReader& r) {
  // 76 is one point in the file: two quaternions (32 bytes), nine vector values (36) and two more
  // values (8).
  int32_t n = r.Count(76);
  points.resize(size_t(n));
  for (ChunkTrackPoint& p : points) {
    ReadQuat(r, p.orient);
    ReadQuat(r, p.orient2);
    for (int32_t& v : p.vectors) v = r.Int32();
    p.value1 = r.Int32();
    p.value2 = r.Int32();
  }
  flags = r.Int32();
  value = r.Int32();
  // The flags come after the points, so conversion has to wait until all are read. A stored (1, 2,
  // 3, 4) becomes (-4, 1, 2, -3).
  if (!(uint32_t(flags) & 0x80000000u)) {
    for (ChunkTrackPoint& p : points) {
      p.orient = ConvertedQuat(p.orient);
      p.orient2 = ConvertedQuat(p.orient2);
    }
    // Marks the points as converted, so writing them and reading them back does not convert them
    // twice.
    flags = int32_t(uint32_t(flags) | 0x80000000u);
  }
}

// Writes the quaternions as held, without converting back. Points filled in by code in the
// engine's order need bit 31 set in flags, or the next read will convert them.
void Object_Track_Chunk2::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(points.size()));
  for (const ChunkTrackPoint& p : points) {
    WriteQuat(w, p.orient);
    WriteQuat(w, p.orient2);
    for (int32_t v : p.vectors) w.Int32(v);
    w.Int32(p.value1);
    w.Int32(p.value2);
  }
  w.Int32(flags);
  w.Int32(value);
}

// Six integers come first, then the sound name as the rest of the fields.
void Object_Track_Sound_Chunk::ReadPayload(PayloadReader& r) {
  for (int32_t& v : values) v = r.Int32();
  sound_name = r.Text();
}

void Object_Track_Sound_Chunk::WritePayload(PayloadWriter& w) const {
  for (int32_t v : values) w.Int32(v);
  w.Text(sound_name);
}

void Object_Alternate_Locations_Chunk::ReadPayload(PayloadReader& r) {
  value1 = r.Int32();
  value2 = r.Int32();
  // 36 is one location in the file: position (12 bytes), orientation (16) and two values (8).
  int32_t n = r.Count(36);
  locations.resize(size_t(n));
  for (Alternate_Location& l : locations) {
    ReadChunkVector(r, l.position);
    ReadQuat(r, l.orientation);
    l.value1 = r.Int32();
    l.value2 = r.Int32();
  }
}

void Object_Alternate_Locations_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value1);
  w.Int32(value2);
  w.Int32(int32_t(locations.size()));
  for (const Alternate_Location& l : locations) {
    WriteChunkVector(w, l.position);
    WriteQuat(w, l.orientation);
    w.Int32(l.value1);
    w.Int32(l.value2);
  }
}

void Object_Notes_Chunk::ReadPayload(PayloadReader& r) {
  // Takes all that is left of the payload, padding included: 5 bytes of notes are written as 8 and
  // come back as 8.
  notes.resize(size_t(r.Remaining()));
  r.Bytes(notes.data(), int64_t(notes.size()));
}

void Object_Notes_Chunk::WritePayload(PayloadWriter& w) const {
  w.Bytes(notes.data(), int64_t(notes.size()));
  w.AlignFrom(0);
}

// Each identifier must match the one the class's constructor passes to its base. OBJHEAD1 alone
// uses the staged creator, because its ReadPayload fills a separate record that Commit then hands
// over.
void RegisterObjectChunkCreators() {
  RegisterChunkCreator("ULOBJECT", nullptr, CreateContainerFromData<Object_Chunk>);
  RegisterChunkCreator("OBJHEAD1", nullptr, CreateStagedFromPayload<Object_Header_Chunk>);
  RegisterChunkCreator("OBINTDT", nullptr, CreateContainerFromData<Object_Interface_Data_Chunk>);
  RegisterChunkCreator("OBJPRJDT", nullptr, CreateContainerFromData<Object_Project_Data_Chunk>);
  RegisterChunkCreator("OBJNOTES", nullptr, CreateFromPayload<Object_Notes_Chunk>);
  RegisterChunkCreator("OBJTRAK2", nullptr, CreateFromPayload<Object_Track_Chunk2>);
  RegisterChunkCreator("TRAKSOUN", nullptr, CreateFromPayload<Object_Track_Sound_Chunk>);
  RegisterChunkCreator("ALTLOCAT", nullptr, CreateFromPayload<Object_Alternate_Locations_Chunk>);
  RegisterChunkCreator("STRATEGY", nullptr, CreateFromPayload<Strategy_Chunk>);
}
