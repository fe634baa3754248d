/*
 * Builds, links, measures, writes and scans the chunks of LOF files. Reading descends through
 * ReadChildren, which checks the size of a child before a creator sees its bytes; a creator for a
 * container comes back to ReadChildren for the next level. Writing takes two passes: a size pass
 * stores chunk_size throughout the tree, then a fill pass lays out headers and payloads by those
 * stored sizes. The thread's current arena decides where new chunks and raw payloads live, and
 * each keeps a flag so that its release takes the matching path.
 */
#include "chunkfile/chunk.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "chunkfile/payload.h"
#include "win95/arena.h"
#include "win95/fail.h"

void RawChunkId(const char* raw, char id[9]) {
  std::memcpy(id, raw, 8);
  id[8] = 0;
}

int32_t RawChunkSize(const char* raw) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(raw) + 8;
  // Bytes 20 01 00 00 (hex) give 0x120, or 288. A set top bit gives a negative size, which
  // ReadChildren rejects as smaller than a header.
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// ---- where chunks live ----

// Per thread: a file read on one thread never hands out chunks to another.
thread_local MemoryArena* ChunkReadArena = nullptr;

ChunkArenaScope::ChunkArenaScope(MemoryArena* arena) : saved(ChunkReadArena) { ChunkReadArena = arena; }

std::pmr::memory_resource* ChunkMemory() {
  // CopyPayload compares the returned pointer with new_delete_resource() to learn who owns the
  // storage, so the heap case has to return exactly that resource.
  if (ChunkReadArena) return ChunkReadArena;
  return std::pmr::new_delete_resource();
}
ChunkArenaScope::~ChunkArenaScope() { ChunkReadArena = saved; }

// Chunk::operator new notes the arena block it hands out, and the Chunk
// constructor, which runs next, marks the chunk when it lies in that block
// (the Chunk part of a chunk need not start the block).
static thread_local const char* ArenaBlockMade = nullptr;
static thread_local std::size_t ArenaBlockSize = 0;

void* Chunk::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (!ChunkReadArena) {
    // Without this, a note left by an earlier arena allocation could be tested against a heap
    // chunk.
    ArenaBlockMade = nullptr;
    return ::operator new(size, std::nothrow);
  }
  void* block = ChunkReadArena->Allocate(size, alignof(Chunk));
  ArenaBlockMade = static_cast<const char*>(block);
  ArenaBlockSize = size;
  return block;
}

void* Chunk::operator new(std::size_t size) {
  void* p = operator new(size, std::nothrow);
  if (!p) throw std::bad_alloc();
  return p;
}

void Chunk::operator delete(Chunk* p, std::destroying_delete_t, std::size_t size) noexcept {
  if (!p) return;
  // The flag and the block's start are both taken before the destructor ends the object's life.
  // The cast to void* yields the start of the most derived object, which may lie ahead of its
  // Chunk part.
  bool arena = p->in_arena;
  void* block = dynamic_cast<void*>(p);
  p->~Chunk();
  if (arena)
    MemoryArena::GiveBack(block, size);  // taken until the arena goes
  else
    ::operator delete(block);
}

// The scope that was active at the new is still active here.
static void FreeUnbuiltChunk(void* p) {
  // The constructor did not finish, so in_arena cannot be relied on here; the address itself tells
  // whether the arena owns the block.
  if (!p || (ChunkReadArena && ChunkReadArena->Holds(p))) return;
  ::operator delete(p);
}

void Chunk::operator delete(void* p) noexcept { FreeUnbuiltChunk(p); }

void Chunk::operator delete(void* p, const std::nothrow_t&) noexcept { FreeUnbuiltChunk(p); }

// ---- Chunk ----

void Chunk::Made(Chunk_With_Children* p) {
  auto* at = reinterpret_cast<const char*>(this);
  // One unsigned compare tests both ends: in a 64-byte block an offset of 8 passes, while an
  // address below the block wraps to a huge value and fails.
  if (ArenaBlockMade && size_t(at - ArenaBlockMade) < ArenaBlockSize) in_arena = true;
  // The note serves one chunk only; a chunk built next in a caller's storage must not be matched
  // against it.
  ArenaBlockMade = nullptr;
  if (p) LinkAsLastChildOf(p);
}

void Chunk::LinkAsLastChildOf(Chunk_With_Children* p) {
  parent = p;
  next = nullptr;
  if (p->last_child)
    p->last_child->next = this;
  else
    p->children = this;
  p->last_child = this;
}

// Through before, the sibling ahead of the chunk (null for the first);
// false when the chunk is not among its parent's children.
static bool FindSiblingAhead(const Chunk* chunk, Chunk*& before) {
  before = nullptr;
  for (Chunk* c = chunk->parent->children; c; c = c->next) {
    if (c == chunk) return true;
    before = c;
  }
  // Here before holds the last child, not a sibling of the chunk, so callers must test the result
  // before using it.
  return false;
}

Chunk* Chunk::PreviousSibling() const {
  Chunk* before = nullptr;
  return parent && FindSiblingAhead(this, before) ? before : nullptr;
}

Chunk::~Chunk() {
  if (!parent) return;
  // The first child goes without a walk: containers free theirs front first.
  Chunk* before = nullptr;
  if (parent->children != this && !FindSiblingAhead(this, before)) return;
  if (before)
    before->next = next;
  else
    parent->children = next;
  // When an only child goes, before is null, so children and last_child both become null, the
  // empty state LinkAsLastChildOf tests for.
  if (parent->last_child == this) parent->last_child = before;
}

Chunk* Chunk::GetRoot() {
  Chunk* c = this;
  while (c->parent) c = c->parent;
  return c;
}

void Chunk::FillHeader(char* out) const {
  std::memcpy(out, identifier_store, 8);
  uint32_t s = uint32_t(chunk_size);
  unsigned char b[4] = {uint8_t(s), uint8_t(s >> 8), uint8_t(s >> 16), uint8_t(s >> 24)};
  std::memcpy(out + 8, b, 4);
}

// Sizing and filling may need memory of their own (list lookups); when it
// cannot be had there is no block, as when the block itself cannot.
template <class Size, class Fill>
static char* MakeBlock(Size size, Fill fill) {
  // Declared outside the try so that the handler can free the block when fill is what ran out of
  // memory.
  char* block = nullptr;
  try {
    // The size call must come first, because it also stores the chunk_size values that fill writes
    // and steps by.
    int64_t n = size();
    if (n <= 0 || n > INT32_MAX) return nullptr;
    block = new char[size_t(n)];
    fill(block);
  } catch (const std::bad_alloc&) {
    delete[] block;
    return nullptr;
  }
  return block;
}

char* Chunk::MakeBuffer() {
  return MakeBlock([this] { return ComputeSize(); }, [this](char* b) { FillBuffer(b); });
}

char* Chunk::MakeProcessBuffer() {
  return MakeBlock([this] { return ComputeProcessSize(); }, [this](char* b) { FillProcessBuffer(b); });
}

int64_t Chunk::ComputeProcessSize() { return ComputeSize(); }

void Chunk::FillProcessBuffer(char* out) { FillBuffer(out); }

int Chunk::WriteToFile(FILE*& file) {
  char* block = MakeBuffer();
  // MakeBuffer has just refreshed chunk_size, so a null block with size 0 means there was nothing
  // to write, which counts as success; other null blocks are failures.
  if (!block) return chunk_size == 0 ? 1 : 0;
  int ok = file && std::fwrite(block, 1, size_t(chunk_size), file) == size_t(chunk_size);
  delete[] block;
  return ok;
}

// ---- Chunk_With_Children ----

Chunk_With_Children::~Chunk_With_Children() {
  while (children) delete children;  // each child unlinks itself
}

int64_t Chunk_With_Children::ComputeSize() {
  int64_t size = ChunkHeaderSize;
  // Summed in 64 bits so that a large tree cannot wrap. Two raw children with payloads of 4 and 8
  // bytes give 12 + 16 + 20 = 48.
  for (Chunk* c = children; c; c = c->next) size += c->ComputeSize();
  chunk_size = StoredChunkSize(size);
  return size;
}

void Chunk_With_Children::FillBuffer(char* out) {
  FillHeader(out);
  char* at = out + ChunkHeaderSize;
  for (Chunk* c = children; c; c = c->next) {
    c->FillBuffer(at);
    // The step is the child's stored size, so a tree changed since its last size pass would be
    // laid out wrongly.
    at += c->chunk_size;
  }
}

int64_t Chunk_With_Children::ComputeProcessSize() {
  int64_t size = ChunkHeaderSize;
  for (Chunk* c = children; c; c = c->next) size += c->ComputeProcessSize();
  // This shares chunk_size with ComputeSize, so the last size pass run must be the one that
  // matches the fill that follows.
  chunk_size = StoredChunkSize(size);
  return size;
}

void Chunk_With_Children::FillProcessBuffer(char* out) {
  FillHeader(out);
  char* at = out + ChunkHeaderSize;
  for (Chunk* c = children; c; c = c->next) {
    c->FillProcessBuffer(at);
    at += c->chunk_size;
  }
}

int Chunk_With_Children::WriteToFile(FILE*& file) {
  char header[ChunkHeaderSize];
  // The header takes chunk_size as it stands, so ComputeSize must have run over the tree before a
  // container is written this way.
  FillHeader(header);
  if (!file || std::fwrite(header, 1, sizeof header, file) != sizeof header) return 0;
  for (Chunk* c = children; c; c = c->next)
    if (!c->WriteToFile(file)) return 0;
  return 1;
}

void Chunk_With_Children::PrepareForOutput() {
  for (Chunk* c = children; c; c = c->next) c->PrepareForOutput();
}

void Chunk_With_Children::PostInputProcessing() {
  for (Chunk* c = children; c; c = c->next) c->PostInputProcessing();
}

Chunk* Chunk_With_Children::FindChild(const char* id) const {
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId(id)) return c;
  return nullptr;
}

void Chunk_With_Children::ListChildren(const char* id, List<Chunk*>& list) const {
  list.Empty();
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId(id)) list.AddTail(c);
}

int Chunk_With_Children::CountChildren(const char* id) const {
  int n = 0;
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId(id)) ++n;
  return n;
}

void Chunk_With_Children::AppendChild(Chunk* child) {
  // A null child, or one that already has a parent, is ignored and its ownership stays as it was.
  if (child && !child->parent) child->LinkAsLastChildOf(this);
}

static int ReadDepth = 0;

void Chunk_With_Children::ReadChildren(const char* payload, int64_t length, bool stopOnFileError) {
  if (ReadDepth >= MaxChunkDepth) {
    MarkCurrentFileMalformed();
    return;
  }
  ++ReadDepth;
  int64_t cursor = 0;
  while (cursor < length) {
    if (length - cursor < ChunkHeaderSize) {
      MarkCurrentFileMalformed();
      break;
    }
    int64_t c = RawChunkSize(payload + cursor);
    // A size below 12 could stall the loop or move it backwards. With 12 bytes left, a child
    // claiming 16 is refused before its payload is touched.
    if (c < ChunkHeaderSize || c > length - cursor) {
      MarkCurrentFileMalformed();
      // Leaves by break rather than return so that ReadDepth is still lowered below.
      break;
    }
    // Running out of memory for one child is absorbed here and marks the file, so the loop goes on
    // to the next child unless stopOnFileError is set.
    CreateChildOfSize(c, [&] { return CreateChildFromData(payload + cursor); });
    cursor += c;
    if (stopOnFileError && CurrentFileFailed()) break;
  }
  --ReadDepth;
}

void Chunk_With_Children::ReadChildrenOf(const char* raw) {
  ReadChildren(raw + ChunkHeaderSize, int64_t(RawChunkSize(raw)) - ChunkHeaderSize);
}

// ---- Miscellaneous_Chunk ----

// The payload's copy is made before the chunk joins its parent: a copy
// that cannot be had leaves no chunk behind.
static char* CopyPayload(const char* payload, int64_t length, bool& inArena) {
  std::pmr::memory_resource* memory = ChunkMemory();
  // Set before the empty-payload return, so the flag is valid even when there is no data.
  inArena = memory != std::pmr::new_delete_resource();
  if (length <= 0) return nullptr;
  auto* copy = static_cast<char*>(memory->allocate(size_t(length), 1));
  std::memcpy(copy, payload, size_t(length));
  return copy;
}

Miscellaneous_Chunk::Miscellaneous_Chunk(Chunk_With_Children* p, const char* id, const char* payload,
                                         int64_t len)
    : Chunk(nullptr, id), length(len > 0 ? len : 0) {
  // The base was built with a null parent, so if this throws, the Chunk destructor has nothing to
  // unlink.
  data = CopyPayload(payload, length, data_in_arena);
  if (p) p->AppendChild(this);
}

Miscellaneous_Chunk::~Miscellaneous_Chunk() {
  if (!data) return;
  if (data_in_arena)
    MemoryArena::GiveBack(data, size_t(length));
  else
    std::pmr::new_delete_resource()->deallocate(data, size_t(length), 1);
}

int64_t Miscellaneous_Chunk::ComputeSize() {
  chunk_size = StoredChunkSize(length + ChunkHeaderSize);
  return length + ChunkHeaderSize;
}

void Miscellaneous_Chunk::FillBuffer(char* out) {
  FillHeader(out);
  // An empty payload has null data, which must not reach memcpy.
  if (length > 0) std::memcpy(out + ChunkHeaderSize, data, size_t(length));
}

// ---- scanning a file on disk ----

static bool ReadHeaderAt(FILE* f, char id[9], int64_t& size) {
  unsigned char h[12];
  if (std::fread(h, 1, 12, f) != 12) return false;
  std::memcpy(id, h, 8);
  id[8] = 0;
  // Passing through int32_t keeps the sign, so an oversized value turns negative and fails the
  // caller's minimum-size check.
  size = int32_t(uint32_t(h[8]) | uint32_t(h[9]) << 8 | uint32_t(h[10]) << 16 | uint32_t(h[11]) << 24);
  return true;
}

void ScanFileForChunks(List<int>& offsets, FILE*& file, const char* id) {
  offsets.Empty();
  if (!file) return;
  long p = std::ftell(file);
  if (p < 0 || std::fseek(file, 0, SEEK_END) != 0) return;
  long length = std::ftell(file);
  if (std::fseek(file, p, SEEK_SET) != 0) return;
  char cid[9];
  int64_t s;
  if (!ReadHeaderAt(file, cid, s)) return;
  // The whole container must lie within the file, or the list stays empty.
  if (s < ChunkHeaderSize || int64_t(length) < int64_t(p) + s) return;
  int64_t at = int64_t(p) + ChunkHeaderSize;
  char want[9];
  CopyChunkId(want, id);
  // For a container at 100 with size 60, children start at 112 and the last place a header still
  // fits is 148. Offsets are counted from the start of the file.
  while (at + ChunkHeaderSize <= int64_t(p) + s) {
    if (std::fseek(file, long(at), SEEK_SET) != 0) break;
    int64_t c;
    if (!ReadHeaderAt(file, cid, c)) break;
    if (c < ChunkHeaderSize) break;
    if (std::memcmp(cid, want, 8) == 0) offsets.AddTail(int(at));
    at += c;
  }
}

// ---- malformed leaves ----

Miscellaneous_Chunk* MakeRawChunk(Chunk_With_Children* parent, const char* raw) {
  char id[9];
  RawChunkId(raw, id);
  // The nothrow form covers the chunk object only; copying the payload can still throw
  // std::bad_alloc. CreateChildOfSize treats a null result and that exception alike.
  auto* c = new (std::nothrow)
      Miscellaneous_Chunk(parent, id, raw + ChunkHeaderSize, int64_t(RawChunkSize(raw)) - ChunkHeaderSize);
  // Keep all 8 identifier bytes as stored, so the chunk writes back unchanged.
  if (c) std::memcpy(c->identifier_store, raw, 8);
  return c;
}

Chunk* KeepMalformedChunkRaw(Chunk_With_Children* parent, const char* raw) {
  char id[9];
  RawChunkId(raw, id);
  // The problem is only logged and the file is not marked as failed, so reading continues with the
  // next chunk.
  dx_strf_log("LOF: malformed %s chunk of %d bytes kept unread", id, int(RawChunkSize(raw)));
  return MakeRawChunk(parent, raw);
}
