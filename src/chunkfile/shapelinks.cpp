/*
 * Answers questions about shapes and sub-shapes by having a chunk build its own output and
 * decoding words from that copy. ChunkPayloadBytes makes the copy and WordAt picks 32-bit words
 * out of it, so the readers need not know the chunk's class. Taking an object's name and setting a
 * sub-shape id use the parsed classes directly.
 */
#include "chunkfile/shapelinks.h"

#include <cstring>
#include <memory>

#include "chunkfile/objchunks.h"
#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"
#include "win95/md5.h"

// The size is read only after the block is built. An empty string means a null chunk, no block, a
// size below the header or an empty payload; callers cannot tell these apart.
std::string ChunkPayloadBytes(Chunk* chunk) {
  if (!chunk) return std::string();
  std::unique_ptr<char[]> block(chunk->MakeBuffer());
  if (!block || chunk->chunk_size < ChunkHeaderSize) return std::string();
  return std::string(block.get() + ChunkHeaderSize, size_t(chunk->chunk_size - ChunkHeaderSize));
}

// Little-endian on any host. The caller must make sure that at + 4 stays within bytes.
static int32_t WordAt(const std::string& bytes, size_t at) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

std::string ObjectChunkName(Object_Chunk* object) { return object ? std::string(object->record.name) : std::string(); }

ShapeGeometryView ReadShapeGeometry(Chunk_With_Children* shape) {
  ShapeGeometryView view;
  if (!shape) return view;
  for (Chunk* c = shape->children; c; c = c->next) {
    if (c->HasId("SHPRAWVT")) {
      view.num_points = int32_t(ChunkPayloadBytes(c).size() / 12);
    } else if (c->HasId("SHPPOLYS")) {
      std::string polys = ChunkPayloadBytes(c);
      view.polygon_vertices.clear();
      // A record is 36 bytes: four words, then five index slots from offset 16. A payload of 80
      // bytes gives two polygons and the last 8 bytes are ignored.
      for (size_t at = 0; at + 36 <= polys.size(); at += 36) {
        std::vector<int32_t> verts;
        for (size_t slot = 0; slot < 5; ++slot) {
          int32_t v = WordAt(polys, at + 16 + 4 * slot);
          if (v == -1) break;
          verts.push_back(v);
        }
        view.polygon_vertices.push_back(std::move(verts));
      }
    }
  }
  return view;
}

// A null chunk gives true and an empty out; on false, out keeps what it had.
bool ReadPointTriples(Chunk* chunk, std::vector<ChunkVector>& out) {
  std::string bytes = ChunkPayloadBytes(chunk);
  if (bytes.size() % 12) return false;
  out.resize(bytes.size() / 12);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].x = WordAt(bytes, 12 * i);
    out[i].y = WordAt(bytes, 12 * i + 4);
    out[i].z = WordAt(bytes, 12 * i + 8);
  }
  return true;
}

bool ReadNormalTriples(Chunk* chunk, std::vector<ChunkVectorFloat>& out) {
  std::string bytes = ChunkPayloadBytes(chunk);
  if (bytes.size() % 12) return false;
  out.resize(bytes.size() / 12);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t u[3] = {uint32_t(WordAt(bytes, 12 * i)), uint32_t(WordAt(bytes, 12 * i + 4)),
                     uint32_t(WordAt(bytes, 12 * i + 8))};
    // The bits are copied, not converted: 0x3F800000 becomes 1.0f.
    std::memcpy(&out[i].x, &u[0], 4);
    std::memcpy(&out[i].y, &u[1], 4);
    std::memcpy(&out[i].z, &u[2], 4);
  }
  return true;
}

int32_t SubShapeId(Chunk_With_Children* subShape) {
  std::string header = ChunkPayloadBytes(subShape ? subShape->FindChild("SUBSHPHD") : nullptr);
  // The id is the second word, so a payload under 8 bytes gives -1 just as a missing header does.
  return header.size() >= 8 ? WordAt(header, 4) : -1;
}

// A sub-shape whose header was kept raw keeps its id.
void SetSubShapeId(Chunk_With_Children* subShape, int32_t id) {
  auto* header = subShape ? dynamic_cast<Shape_Sub_Shape_Header_Chunk*>(subShape->FindChild("SUBSHPHD")) : nullptr;
  if (header) header->sub_shape_id = id;
}

void ObjectIdFromText(const std::string& text, uint8_t out[8]) {
  uint8_t digest[16];
  Md5_Digest(text.data(), text.size(), digest);
  std::memcpy(out, digest, 7);
  out[7] = 0;
}
