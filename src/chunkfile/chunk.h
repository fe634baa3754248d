#pragma once
// The chunk tree of LOF files.
//
// On file a chunk is an 8-byte identifier (zero-padded when shorter), an
// int32 size that counts the 12-byte header, and the payload. A container's
// payload is its children back to back. Every chunk class derives from
// `Chunk`; containers from `Chunk_With_Children`, which owns its children;
// an identifier without a registered creator is kept as a
// `Miscellaneous_Chunk` and written back byte for byte.
#include <cstdint>
#include <cstdio>
#include <memory_resource>
#include <new>
#include <typeinfo>
#include <vector>

#include "win95/list_template.h"

class Chunk_With_Children;
class MemoryArena;

// Bytes of the header in front of every payload.
constexpr int64_t ChunkHeaderSize = 12;

// A computed size as a chunk keeps it: larger than the 32-bit size field
// holds, it stays at the field's largest, which no written block takes.
constexpr int32_t StoredChunkSize(int64_t size) { return size > INT32_MAX ? INT32_MAX : int32_t(size); }

// Copies at most 8 characters of id into store and zero-fills it to 9 bytes
// (null = empty). Inline, so that a class's constant identifier becomes one
// store where its constructor is compiled: every chunk read makes one.
inline void CopyChunkId(char store[9], const char* id) {
  uint64_t word = 0;
  if (id)
    for (int i = 0; i < 8 && id[i]; ++i) word |= uint64_t(uint8_t(id[i])) << (8 * i);
  for (int i = 0; i < 8; ++i) store[i] = char(uint8_t(word >> (8 * i)));
  store[8] = 0;
}

// Deepest container nesting a file may have; deeper files fail with -2
// rather than exhausting the stack.
constexpr int MaxChunkDepth = 64;

class Chunk {
 public:
  // Copies at most 8 characters of id, and appends the chunk as the
  // parent's last child when there is a parent.
  Chunk(Chunk_With_Children* parent, const char* id) {
    CopyChunkId(identifier_store, id);
    Made(parent);
  }
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  // Unlinks the chunk from its parent.
  virtual ~Chunk();

  // Chunks made while a ChunkArenaScope is active come from its arena and
  // are never freed one by one: the memory of a chunk deleted from such a
  // tree stays taken until the arena goes. Others come from the heap.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  // Runs the destructor itself, so that where the chunk came from is read
  // while the chunk still lives: no block carries a prefix saying it.
  static void operator delete(Chunk* p, std::destroying_delete_t, std::size_t size) noexcept;
  // Only a constructor that threw gets to these two.
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
  // Placed in storage of the caller's, which the caller frees.
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  // Total size on file including the header; stored in chunk_size.
  virtual int64_t ComputeSize() = 0;
  // Writes the chunk; 1 when every byte was written, else 0.
  virtual int WriteToFile(FILE*& file);
  // Writes identifier, stored size and payload into out, which must hold
  // chunk_size bytes (a preceding ComputeSize over the same tree).
  virtual void FillBuffer(char* out) = 0;
  // ComputeSize, then a new[] block of that size filled by FillBuffer;
  // null for a size of 0 or one that does not fit the int32 size field.
  virtual char* MakeBuffer();
  virtual char* MakeProcessBuffer();
  virtual int64_t ComputeProcessSize();
  virtual void FillProcessBuffer(char* out);
  virtual void PrepareForOutput() {}
  // Runs once the file is read. A class whose processing looks beyond its
  // own top-level chunk calls NotePostInputReachingFile when made.
  virtual void PostInputProcessing() {}
  virtual int IsRawChunk() const { return 0; }

  // Follows the parent links to the chunk that has none.
  Chunk* GetRoot();
  Chunk_With_Children* GetParent() const { return parent; }
  Chunk* NextSibling() const { return next; }
  // A walk from the parent's first child: chunks link forward only.
  Chunk* PreviousSibling() const;
  // Whether the identifier equals id over 8 characters (stopping at a NUL in
  // either). Inline, so that a literal id becomes one masked compare.
  bool HasId(const char* id) const {
    if (!id) return false;
    uint64_t want = 0, mask = 0;  // id's bytes up to 8, and its NUL when shorter
    for (int i = 0; i < 8; ++i) {
      mask |= uint64_t(0xFF) << (8 * i);
      if (!id[i]) break;
      want |= uint64_t(uint8_t(id[i])) << (8 * i);
    }
    uint64_t have = 0;
    for (int i = 0; i < 8; ++i) have |= uint64_t(uint8_t(identifier_store[i])) << (8 * i);
    return (have & mask) == want;
  }
  // The identifier, terminated.
  const char* Identifier() const { return identifier_store; }

  // Ordered so that no padding falls between the fields: a level holds
  // hundreds of thousands of chunks. Siblings link forward only, as a file
  // reads them; a chunk is unlinked (rarely, but for the last one the file
  // root's teardown takes) through a walk from its parent's first child.
  Chunk* next = nullptr;
  Chunk_With_Children* parent = nullptr;
  // As the 32-bit size field holds it (StoredChunkSize).
  int32_t chunk_size = 0;
  char identifier_store[9];

 protected:
  // Writes the 12-byte header (zero-padded identifier, stored size).
  void FillHeader(char* out) const;

 private:
  friend class Chunk_With_Children;
  // The rest of the construction: where the chunk lives, and its parent.
  void Made(Chunk_With_Children* p);
  void LinkAsLastChildOf(Chunk_With_Children* p);

  // Made by Chunk::operator new in an arena: a delete frees nothing.
  bool in_arena = false;
};

class Chunk_With_Children : public Chunk {
 public:
  // Inline, as Chunk's: a class's constant identifier is then one store.
  Chunk_With_Children(Chunk_With_Children* parent, const char* id) : Chunk(parent, id) {}
  // Deletes every child, then unlinks itself.
  ~Chunk_With_Children() override;

  int64_t ComputeSize() override;
  int WriteToFile(FILE*& file) override;
  void FillBuffer(char* out) override;
  int64_t ComputeProcessSize() override;
  void FillProcessBuffer(char* out) override;
  void PrepareForOutput() override;
  void PostInputProcessing() override;

  // Builds the chunk for a raw child (header at raw, size already checked
  // against this container) through the creator registry, or a raw chunk;
  // the new chunk is already this container's last child.
  Chunk* CreateChildFromData(const char* raw);

  Chunk* FindChild(const char* id) const;
  // Empties list, then appends every direct child with that identifier.
  void ListChildren(const char* id, List<Chunk*>& list) const;
  int CountChildren(const char* id) const;

  // Takes a chunk that has no parent as the last child.
  void AppendChild(Chunk* child);

  // The child loop every container creator runs over its payload (and the
  // file root over the file's): each child must hold a full header and fit
  // the remaining bytes, else the file being read gets -2 and this
  // container stops (the children read so far stay). Nesting deeper than
  // MaxChunkDepth fails the same way.
  // With stopOnFileError the loop also ends once the file has failed (the
  // file root's loop).
  void ReadChildren(const char* payload, int64_t length, bool stopOnFileError = false);
  // The same over a raw container chunk's own payload.
  void ReadChildrenOf(const char* raw);

  Chunk* children = nullptr;
  // The end of the chain, so appending does not walk it.
  Chunk* last_child = nullptr;
};

// The payload is copied where the chunk's arrays go (ChunkMemory): the
// file's arena while one is read, so a file's raw chunks go with it whole.
// Throws std::bad_alloc when the copy cannot be had.
class Miscellaneous_Chunk : public Chunk {
  // First, so that it takes the spare bytes at the end of the chunk's own fields.
  bool data_in_arena = false;

 public:
  Miscellaneous_Chunk(Chunk_With_Children* parent, const char* id, const char* payload, int64_t length);
  ~Miscellaneous_Chunk() override;

  int64_t ComputeSize() override;
  void FillBuffer(char* out) override;
  int IsRawChunk() const override { return 1; }

  const char* Payload() const { return data; }
  int64_t PayloadLength() const { return length; }

 private:
  int64_t length;
  char* data = nullptr;
};

// While one lives, new chunks are allocated from arena (null: the heap);
// scopes nest.
class ChunkArenaScope {
 public:
  explicit ChunkArenaScope(MemoryArena* arena);
  ~ChunkArenaScope();
  ChunkArenaScope(const ChunkArenaScope&) = delete;
  ChunkArenaScope& operator=(const ChunkArenaScope&) = delete;

 private:
  MemoryArena* saved;
};

// Where a chunk's arrays take their storage: the arena of the file being
// read (a ChunkArenaScope's), else the heap.
std::pmr::memory_resource* ChunkMemory();
// That arena, or null when chunks come from the heap. Inline: every array a
// chunk read makes asks.
extern thread_local MemoryArena* ChunkReadArena;
inline MemoryArena* ChunkArenaNow() { return ChunkReadArena; }

// An array field of a chunk class. Made with a chunk read from a file, it
// lives in the file's arena and must not outlive the file: a copy (which
// takes the heap) may, a move may not.
template <class T>
using ChunkArray = std::pmr::vector<T>;

// c as a T when it is of class T exactly (a raw chunk with T's identifier
// is not); cheaper than a dynamic cast, for classes nothing derives from.
template <class T>
T* ChunkOfClass(Chunk* c) {
  return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
}

// A raw chunk under parent holding raw's payload and its 8 identifier bytes as stored.
Miscellaneous_Chunk* MakeRawChunk(Chunk_With_Children* parent, const char* raw);


// The identifier and size of a raw chunk in a file image.
void RawChunkId(const char* raw, char id[9]);
int32_t RawChunkSize(const char* raw);

// Marks the file being read as malformed (-2).
void MarkCurrentFileMalformed();
// Marks the file being read as unreadable (-1: memory ran out), unless it
// has failed already.
void MarkCurrentFileUnreadable();
// Whether the file being read has failed.
bool CurrentFileFailed();
// Tells the file being read that the chunk being made reads other
// top-level chunks (or the file's tables) in its PostInputProcessing: the
// chunk's top-level chunk is then processed only once the file is whole,
// where others may be processed as they are read.
void NotePostInputReachingFile();

// Makes one child of a container being read (make answers it): the child
// carries the size as read. A creator answers null, or throws, only when
// memory runs out even for the raw form: the file cannot be read whole.
template <class Make>
void CreateChildOfSize(int64_t size, Make make) {
  Chunk* child = nullptr;
  try {
    child = make();
  } catch (const std::bad_alloc&) {
  }
  if (child)
    child->chunk_size = StoredChunkSize(size);
  else
    MarkCurrentFileUnreadable();
}

// For a file positioned at the start of a container chunk: the offsets of
// its direct children with identifier id (list emptied first). Leaves the
// position where the scan stopped.
void ScanFileForChunks(List<int>& offsets, FILE*& file, const char* id);

// The creator of a container class T: T(parent) appends an empty container
// to parent, then its children are read from raw.
template <class T>
Chunk* CreateContainerFromData(Chunk_With_Children* parent, const char* raw) {
  T* chunk = new (std::nothrow) T(parent);
  if (chunk) chunk->ReadChildrenOf(raw);
  return chunk;
}
