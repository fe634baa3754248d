/*
 * Reads, links and writes the chunks that animate shapes: whole-mesh frame sequences, texture
 * animation and morph steps. ReadPayload and WritePayload mirror each other field by field, so a
 * layout change has to be made in both. Links that reach outside a chunk wait for
 * PostInputProcessing, which computes a sequence's normals and bounds and turns morph ids into
 * pointers. PrepareForOutput goes the other way: sub-shapes get their ids first, then the morph
 * steps are turned back into ids.
 */
#include "chunkfile/animchunks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/leaf_fields.h"
#include "chunkfile/shapelinks.h"

static bool IsShapeOrSubShape(const Chunk* c) { return c && (c->HasId("ULVSHAPE") || c->HasId("SUBSHAPE")); }

// ---- ANISEQDT, ANIFRADT ----

// Bytes after the 20 fixed ones: the name, its NUL and the pad of this
// family ((n + 38) rounded down to 4, counting the 12-byte header).
static int64_t AnimDataTextBytes(int64_t n) { return ((n + 38) & ~int64_t(3)) - 32; }

void Anim_Shape_Data_Chunk_Base::ReadPayload(PayloadReader& r) {
  number = r.Int32();
  ReadInt32s(r, values, 4);
  // The text field is measured from here. A 5-letter name takes ((5 + 38) & ~3) - 32 = 8 bytes:
  // the letters, the NUL and 2 pad bytes.
  int64_t start = r.Offset();
  name = r.TextUnpadded();
  // The name and its NUL are already consumed, so only the rest of the field is skipped. Limiting
  // the skip to what remains lets a payload that ends inside its pad still load.
  if (r.Ok()) r.Skip(std::min(AnimDataTextBytes(int64_t(name.size())) - (r.Offset() - start), r.Remaining()));
}

void Anim_Shape_Data_Chunk_Base::WritePayload(PayloadWriter& w) const {
  w.Int32(number);
  WriteInt32s(w, values, 4);
  w.TextUnpadded(name.c_str());
  // The pad is 2 to 5 zeros, never none: a 6-letter name has a field of 12 bytes, 6 letters, the
  // NUL and 5 zeros.
  w.Zeros(AnimDataTextBytes(int64_t(name.size())) - int64_t(name.size()) - 1);
}

// ---- ANIMSEQU ----

Chunk* Anim_Shape_Sequence_Chunk::Create(Chunk_With_Children* parent, const char* raw) {
  auto* chunk = new (std::nothrow) Anim_Shape_Sequence_Chunk(parent);
  if (!chunk) return nullptr;
  chunk->ReadChildrenOf(raw);
  if (chunk->BuildFromChildren()) return chunk;
  delete chunk;
  return KeepMalformedChunkRaw(parent, raw);
}

// Fills the sequence from the child chunks and returns false as soon as one is missing, of the
// wrong type or inconsistent. The sequence may then be half filled, which is harmless because
// Create deletes the chunk.
bool Anim_Shape_Sequence_Chunk::BuildFromChildren() {
  auto* data = dynamic_cast<Anim_Shape_Sequence_Data_Chunk*>(FindChild("ANISEQDT"));
  if (!data) return false;
  sequence.sequence_number = data->number;
  sequence.name = data->name;
  for (int i = 0; i < 4; ++i) sequence.values[i] = data->values[i];

  sequence.frames.clear();
  // One slot per ANIMFRAM child. The loop refuses numbers out of range and slots already taken, so
  // success means that no slot is empty: with three frames, 2, 0, 1 is accepted, while 0, 1, 1 and
  // 0, 1, 3 are refused.
  sequence.frames.resize(size_t(CountChildren("ANIMFRAM")));
  for (Chunk* c = children; c; c = c->next) {
    if (!c->HasId("ANIMFRAM")) continue;
    auto* frame = dynamic_cast<Anim_Shape_Frame_Chunk*>(c);
    if (!frame) return false;
    auto* fd = dynamic_cast<Anim_Shape_Frame_Data_Chunk*>(frame->FindChild("ANIFRADT"));
    if (!fd || fd->number < 0 || fd->number >= sequence.NumFrames() || sequence.frames[size_t(fd->number)])
      return false;
    Chunk* points = frame->FindChild("SHPRAWVT");
    Chunk* normals = frame->FindChild("SHPPNORM");
    if (!points || !normals) return false;
    auto f = std::make_unique<ChunkAnimFrame>();
    if (!ReadPointTriples(points, f->points) || !ReadNormalTriples(normals, f->polygon_normals)) return false;
    f->name = fd->name;
    // The first of the four stored values is the flags word; the other three shift down by one.
    f->flags = fd->values[0];
    for (int i = 0; i < 3; ++i) f->values[i] = fd->values[i + 1];
    sequence.frames[size_t(fd->number)] = std::move(f);
  }
  return true;
}

// Needs the parent's geometry and the PNOTINBB sibling, which may come later in the input than
// this chunk, so the work cannot be done in Create. Under any other kind of parent the normals and
// bounds keep their defaults.
void Anim_Shape_Sequence_Chunk::PostInputProcessing() {
  if (IsShapeOrSubShape(parent)) {
    auto* notIn = dynamic_cast<Poly_Not_In_Bounding_Box_Chunk*>(parent->FindChild("PNOTINBB"));
    ShapeGeometryView shape = ReadShapeGeometry(parent);
    ComputeSequenceNormalsAndBounds(sequence, shape.num_points, shape.polygon_vertices,
                                    notIn ? &notIn->polygons : nullptr);
  }
  Chunk_With_Children::PostInputProcessing();
}

// Later frames move down: if frame 1 of 0, 1, 2 is dropped, frame 2 becomes index 1. Empty slots
// go too. Only the frame list changes; the child chunks, point normals and bounds stay as they
// were.
void Anim_Shape_Sequence_Chunk::RemoveFlaggedFrames() {
  if (!IsShapeOrSubShape(parent)) return;
  std::vector<std::unique_ptr<ChunkAnimFrame>> kept;
  for (auto& f : sequence.frames)
    if (f && !(f->flags & 4)) kept.push_back(std::move(f));
  sequence.frames = std::move(kept);
}

// Works in two passes: first one normal per point, shared by the whole sequence, then a box and
// radius over the points of its frames. Both are rebuilt from scratch, so calling it again does
// not add to old results.
void ComputeSequenceNormalsAndBounds(ChunkAnimSequence& seq, int32_t numPoints,
                                     const std::vector<std::vector<int32_t>>& polygonVertices,
                                     const std::vector<int32_t>* notInBounds) {
  size_t np = size_t(numPoints > 0 ? numPoints : 0);
  seq.point_normals.assign(np, ChunkVectorFloat{});
  for (size_t p = 0; p < polygonVertices.size(); ++p)
    for (int32_t v : polygonVertices[p]) {
      if (v < 0 || size_t(v) >= np) continue;
      ChunkVectorFloat& n = seq.point_normals[size_t(v)];
      for (const auto& f : seq.frames) {
        // A frame may hold fewer normals than the shape has polygons; it then adds nothing for the
        // polygons beyond its end.
        if (!f || p >= f->polygon_normals.size()) continue;
        n.x += f->polygon_normals[p].x;
        n.y += f->polygon_normals[p].y;
        n.z += f->polygon_normals[p].z;
      }
    }
  for (ChunkVectorFloat& n : seq.point_normals) {
    double len = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    // A zero sum has no direction and would divide by zero. Otherwise a sum of (0, 3, 4) has
    // length 5 and becomes (0, 0.6, 0.8).
    if (len == 0) {
      n = ChunkVectorFloat{1, 0, 0};
    } else {
      n.x = float(n.x / len);
      n.y = float(n.y / len);
      n.z = float(n.z / len);
    }
  }

  // Starting values that the first ordinary point replaces. If no point counts, the box stays
  // inverted, with min above max, and the radius stays 0.
  seq.max_x = seq.max_y = seq.max_z = -2000000000;
  seq.min_x = seq.min_y = seq.min_z = 2000000000;
  seq.radius = 0;
  std::vector<char> counts;
  if (notInBounds) {
    // Marks the points used by at least one unlisted polygon. If polygon 0 uses points 0, 1, 2 and
    // listed polygon 1 uses 2, 3, 4, then points 0, 1 and 2 count: sharing point 2 with a listed
    // polygon does not remove it.
    counts.assign(np, 0);
    for (size_t p = 0; p < polygonVertices.size(); ++p) {
      bool listed = false;
      for (int32_t q : *notInBounds)
        if (q >= 0 && size_t(q) == p) listed = true;
      if (listed) continue;
      for (int32_t v : polygonVertices[p])
        if (v >= 0 && size_t(v) < np) counts[size_t(v)] = 1;
    }
  }
  double radius = 0;
  for (const auto& f : seq.frames) {
    if (!f) continue;
    for (size_t i = 0; i < f->points.size(); ++i) {
      // Without a list each point of the frame counts, even one past numPoints. With a list the
      // range test must come first, since counts has only np elements.
      if (notInBounds && (i >= np || !counts[i])) continue;
      const ChunkVector& pt = f->points[i];
      seq.min_x = std::min(seq.min_x, pt.x);
      seq.min_y = std::min(seq.min_y, pt.y);
      seq.min_z = std::min(seq.min_z, pt.z);
      seq.max_x = std::max(seq.max_x, pt.x);
      seq.max_y = std::max(seq.max_y, pt.y);
      seq.max_z = std::max(seq.max_z, pt.z);
      // The radius is measured from the origin, not from the middle of the box: a point at (3, 4,
      // 0) gives 5.
      double d = std::sqrt(double(pt.x) * pt.x + double(pt.y) * pt.y + double(pt.z) * pt.z);
      if (d > radius) radius = d;
    }
  }
  seq.radius = float(radius);
}

// ---- ANSHCEN2, PNOTINBB ----

void Anim_Shape_Centre_Chunk::ReadPayload(PayloadReader& r) {
  centre.x = r.Int32();
  centre.y = r.Int32();
  centre.z = r.Int32();
  ReadInt32s(r, values, 2);
}

void Anim_Shape_Centre_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(centre.x);
  w.Int32(centre.y);
  w.Int32(centre.z);
  WriteInt32s(w, values, 2);
}

void Poly_Not_In_Bounding_Box_Chunk::ReadPayload(PayloadReader& r) {
  // The count is what the size leaves beside the two trailing values.
  int64_t n = r.Remaining() / 4 - 2;
  // A payload of 28 bytes gives 7 - 2 = 5 polygons and one of 8 bytes an empty list. Below 8 bytes
  // the two trailing values do not fit and the count turns negative.
  if (n < 0) {
    r.Fail();
    return;
  }
  ReadInt32List(r, polygons, int32_t(n));
  ReadInt32s(r, values, 2);
}

void Poly_Not_In_Bounding_Box_Chunk::WritePayload(PayloadWriter& w) const {
  // No count is written, because the reader works it out from the payload size. Anything added
  // after the two values would be read as polygons.
  WriteInt32List(w, polygons);
  WriteInt32s(w, values, 2);
}

// ---- TEXTANIM ----

void Animation_Chunk::ReadPayload(PayloadReader& r) {
  // 24 bytes is the size of an entry's six header integers, the least an entry can take.
  int32_t n = r.Count(24);
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    Texture_Animation_Entry e;
    e.polygon = r.Int32();
    e.value = r.Int32();
    int32_t s = r.Int32();
    e.num_vertices = r.Int32();
    e.flags = r.Int32();
    e.header_value = r.Int32();
    // A sequence header is five integers, 20 bytes, so the bytes left limit how many there can be
    // before any are read. The vertex count is checked here because the frame size below is
    // computed from it.
    if (s < 0 || s > r.Remaining() / 20 || e.num_vertices < 0) {
      r.Fail();
      return;
    }
    for (int32_t j = 0; j < s && r.Ok(); ++j) {
      Texture_Animation_Sequence q;
      q.value = r.Int32();
      q.flags = r.Int32();
      int32_t f = r.Int32();
      ReadInt32s(r, q.values, 2);
      // Each frame takes 4 bytes for its image index and 8 per vertex for u and v. With 4 vertices
      // that is 36 bytes, so 100 remaining bytes allow 2 frames, with 2 * 4 * 2 = 16 uv values.
      // Dividing, in 64 bits, avoids an overflow that multiplying the counts could cause.
      if (f < 0 || f > r.Remaining() / (4 + 8 * int64_t(e.num_vertices))) {
        r.Fail();
        return;
      }
      ReadInt32List(r, q.image_indices, f);
      ReadInt32List(r, q.uvs, int32_t(int64_t(f) * e.num_vertices * 2));
      e.sequences.push_back(std::move(q));
    }
    entries.push_back(std::move(e));
  }
}

void Animation_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(entries.size()));
  for (const Texture_Animation_Entry& e : entries) {
    w.Int32(e.polygon);
    w.Int32(e.value);
    w.Int32(int32_t(e.sequences.size()));
    w.Int32(e.num_vertices);
    w.Int32(e.flags);
    w.Int32(e.header_value);
    for (const Texture_Animation_Sequence& q : e.sequences) {
      w.Int32(q.value);
      w.Int32(q.flags);
      // The frame count comes from image_indices alone. The uvs list must hold exactly frames x
      // num_vertices x 2 values, or the reader will take the following data from the wrong place.
      w.Int32(int32_t(q.image_indices.size()));
      WriteInt32s(w, q.values, 2);
      WriteInt32List(w, q.image_indices);
      WriteInt32List(w, q.uvs);
    }
  }
}

// ---- SHPMORPH, FRMMORPH ----

Chunk* Shape_Morphing_Data_Chunk::Create(Chunk_With_Children* parent, const char* raw) {
  auto* chunk = new (std::nothrow) Shape_Morphing_Data_Chunk(parent);
  if (!chunk) return nullptr;
  // ResolveMorphEnd later returns this pointer for id -1.
  chunk->parent_shape = dynamic_cast<Shape_Chunk*>(parent);
  chunk->ReadChildrenOf(raw);
  return chunk;
}

Chunk* Shape_Morphing_Data_Chunk::CreateInSubShape(Chunk_With_Children* parent, const char* raw) {
  auto* chunk = new (std::nothrow) Shape_Morphing_Data_Chunk(parent);
  if (!chunk) return nullptr;
  chunk->parent_sub_shape = parent;
  chunk->ReadChildrenOf(raw);
  return chunk;
}

void Shape_Morphing_Data_Chunk::PrepareForOutput() {
  // Starting at 0 makes 1 the first id given when no sub-shape is numbered. With ids 3, -1, -1 the
  // unnumbered ones become 4 and 5, in child order.
  int32_t highest = 0;
  for (Chunk* c = children; c; c = c->next)
    if (auto* s = dynamic_cast<Chunk_With_Children*>(c); s && s->HasId("SUBSHAPE"))
      highest = std::max(highest, SubShapeId(s));
  // Past the largest id there is none left to give: such a sub-shape stays unnumbered.
  for (Chunk* c = children; c; c = c->next)
    if (auto* s = dynamic_cast<Chunk_With_Children*>(c); s && s->HasId("SUBSHAPE") && SubShapeId(s) == -1)
      if (highest < INT32_MAX) SetSubShapeId(s, ++highest);
  // Must come after the numbering: FRMMORPH rebuilds its triples from these ids, and a sub-shape
  // still at -1 would be written as the enclosing shape.
  Chunk_With_Children::PrepareForOutput();
}

void Shape_Morphing_Frame_Data_Chunk::ReadPayload(PayloadReader& r) {
  a = r.Int32();
  b = r.Int32();
  int32_t n = r.Count(12);
  triples.resize(size_t(n));
  for (Triple& t : triples) {
    t.start = r.Int32();
    t.end = r.Int32();
    t.value = r.Int32();
  }
}

void Shape_Morphing_Frame_Data_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(a);
  w.Int32(b);
  w.Int32(int32_t(triples.size()));
  for (const Triple& t : triples) {
    w.Int32(t.start);
    w.Int32(t.end);
    w.Int32(t.value);
  }
}

// An end of a morph step: -1 is the enclosing shape, any other id the
// SUBSHAPE child of the SHPMORPH that carries it.
static bool ResolveMorphEnd(const Shape_Morphing_Data_Chunk* morph, int32_t id, Shape_Chunk*& shape,
                            Chunk_With_Children*& subShape) {
  // Both are cleared first, so on success exactly one of them is set. If two sub-shapes share an
  // id, the first child wins.
  shape = nullptr;
  subShape = nullptr;
  if (id == -1) {
    shape = morph->parent_shape;
    return shape != nullptr;
  }
  for (Chunk* c = morph->children; c; c = c->next)
    if (auto* s = dynamic_cast<Chunk_With_Children*>(c); s && s->HasId("SUBSHAPE") && SubShapeId(s) == id) {
      subShape = s;
      return true;
    }
  return false;
}

void Shape_Morphing_Frame_Data_Chunk::PostInputProcessing() {
  frames.clear();
  auto* morph = dynamic_cast<Shape_Morphing_Data_Chunk*>(parent);
  if (!morph) return;
  for (const Triple& t : triples) {
    a_frame f;
    // A step is kept only if both ends resolve. The frames point at chunks in the tree and do not
    // own them.
    if (!ResolveMorphEnd(morph, t.start, f.start_shape, f.start_sub_shape)) continue;
    if (!ResolveMorphEnd(morph, t.end, f.end_shape, f.end_sub_shape)) continue;
    f.value = t.value;
    frames.push_back(f);
  }
}

void Shape_Morphing_Frame_Data_Chunk::PrepareForOutput() {
  // The frames are the source here. Changes made directly to the triples are lost, and steps
  // dropped in PostInputProcessing are not written back.
  triples.clear();
  for (const a_frame& f : frames)
    triples.push_back({f.start_sub_shape ? SubShapeId(f.start_sub_shape) : -1,
                       f.end_sub_shape ? SubShapeId(f.end_sub_shape) : -1, f.value});
}

// The second argument names the parent a creator applies to, null meaning no particular one.
// SHPMORPH is registered twice because the creator records a different kind of parent in each
// case.
void RegisterAnimationChunkCreators() {
  RegisterChunkCreator("ANIMSEQU", nullptr, Anim_Shape_Sequence_Chunk::Create);
  RegisterChunkCreator("ANISEQDT", "ANIMSEQU", CreateFromPayload<Anim_Shape_Sequence_Data_Chunk>);
  RegisterChunkCreator("ANIMFRAM", "ANIMSEQU", CreateContainerFromData<Anim_Shape_Frame_Chunk>);
  RegisterChunkCreator("ANIFRADT", "ANIMFRAM", CreateFromPayload<Anim_Shape_Frame_Data_Chunk>);
  RegisterChunkCreator("ANSHCEN2", nullptr, CreateFromPayload<Anim_Shape_Centre_Chunk>);
  RegisterChunkCreator("ASALTTEX", nullptr, CreateContainerFromData<Anim_Shape_Alternate_Texturing_Chunk>);
  RegisterChunkCreator("PNOTINBB", nullptr, CreateFromPayload<Poly_Not_In_Bounding_Box_Chunk>);
  RegisterChunkCreator("TEXTANIM", nullptr, CreateFromPayload<Animation_Chunk>);
  RegisterChunkCreator("SHPMORPH", "ULVSHAPE", Shape_Morphing_Data_Chunk::Create);
  RegisterChunkCreator("SHPMORPH", "SUBSHAPE", Shape_Morphing_Data_Chunk::CreateInSubShape);
  RegisterChunkCreator("FRMMORPH", "SHPMORPH", CreateFromPayload<Shape_Morphing_Frame_Data_Chunk>);
}
