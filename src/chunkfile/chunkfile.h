#pragma once
// LOF files: the root chunk "ULVINFF2" whose payload is the file's
// top-level chunks, read from the plain form or the packed "ULVCLOF1" form,
// and saved packed through a temporary file.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"
#include "win95/arena.h"

class Object_Chunk;
class Shape_Chunk;
class Object_Header_Chunk;
class Shape_Header_Chunk;
class File_Chunk;
class LOF_Name_Chunk;

// The File_Chunk being read (the last one constructed; null once it is gone).
extern File_Chunk* CurrentFileChunk;
// The largest shape file id known to the library; never lowered.
extern int MaxShapeFileId;

// Every constructor registers the library's creators first (once), so no
// file is read before the registry is complete.
class File_Chunk : public Chunk_With_Children {
 public:
  // Reads a game file (a name relative to the game-data directory).
  explicit File_Chunk(const char* path);
  // Reads a file image held in memory; name (may be null) is the file to
  // save back to.
  File_Chunk(const void* image, size_t length, const char* name = nullptr);
  ~File_Chunk() override;

  // 0 when the file read whole; -1 when it could not be read (missing, or
  // memory ran out); -2 when it is malformed.
  int error_code = 0;

  // The root itself always lives on the heap, also when one file is read
  // while another is.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  // Only a constructor that threw gets to these two.
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
  using Chunk::operator new;
  using Chunk::operator delete;

  // Raises MaxShapeFileId to the shapes' file ids, links every object to
  // its shape, then forwards to the children.
  void PostInputProcessing() override;

  // The object with that index field, or null.
  Object_Chunk* GetObjectByIndex(int index);
  void ListObjects(List<Object_Chunk*>& list) const;
  void ListShapes(List<Shape_Chunk*>& list) const;

  // Saves the tree to the file it was read from; 1 on success, else 0.
  int UpdateFile();
  // Saves the tree packed to path (as given): written to "~temp~" + the
  // base name in the same folder, then renamed over path. 1 on success; on
  // any failure 0, and the file at path is left as it was.
  int WritePackedFile(const char* path);

  // The file the tree belongs to ("" when none).
  const std::string& GetFileName() const { return file_name; }
  // Whether the file was read from the packed form.
  bool WasPacked() const { return was_packed; }

  // The top-level "ULVENVDT" chunk, or null; found once while the file's
  // children run their PostInputProcessing, so each object naming itself
  // after the environment does not search the whole file again.
  Chunk* FindEnvironment() const;
  // The name chunk of that environment (EnvironmentNameChunk), or null;
  // while the children run their PostInputProcessing, found once for them all.
  const LOF_Name_Chunk* FindEnvironmentName();
  // The first top-level object with that name, or null; while the
  // children run their PostInputProcessing, through an index built once,
  // so hierarchies naming their objects do not each search the file.
  Object_Chunk* FindObjectNamed(const std::string& name);
  // Computes the identifier of every top-level object read from the file
  // that has not been asked for yet.
  void ComputeObjectIds();

 private:
  // Reads the children from a plain or packed image, or from packedFile
  // (positioned at a packed image of length bytes; bytes unused).
  void ReadImage(const char* bytes, int64_t length, FILE* packedFile = nullptr);
  // A shape by its header (whose parent it is).
  struct GatheredShape {
    int id;  // the file id
    Shape_Header_Chunk* header;
  };
  // Top-level chunks looked at as they were read. Objects and shapes are
  // kept by their headers, found while still in the cache, for linking once
  // the whole file is in; an object whose shape came before it is linked
  // as read while that link cannot change (see LinkAsRead).
  struct TopLevel {
    std::vector<Chunk*> left;  // not processed then
    std::vector<Object_Header_Chunk*> objects;  // of the objects that have one, not yet linked
    std::vector<GatheredShape> shapes;          // in file order
    bool linking = true;                        // objects are still linked as read
    bool linked = false;                        // some were, all ahead of objects in the file
  };
  int ReadPackedImage(const char* bytes, int64_t length, FILE* file, TopLevel& top, Chunk*& from);
  bool ProcessAsRead(Chunk* c, Chunk* environment, int readersBefore, TopLevel& top);
  static void Gather(Chunk* c, TopLevel& top);
  static void LinkAsRead(TopLevel& top, size_t objectsBefore, size_t shapesBefore);
  // PostInputProcessing for the chunks in top, then from and those after it.
  void PostInput(TopLevel& top, Chunk* from);
  void BuildObjectTable();

  // The chunks read from the file, freed whole with the root.
  std::unique_ptr<MemoryArena> arena;
  std::string file_name;
  bool was_packed = false;
  bool object_table_built = false;
  int object_table_count = 0;
  std::unordered_map<int, Object_Chunk*> object_table;
  bool post_input_running = false;
  Chunk* post_input_environment = nullptr;
  // FindEnvironmentName's answer for post_input_name_of, when known.
  bool post_input_name_known = false;
  Chunk* post_input_name_of = nullptr;
  const LOF_Name_Chunk* post_input_name = nullptr;
  bool post_input_names_built = false;
  std::unordered_map<std::string, Object_Chunk*> post_input_names;
  // Chunks made so far whose processing reaches beyond their top-level chunk.
  int post_input_readers = 0;
  friend void NotePostInputReachingFile();
};

// The "LOFFNAME" chunk directly under an environment chunk, or null.
const LOF_Name_Chunk* EnvironmentNameChunk(Chunk* environment);

// The temporary file a save of path writes first: path's folder, then
// "~temp~", then its base name (after the last '/', '\\' or ':'); "" when
// the base name is empty.
std::string LofTemporaryPath(const std::string& path);

// LOFFNAME: the name of the file's environment, a padded text.
class LOF_Name_Chunk : public Payload_Chunk {
 public:
  explicit LOF_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "LOFFNAME") {}
  void ReadPayload(PayloadReader& r) { name = r.Text(); }

  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(name); }
};

// LOFVERIN: one int32 version number.
class LOF_Version_Num_Chunk : public Payload_Chunk {
 public:
  explicit LOF_Version_Num_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "LOFVERIN") {}
  void ReadPayload(PayloadReader& r) { version = r.Int32(); }

  int version = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(version); }
};
