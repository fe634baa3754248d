#pragma once
// What the animation, hierarchy and AI-module chunks need to know of shapes,
// sub-shapes and objects: read through the chunks' own bytes, so these
// classes stay apart from the geometry classes' inner records.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/shapechunks.h"

class Object_Chunk;

// The payload a chunk writes (its bytes after the 12-byte header).
std::string ChunkPayloadBytes(Chunk* chunk);

// The name in an object's OBJHEAD1 header ("" without one).
std::string ObjectChunkName(Object_Chunk* object);

// The geometry of a ULVSHAPE or SUBSHAPE as its children hold it (a later
// chunk of a kind replaces an earlier one).
struct ShapeGeometryView {
  int32_t num_points = 0;
  std::vector<std::vector<int32_t>> polygon_vertices;
};
ShapeGeometryView ReadShapeGeometry(Chunk_With_Children* shape);

// Points (SHPRAWVT) and polygon normals (SHPPNORM) held by a chunk; false
// when its payload is not a whole number of 12-byte triples.
bool ReadPointTriples(Chunk* chunk, std::vector<ChunkVector>& out);
bool ReadNormalTriples(Chunk* chunk, std::vector<ChunkVectorFloat>& out);

// The sub-shape id of a SUBSHAPE's SUBSHPHD (-1 without a header), and
// setting it.
int32_t SubShapeId(Chunk_With_Children* subShape);
void SetSubShapeId(Chunk_With_Children* subShape, int32_t id);

// An 8-byte object name from a text: the first 7 bytes of its MD5 digest,
// then a zero byte.
void ObjectIdFromText(const std::string& text, uint8_t out[8]);
