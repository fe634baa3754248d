#include "chunkfile/chunk_registry.h"

#include <cstring>
#include <memory>

#include "chunkfile/chunk.h"

HashTable<LofRegEntry>* ChunkRegistry = nullptr;

static std::unique_ptr<HashTable<LofRegEntry>>& RegistryOwner() {
  static std::unique_ptr<HashTable<LofRegEntry>> owner;
  return owner;
}

void ChunkIdWords(const char* id, uint32_t& lo, uint32_t& hi) {
  char store[9];
  CopyChunkId(store, id);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(store);
  lo = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  hi = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
}

static uint32_t IdHash(uint32_t lo, uint32_t hi) {
  uint32_t e = lo + hi;
  uint32_t h = e;
  h = (h >> 7) ^ e;
  h = (h >> 6) ^ e;
  h = (h >> 5) ^ e;
  h = (h >> 4) ^ e;
  return h;
}

uint32_t HashFunction(const LofRegEntry& entry) { return IdHash(entry.id_lo, entry.id_hi); }

const LofRegEntry* RegisterChunkCreator(const char* id, const char* parentId, ChunkCreator creator) {
  auto& owner = RegistryOwner();
  if (!owner) owner.reset(new HashTable<LofRegEntry>());
  ChunkRegistry = owner.get();
  LofRegEntry e{};
  ChunkIdWords(id, e.id_lo, e.id_hi);
  ChunkIdWords(parentId, e.parent_lo, e.parent_hi);
  e.creator = creator;
  auto* node = ChunkRegistry->Add(e);
  return node ? &node->value : nullptr;
}

static ChunkCreator Lookup(uint32_t lo, uint32_t hi, uint32_t plo, uint32_t phi) {
  if (!ChunkRegistry) return nullptr;
  const LofRegEntry* e = ChunkRegistry->Find(IdHash(lo, hi), [&](const LofRegEntry& r) {
    if (r.id_lo != lo || r.id_hi != hi) return false;
    return (r.parent_lo == 0 && r.parent_hi == 0) || (plo == 0 && phi == 0) ||
           (r.parent_lo == plo && r.parent_hi == phi);
  });
  return e ? e->creator : nullptr;
}

ChunkCreator FindChunkCreator(const char* id, const char* parentId) {
  uint32_t lo, hi, plo, phi;
  ChunkIdWords(id, lo, hi);
  ChunkIdWords(parentId, plo, phi);
  return Lookup(lo, hi, plo, phi);
}

Chunk* Chunk_With_Children::CreateChildFromData(const char* raw) {
  // The raw identifier is 8 bytes as stored (not cut at a NUL), as are the words of the lookup.
  uint32_t lo, hi, plo, phi;
  {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(raw);
    lo = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    hi = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  }
  // A container's own identifier is stored zero-filled after its end, as the words take it.
  {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(identifier_store);
    plo = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    phi = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  }
  if (ChunkCreator create = Lookup(lo, hi, plo, phi)) return create(this, raw);
  return MakeRawChunk(this, raw);
}
