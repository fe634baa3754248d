/*
 * Writes whole buffers to disk and gives read access to whole input files, reporting failures on
 * stderr and through a false result. Plain writes go straight to the target, while atomic ones
 * fill a temporary file that replaces the target on commit. An atomic file goes through Open, any
 * number of writes, then Commit; destroying it earlier discards the temporary. Input is either a
 * memory mapping or an owned buffer, and Data hides which of the two it is.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kezdata.h"

bool Kit_WriteFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::path p(path);
  // The error code overload keeps this from throwing; if the folder is still missing, the fopen
  // below fails and reports it.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "kezdata: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose stands first so that it runs even after a short write. Its result counts because
  // buffered bytes may reach the disk only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "kezdata: write failed on %s\n", path.c_str());
  return ok;
}

bool Kit_WriteText(const std::string& path, const std::string& text) {
  return Kit_WriteFile(path, text.data(), text.size());
}

// An open file here means Commit was not reached, so the partial temporary is removed and the
// target stays as it was.
KitAtomicFile::~KitAtomicFile() {
  if (!file) return;
  std::fclose(file);
  std::remove(temp.c_str());
}

bool KitAtomicFile::Open(const std::string& target) {
  path = target;
  // The temporary sits beside the target, which keeps the rename in Commit within one folder.
  temp = target + ".tmp";
  std::error_code ec;
  std::filesystem::path p(target);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  file = std::fopen(temp.c_str(), "wb");
  if (!file) std::fprintf(stderr, "kezdata: cannot write %s: %s\n", temp.c_str(), std::strerror(errno));
  return file != nullptr;
}

bool KitAtomicFile::Write(const void* data, size_t size) {
  if (!file) return false;
  // An empty write succeeds without touching data, which may then be null.
  if (size == 0 || std::fwrite(data, 1, size, file) == size) return true;
  std::fprintf(stderr, "kezdata: write failed on %s\n", temp.c_str());
  return false;
}

bool KitAtomicFile::Commit() {
  if (!file) return false;
  bool ok = std::fclose(file) == 0;
  // Cleared whether or not the close worked, since the stream is gone either way; the destructor
  // must not close it again.
  file = nullptr;
  if (!ok) std::fprintf(stderr, "kezdata: write failed on %s\n", temp.c_str());
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "kezdata: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    ok = false;
  }
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// If Write fails, Commit is skipped and the destructor of out removes the temporary.
bool Kit_WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  KitAtomicFile out;
  return out.Open(path) && out.Write(data, size) && out.Commit();
}

KitInputFile::~KitInputFile() {
  if (mapped) munmap(mapped, size);
}

bool KitInputFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "kezdata: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && S_ISREG(st.st_mode)) {
    // A regular file is mapped whole: no copy, and only what it holds.
    size = size_t(st.st_size);
    // mmap refuses a length of zero, so an empty file stays unmapped and still counts as opened.
    if (size > 0) {
      void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (m == MAP_FAILED) {
        ok = false;
      } else {
        mapped = m;
        madvise(m, size, MADV_SEQUENTIAL);
      }
    }
  } else if (ok) {
    // A pipe or device: read until its end, the buffer doubling as it fills.
    std::vector<uint8_t> buffer(1 << 16);
    size_t used = 0;
    for (;;) {
      if (used == buffer.size()) buffer.resize(buffer.size() * 2);
      ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
      // A read interrupted by a signal is tried again; a result of 0 is the normal end, and other
      // negative results are errors.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      used += size_t(n);
    }
    buffer.resize(used);
    copy = std::move(buffer);
    size = used;
  }
  ::close(fd);
  if (!ok) std::fprintf(stderr, "kezdata: read error on %s\n", path.c_str());
  return ok;
}

// For empty input the pointer may be null, so use it together with the size.
const uint8_t* KitInputFile::Data() const {
  return mapped ? static_cast<const uint8_t*>(mapped) : copy.data();
}
