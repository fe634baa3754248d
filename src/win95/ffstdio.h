#pragma once
// Fast-file archives: many small game files packed into UFFL archives in the
// game-data directory's fastfile folder. The index (fastfile/ffinfo.txt)
// names the archive of each folder prefix; an archive is read whole the
// first time a file under its prefix is asked for, and its files are served
// from memory until the next unload. Pointers handed out die at the unload.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "win95/fail.h"
#include "win95/list_template.h"

// One index line: the folder prefix and the archive's path.
struct FFileDesc {
  int PrefixLength = 0;
  std::string Prefix;
  std::string ArchivePath;
  bool operator==(const FFileDesc& o) const = default;
};

// One directory entry of a loaded archive.
struct FFDataI {
  std::string Name;
  const unsigned char* Data = nullptr;
  size_t Length = 0;
  bool operator==(const FFDataI& o) const = default;
};

// One loaded archive.
class FFHeaderI {
 public:
  // Constructs the record and loads the archive at once; any error ends the program.
  FFHeaderI(const char* path, bool keep);
  // An empty record, for reading an archive image from memory.
  FFHeaderI();
  FFHeaderI(const FFHeaderI&) = delete;
  FFHeaderI& operator=(const FFHeaderI&) = delete;

  // Loads the archive at FilePath through the game-file layer (data
  // directory only); any error ends the program with the archive error.
  void Read();
  // Loads an archive from a whole-file image without ending the program:
  // answers null, or the error text ("Incorrect file type" ...).
  const char* ReadImage(const void* bytes, size_t size);
  // The bytes of a name (without regard to case) and their length, or null.
  const void* Find(const char* name, size_t* length) const;

  const std::string& Path() const { return FilePath; }
  bool Keep() const { return KeepFlag; }
  size_t DataSize() const { return Data.size(); }
  const unsigned char* DataBlock() const { return Data.data(); }
  // The entries in file order.
  int EntryCount() const { return (int)Order.size(); }
  const FFDataI& Entry(int index) const { return Buckets[Order[(size_t)index].first].At(Order[(size_t)index].second); }

 private:
  const char* BuildDirectory(const unsigned char* directory, size_t directorySize, int32_t count);
  void Clear();

  std::string FilePath;
  std::vector<unsigned char> Data;
  // Bucket = the sum of the upper-cased characters of the name modulo 256.
  List<FFDataI, FatalErrorExit> Buckets[256];
  // File order: the bucket and the place in it of each entry.
  std::vector<std::pair<uint8_t, int>> Order;
  bool KeepFlag = false;
};

// An open subfile: a read-only stream over bytes held in memory.
struct _FFile {
  const unsigned char* Start;
  const unsigned char* Current;
  size_t Size;
  size_t Position;
  size_t Remaining;
  unsigned Flags;
};

enum {
  FFILE_FLAG_EOF = 1,
  FFILE_FLAG_ERROR = 2,
  FFILE_FLAG_OWNS_BYTES = 4,
};

// The bucket of a name: the sum of its upper-cased characters modulo 256.
unsigned FF_HashName(const char* name);

// Reads the archive index; answers 1, or 0 when the index cannot be opened.
int ffInit(const char* indexPath, const char* archiveFolder);
// The index as read by ffInit.
int ffIndexCount();
const FFileDesc& ffIndexEntry(int index);
// The bytes of a file and their length, loading its folder's archive when
// needed; null when no archive holds the name.
const void* ffFindFile(const char* name, size_t* length);

// Opens a subfile (mode "rb" only); null with errno ENOENT when no archive holds the name.
_FFile* ffopen(const char* name, const char* mode);
size_t ffread(void* buffer, size_t count, _FFile* file);
// 0 on success; 1 with the error flag and errno EDOM (offset out of range) or EINVAL (bad whence).
int ffseek(_FFile* file, long offset, int whence);
int ffclose(_FFile* file);

// Closes every subfile and releases every loaded archive; answers the
// number of subfiles that were open.
int ffUnloadAll();
// The same, but archives marked as kept stay loaded.
int ffUnloadAllButKept();
// The number of archives loaded now.
int ffLoadedArchiveCount();
