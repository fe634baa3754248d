#pragma once
// Shape chunks: a polygon mesh as a ULVSHAPE container (or a nested
// SUBSHAPE) whose geometry children read straight into the container's
// ShapeData, so after loading the whole mesh is one record. A geometry
// chunk under a shape writes whatever the ShapeData holds at the time, so a
// save always carries the current arrays; only a chunk whose array a later
// one of its kind replaced writes the array it read.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/bound_payload.h"
#include "chunkfile/chunk_text.h"
#include "chunkfile/lockable.h"
#include "chunkfile/mesh_array.h"
#include "chunkfile/payload.h"

class Object_Chunk;

struct ChunkVector {
  int32_t x = 0, y = 0, z = 0;
};

struct ChunkVectorFloat {
  float x = 0, y = 0, z = 0;
};

// One polygon: 3 or 4 vertices in memory; on file five index slots ended and filled by -1.
struct ChunkPoly {
  int32_t type = 0;
  int32_t normal_index = 0;
  int32_t flags = 0;
  uint32_t colour = 0;
  int32_t num_verts = 0;
  int32_t vert_ind[4] = {};
};

// One texture-coordinate descriptor: up to four (u, v) pairs, one per vertex.
struct ChunkUVList {
  int32_t num_verts = 0;
  float uv[4][2] = {};
};

// 8 bytes naming an object made from level data.
struct StrategyBlockName {
  char bytes[8] = {};
};

struct ShapeData {
  float radius = 0;
  ChunkVector max;
  ChunkVector min;
  ChunkVector centre;
  uint32_t centre_radius = 0;  // the 32-bit value stored beside the centre
  // The counts together, so that no padding falls between the arrays.
  int32_t num_points = 0;
  int32_t num_polys = 0;
  int32_t num_uvs = 0;
  int32_t num_texfiles = 0;
  MeshArray<ChunkVector> points;
  MeshArray<ChunkVectorFloat> point_normals;  // empty when the shape has none
  MeshArray<ChunkPoly> polygons;
  MeshArray<ChunkVectorFloat> poly_normals;
  MeshArray<ChunkUVList> uv_list;
  MeshArray<ChunkText> texture_names;

  // Zeroes the centre radius and the counts and drops the arrays; radius,
  // extents and centre stay.
  void Clear();
  // Drops the arrays and texture names.
  void Free();
  // Deep copy of src (assigning a record to itself changes nothing).
  void Assign(const ShapeData& src);
};

// The mesh fields a shape header carries: counts, radius and extents.
struct ShapeExtents {
  int32_t num_points = 0;
  int32_t num_polys = 0;
  float radius = 0;
  ChunkVector max;
  ChunkVector min;
};

// The extents a shape header read under a container without a mesh, held
// apart: under a mesh (nearly always) they live in the mesh, and the header
// keeps only an empty pointer.
class OwnExtents {
 public:
  OwnExtents() = default;
  OwnExtents(const OwnExtents&) = delete;
  OwnExtents& operator=(const OwnExtents&) = delete;
  ~OwnExtents() { delete held; }
  // Zero extents when none were kept.
  ShapeExtents Get() const { return held ? *held : ShapeExtents{}; }
  // Throws std::bad_alloc, having changed nothing, when there is no room.
  void Keep(const ShapeExtents& e) {
    if (!held) held = new ShapeExtents;
    *held = e;
  }

 private:
  ShapeExtents* held = nullptr;
};

// Truncated toward zero; values outside int32 saturate and NaN gives 0.
int32_t TruncateToInt32(double value);

void ChunkVector_Copy(ChunkVector& to, const ChunkVector& from);
// Each component times factor, truncated toward zero (saturating).
ChunkVector ChunkVector_Scale(const ChunkVector& v, double factor);
ChunkVector ChunkVector_Sub(const ChunkVector& a, const ChunkVector& b);
ChunkVector ChunkVector_Add(const ChunkVector& a, const ChunkVector& b);

// The payload forms of the value types.
void ReadChunkVector(PayloadReader& r, ChunkVector& v);
void WriteChunkVector(PayloadWriter& w, const ChunkVector& v);

// Copies at most 16 characters into a header's lock owner and answers it.
const char* CopyLockOwner(char lockOwner[17], const char* owner);

bool StrategyBlockName_Equal(const StrategyBlockName& a, const StrategyBlockName& b);
// The smaller name by its first, then its second signed word; b when equal.
const StrategyBlockName& StrategyBlockName_Min(const StrategyBlockName& a, const StrategyBlockName& b);

// A container that carries a mesh (ULVSHAPE, SUBSHAPE); not a class of its
// own, so a shape keeps one table pointer.
class Has_Shape_Data {
 public:
  ShapeData shape_data;
};

// The mesh of a container, or null when it carries none.
ShapeData* ShapeDataOf(Chunk_With_Children* parent);

class Shape_Header_Chunk;

// The objects that use a shape, in the order they were linked: an array
// where the chunk's arrays go (the file's arena when read), no node apiece.
class ShapeUsers {
 public:
  int Count() const { return int(items.size()); }
  // The object at i; null for an index out of range.
  Object_Chunk* At(int i) const { return i >= 0 && i < Count() ? items[size_t(i)] : nullptr; }
  bool Contains(const Object_Chunk* o) const;
  // Throws std::bad_alloc, having changed nothing, when there is no room.
  void Add(Object_Chunk* o) { items.push_back(o); }
  // Removes the first entry for o; false when there is none.
  bool Remove(const Object_Chunk* o);
  Object_Chunk* const* begin() const { return items.begin(); }
  Object_Chunk* const* end() const { return items.end(); }

 private:
  MeshArray<Object_Chunk*> items;
};

class Shape_Chunk final : public Lockable_Chunk_With_Children, public Has_Shape_Data {
 public:
  explicit Shape_Chunk(Chunk_With_Children* parent);
  // Objects that use the shape lose their link to it.
  ~Shape_Chunk() override;

  void PostInputProcessing() override;
  int SameObjectInFile(FILE*& file) override;
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  Shape_Header_Chunk* GetHeader() const;
  // The SHPFNAME text, or null.
  const char* GetShapeName() const;
  // The objects that use the shape (none without a header).
  const ShapeUsers& ListUsingObjects() const;
  // The file id of the SHPHEAD1 header; false without a header.
  bool GetFileId(int& fileId) const;
};

class Shape_Sub_Shape_Chunk final : public Chunk_With_Children, public Has_Shape_Data {
 public:
  explicit Shape_Sub_Shape_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SUBSHAPE") {}
  const char* GetShapeName() const;

  int32_t main_shape_slot = -1;  // for the level loader
};

// SHPHEAD1: lock data, file id, version and the names of the using
// objects; counts, radius and extents live in the shape's ShapeData.
class Shape_Header_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Header_Chunk(Chunk_With_Children* parent);
  // The objects still linked lose their link.
  ~Shape_Header_Chunk() override;
  void Bind(Chunk_With_Children* parent);
  static ShapeExtents Stage() { return {}; }
  void ReadPayload(PayloadReader& r, ShapeExtents& read);
  void Commit(ShapeExtents&& read, Chunk_With_Children* owner);
  // Gives an unassigned shape a new file id, rebuilds the names from the
  // users (and points their headers at this id), raises the version.
  void PrepareForOutput() override;

  // The parent's mesh; null under a container without one.
  ShapeData* shape = nullptr;
  MeshArray<ChunkText> object_names;
  int32_t flags = 0;
  int32_t version = 0;
  int32_t file_id = -1;
  char lock_owner[17] = {};
  ShapeUsers users;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  OwnExtents own;
};

// SUBSHPHD: flags and sub-shape id; counts and extents in the sub-shape's ShapeData.
class Shape_Sub_Shape_Header_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Sub_Shape_Header_Chunk(Chunk_With_Children* parent);
  void Bind(Chunk_With_Children* parent);
  static ShapeExtents Stage() { return {}; }
  void ReadPayload(PayloadReader& r, ShapeExtents& read);
  void Commit(ShapeExtents&& read, Chunk_With_Children* owner);

  // The parent's mesh; null under a container without one.
  ShapeData* shape = nullptr;
  int32_t flags = 0;
  int32_t sub_shape_id = -1;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  OwnExtents own;
};

// A geometry array of type T: the parent mesh's member `Member` (and its
// count `CountMember`, when it keeps one) under a shape, else an array of
// the chunk's own (animation frames, consoles). Both are the class's rather
// than stored in each chunk, and the mesh is found through the parent: a
// level holds six of these a shape, each no larger than a chunk and a
// pointer. A later chunk of the same kind under the same mesh takes the
// mesh's array over; the earlier chunk keeps the array it read and writes
// that, so a save loses neither. Only a chunk that keeps an array of its
// own holds one: it is on the mesh while it holds none.
template <class T, MeshArray<T> ShapeData::*Member, int32_t ShapeData::*CountMember>
class Shape_Array_Chunk : public Payload_Chunk {
 public:
  using Array = MeshArray<T>;

  Shape_Array_Chunk(Chunk_With_Children* parent, const char* id) : Payload_Chunk(parent, id) {}
  ~Shape_Array_Chunk() override { delete own; }
  // Nothing to note: the mesh is the parent's.
  void Bind(Chunk_With_Children*) {}
  // An empty array to read into.
  static Array Stage() { return Array(); }
  // Hands a sound read (items) to the mesh of owner (the container the
  // chunk is read under, not yet its parent), or keeps it. Throws
  // std::bad_alloc, having changed nothing, when the arrays cannot be had.
  void Commit(Array&& items, Chunk_With_Children* owner) {
    ShapeData* shape = own ? nullptr : ShapeDataOf(owner);
    if (!shape) {
      if (!own) own = new Array;
      *own = std::move(items);
      return;
    }
    Array& mesh = shape->*Member;
    // Every earlier chunk on the mesh first gets an array of its own, so
    // that taking the mesh's array over cannot fail halfway.
    std::vector<Shape_Array_Chunk*> earlier;
    std::vector<std::unique_ptr<Array>> arrays;
    for (Chunk* c = owner->children; c; c = c->next) {
      // Chunks over one member are all of one class.
      // By identifier first: comparing classes compares their names.
      if (c == this || std::memcmp(c->Identifier(), Identifier(), 8) != 0 || typeid(*c) != typeid(*this)) continue;
      auto* chunk = static_cast<Shape_Array_Chunk*>(c);
      if (chunk->own) continue;
      earlier.push_back(chunk);
      arrays.push_back(std::make_unique<Array>());
    }
    for (size_t k = 0; k < earlier.size(); ++k) {
      *arrays[k] = std::move(mesh);
      earlier[k]->own = arrays[k].release();
    }
    if constexpr (CountMember != nullptr) shape->*CountMember = int32_t(items.size());
    mesh = std::move(items);
  }
  // The array the chunk reads into and writes from.
  Array& Items() {
    if (ShapeData* shape = Mesh()) return shape->*Member;
    if (!own) own = new Array;
    return *own;
  }
  const Array& Items() const {
    if (ShapeData* shape = Mesh()) return shape->*Member;
    static const Array none;
    return own ? *own : none;
  }

 private:
  ShapeData* Mesh() const { return own ? nullptr : ShapeDataOf(parent); }

  Array* own = nullptr;  // kept off the mesh (or taken over from it)
};

// Declares a geometry chunk class over one ShapeData member.
#define KEZ_SHAPE_ARRAY_CHUNK(Class, T, Id, Member, CountMember)                            \
  class Class : public Shape_Array_Chunk<T, &ShapeData::Member, CountMember> {             \
   public:                                                                                  \
    explicit Class(Chunk_With_Children* parent) : Shape_Array_Chunk(parent, Id) {}         \
    void ReadPayload(PayloadReader& r, Array& items);                                       \
                                                                                            \
   protected:                                                                               \
    void WritePayload(PayloadWriter& w) const override;                                     \
  };

KEZ_SHAPE_ARRAY_CHUNK(Shape_Vertex_Chunk, ChunkVector, "SHPRAWVT", points, &ShapeData::num_points)
KEZ_SHAPE_ARRAY_CHUNK(Shape_Vertex_Normal_Chunk, ChunkVectorFloat, "SHPVNORM", point_normals, nullptr)
KEZ_SHAPE_ARRAY_CHUNK(Shape_Polygon_Normal_Chunk, ChunkVectorFloat, "SHPPNORM", poly_normals, nullptr)
// A polygon with five indices (no -1 among its slots) does not read.
KEZ_SHAPE_ARRAY_CHUNK(Shape_Polygon_Chunk, ChunkPoly, "SHPPOLYS", polygons, &ShapeData::num_polys)
// A descriptor of more than four pairs does not read.
KEZ_SHAPE_ARRAY_CHUNK(Shape_UV_Coord_Chunk, ChunkUVList, "SHPUVCRD", uv_list, &ShapeData::num_uvs)
KEZ_SHAPE_ARRAY_CHUNK(Shape_Texture_Filenames_Chunk, ChunkText, "SHPTEXFN", texture_names,
                      &ShapeData::num_texfiles)

#undef KEZ_SHAPE_ARRAY_CHUNK

class Shape_Name_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPFNAME") {}
  void ReadPayload(PayloadReader& r) { name = r.TextView(); }

  ChunkText name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(name.c_str()); }
};

// SHPCENTR: the centre and centre radius of the parent's mesh. Written back
// with the mesh radius in the place of the centre radius.
class Shape_Centre_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Centre_Chunk(Chunk_With_Children* parent);
  void Bind(Chunk_With_Children* parent);
  void ReadPayload(PayloadReader& r);
  void Commit();

  ShapeData* shape = nullptr;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  ChunkVector centre;  // kept as read under a container without a mesh
  uint32_t value = 0;
};

class Shape_Merge_Data_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Merge_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPMRGDT") {}
  void ReadPayload(PayloadReader& r);

  std::vector<int32_t> merge;  // per polygon: its partner, or -1

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterShapeChunkCreators();
