/*
 * Serves game files by name out of archives held whole in memory. ffInit fills the index first;
 * ffFindFile then searches the archives already loaded and, on a miss, loads those whose index
 * prefix matches the name. ffopen wraps the bytes found in a stream that ffread and ffseek move
 * through without touching the disk. The lists in one static record tie the calls together:
 * streams lead into an archive's data block, so the unload calls close them before deleting
 * archives.
 */
#include "win95/ffstdio.h"

#include <sys/stat.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "win95/fail.h"
#include "win95/gamefiles.h"

static const char BadType[] = "Incorrect file type";
static const char BadVersion[] = "Version not supported";
static const char ShortRead[] = "Could not write the correct number of bytes";
// Five little-endian 32-bit fields: the UFFL mark, the version, the entry count, the directory
// size and the data size. The directory follows at once, then the data block.
static const size_t HeaderSize = 20;

static void ReleaseSubfile(_FFile* file);

// The process-wide lists; destroyed at exit, which releases what is still loaded.
static struct FastFileLists {
  List<FFileDesc, FatalErrorExit> Index;
  // Guards against loading an archive twice: ffFindFile skips an index line whose archive path is
  // in here, so this list must shrink together with LoadedArchives.
  List<FFileDesc, FatalErrorExit> LoadedDescriptors;
  List<FFHeaderI*, FatalErrorExit> LoadedArchives;
  List<_FFile*, FatalErrorExit> OpenSubfiles;
  int OpenSubfileCount = 0;
  ~FastFileLists() {
    for (ConstList_Iterator_Forward<_FFile*, FatalErrorExit> it(&OpenSubfiles); !it.Done(); it.Next()) ReleaseSubfile(*it);
    for (ConstList_Iterator_Forward<FFHeaderI*, FatalErrorExit> it(&LoadedArchives); !it.Done(); it.Next()) delete *it;
  }
} Lists;

typedef ConstList_Iterator_Forward<FFileDesc, FatalErrorExit> DescIterator;
typedef ConstList_Iterator_Forward<FFHeaderI*, FatalErrorExit> ArchiveIterator;
typedef ConstList_Iterator_Forward<_FFile*, FatalErrorExit> SubfileIterator;

// The bytes are widened before the shift, so a top byte of 128 or more cannot overflow a signed
// int. Bytes 1, 2, 0, 0 give 513 whatever the host's byte order.
static uint32_t ReadLE32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Upper-casing puts spellings that differ in case into one bucket, which Find relies on. For
// "dddd" the sum is 4 * 68 = 272, and 272 & 255 is bucket 16.
unsigned FF_HashName(const char* name) {
  unsigned sum = 0;
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p) sum += (unsigned)std::toupper(*p);
  return sum & 255;
}

// ---------------------------------------------------------------------------
// One archive

FFHeaderI::FFHeaderI() {}

FFHeaderI::FFHeaderI(const char* path, bool keep) : FilePath(path), KeepFlag(keep) { Read(); }

// The entries point into Data, so they go with it; the path and the keep flag stay.
void FFHeaderI::Clear() {
  Data.clear();
  Order.clear();
  for (List<FFDataI, FatalErrorExit>& b : Buckets) b.Empty();
}

// Checks the header against the bytes that follow it. The sizes must fit the
// file before anything is allocated for them.
static const char* CheckHeader(const unsigned char* h, uint64_t bytesAfterHeader, int32_t& count,
                               uint32_t& directorySize, uint32_t& dataSize) {
  if (std::memcmp(h, "UFFL", 4) != 0) return BadType;
  if (ReadLE32(h + 4) != 0) return BadVersion;
  count = (int32_t)ReadLE32(h + 8);
  int32_t dir = (int32_t)ReadLE32(h + 12);
  int32_t data = (int32_t)ReadLE32(h + 16);
  // The fields are taken as signed, so one of 2^31 or more reads as negative and is refused.
  if (count < 0 || dir < 0 || data < 0) return BadType;
  directorySize = (uint32_t)dir;
  dataSize = (uint32_t)data;
  // Surplus bytes after the data block are accepted. With 100 + 200 bytes declared, 299 after the
  // header are refused and 400 pass.
  if ((uint64_t)directorySize + dataSize > bytesAfterHeader) return ShortRead;
  return nullptr;
}

// Builds the buckets from the directory; every entry must lie inside the
// directory and point inside the data block.
const char* FFHeaderI::BuildDirectory(const unsigned char* directory, size_t directorySize, int32_t count) {
  size_t pos = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Eight bytes of offset and length plus at least one name byte must remain; this also keeps
    // the size given to memchr from wrapping.
    if (pos + 8 >= directorySize) return BadType;
    uint32_t offset = ReadLE32(directory + pos);
    uint32_t length = ReadLE32(directory + pos + 4);
    const unsigned char* name = directory + pos + 8;
    const void* end = std::memchr(name, 0, directorySize - pos - 8);
    if (!end) return BadType;
    size_t n = (size_t)((const unsigned char*)end - name);
    // Summed in 64 bits: in 32 bits an offset of 0xFFFFFFFF plus a length of 2 would wrap to 1 and
    // pass.
    if ((uint64_t)offset + length > Data.size()) return BadType;
    // An empty data block has no address; its (empty) entries still need
    // one, as a null one reads as "not found".
    static const unsigned char NoBytes = 0;
    FFDataI entry{std::string((const char*)name, n), Data.empty() ? &NoBytes : Data.data() + offset, length};
    unsigned bucket = FF_HashName(entry.Name.c_str());
    // The bucket's count before the append is the place the entry is about to take, so this must
    // come before AddTail.
    Order.emplace_back((uint8_t)bucket, Buckets[bucket].Count());
    Buckets[bucket].AddTail(entry);
    // The next entry starts at the first multiple of 4 after the name's zero.
    pos = (pos + 12 + n) & ~(size_t)3;
  }
  return nullptr;
}

// Ends the program with the archive error: the path, then the reason.
[[noreturn]] static void ArchiveFatal(const std::string& path, unsigned code, const char* text) {
  std::string message = path + text;
  dx_strf_log("%s", message.c_str());
  FatalErrorExit("----------ERROR:%08x-----------\n\n%s\n\n", code, message.c_str());
}

void FFHeaderI::Read() {
  // Cleared so that a non-zero value after a failed open does not stem from an earlier call; if it
  // is still zero, ENOENT stands in.
  errno = 0;
  FILE* f = GameFile_Open(FilePath.c_str(), FILEMODE_READONLY, FILELOC_DATA);
  if (!f) {
    int code = errno ? errno : ENOENT;
    ArchiveFatal(FilePath, (unsigned)code, std::strerror(code));
  }
  Clear();
  const char* error = nullptr;
  unsigned char header[HeaderSize];
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || std::fread(header, 1, HeaderSize, f) != HeaderSize) {
    error = ShortRead;
  } else {
    int32_t count;
    uint32_t directorySize, dataSize;
    error = CheckHeader(header, (uint64_t)st.st_size - HeaderSize, count, directorySize, dataSize);
    if (!error) {
      try {
        std::vector<unsigned char> directory(directorySize);
        // Data takes its final size before BuildDirectory runs, since the entries keep addresses
        // inside it and a later resize could move the block.
        Data.resize(dataSize);
        if (std::fread(directory.data(), 1, directorySize, f) != directorySize ||
            std::fread(Data.data(), 1, dataSize, f) != dataSize)
          error = ShortRead;
        else
          error = BuildDirectory(directory.data(), directorySize, count);
      } catch (const std::bad_alloc&) {
        // Reported as the system's error, like a file that cannot be opened.
        std::fclose(f);
        Clear();
        // Does not return, so the fclose after this block is not reached with a closed file.
        ArchiveFatal(FilePath, ENOMEM, std::strerror(ENOMEM));
      }
    }
  }
  std::fclose(f);
  if (error) ArchiveFatal(FilePath, 0, error);
}

// Copies the data block, so the caller may free the image afterwards. A failure leaves the record
// empty.
const char* FFHeaderI::ReadImage(const void* bytes, size_t size) {
  Clear();
  const unsigned char* p = (const unsigned char*)bytes;
  if (size < HeaderSize) return ShortRead;
  int32_t count;
  uint32_t directorySize, dataSize;
  if (const char* error = CheckHeader(p, size - HeaderSize, count, directorySize, dataSize)) return error;
  const char* error;
  try {
    Data.assign(p + HeaderSize + directorySize, p + HeaderSize + directorySize + dataSize);
    error = BuildDirectory(p + HeaderSize, directorySize, count);
  } catch (const std::bad_alloc&) {
    error = std::strerror(ENOMEM);
  }
  // BuildDirectory may have added entries before it met a bad one.
  if (error) Clear();
  return error;
}

// Scans one bucket in file order, so of two entries with the same name the first wins. On a miss
// the length is left untouched.
const void* FFHeaderI::Find(const char* name, size_t* length) const {
  for (ConstList_Iterator_Forward<FFDataI, FatalErrorExit> it(&Buckets[FF_HashName(name)]); !it.Done(); it.Next()) {
    const FFDataI& e = *it;
    if (!strcasecmp(e.Name.c_str(), name)) {
      if (length) *length = e.Length;
      return e.Data;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The index and lookups

int ffInit(const char* indexPath, const char* archiveFolder) {
  FILE* f = GameFile_Open(indexPath, FILEMODE_READONLY, FILELOC_DATA);
  if (!f) return 0;
  // Emptied after the open succeeds, so a failed ffInit keeps the old index.
  Lists.Index.Empty();
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    char first = line[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) continue;
    FFileDesc desc;
    // With the folder "ff/", the line "ab/;x.ffl" gives the prefix "ab/", length 3, and the path
    // "ff/x.ffl".
    size_t end = std::strcspn(line, ";\r\n");
    if (line[end]) {
      desc.Prefix.assign(line, end);
      desc.PrefixLength = (int)end;
      std::string archive;
      if (line[end] == ';') archive.assign(line + end + 1, std::strcspn(line + end + 1, "\r\n"));
      desc.ArchivePath = std::string(archiveFolder) + archive;
    }
    Lists.Index.AddTail(desc);
  }
  std::fclose(f);
  return 1;
}

int ffIndexCount() { return Lists.Index.Count(); }
const FFileDesc& ffIndexEntry(int index) { return Lists.Index.At(index); }

// The case of the prefix's first letter marks an archive as kept: "Ab/" is kept, "ab/" is not.
// Lookups ignore that case.
static bool PrefixKept(const FFileDesc& d) { return !d.Prefix.empty() && d.Prefix[0] >= 'A' && d.Prefix[0] <= 'Z'; }

const void* ffFindFile(const char* name, size_t* length) {
  if (!name) return nullptr;
  for (ArchiveIterator it(&Lists.LoadedArchives); !it.Done(); it.Next())
    if (const void* p = (*it)->Find(name, length)) return p;
  for (DescIterator d(&Lists.Index); !d.Done(); d.Next()) {
    const FFileDesc& desc = *d;
    if (desc.PrefixLength == 0 || strncasecmp(desc.Prefix.c_str(), name, (size_t)desc.PrefixLength) != 0) continue;
    bool loaded = false;
    // Compared by path, as several prefixes may name one archive; a loaded one has already been
    // searched.
    for (DescIterator l(&Lists.LoadedDescriptors); !l.Done() && !loaded; l.Next())
      loaded = !strcasecmp(l->ArchivePath.c_str(), desc.ArchivePath.c_str());
    if (loaded) continue;
    Lists.LoadedDescriptors.AddTail(desc);
    dx_strf_log("Loaded FastFile: %s\n(for directory: %s)\n", desc.ArchivePath.c_str(), desc.Prefix.c_str());
    FFHeaderI* archive = new FFHeaderI(desc.ArchivePath.c_str(), PrefixKept(desc));
    Lists.LoadedArchives.AddTail(archive);
    // On a miss the loop goes on, so one lookup may load several archives.
    if (const void* p = archive->Find(name, length)) return p;
  }
  return nullptr;
}

int ffLoadedArchiveCount() { return Lists.LoadedArchives.Count(); }

// ---------------------------------------------------------------------------
// Subfiles

_FFile* ffopen(const char* name, const char* mode) {
  if (!mode || mode[0] != 'r' || mode[1] != 'b') {
    errno = EINVAL;
    return nullptr;
  }
  size_t length = 0;
  const unsigned char* bytes = (const unsigned char*)ffFindFile(name, &length);
  if (!bytes) {
    errno = ENOENT;
    return nullptr;
  }
  // The owns-bytes flag stays clear because the bytes belong to the archive.
  _FFile* file = new _FFile{bytes, bytes, length, 0, length, 0};
  Lists.OpenSubfiles.AddTail(file);
  Lists.OpenSubfileCount++;
  return file;
}

size_t ffread(void* buffer, size_t count, _FFile* file) {
  size_t n = std::min(count, file->Remaining);
  if (n) std::memcpy(buffer, file->Current, n);
  // Set when more is asked than is left: with 10 bytes left, reading 10 does not set it, but
  // reading 1 more does.
  if (n < count) file->Flags |= FFILE_FLAG_EOF;
  file->Current += n;
  file->Position += n;
  file->Remaining -= n;
  return n;
}

int ffseek(_FFile* file, long offset, int whence) {
  long long size = (long long)file->Size;
  long long target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    // Positions and sizes are far below the range of long, so these sums cannot overflow.
    case SEEK_CUR: target = offset < -size || offset > size ? -1 : (long long)file->Position + offset; break;
    case SEEK_END: target = offset < -size || offset > size ? -1 : size + offset; break;
    default:
      file->Flags |= FFILE_FLAG_ERROR;
      errno = EINVAL;
      return 1;
  }
  // The end itself is a valid target; a refused seek leaves the position as it was. In 100 bytes,
  // SEEK_END with -10 gives position 90 and 10 remaining.
  if (target < 0 || target > size) {
    file->Flags |= FFILE_FLAG_ERROR;
    errno = EDOM;
    return 1;
  }
  file->Position = (size_t)target;
  file->Current = file->Start + target;
  file->Remaining = file->Size - (size_t)target;
  file->Flags &= ~(unsigned)FFILE_FLAG_EOF;
  return 0;
}

static void ReleaseSubfile(_FFile* file) {
  if (file->Flags & FFILE_FLAG_OWNS_BYTES) delete[] file->Start;
  delete file;
}

int ffclose(_FFile* file) {
  // Only a subfile still open is released: one closed by an unload is gone.
  bool open = false;
  // Compares addresses without reading through the pointer, which may already be released.
  for (SubfileIterator it(&Lists.OpenSubfiles); !it.Done() && !open; it.Next()) open = *it == file;
  if (!open) return -1;
  Lists.OpenSubfiles.Remove(file);
  Lists.OpenSubfileCount--;
  ReleaseSubfile(file);
  return 0;
}

static int CloseAllSubfiles() {
  int open = Lists.OpenSubfileCount;
  for (SubfileIterator it(&Lists.OpenSubfiles); !it.Done(); it.Next()) ReleaseSubfile(*it);
  Lists.OpenSubfiles.Empty();
  Lists.OpenSubfileCount = 0;
  return open;
}

int ffUnloadAll() {
  dx_strf_log("Unloading all fastfiles: %d subfile(s) still open", Lists.OpenSubfileCount);
  int open = CloseAllSubfiles();
  for (ArchiveIterator it(&Lists.LoadedArchives); !it.Done(); it.Next()) delete *it;
  Lists.LoadedArchives.Empty();
  // A descriptor left here would make ffFindFile skip its archive as loaded, though it is gone.
  Lists.LoadedDescriptors.Empty();
  return open;
}

int ffUnloadAllButKept() {
  dx_strf_log("Unloading almost all fastfiles: %d subfile(s) still open", Lists.OpenSubfileCount);
  // Streams into kept archives are closed too.
  int open = CloseAllSubfiles();
  List<FFHeaderI*, FatalErrorExit> kept;
  for (ArchiveIterator it(&Lists.LoadedArchives); !it.Done(); it.Next()) {
    if ((*it)->Keep())
      kept.AddTail(*it);
    else
      delete *it;
  }
  // Replaces the list that still holds pointers to the archives just deleted.
  Lists.LoadedArchives = kept;
  List<FFileDesc, FatalErrorExit> keptDescriptors;
  for (DescIterator d(&Lists.LoadedDescriptors); !d.Done(); d.Next())
    for (ArchiveIterator it(&Lists.LoadedArchives); !it.Done(); it.Next())
      if (!strcasecmp((*it)->Path().c_str(), d->ArchivePath.c_str())) {
        keptDescriptors.AddTail(*d);
        break;
      }
  Lists.LoadedDescriptors = keptDescriptors;
  dx_strf_log("Keeping %d fastfile(s)", Lists.LoadedArchives.Count());
  return open;
}
