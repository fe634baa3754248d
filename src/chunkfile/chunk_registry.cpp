#include "chunkfile/chunk_registry.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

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

// ---- the lookup index ----
// A level's load looks up every chunk it reads. Beside the chains, the
// answers are kept resolved in an open-addressed table keyed by the
// identifier's 8 bytes as one word: per identifier, its answer under a
// parent no registration of it names, and the parents whose answer
// differs (those some registration names, and none) with theirs. It is
// rebuilt at each registration, which start-up (and tests) make.
namespace {

struct ParentAnswer {
  uint64_t parent;
  ChunkCreator creator;
};

struct IdSlot {
  uint64_t id;
  ChunkCreator other;        // under any parent but those listed
  const ParentAnswer* under;  // count of them
  uint32_t first, count;      // in CreatorIndex::under
  bool taken;
};

struct CreatorIndex {
  std::vector<IdSlot> slots;  // a power of two of them, at most half taken
  std::vector<ParentAnswer> under;
  // What a lookup reads, apart from the vectors.
  const IdSlot* table = nullptr;
  size_t mask = 0;
  int shift = 64;
};

CreatorIndex Index;
// Rises at every rebuild, which makes every remembered answer stale.
uint32_t IndexGeneration = 1;

// A thread's recent answers by identifier and parent: a level asks the same
// few dozen pairs over and over, and one probe here answers a pair whose
// identifier is registered under several parents. Two a set, so that two
// pairs a level asks in turn cannot keep pushing each other out. Per
// thread, as reads are.
struct RecentAnswer {
  uint64_t id, parent;
  ChunkCreator creator;
  uint32_t generation;  // 0: never set
  bool Answers(uint64_t i, uint64_t p) const { return generation == IndexGeneration && id == i && parent == p; }
};
constexpr int RecentSetBits = 6;
thread_local RecentAnswer RecentAnswers[1 << RecentSetBits][2];

inline uint64_t IdWord(uint32_t lo, uint32_t hi) { return uint64_t(lo) | uint64_t(hi) << 32; }

inline size_t SlotOf(uint64_t id, int shift) { return size_t((id * 0x9E3779B97F4A7C15ull) >> shift); }

void RebuildIndex() {
  struct Registered {
    uint64_t id, parent;
    uint32_t age;  // 0 = newest in its chain
    ChunkCreator creator;
  };
  std::vector<Registered> all;
  for (uint32_t b = 0; b < ChunkRegistry->BucketCount(); ++b) {
    uint32_t age = 0;
    for (auto* n = ChunkRegistry->Chain(b); n; n = n->next)
      all.push_back({IdWord(n->value.id_lo, n->value.id_hi), IdWord(n->value.parent_lo, n->value.parent_hi), age++,
                     n->value.creator});
  }
  // An identifier lives in one chain, so its registrations keep their order.
  std::sort(all.begin(), all.end(),
            [](const Registered& a, const Registered& b) { return a.id != b.id ? a.id < b.id : a.age < b.age; });
  std::vector<IdSlot> ids;
  CreatorIndex index;
  for (size_t first = 0, last; first < all.size(); first = last) {
    for (last = first; last < all.size() && all[last].id == all[first].id; ++last) {
    }
    // The newest registration valid under parent, as the chain walk finds it.
    auto winner = [&](uint64_t parent) -> ChunkCreator {
      for (size_t i = first; i < last; ++i)
        if (all[i].parent == 0 || parent == 0 || all[i].parent == parent) return all[i].creator;
      return nullptr;
    };
    ChunkCreator other = nullptr;
    for (size_t i = first; i < last && !other; ++i)
      if (all[i].parent == 0) other = all[i].creator;
    IdSlot slot{all[first].id, other, nullptr, uint32_t(index.under.size()), 0, true};
    auto note = [&](uint64_t parent) {
      ChunkCreator c = winner(parent);
      if (c == other) return;
      for (uint32_t k = slot.first; k < slot.first + slot.count; ++k)
        if (index.under[k].parent == parent) return;
      index.under.push_back({parent, c});
      ++slot.count;
    };
    note(0);
    for (size_t i = first; i < last; ++i) note(all[i].parent);
    ids.push_back(slot);
  }
  size_t size = 16;
  int bits = 4;
  while (size < ids.size() * 2) size <<= 1, ++bits;
  index.slots.assign(size, IdSlot{0, nullptr, nullptr, 0, 0, false});
  index.shift = 64 - bits;
  index.mask = size - 1;
  for (IdSlot id : ids) {
    size_t s = SlotOf(id.id, index.shift);
    while (index.slots[s].taken) s = (s + 1) & (size - 1);
    id.under = index.under.data() + id.first;
    index.slots[s] = id;
  }
  index.table = index.slots.data();
  Index = std::move(index);  // the vectors' storage moves with them
  ++IndexGeneration;
}

// The newest creator for id valid under parent (0: under any).
inline ChunkCreator Lookup(uint64_t id, uint64_t parent) {
  const IdSlot* slots = Index.table;
  if (!slots) return nullptr;
  size_t s = SlotOf(id, Index.shift);
  while (slots[s].id != id || !slots[s].taken) {
    if (!slots[s].taken) return nullptr;
    s = (s + 1) & Index.mask;
  }
  const IdSlot& slot = slots[s];
  for (const ParentAnswer *a = slot.under, *e = a + slot.count; a != e; ++a)
    if (a->parent == parent) return a->creator;
  return slot.other;
}

// Lookup, through the thread's recent answers.
inline ChunkCreator LookupRecent(uint64_t id, uint64_t parent) {
  RecentAnswer* set = RecentAnswers[((id + parent * 3) * 0x9E3779B97F4A7C15ull) >> (64 - RecentSetBits)];
  if (set[0].Answers(id, parent)) return set[0].creator;
  if (set[1].Answers(id, parent)) return set[1].creator;
  ChunkCreator creator = Lookup(id, parent);
  set[1] = set[0];
  set[0] = {id, parent, creator, IndexGeneration};
  return creator;
}

}  // namespace

const LofRegEntry* RegisterChunkCreator(const char* id, const char* parentId, ChunkCreator creator) {
  auto& owner = RegistryOwner();
  if (!owner) owner.reset(new HashTable<LofRegEntry>());
  ChunkRegistry = owner.get();
  LofRegEntry e{};
  ChunkIdWords(id, e.id_lo, e.id_hi);
  ChunkIdWords(parentId, e.parent_lo, e.parent_hi);
  e.creator = creator;
  auto* node = ChunkRegistry->Add(e);
  if (node) RebuildIndex();
  return node ? &node->value : nullptr;
}

ChunkCreator FindChunkCreator(const char* id, const char* parentId) {
  uint32_t lo, hi, plo, phi;
  ChunkIdWords(id, lo, hi);
  ChunkIdWords(parentId, plo, phi);
  return Lookup(IdWord(lo, hi), IdWord(plo, phi));
}

Chunk* Chunk_With_Children::CreateChildFromData(const char* raw) {
  // The raw identifier is 8 bytes as stored (not cut at a NUL), as is the
  // key; a container's own identifier is stored zero-filled after its end.
  uint64_t id, parent;
  std::memcpy(&id, raw, 8);
  std::memcpy(&parent, identifier_store, 8);
  if constexpr (std::endian::native == std::endian::big) {
    id = __builtin_bswap64(id);
    parent = __builtin_bswap64(parent);
  }
  if (ChunkCreator create = LookupRecent(id, parent)) return create(this, raw);
  return MakeRawChunk(this, raw);
}
