#pragma once
// Vertex animation of shapes (ANIMSEQU sequences of whole-mesh frames), the
// animation centre, alternate texturings, polygons left out of the bounds,
// texture animation and morphing between sub-shapes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"

class Poly_Not_In_Bounding_Box_Chunk;

struct ChunkAnimFrame {
  std::string name;
  std::vector<ChunkVector> points;
  std::vector<ChunkVectorFloat> polygon_normals;
  int32_t flags = 0;  // bit 2 (4): drop the frame
  int32_t values[3] = {};
};

struct ChunkAnimSequence {
  int32_t sequence_number = -1;
  std::string name;
  // Indexed by frame number.
  std::vector<std::unique_ptr<ChunkAnimFrame>> frames;
  int32_t values[4] = {};
  int32_t min_x = 0, min_y = 0, min_z = 0;
  int32_t max_x = 0, max_y = 0, max_z = 0;
  float radius = 0;
  std::vector<ChunkVectorFloat> point_normals;

  int NumFrames() const { return int(frames.size()); }
};

// Point normals (normalised sum of the frames' polygon normals over the
// polygons at each point; (1, 0, 0) for a zero sum) and the bounds of all
// frames. With notInBounds, a point counts for the bounds only when a
// polygon not in that list uses it. Indices outside the shape or a frame
// are skipped.
void ComputeSequenceNormalsAndBounds(ChunkAnimSequence& seq, int32_t numPoints,
                                     const std::vector<std::vector<int32_t>>& polygonVertices,
                                     const std::vector<int32_t>* notInBounds);

// ANISEQDT and ANIFRADT: a number, four values and a name, padded by a rule
// of their own ((name length + 38) rounded down to 4).
class Anim_Shape_Data_Chunk_Base : public Payload_Chunk {
 public:
  using Payload_Chunk::Payload_Chunk;
  void ReadPayload(PayloadReader& r);

  int32_t number = 0;
  int32_t values[4] = {};
  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Anim_Shape_Sequence_Data_Chunk : public Anim_Shape_Data_Chunk_Base {
 public:
  explicit Anim_Shape_Sequence_Data_Chunk(Chunk_With_Children* parent)
      : Anim_Shape_Data_Chunk_Base(parent, "ANISEQDT") {}
};

class Anim_Shape_Frame_Data_Chunk : public Anim_Shape_Data_Chunk_Base {
 public:
  explicit Anim_Shape_Frame_Data_Chunk(Chunk_With_Children* parent)
      : Anim_Shape_Data_Chunk_Base(parent, "ANIFRADT") {}
};

class Anim_Shape_Frame_Chunk : public Chunk_With_Children {
 public:
  explicit Anim_Shape_Frame_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "ANIMFRAM") {}
};

class Anim_Shape_Sequence_Chunk : public Chunk_With_Children {
 public:
  explicit Anim_Shape_Sequence_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "ANIMSEQU") {}
  // Reads the children and builds the sequence; a sequence that cannot be
  // built is kept as a raw chunk (with a diagnostic), so the file still
  // writes back whole.
  static Chunk* Create(Chunk_With_Children* parent, const char* raw);

  void PostInputProcessing() override;
  // Under a shape or sub-shape: drops the frames flagged 4, keeping order.
  void RemoveFlaggedFrames();

  ChunkAnimSequence sequence;

 private:
  bool BuildFromChildren();
};

// ANSHCEN2: the animation centre and two further values.
class Anim_Shape_Centre_Chunk : public Payload_Chunk {
 public:
  explicit Anim_Shape_Centre_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ANSHCEN2") {}
  void ReadPayload(PayloadReader& r);

  ChunkVector centre;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Anim_Shape_Alternate_Texturing_Chunk : public Chunk_With_Children {
 public:
  explicit Anim_Shape_Alternate_Texturing_Chunk(Chunk_With_Children* parent)
      : Chunk_With_Children(parent, "ASALTTEX") {}
};

// PNOTINBB: polygons left out of the animation bounds, then two values.
class Poly_Not_In_Bounding_Box_Chunk : public Payload_Chunk {
 public:
  explicit Poly_Not_In_Bounding_Box_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "PNOTINBB") {}
  void ReadPayload(PayloadReader& r);

  std::vector<int32_t> polygons;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct Texture_Animation_Sequence {
  int32_t value = 0;
  int32_t flags = 0;  // bit 31: no closing copy of the first frame
  int32_t values[2] = {};
  std::vector<int32_t> image_indices;  // one per frame
  std::vector<int32_t> uvs;            // frames x vertices x (u, v)
};

struct Texture_Animation_Entry {
  int32_t polygon = 0;
  int32_t value = 0;
  int32_t num_vertices = 0;
  int32_t flags = 0;
  int32_t header_value = 0;
  std::vector<Texture_Animation_Sequence> sequences;
};

// TEXTANIM: texture animation of single polygons.
class Animation_Chunk : public Payload_Chunk {
 public:
  explicit Animation_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "TEXTANIM") {}
  void ReadPayload(PayloadReader& r);

  std::vector<Texture_Animation_Entry> entries;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// One morph step: each end is either the enclosing shape or a sub-shape.
struct a_frame {
  Chunk_With_Children* start_sub_shape = nullptr;
  Shape_Chunk* start_shape = nullptr;
  Chunk_With_Children* end_sub_shape = nullptr;
  Shape_Chunk* end_shape = nullptr;
  int32_t value = 0;
};

// SHPMORPH: the morph targets (SUBSHAPE) and one FRMMORPH.
class Shape_Morphing_Data_Chunk : public Chunk_With_Children {
 public:
  explicit Shape_Morphing_Data_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SHPMORPH") {}
  static Chunk* Create(Chunk_With_Children* parent, const char* raw);
  static Chunk* CreateInSubShape(Chunk_With_Children* parent, const char* raw);
  // Numbers the unnumbered sub-shapes after the highest id, then the children.
  void PrepareForOutput() override;

  // The enclosing shape (under ULVSHAPE) or sub-shape (under SUBSHAPE).
  Shape_Chunk* parent_shape = nullptr;
  Chunk_With_Children* parent_sub_shape = nullptr;
};

// FRMMORPH: two values for the engine's morph header and the morph steps as
// (start id, end id, value) triples, -1 naming the enclosing shape.
class Shape_Morphing_Frame_Data_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Morphing_Frame_Data_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "FRMMORPH") {}
  void ReadPayload(PayloadReader& r);
  // Resolves the triples into frames; triples that do not resolve are dropped.
  void PostInputProcessing() override;
  // Rebuilds the triples from the frames.
  void PrepareForOutput() override;

  struct Triple {
    int32_t start, end, value;
  };
  int32_t a = 0, b = 0;
  std::vector<a_frame> frames;
  std::vector<Triple> triples;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterAnimationChunkCreators();
