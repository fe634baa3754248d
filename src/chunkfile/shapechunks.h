#pragma once
// Shape chunks: a polygon mesh as a ULVSHAPE container (or a nested
// SUBSHAPE) whose geometry children read straight into the container's
// ShapeData, so after loading the whole mesh is one record. A geometry
// chunk under a shape writes whatever the ShapeData holds at the time, so a
// save always carries the current arrays; only a chunk whose array a later
// one of its kind replaced writes the array it read.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/bound_payload.h"
#include "chunkfile/lockable.h"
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
  int32_t num_points = 0;
  ChunkArray<ChunkVector> points{ChunkMemory()};
  ChunkArray<ChunkVectorFloat> point_normals{ChunkMemory()};  // empty when the shape has none
  int32_t num_polys = 0;
  ChunkArray<ChunkPoly> polygons{ChunkMemory()};
  ChunkArray<ChunkVectorFloat> poly_normals{ChunkMemory()};
  int32_t num_uvs = 0;
  ChunkArray<ChunkUVList> uv_list{ChunkMemory()};
  int32_t num_texfiles = 0;
  ChunkArray<std::string> texture_names{ChunkMemory()};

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

// A container that carries a mesh (ULVSHAPE, SUBSHAPE).
class Has_Shape_Data {
 public:
  virtual ~Has_Shape_Data() = default;
  ShapeData shape_data;
  ShapeData* shape_data_ptr = &shape_data;
};

// The mesh of a container, or null when it carries none.
ShapeData* ShapeDataOf(Chunk_With_Children* parent);

class Shape_Header_Chunk;

class Shape_Chunk : public Lockable_Chunk_With_Children, public Has_Shape_Data {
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
  // The objects that use the shape (an empty list without a header).
  const List<Object_Chunk*>& ListUsingObjects() const;
  // The file id of the SHPHEAD1 header; false without a header.
  bool GetFileId(int& fileId) const;
};

class Shape_Sub_Shape_Chunk : public Chunk_With_Children, public Has_Shape_Data {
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
  void ReadPayload(PayloadReader& r);
  void Commit();
  // Gives an unassigned shape a new file id, rebuilds the names from the
  // users (and points their headers at this id), raises the version.
  void PrepareForOutput() override;

  // The parent's mesh; null under a container without one.
  ShapeData* shape = nullptr;
  char lock_owner[17] = {};
  std::vector<std::string> object_names;
  int32_t flags = 0;
  int32_t version = 0;
  int32_t file_id = -1;
  List<Object_Chunk*> users;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  ShapeExtents own;  // as read; kept under a container without a mesh
};

// SUBSHPHD: flags and sub-shape id; counts and extents in the sub-shape's ShapeData.
class Shape_Sub_Shape_Header_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Sub_Shape_Header_Chunk(Chunk_With_Children* parent);
  void Bind(Chunk_With_Children* parent);
  void ReadPayload(PayloadReader& r);
  void Commit();

  // The parent's mesh; null under a container without one.
  ShapeData* shape = nullptr;
  int32_t flags = 0;
  int32_t sub_shape_id = -1;

 protected:
  void WritePayload(PayloadWriter& w) const override;

 private:
  ShapeExtents own;  // as read; kept under a container without a mesh
};

// A geometry array of type T: the parent mesh's member `Member` (and its
// count `CountMember`, when it keeps one) under a shape, else an array of
// the chunk's own (animation frames, consoles). Both are the class's rather
// than stored in each chunk: a level holds six of these a shape. A later chunk of the same kind
// under the same mesh takes the mesh's array over; the earlier chunk keeps
// the array it read and writes that, so a save loses neither. Only a chunk
// that keeps an array of its own holds one: on a mesh it takes a pointer.
template <class T, ChunkArray<T> ShapeData::*Member, int32_t ShapeData::*CountMember>
class Shape_Array_Chunk : public Payload_Chunk {
  // First, so that it takes the spare bytes at the end of the chunk's own fields.
  bool superseded = false;  // a later chunk of the kind took the mesh's array over

 public:
  using Array = ChunkArray<T>;

  Shape_Array_Chunk(Chunk_With_Children* parent, const char* id) : Payload_Chunk(parent, id) { Bind(parent); }
  ~Shape_Array_Chunk() override { DropOwn(); }
  void Bind(Chunk_With_Children* parent) {
    owner = parent;
    shape = ShapeDataOf(parent);
    superseded = false;
  }
  // Hands a sound read (items) to the mesh, or keeps it. Throws
  // std::bad_alloc, having changed nothing, when the arrays cannot be had.
  void Commit(Array&& items) {
    if (!OnMesh()) {
      Array* kept = MakeOwn(std::move(items), items.get_allocator());
      DropOwn();
      own = kept;
      return;
    }
    Array& mesh = shape->*Member;
    Array incoming(std::move(items), mesh.get_allocator());
    // Every earlier chunk on the mesh first gets an array of the mesh's
    // memory, so that taking the mesh's array over allocates nothing.
    for (int pass = 0; pass < 2; ++pass) {
      for (Chunk* c = owner ? owner->children : nullptr; c; c = c->next) {
        // Chunks over one member are all of one class.
        if (c == this || typeid(*c) != typeid(*this)) continue;
        auto* earlier = static_cast<Shape_Array_Chunk*>(c);
        if (!earlier->OnMesh() || earlier->shape != shape) continue;
        if (pass == 0 && (!earlier->own || earlier->own->get_allocator() != mesh.get_allocator())) {
          Array* fresh = MakeOwn(Array(mesh.get_allocator()), mesh.get_allocator());
          earlier->DropOwn();
          earlier->own = fresh;
        } else if (pass == 1) {
          *earlier->own = std::move(mesh);
          earlier->superseded = true;
        }
      }
    }
    if constexpr (CountMember != nullptr) shape->*CountMember = int32_t(incoming.size());
    mesh = std::move(incoming);
  }
  // The array the chunk reads into and writes from.
  Array& Items() {
    if (OnMesh()) return shape->*Member;
    if (!own) own = MakeOwn(Array(ChunkMemory()), ChunkMemory());
    return *own;
  }
  const Array& Items() const {
    if (OnMesh()) return shape->*Member;
    static const Array none;
    return own ? *own : none;
  }

 private:
  bool OnMesh() const { return shape && !superseded; }
  static Array* MakeOwn(Array&& from, std::pmr::polymorphic_allocator<T> memory) {
    return std::pmr::polymorphic_allocator<>(memory.resource()).new_object<Array>(std::move(from));
  }
  void DropOwn() {
    if (!own) return;
    std::pmr::polymorphic_allocator<>(own->get_allocator().resource()).delete_object(own);
    own = nullptr;
  }

  Array* own = nullptr;  // kept off the mesh (or taken over from it)
  Chunk_With_Children* owner = nullptr;
  ShapeData* shape = nullptr;
};

// The creator of a geometry chunk class C: the payload is read into an
// array of the creator's, which Commit hands over. A payload that does not
// read exactly leaves the mesh untouched and is kept as a raw chunk, as is
// one whose arrays cannot be allocated.
template <class C>
Chunk* CreateArrayFromPayload(Chunk_With_Children* parent, const char* raw) {
  auto read = [](C& chunk, PayloadReader& r) {
    typename C::Array items(ChunkMemory());
    chunk.ReadItems(r, items);
    if (r.ReadExactly()) chunk.Commit(std::move(items));
  };
  return CreateBoundReading<C>(parent, raw, read, [](C&) {});
}

// Declares a geometry chunk class over one ShapeData member.
#define KEZ_SHAPE_ARRAY_CHUNK(Class, T, Id, Member, CountMember)                            \
  class Class : public Shape_Array_Chunk<T, &ShapeData::Member, CountMember> {             \
   public:                                                                                  \
    explicit Class(Chunk_With_Children* parent) : Shape_Array_Chunk(parent, Id) {}         \
    void ReadItems(PayloadReader& r, Array& items);                                         \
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
KEZ_SHAPE_ARRAY_CHUNK(Shape_Texture_Filenames_Chunk, std::string, "SHPTEXFN", texture_names,
                      &ShapeData::num_texfiles)

#undef KEZ_SHAPE_ARRAY_CHUNK

class Shape_Name_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPFNAME") {}
  void ReadPayload(PayloadReader& r) { name = r.Text(); }

  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(name); }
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
