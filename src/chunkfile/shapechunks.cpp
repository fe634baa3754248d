/*
 * Reads and writes the payloads of the mesh chunks and keeps shapes and the objects that use them
 * linked. Header and centre chunks under a ULVSHAPE or SUBSHAPE container work on that container's
 * ShapeData, which Bind looks up; under another parent they keep the values themselves. A header's
 * extents are read into a separate value and reach the mesh in Commit, while writing takes them
 * from the mesh as it then stands. PrepareForOutput has to run before a shape header's size is
 * computed, because it rebuilds names that are part of the payload.
 */
#include "chunkfile/shapechunks.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/bound_payload.h"

// ---- value types ----

void ShapeData::Clear() {
  // Only the counts, centre_radius and the arrays are reset; radius, min, max and centre keep
  // their values.
  centre_radius = 0;
  num_points = num_polys = num_uvs = num_texfiles = 0;
  Free();
}

// Empties the arrays but leaves the counts, so num_points and its fellows no longer match the
// arrays until they are set again or Clear is used.
void ShapeData::Free() {
  points.clear();
  point_normals.clear();
  polygons.clear();
  poly_normals.clear();
  uv_list.clear();
  texture_names.clear();
}

void ShapeData::Assign(const ShapeData& src) {
  if (&src == this) return;
  *this = src;
}

int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

void ChunkVector_Copy(ChunkVector& to, const ChunkVector& from) { to = from; }

ChunkVector ChunkVector_Scale(const ChunkVector& v, double factor) {
  return {TruncateToInt32(v.x * factor), TruncateToInt32(v.y * factor), TruncateToInt32(v.z * factor)};
}

// The subtraction goes through uint32_t because signed overflow is undefined; here it wraps, so
// INT32_MIN minus 1 gives INT32_MAX. ChunkVector_Add does the same.
ChunkVector ChunkVector_Sub(const ChunkVector& a, const ChunkVector& b) {
  return {int32_t(uint32_t(a.x) - uint32_t(b.x)), int32_t(uint32_t(a.y) - uint32_t(b.y)),
          int32_t(uint32_t(a.z) - uint32_t(b.z))};
}

ChunkVector ChunkVector_Add(const ChunkVector& a, const ChunkVector& b) {
  return {int32_t(uint32_t(a.x) + uint32_t(b.x)), int32_t(uint32_t(a.y) + uint32_t(b.y)),
          int32_t(uint32_t(a.z) + uint32_t(b.z))};
}

// Splits the eight bytes into two words in the machine's own byte order; memcpy spares the name
// from having to be aligned for int32_t.
static void NameWords(const StrategyBlockName& n, int32_t& w0, int32_t& w1) {
  std::memcpy(&w0, n.bytes, 4);
  std::memcpy(&w1, n.bytes + 4, 4);
}

// All eight bytes count, including those after a terminator, so two names with the same text but
// different filler are not equal.
bool StrategyBlockName_Equal(const StrategyBlockName& a, const StrategyBlockName& b) {
  return std::memcmp(a.bytes, b.bytes, 8) == 0;
}

// The order is that of two signed words, not of the alphabet: on a little-endian machine the
// fourth character weighs most in the first word, so "BAAA" comes before "ABAA". Equal names give
// b. The result refers to one of the arguments and must not outlive it.
const StrategyBlockName& StrategyBlockName_Min(const StrategyBlockName& a, const StrategyBlockName& b) {
  int32_t a0, a1, b0, b1;
  NameWords(a, a0, a1);
  NameWords(b, b0, b1);
  if (a0 != b0) return a0 < b0 ? a : b;
  return a1 < b1 ? a : b;
}

// The pointer leads into the parent itself, so it is good only while the parent lives. Null means
// there is no shared mesh, and callers then fall back on values of their own.
ShapeData* ShapeDataOf(Chunk_With_Children* parent) {
  if (!parent) return nullptr;
  // The two mesh containers by their exact type: nothing derives from either.
  const std::type_info& type = typeid(*parent);
  if (type == typeid(Shape_Chunk)) return &static_cast<Shape_Chunk*>(parent)->shape_data;
  if (type == typeid(Shape_Sub_Shape_Chunk)) return &static_cast<Shape_Sub_Shape_Chunk*>(parent)->shape_data;
  return nullptr;
}

void ReadChunkVector(PayloadReader& r, ChunkVector& v) {
  v.x = r.Int32();
  v.y = r.Int32();
  v.z = r.Int32();
}

void WriteChunkVector(PayloadWriter& w, const ChunkVector& v) {
  w.Int32(v.x);
  w.Int32(v.y);
  w.Int32(v.z);
}

static void WriteFloats(PayloadWriter& w, const ChunkVectorFloat& v) {
  w.Float(v.x);
  w.Float(v.y);
  w.Float(v.z);
}

// Radius and extents in file order: max x, min x, max y, min y, max z, min z.
static void ReadExtents(PayloadReader& r, ShapeExtents& s) {
  s.radius = r.Float();
  s.max.x = r.Int32();
  s.min.x = r.Int32();
  s.max.y = r.Int32();
  s.min.y = r.Int32();
  s.max.z = r.Int32();
  s.min.z = r.Int32();
}

// Must keep the order ReadExtents uses, with max before min on each axis.
static void WriteExtents(PayloadWriter& w, const ShapeExtents& s) {
  w.Float(s.radius);
  w.Int32(s.max.x);
  w.Int32(s.min.x);
  w.Int32(s.max.y);
  w.Int32(s.min.y);
  w.Int32(s.max.z);
  w.Int32(s.min.z);
}

// What was read goes to the mesh; without one the chunk keeps it.
static void CommitExtents(const ShapeExtents& from, ShapeData* to, OwnExtents& own) {
  if (!to) {
    own.Keep(from);
    return;
  }
  to->num_points = from.num_points;
  to->num_polys = from.num_polys;
  to->radius = from.radius;
  to->max = from.max;
  to->min = from.min;
}

// With a mesh, its present counts and extents are used rather than those once read, so changes to
// the mesh reach the file. The braces fill ShapeExtents by position and depend on the order of its
// members.
static ShapeExtents ExtentsOf(const ShapeData* shape, const OwnExtents& own) {
  if (!shape) return own.Get();
  return {shape->num_points, shape->num_polys, shape->radius, shape->max, shape->min};
}

// A payload of whole records of recordSize bytes; anything else does not read.
static int64_t RecordCount(PayloadReader& r, int64_t recordSize) {
  // After Fail, Remaining answers 0, so a bad length gives 0 records: 40 bytes in records of 12
  // leave 4 over and fail. An empty payload is 0 records and still reads, so callers must look at
  // the reader, not at the count.
  if (r.Remaining() % recordSize != 0) r.Fail();
  return r.Remaining() / recordSize;
}

// ---- containers ----

bool ShapeUsers::Contains(const Object_Chunk* o) const { return std::find(begin(), end(), o) != end(); }

bool ShapeUsers::Remove(const Object_Chunk* o) {
  auto at = std::find(begin(), end(), o);
  if (at == end()) return false;
  items.erase(at);
  return true;
}

// One shared empty list, so that ListUsingObjects can return a reference even when the shape has
// no header.
static const ShapeUsers& NoUsers() {
  static const ShapeUsers none;
  return none;
}

Shape_Chunk::Shape_Chunk(Chunk_With_Children* parent) : Lockable_Chunk_With_Children(parent, "ULVSHAPE") {}

// Deleting here, not in a base destructor, means shape_data still exists while the chunks that
// point into it go. The loop relies on a deleted child taking itself off the children list.
Shape_Chunk::~Shape_Chunk() {
  // The header goes with the children; its destructor unlinks the users.
  while (children) delete children;
}

Shape_Header_Chunk* Shape_Chunk::GetHeader() const {
  return ChunkOfClass<Shape_Header_Chunk>(FindChild("SHPHEAD1"));
}

// The cast also turns away a SHPFNAME chunk that was kept raw because its payload did not read.
// The returned pointer belongs to the name chunk and lasts only while that chunk and its name stay
// unchanged.
static const char* ShapeNameOf(const Chunk_With_Children* c) {
  auto* n = dynamic_cast<Shape_Name_Chunk*>(c->FindChild("SHPFNAME"));
  return n ? n->name.c_str() : nullptr;
}

const char* Shape_Chunk::GetShapeName() const { return ShapeNameOf(this); }
const char* Shape_Sub_Shape_Chunk::GetShapeName() const { return ShapeNameOf(this); }

const ShapeUsers& Shape_Chunk::ListUsingObjects() const {
  Shape_Header_Chunk* h = GetHeader();
  return h ? h->users : NoUsers();
}

// Without a header, fileId is left as the caller set it.
bool Shape_Chunk::GetFileId(int& fileId) const {
  Shape_Header_Chunk* h = GetHeader();
  if (!h) return false;
  fileId = h->file_id;
  return true;
}

// Bit 0 of the header's flags marks the shape as externally locked. The lock is only ever set
// here, not cleared, and it is in place before the base class does its own processing.
void Shape_Chunk::PostInputProcessing() {
  Shape_Header_Chunk* h = GetHeader();
  if (h && (h->flags & 1)) external_lock = 1;
  Chunk_With_Children::PostInputProcessing();
}

// Compares file ids straight from the open file, without loading its chunks, and moves the file
// position on the way.
int Shape_Chunk::SameObjectInFile(FILE*& file) {
  Shape_Header_Chunk* h = GetHeader();
  if (!h || !file) return 0;
  List<int> offsets;
  ScanFileForChunks(offsets, file, "SHPHEAD1");
  // With no shape header, or several, there is no single id to compare with, so the answer is 0.
  if (offsets.Count() != 1) return 0;
  unsigned char b[4];
  // ReadPayload finds file_id 20 bytes into the payload; the 12 bytes of the chunk's own header
  // before it make 32.
  if (std::fseek(file, long(offsets.At(0)) + 32, SEEK_SET) != 0 || std::fread(b, 1, 4, file) != 4) return 0;
  int32_t id = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return id == h->file_id;
}

const char* Shape_Chunk::GetHeaderId() {
  Shape_Header_Chunk* h = GetHeader();
  return h ? h->Identifier() : nullptr;
}

// The buffer takes 16 characters and a NUL. Clearing all 17 bytes first keeps the text terminated
// even when strncpy copies a full 16, and makes a null owner clear the field.
const char* CopyLockOwner(char lockOwner[17], const char* owner) {
  std::memset(lockOwner, 0, 17);
  if (owner) std::strncpy(lockOwner, owner, 16);
  return lockOwner;
}

// A null result means there is no header and nothing was stored.
const char* Shape_Chunk::SetLockOwner(const char* owner) {
  Shape_Header_Chunk* h = GetHeader();
  return h ? CopyLockOwner(h->lock_owner, owner) : nullptr;
}

// ---- SHPHEAD1 ----

Shape_Header_Chunk::Shape_Header_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPHEAD1") {
  Bind(parent);
}

// A chunk built without a parent has no mesh until Bind is given one; until then its extents live
// in own.
void Shape_Header_Chunk::Bind(Chunk_With_Children* parent) { shape = ShapeDataOf(parent); }

// Clears the shape pointer of each user that still points at this header's parent, which would
// otherwise dangle. A user that has since moved to another shape keeps its pointer.
Shape_Header_Chunk::~Shape_Header_Chunk() {
  for (Object_Chunk* user : users)
    if (Object_Header_Chunk* oh = user->GetHeader())
      if (oh->shape && static_cast<Chunk_With_Children*>(oh->shape) == parent) oh->shape = nullptr;
}

void Shape_Header_Chunk::ReadPayload(PayloadReader& r, ShapeExtents& read) {
  // Every room has one: its fixed fields (flags up to the version) are
  // taken whole. A payload too short for them does not read.
  const char* p = r.Take(64);
  if (!p) return;
  // The 64 bytes are flags (0), lock owner (4 to 19), file id (20), the two counts (24 and 28),
  // radius (32), six extents (36 to 59) and version (60). WritePayload must produce the same
  // layout.
  flags = LoadInt32(p);
  std::memcpy(lock_owner, p + 4, 16);
  // An owner of 16 characters fills its field without a NUL, so one is added here.
  lock_owner[16] = 0;
  file_id = LoadInt32(p + 20);
  read.num_points = LoadInt32(p + 24);
  read.num_polys = LoadInt32(p + 28);
  // Radius and extents in file order: max x, min x, max y, min y, max z, min z.
  read.radius = LoadFloat(p + 32);
  read.max.x = LoadInt32(p + 36);
  read.min.x = LoadInt32(p + 40);
  read.max.y = LoadInt32(p + 44);
  read.min.y = LoadInt32(p + 48);
  read.max.z = LoadInt32(p + 52);
  read.min.z = LoadInt32(p + 56);
  version = LoadInt32(p + 60);
  // Count answers 0 when n is negative or larger than the bytes left, which also keeps a bad count
  // from causing a huge reserve.
  int32_t n = r.Count(1);  // each name takes at least its terminator
  object_names.reserve(size_t(n));
  for (int32_t i = 0; i < n && r.Ok(); ++i) object_names.emplace_back(r.TextViewUnpadded());
  // The names are packed without pad; only their end is aligned, counted from the payload's start.
  // One name "door" after the 68 bytes of fixed fields and count ends at 73, so the cursor moves
  // to 76.
  r.AlignFrom(0);
}

void Shape_Header_Chunk::Commit(ShapeExtents&& read, Chunk_With_Children*) { CommitExtents(read, shape, own); }

void Shape_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  w.FixedText(lock_owner, 16);
  w.Int32(file_id);
  ShapeExtents e = ExtentsOf(shape, own);
  w.Int32(e.num_points);
  w.Int32(e.num_polys);
  WriteExtents(w, e);
  w.Int32(version);
  w.Int32(int32_t(object_names.size()));
  for (const ChunkText& n : object_names) w.TextUnpadded(n.c_str());
  w.AlignFrom(0);
}

// Refreshes what the payload depends on. It must not fall between ComputeSize and FillBuffer,
// since a changed list of names would no longer fit the computed size.
void Shape_Header_Chunk::PrepareForOutput() {
  // An id of -1 means none has been given yet: with MaxShapeFileId at 41 the shape gets 42. At
  // INT32_MAX there is no next id and it stays -1. This comes before the loop, which copies the id
  // to the users.
  if (file_id == -1 && MaxShapeFileId < INT32_MAX) file_id = ++MaxShapeFileId;
  object_names.clear();
  for (int i = 0; i < users.Count(); ++i) {
    Object_Chunk* o = users.At(i);
    Object_Header_Chunk* oh = o->GetHeader();
    // A user without a header has nowhere to keep the shape index, and its name is left out of the
    // list too.
    if (!oh) continue;
    oh->shape_index = file_id;
    object_names.push_back(o->record.name);
  }
  // An id that was already set may exceed the maximum. Raising the maximum keeps later new ids
  // apart: after id 90, the next new one is 91.
  if (file_id > MaxShapeFileId) MaxShapeFileId = file_id;
  version = NextVersion(version);
}

// ---- SUBSHPHD ----

Shape_Sub_Shape_Header_Chunk::Shape_Sub_Shape_Header_Chunk(Chunk_With_Children* parent)
    : Payload_Chunk(parent, "SUBSHPHD") {
  Bind(parent);
}

void Shape_Sub_Shape_Header_Chunk::Bind(Chunk_With_Children* parent) { shape = ShapeDataOf(parent); }

// The payload is 44 bytes: four integers, the radius and six extents. Unlike SHPHEAD1 it has no
// lock owner, version or object names.
void Shape_Sub_Shape_Header_Chunk::ReadPayload(PayloadReader& r, ShapeExtents& read) {
  flags = r.Int32();
  sub_shape_id = r.Int32();
  read.num_points = r.Int32();
  read.num_polys = r.Int32();
  ReadExtents(r, read);
}

void Shape_Sub_Shape_Header_Chunk::Commit(ShapeExtents&& read, Chunk_With_Children*) {
  CommitExtents(read, shape, own);
}

void Shape_Sub_Shape_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(flags);
  w.Int32(sub_shape_id);
  ShapeExtents e = ExtentsOf(shape, own);
  w.Int32(e.num_points);
  w.Int32(e.num_polys);
  WriteExtents(w, e);
}

// ---- geometry arrays ----

// The geometry arrays are most of a level's bytes: their records are taken
// whole and decoded without a check per field.
// Records of three 32-bit fields, laid out in memory as on file: on a
// little-endian machine the payload is copied whole.
template <class V, class Load>
static void ReadTriples(PayloadReader& r, MeshArray<V>& items, Load load) {
  // The whole-payload copy works only if a record has no padding and is exactly as large as on
  // file.
  static_assert(sizeof(V) == 12);
  const int64_t n = RecordCount(r, 12);
  const char* p = r.Take(n * 12);
  // An empty payload still yields a pointer here and goes on to produce an empty array; null means
  // the reader has failed.
  if (!p) return;
  items.resize_for_overwrite(size_t(n));
  if constexpr (std::endian::native == std::endian::little) {
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (n > 0) std::memcpy(items.data(), p, size_t(n) * 12);
  } else {
    for (V& v : items) {
      v = {load(p), load(p + 4), load(p + 8)};
      p += 12;
    }
  }
}

void Shape_Vertex_Chunk::ReadPayload(PayloadReader& r, Array& items) { ReadTriples(r, items, LoadInt32); }

void Shape_Vertex_Chunk::WritePayload(PayloadWriter& w) const {
  for (const ChunkVector& v : Items()) WriteChunkVector(w, v);
}

static void ReadNormals(PayloadReader& r, MeshArray<ChunkVectorFloat>& normals) {
  ReadTriples(r, normals, LoadFloat);
}

static void WriteNormals(PayloadWriter& w, const MeshArray<ChunkVectorFloat>& normals) {
  for (const ChunkVectorFloat& v : normals) WriteFloats(w, v);
}

void Shape_Vertex_Normal_Chunk::ReadPayload(PayloadReader& r, Array& items) { ReadNormals(r, items); }
void Shape_Vertex_Normal_Chunk::WritePayload(PayloadWriter& w) const { WriteNormals(w, Items()); }
void Shape_Polygon_Normal_Chunk::ReadPayload(PayloadReader& r, Array& items) { ReadNormals(r, items); }
void Shape_Polygon_Normal_Chunk::WritePayload(PayloadWriter& w) const { WriteNormals(w, Items()); }

// A record is 36 bytes: four 32-bit fields and five vertex slots, the list of vertices ending at
// the first -1. Slots 7, 8, 9, -1, -1 give num_verts 3 and vert_ind 7, 8, 9, 0.
void Shape_Polygon_Chunk::ReadPayload(PayloadReader& r, Array& items) {
  const int64_t n = RecordCount(r, 36);
  const char* at = r.Take(n * 36);
  if (!at) return;
  // Every field of every record is set below.
  items.resize_for_overwrite(size_t(n));
  for (ChunkPoly& p : items) {
    p.type = LoadInt32(at);
    p.normal_index = LoadInt32(at + 4);
    p.flags = LoadInt32(at + 8);
    p.colour = LoadUInt32(at + 12);
    int32_t slots[5];
    for (int i = 0; i < 5; ++i) slots[i] = LoadInt32(at + 16 + 4 * i);
    at += 36;
    // The slots before the first -1, spelt out: a level reads millions.
    const int verts = slots[0] == -1 ? 0 : slots[1] == -1 ? 1 : slots[2] == -1 ? 2 : slots[3] == -1 ? 3 : slots[4] == -1 ? 4 : 5;
    // Five slots without a -1 have no end mark. Leaving here means the records after this one are
    // still unset, so the array is not to be used once the reader has failed.
    if (verts > 4) {
      r.Fail();  // a polygon holds at most four vertices
      return;
    }
    p.num_verts = verts;
    for (int i = 0; i < 4; ++i) p.vert_ind[i] = i < verts ? slots[i] : 0;
  }
}

void Shape_Polygon_Chunk::WritePayload(PayloadWriter& w) const {
  for (const ChunkPoly& p : Items()) {
    w.Int32(p.type);
    w.Int32(p.normal_index);
    w.Int32(p.flags);
    w.UInt32(p.colour);
    // The count is clamped to what vert_ind holds, so the fifth slot is always written as -1 and
    // the reader finds an end to the list.
    int n = p.num_verts < 0 ? 0 : p.num_verts > 4 ? 4 : p.num_verts;
    for (int i = 0; i < 5; ++i) w.Int32(i < n ? p.vert_ind[i] : -1);
  }
}

void Shape_UV_Coord_Chunk::ReadPayload(PayloadReader& r, Array& items) {
  // Each list takes at least the 4 bytes of its own count, so n can be checked against the bytes
  // left before memory is set aside. A list of three pairs takes 4 + 3 * 8 = 28 bytes.
  const int32_t n = r.Count(4);
  if (!r.Ok()) return;
  items.resize_for_overwrite(size_t(n));  // every field of every record set below
  for (ChunkUVList& d : items) {
    d.num_verts = r.Int32();
    // This has to come before the copies below, because uv has room for four pairs only.
    if (d.num_verts < 0 || d.num_verts > 4) {
      r.Fail();  // at most four pairs
      return;
    }
    const char* p = r.Take(int64_t(d.num_verts) * 8);
    if (!p) return;
    // The pairs lie in memory as on file: on a little-endian machine a
    // quad's four are one fixed-size copy, fewer a pair at a time.
    if constexpr (std::endian::native == std::endian::little) {
      if (d.num_verts == 4) {
        std::memcpy(d.uv, p, sizeof d.uv);
        continue;
      }
      // resize_for_overwrite left the pairs unset, so those beyond num_verts are zeroed before the
      // shorter copy.
      std::memset(d.uv, 0, sizeof d.uv);
      for (int i = 0; i < d.num_verts; ++i) std::memcpy(d.uv[i], p + 8 * i, 8);
    } else {
      for (int i = 0; i < 4; ++i) {
        d.uv[i][0] = i < d.num_verts ? LoadFloat(p + 8 * i) : 0.0f;
        d.uv[i][1] = i < d.num_verts ? LoadFloat(p + 8 * i + 4) : 0.0f;
      }
    }
  }
}

void Shape_UV_Coord_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(Items().size()));
  for (const ChunkUVList& d : Items()) {
    // The clamped count is the one written, so it agrees with the number of pairs that follow.
    int n = d.num_verts < 0 ? 0 : d.num_verts > 4 ? 4 : d.num_verts;
    w.Int32(n);
    for (int i = 0; i < n; ++i) {
      w.Float(d.uv[i][0]);
      w.Float(d.uv[i][1]);
    }
  }
}

void Shape_Texture_Filenames_Chunk::ReadPayload(PayloadReader& r, Array& items) {
  int32_t n = r.Count(1);  // each name takes at least its terminator
  items.reserve(size_t(n));
  for (int32_t i = 0; i < n && r.Ok(); ++i) items.emplace_back(r.TextViewUnpadded());
  // As in the shape header, only the end of the list is aligned: one name "a.bmp" ends at 4 + 6 =
  // 10 and the cursor moves to 12.
  r.AlignFrom(0);
}

void Shape_Texture_Filenames_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(Items().size()));
  for (const ChunkText& n : Items()) w.TextUnpadded(n.c_str());
  w.AlignFrom(0);
}

// ---- centre, merge data ----

Shape_Centre_Chunk::Shape_Centre_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPCENTR") {
  Bind(parent);
}

void Shape_Centre_Chunk::Bind(Chunk_With_Children* parent) { shape = ShapeDataOf(parent); }

void Shape_Centre_Chunk::ReadPayload(PayloadReader& r) {
  ReadChunkVector(r, centre);
  // Taken as 32 plain bits, so that a chunk without a mesh can write back exactly what it read.
  value = r.UInt32();
}

// Without a mesh there is nothing to share, and the chunk's own centre and value remain the only
// copy.
void Shape_Centre_Chunk::Commit() {
  if (!shape) return;
  shape->centre = centre;
  shape->centre_radius = value;
}

void Shape_Centre_Chunk::WritePayload(PayloadWriter& w) const {
  if (!shape) {
    WriteChunkVector(w, centre);
    w.UInt32(value);
    return;
  }
  WriteChunkVector(w, shape->centre);
  w.Float(shape->radius);
}

void Shape_Merge_Data_Chunk::ReadPayload(PayloadReader& r) {
  // A length that is not a multiple of 4 fails the reader and gives an empty list. If the list
  // cannot be allocated, CreateReadChunk catches the exception and the chunk is kept raw.
  merge.resize(size_t(RecordCount(r, 4)));
  for (int32_t& m : merge) m = r.Int32();
}

void Shape_Merge_Data_Chunk::WritePayload(PayloadWriter& w) const {
  for (int32_t m : merge) w.Int32(m);
}

void RegisterShapeChunkCreators() {
  RegisterChunkCreator("ULVSHAPE", nullptr, CreateContainerFromData<Shape_Chunk>);
  RegisterChunkCreator("SUBSHAPE", nullptr, CreateContainerFromData<Shape_Sub_Shape_Chunk>);
  RegisterChunkCreator("SHPHEAD1", "ULVSHAPE", CreateStagedFromPayload<Shape_Header_Chunk>);
  RegisterChunkCreator("SUBSHPHD", "SUBSHAPE", CreateStagedFromPayload<Shape_Sub_Shape_Header_Chunk>);
  // Both containers hold a mesh that ShapeDataOf can find, so they take the same array chunks.
  // SHPMRGDT uses the plain creator because its list stays in the chunk itself.
  for (const char* p : {"ULVSHAPE", "SUBSHAPE"}) {
    RegisterChunkCreator("SHPRAWVT", p, CreateStagedFromPayload<Shape_Vertex_Chunk>);
    RegisterChunkCreator("SHPVNORM", p, CreateStagedFromPayload<Shape_Vertex_Normal_Chunk>);
    RegisterChunkCreator("SHPPNORM", p, CreateStagedFromPayload<Shape_Polygon_Normal_Chunk>);
    RegisterChunkCreator("SHPPOLYS", p, CreateStagedFromPayload<Shape_Polygon_Chunk>);
    RegisterChunkCreator("SHPUVCRD", p, CreateStagedFromPayload<Shape_UV_Coord_Chunk>);
    RegisterChunkCreator("SHPTEXFN", p, CreateStagedFromPayload<Shape_Texture_Filenames_Chunk>);
    RegisterChunkCreator("SHPMRGDT", p, CreateFromPayload<Shape_Merge_Data_Chunk>);
  }
  // Frames of an animation sequence and console shapes keep arrays of their own.
  RegisterChunkCreator("SHPRAWVT", "ANIMFRAM", CreateStagedFromPayload<Shape_Vertex_Chunk>);
  RegisterChunkCreator("SHPPNORM", "ANIMFRAM", CreateStagedFromPayload<Shape_Polygon_Normal_Chunk>);
  RegisterChunkCreator("SHPPOLYS", "CONSHAPE", CreateStagedFromPayload<Shape_Polygon_Chunk>);
  RegisterChunkCreator("SHPUVCRD", "CONSHAPE", CreateStagedFromPayload<Shape_UV_Coord_Chunk>);
  // The centre is read into the chunk's own fields first; its Commit then copies them to the mesh,
  // if there is one.
  RegisterChunkCreator("SHPCENTR", nullptr, CreateBoundFromPayload<Shape_Centre_Chunk>);
  RegisterChunkCreator("SHPFNAME", nullptr, CreateFromPayload<Shape_Name_Chunk>);
}
