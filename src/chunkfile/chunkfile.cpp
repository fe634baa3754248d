#include "chunkfile/chunkfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/packed_chunks.h"
#include "chunkfile/shapechunks.h"
#include "win95/gamefiles.h"
#include "win95/huffman.h"

File_Chunk* CurrentFileChunk = nullptr;
int MaxShapeFileId = 0;

void MarkCurrentFileMalformed() {
  if (CurrentFileChunk) CurrentFileChunk->error_code = -2;
}

void MarkCurrentFileUnreadable() {
  if (CurrentFileChunk && CurrentFileChunk->error_code == 0) CurrentFileChunk->error_code = -1;
}

bool CurrentFileFailed() { return CurrentFileChunk && CurrentFileChunk->error_code != 0; }
void NotePostInputReachingFile() {
  if (CurrentFileChunk) ++CurrentFileChunk->post_input_readers;
}

static int32_t ReadInt32At(const char* p) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// ---- reading ----

// The game file (data directory) opened for reading, its length and the
// full path it was found at; null when it cannot be opened or sized.
static FILE* OpenGameFile(const char* name, int64_t& length, std::string& fullPath) {
  if (!GameFile_FindPath(name, FILELOC_DATA, fullPath)) return nullptr;
  FILE* f = std::fopen(fullPath.c_str(), "rb");
  if (!f) return nullptr;
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  length = size;
  return f;
}

// The rest of an open file in one sized read; false when it cannot be read.
static bool ReadWholeFile(FILE* f, int64_t length, std::unique_ptr<char[]>& bytes) {
  // Uninitialised: the read fills every byte.
  bytes.reset(new (std::nothrow) char[size_t(length) + 1]);
  return bytes && std::fread(bytes.get(), 1, size_t(length), f) == size_t(length);
}

// Packs a plain image; null on failure. The result is malloc'ed and
// packedLength receives its size.
static char* PackImage(const char* image, int64_t length, int64_t& packedLength) {
  size_t n = 0;
  char* out = reinterpret_cast<char*>(HuffmanPackBuffer(image, size_t(length), &n));
  packedLength = int64_t(n);
  return out;
}

File_Chunk::File_Chunk(const char* path) : Chunk_With_Children(nullptr, "ULVINFF2") {
  RegisterAllChunkCreators();
  CurrentFileChunk = this;
  if (path) file_name = path;
  int64_t length = 0;
  std::string fullPath;
  FILE* f = path ? OpenGameFile(path, length, fullPath) : nullptr;
  if (!f) {
    error_code = -1;
    return;
  }
  file_name = fullPath;
  // A packed file is read as it is unpacked, so its bytes are never held
  // whole; a plain one in one sized read.
  char magic[8];
  bool packed = length >= int64_t(sizeof magic) && std::fread(magic, 1, sizeof magic, f) == sizeof magic &&
                std::memcmp(magic, "ULVCLOF1", 8) == 0;
  std::unique_ptr<char[]> bytes;
  if (std::fseek(f, 0, SEEK_SET) != 0 || (!packed && !ReadWholeFile(f, length, bytes)))
    error_code = -1;
  else
    ReadImage(bytes.get(), length, packed ? f : nullptr);
  std::fclose(f);
}

File_Chunk::File_Chunk(const void* image, size_t length, const char* name)
    : Chunk_With_Children(nullptr, "ULVINFF2") {
  RegisterAllChunkCreators();
  CurrentFileChunk = this;
  if (name) file_name = name;
  ReadImage(static_cast<const char*>(image), int64_t(length));
}

File_Chunk::~File_Chunk() {
  if (CurrentFileChunk == this) CurrentFileChunk = nullptr;
  // The children may live in the arena, which goes with the members.
  while (children) delete children;
}

void* File_Chunk::operator new(std::size_t size) {
  ChunkArenaScope heap(nullptr);
  return Chunk::operator new(size);
}

void* File_Chunk::operator new(std::size_t size, const std::nothrow_t& nothrow) noexcept {
  ChunkArenaScope heap(nullptr);
  return Chunk::operator new(size, nothrow);
}

void File_Chunk::operator delete(void* p) noexcept { ::operator delete(p); }

void File_Chunk::operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

void File_Chunk::ReadImage(const char* bytes, int64_t length, FILE* packedFile) {
  if (!packedFile && (!bytes || length < 8)) {
    error_code = -1;
    return;
  }
  // Pieces start small, so a small file takes little, and grow with the
  // tree up to 1 MiB, so the unused end of the last one stays small beside it.
  arena.reset(new (std::nothrow) MemoryArena(size_t(1) << 10, size_t(1) << 20));
  // Without an arena the chunks come from the heap, one by one.
  ChunkArenaScope scope(arena.get());
  post_input_name_known = false;
  // Top-level chunks of a packed image left to process once it is whole,
  // those in left and from on; the others were processed as they came.
  TopLevel top;
  Chunk* from = nullptr;
  if (packedFile || std::memcmp(bytes, "ULVCLOF1", 8) == 0) {
    was_packed = true;
    if (int failure = ReadPackedImage(bytes, length, packedFile, top, from)) {
      // A stream that breaks anywhere fails the file as a whole, as if
      // it had been unpacked before reading.
      while (children) delete children;
      error_code = failure;
      return;
    }
  } else if (std::memcmp(bytes, "ULVINFF2", 8) == 0) {
    if (length < ChunkHeaderSize) {
      error_code = -1;
      return;
    }
    if (ReadInt32At(bytes + 8) != length) {
      error_code = -2;
      return;
    }
    chunk_size = length;
    ReadChildren(bytes + ChunkHeaderSize, length - ChunkHeaderSize, true);
  } else {
    error_code = -2;
    return;
  }
  try {
    if (was_packed)
      PostInput(top, from);
    else
      PostInputProcessing();
  } catch (const std::bad_alloc&) {
    MarkCurrentFileUnreadable();
  }
}

// The top-level chunks are unpacked a block of them at a time, so the
// unpacked image never exists whole: the memory it would take, and the time
// to fault it in, go to the tree instead. Answers 0, or the file's error
// when the stream is malformed (-2) or the unpacking memory or the file's
// bytes cannot be had (-1); then the children read so far are to be dropped.
// A shape or object is processed as soon as it is read, while its memory
// is still in the cache, unless its processing reads other top-level
// chunks; those go to left, and from is the first chunk not looked at.
int File_Chunk::ReadPackedImage(const char* bytes, int64_t length, FILE* file, TopLevel& top, Chunk*& from) {
  PackedChunkStream stream;
  Chunk* seen = nullptr;         // the last top-level chunk processed or put in left
  Chunk* environment = nullptr;  // the first ULVENVDT, once read
  bool ahead = true;             // processing as chunks are read
  if (file ? stream.Begin(file, length) : stream.Begin(bytes, length)) {
    chunk_size = stream.ImageLength();
    PackedChunkBlock block;
    while (stream.Next(block)) {
      // The child loop one chunk at a time: the same checks and the same
      // creators (the stream hands out whole chunks only).
      for (int64_t at = 0; at < block.length && error_code == 0;) {
        int64_t size = RawChunkSize(block.bytes + at);
        int readers = post_input_readers;
        ReadChildren(block.bytes + at, size, true);
        at += size;
        Chunk* c = seen ? seen->next : children;
        if (!ahead || error_code != 0 || !c || c != last_child) {
          ahead = false;  // the rest waits for the whole file
          continue;
        }
        if (!environment && c->HasId("ULVENVDT")) environment = c;
        if (ProcessAsRead(c, environment, readers, top)) {
          seen = c;
        } else {
          ahead = false;
          MarkCurrentFileUnreadable();
        }
      }
    }
  }
  from = seen ? seen->next : children;
  switch (stream.Finish()) {
    case PackedChunkStream::Sound:
      return 0;
    case PackedChunkStream::BadStructure:
      // The same failure the child loop reports, unless reading stopped before it.
      if (error_code == 0) MarkCurrentFileMalformed();
      return 0;
    case PackedChunkStream::BrokenStream:
      return -2;
    case PackedChunkStream::OutOfMemory:
    case PackedChunkStream::ReadFailed:
      return -1;
  }
  return -2;
}

// Gathers c, then processes it now or puts it in top.left; false (and top
// as it was) when memory ran out.
bool File_Chunk::ProcessAsRead(Chunk* c, Chunk* environment, int readersBefore, TopLevel& top) {
  // An object names itself after the file's first environment, which a
  // chunk read later cannot change once one is read.
  bool now = post_input_readers == readersBefore &&
             (typeid(*c) == typeid(Shape_Chunk) || (environment && typeid(*c) == typeid(Object_Chunk)));
  size_t objects = top.objects.size(), shapes = top.shapes.size(), left = top.left.size();
  try {
    Gather(c, top);
    LinkAsRead(top, objects, shapes);
    if (!now) {
      top.left.push_back(c);
      return true;
    }
    post_input_environment = environment;
    post_input_running = true;
    c->PostInputProcessing();
  } catch (const std::bad_alloc&) {
    top.objects.resize(objects);
    top.shapes.resize(shapes, {});
    top.left.resize(left);
    post_input_running = false;
    post_input_environment = nullptr;
    return false;
  }
  post_input_running = false;
  post_input_environment = nullptr;
  return true;
}

// Notes c when it is an object, or a shape with a file id. An id of
// INT_MAX is refused: the writer gives new shapes MaxShapeFileId + 1.
void File_Chunk::Gather(Chunk* c, TopLevel& top) {
  if (c->HasId("ULOBJECT")) {
    auto* o = ChunkOfClass<Object_Chunk>(c);
    if (Object_Header_Chunk* h = o ? o->GetHeader() : nullptr) top.objects.push_back(h);
  } else if (c->HasId("ULVSHAPE")) {
    auto* s = ChunkOfClass<Shape_Chunk>(c);
    Shape_Header_Chunk* h = s ? s->GetHeader() : nullptr;
    if (h && h->file_id >= 0 && h->file_id != INT_MAX) top.shapes.push_back({h->file_id, h});
  }
}

// Links the object just gathered to its shape when that came before it
// and the shapes' ids have risen so far, as they mostly do: its link then
// holds unless a later shape takes the id, which PostInput finds. The
// first object whose shape has not come yet stops this for the rest of
// the file, so the objects linked at the end follow, in each shape's
// users, those linked here.
void File_Chunk::LinkAsRead(TopLevel& top, size_t objectsBefore, size_t shapesBefore) {
  if (!top.linking) return;
  const size_t n = top.shapes.size();
  if (n > shapesBefore) {
    if (n >= 2 && top.shapes[n - 2].id >= top.shapes[n - 1].id) top.linking = false;
    return;
  }
  if (top.objects.size() == objectsBefore) return;
  Object_Header_Chunk* h = top.objects.back();
  const int index = h->shape_index;
  if (index < 0 || index == INT_MAX) return;  // no shape takes it
  auto byFirst = [](const GatheredShape& a, const GatheredShape& b) { return a.id < b.id; };
  auto at = std::lower_bound(top.shapes.begin(), top.shapes.end(), GatheredShape{index, nullptr}, byFirst);
  if (at == top.shapes.end() || at->id != index) {
    top.linking = false;
    return;
  }
  top.objects.pop_back();
  top.linked = true;
  static_cast<Object_Chunk*>(h->GetParent())->LinkToShape(static_cast<Shape_Chunk*>(at->header->GetParent()), h,
                                                          at->header);
}

// ---- links and tables ----

Chunk* File_Chunk::FindEnvironment() const {
  return post_input_running ? post_input_environment : FindChild("ULVENVDT");
}

const LOF_Name_Chunk* EnvironmentNameChunk(Chunk* environment) {
  auto* env = dynamic_cast<Chunk_With_Children*>(environment);
  return env ? dynamic_cast<LOF_Name_Chunk*>(env->FindChild("LOFFNAME")) : nullptr;
}

const LOF_Name_Chunk* File_Chunk::FindEnvironmentName() {
  if (!post_input_running) return EnvironmentNameChunk(FindEnvironment());
  if (!post_input_name_known || post_input_name_of != post_input_environment) {
    post_input_name = EnvironmentNameChunk(post_input_environment);
    post_input_name_of = post_input_environment;
    post_input_name_known = true;
  }
  return post_input_name;
}

void File_Chunk::PostInputProcessing() {
  TopLevel all;
  PostInput(all, children);
}

void File_Chunk::PostInput(TopLevel& top, Chunk* from) {
  post_input_name_known = false;
  // Shapes and objects in plain arrays rather than a list node for each.
  for (Chunk* c = from; c; c = c->next) Gather(c, top);
  // One sorted array rather than a node per shape; of shapes sharing an id
  // the last in the file holds it.
  std::vector<GatheredShape>& byId = top.shapes;
  for (const GatheredShape& s : byId)
    if (s.id > MaxShapeFileId) MaxShapeFileId = s.id;
  auto byFirst = [](const GatheredShape& a, const GatheredShape& b) { return a.id < b.id; };
  // With ids rising throughout no shape took the id of one before it, and
  // the links made as read hold.
  const bool rising = std::adjacent_find(byId.begin(), byId.end(), [](const GatheredShape& a, const GatheredShape& b) {
                        return a.id >= b.id;
                      }) == byId.end();
  // A level is mostly written in id order already.
  if (!rising && !std::is_sorted(byId.begin(), byId.end(), byFirst)) std::stable_sort(byId.begin(), byId.end(), byFirst);
  auto link = [&](Object_Header_Chunk* h) {
    const int index = h->shape_index;
    auto after = std::upper_bound(byId.begin(), byId.end(), GatheredShape{index, nullptr}, byFirst);
    if (after == byId.begin() || (after - 1)->id != index) return;
    Shape_Header_Chunk* sh = (after - 1)->header;
    static_cast<Object_Chunk*>(h->GetParent())->LinkToShape(static_cast<Shape_Chunk*>(sh->GetParent()), h, sh);
  };
  // Those linked as read (the only ones linked yet) come first in the
  // file; a link that holds is kept as it is.
  if (top.linked && !rising)
    for (Chunk* c = children; c; c = c->next)
      if (c->HasId("ULOBJECT"))
        if (auto* o = ChunkOfClass<Object_Chunk>(c))
          if (Object_Header_Chunk* h = o->GetHeader(); h && h->shape) link(h);
  for (Object_Header_Chunk* h : top.objects) link(h);
  // Children only read the tree while they run, so the lookup holds.
  post_input_environment = FindChild("ULVENVDT");
  post_input_running = true;
  for (Chunk* c : top.left) c->PostInputProcessing();
  for (Chunk* c = from; c; c = c->next) c->PostInputProcessing();
  post_input_running = false;
  post_input_environment = nullptr;
  post_input_name_known = false;
  post_input_names_built = false;
  post_input_names.clear();
}

Object_Chunk* File_Chunk::FindObjectNamed(const std::string& name) {
  if (!post_input_running) {
    for (Chunk* c = children; c; c = c->next)
      if (auto* o = dynamic_cast<Object_Chunk*>(c); o && name == o->record.name) return o;
    return nullptr;
  }
  if (!post_input_names_built) {
    for (Chunk* c = children; c; c = c->next)
      if (auto* o = dynamic_cast<Object_Chunk*>(c)) post_input_names.emplace(o->record.name, o);  // the first holds
    post_input_names_built = true;
  }
  auto it = post_input_names.find(name);
  return it == post_input_names.end() ? nullptr : it->second;
}

void File_Chunk::ComputeObjectIds() {
  const LOF_Name_Chunk* name = FindEnvironmentName();
  for (Chunk* c = children; c; c = c->next)
    if (auto* o = dynamic_cast<Object_Chunk*>(c); o && o->object_id_pending) o->SetObjectId(o->IdFromNames(name));
}

void File_Chunk::ListObjects(List<Object_Chunk*>& list) const {
  list.Empty();
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId("ULOBJECT"))
      if (auto* o = ChunkOfClass<Object_Chunk>(c)) list.AddTail(o);
}

void File_Chunk::ListShapes(List<Shape_Chunk*>& list) const {
  list.Empty();
  for (Chunk* c = children; c; c = c->next)
    if (c->HasId("ULVSHAPE"))
      if (auto* s = ChunkOfClass<Shape_Chunk>(c)) list.AddTail(s);
}

// The table maps index -> object; its count is one more than the largest
// index, but only objects that exist take memory.
void File_Chunk::BuildObjectTable() {
  List<Object_Chunk*> objects;
  ListObjects(objects);
  object_table.clear();
  int64_t count = 0;
  for (int i = 0; i < objects.Count(); ++i) {
    Object_Chunk* o = objects.At(i);
    int index = o->GetIndex();
    if (index < 0) continue;
    if (int64_t(index) + 1 > count) count = int64_t(index) + 1;
    object_table[index] = o;
  }
  object_table_count = count > INT_MAX ? INT_MAX : int(count);
  object_table_built = true;
}

Object_Chunk* File_Chunk::GetObjectByIndex(int index) {
  if (!object_table_built) BuildObjectTable();
  if (index < 0 || index >= object_table_count) return nullptr;
  auto it = object_table.find(index);
  return it == object_table.end() ? nullptr : it->second;
}

// ---- saving ----

int File_Chunk::UpdateFile() {
  if (file_name.empty()) return 0;
  std::string name = file_name;
  bool removed = false;
  for (const char* id : {"ULVSHAPE", "ULOBJECT"}) {
    Chunk* c = children;
    while (c) {
      Chunk* next = c->next;
      auto* l = dynamic_cast<Lockable_Chunk_With_Children*>(c);
      if (l && c->HasId(id) && l->deleted) {
        delete c;
        removed = true;
      }
      c = next;
    }
  }
  // The table would point at deleted objects.
  if (removed) {
    object_table.clear();
    object_table_built = false;
  }
  return WritePackedFile(name.c_str());
}

std::string LofTemporaryPath(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  if (base.empty()) return std::string();
  return dir + "~temp~" + base;
}

static bool IsReadOnlyFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  return S_ISREG(st.st_mode) && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

static bool WriteWholeFile(const std::string& path, const char* data, int64_t length) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size_t(length), f) == size_t(length);
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

int File_Chunk::WritePackedFile(const char* path) {
  if (!path) return 0;
  if (IsReadOnlyFile(path)) return 0;
  file_name = path;
  std::string temporary = LofTemporaryPath(file_name);
  if (temporary.empty()) return 0;
  try {
    PrepareForOutput();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  char* image = MakeBuffer();
  if (!image) return 0;
  int64_t packedLength = 0;
  char* packed = PackImage(image, chunk_size, packedLength);
  delete[] image;
  if (!packed) return 0;
  bool written = WriteWholeFile(temporary, packed, packedLength);
  std::free(packed);
  if (!written) return 0;
  // rename replaces the old file in one step: at every moment the path
  // holds either the old file or the new one.
  if (std::rename(temporary.c_str(), file_name.c_str()) != 0) return 0;
  return 1;
}

void RegisterFileChunkCreators() {
  RegisterChunkCreator("LOFFNAME", nullptr, CreateFromPayload<LOF_Name_Chunk>);
  RegisterChunkCreator("LOFVERIN", nullptr, CreateFromPayload<LOF_Version_Num_Chunk>);
}
