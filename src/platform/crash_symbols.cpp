// Naming code addresses inside a signal handler: the module from
// /proc/self/maps, the function from the module's ELF symbol table. Only
// open/pread/read/close on stack buffers, so it is safe after any crash.
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/crash.h"

namespace {

// Reads a file line by line through a fixed buffer; over-long lines are cut.
struct LineReader {
  int fd;
  char buffer[4096];
  size_t pos = 0, len = 0;

  explicit LineReader(int f) : fd(f) {}
  // Answers false at the end of the file.
  bool Next(char* line, size_t size) {
    size_t n = 0;
    bool any = false;
    for (;;) {
      if (pos == len) {
        ssize_t r = read(fd, buffer, sizeof buffer);
        if (r <= 0) break;
        pos = 0;
        len = (size_t)r;
      }
      any = true;
      char c = buffer[pos++];
      if (c == '\n') break;
      if (n + 1 < size) line[n++] = c;
    }
    line[n] = 0;
    return any;
  }
};

bool ParseHex(const char*& p, uint64_t* out) {
  uint64_t v = 0;
  const char* start = p;
  for (;; p++) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + (uint64_t)d;
  }
  *out = v;
  return p != start;
}

void SkipField(const char*& p) {
  while (*p && *p != ' ') p++;
  while (*p == ' ') p++;
}

void CopyCut(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  return pread(fd, out, size, (off_t)offset) == (ssize_t)size;
}

// The function symbol of the file covering the address (a link-time address).
bool LookUpSymbol(const char* path, uint64_t address, char* name, size_t nameSize, uint64_t* displacement) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool found = false;
  Elf64_Ehdr eh;
  if (ReadAt(fd, &eh, sizeof eh, 0) && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
      eh.e_shentsize == sizeof(Elf64_Shdr)) {
    // The full symbol table when the file keeps one, else the dynamic one.
    Elf64_Shdr symtab{}, strtab{};
    bool haveTable = false;
    for (int pass = 0; pass < 2 && !haveTable; pass++) {
      uint32_t wanted = pass == 0 ? SHT_SYMTAB : SHT_DYNSYM;
      for (unsigned i = 0; i < eh.e_shnum; i++) {
        Elf64_Shdr sh;
        if (!ReadAt(fd, &sh, sizeof sh, eh.e_shoff + (uint64_t)i * sizeof sh)) break;
        if (sh.sh_type != wanted || sh.sh_entsize != sizeof(Elf64_Sym) || sh.sh_link >= eh.e_shnum) continue;
        if (!ReadAt(fd, &strtab, sizeof strtab, eh.e_shoff + (uint64_t)sh.sh_link * sizeof sh)) break;
        symtab = sh;
        haveTable = true;
        break;
      }
    }
    if (haveTable) {
      Elf64_Sym syms[64];
      uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
      uint64_t bestStart = 0, bestName = 0;
      // A local symbol may be the compiler's alias of a function (a shared
      // library calls itself through "name.localalias"): the function's own
      // global name at the same address is taken over it.
      bool global = false;
      for (uint64_t i = 0; i < count && !global; i += 64) {
        uint64_t n = count - i < 64 ? count - i : 64;
        if (!ReadAt(fd, syms, n * sizeof(Elf64_Sym), symtab.sh_offset + i * sizeof(Elf64_Sym))) break;
        for (uint64_t k = 0; k < n; k++) {
          const Elf64_Sym& s = syms[k];
          if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF) continue;
          if (found && s.st_value != bestStart) continue;
          if (address >= s.st_value && address < s.st_value + (s.st_size ? s.st_size : 1)) {
            bestStart = s.st_value;
            bestName = s.st_name;
            found = true;
            global = ELF64_ST_BIND(s.st_info) != STB_LOCAL;
            if (global) break;
          }
        }
      }
      if (found) {
        found = bestName < strtab.sh_size;
        if (found) {
          uint64_t avail = strtab.sh_size - bestName;
          size_t want = nameSize - 1 < avail ? nameSize - 1 : (size_t)avail;
          ssize_t r = pread(fd, name, want, (off_t)(strtab.sh_offset + bestName));
          name[r > 0 ? strnlen(name, (size_t)r) : 0] = 0;
          *displacement = address - bestStart;
          found = name[0] != 0;
        }
      }
    }
  }
  close(fd);
  return found;
}

// Whether the file is position-independent (its symbols are relative to the load base).
bool IsRelocatable(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  Elf64_Ehdr eh;
  bool dyn = !ReadAt(fd, &eh, sizeof eh, 0) || eh.e_type != ET_EXEC;
  close(fd);
  return dyn;
}

}  // namespace

bool Crash_DescribeAddress(uintptr_t address, CrashFrameInfo* info) {
  info->module[0] = 0;
  info->symbol[0] = 0;
  info->moduleOffset = 0;
  info->symbolOffset = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  LineReader reader(fd);
  char line[1024];
  char basePath[512] = "";
  uint64_t base = 0;
  char path[512] = "";
  bool found = false;
  while (!found && reader.Next(line, sizeof line)) {
    // start-end perms offset dev inode path
    const char* p = line;
    uint64_t start, end, offset;
    if (!ParseHex(p, &start) || *p++ != '-' || !ParseHex(p, &end)) continue;
    SkipField(p);
    SkipField(p);  // perms
    if (!ParseHex(p, &offset)) continue;
    SkipField(p);
    SkipField(p);  // dev
    SkipField(p);  // inode
    const char* file = p;
    // A file's first mapping (offset 0) is its load base.
    if (offset == 0) {
      base = start;
      CopyCut(basePath, sizeof basePath, file);
    }
    if (address < start || address >= end) continue;
    found = true;
    CopyCut(path, sizeof path, file);
    if (strcmp(path, basePath) != 0) base = start - offset;
  }
  close(fd);
  if (!found || path[0] == 0) return false;
  const char* slash = strrchr(path, '/');
  CopyCut(info->module, sizeof info->module, slash ? slash + 1 : path);
  info->moduleOffset = address - base;
  if (path[0] == '/') {
    uint64_t linkAddress = IsRelocatable(path) ? address - base : address;
    if (!LookUpSymbol(path, linkAddress, info->symbol, sizeof info->symbol, &info->symbolOffset)) info->symbol[0] = 0;
  }
  return true;
}

namespace {

int64_t MonotonicMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// In the child: the C++ runtime's demangler, its text written to fd.
[[noreturn]] void DemangleInChild(const char* mangled, int fd) {
  // A fault here ends the child quietly, never with a second report.
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
  }
  int status = -1;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (name && status == 0) {
    size_t left = strlen(name);
    for (const char* p = name; left;) {
      ssize_t n = write(fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= (size_t)n;
    }
  }
  _exit(0);
}

}  // namespace

bool Crash_Demangle(const char* mangled, char* out, size_t size) {
  static bool unavailable;
  if (size == 0) return false;
  out[0] = 0;
  if (unavailable || !mangled || strncmp(mangled, "_Z", 2) != 0) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t child = _Fork();
  if (child == 0) {
    close(fds[0]);
    DemangleInChild(mangled, fds[1]);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    unavailable = true;
    return false;
  }
  size_t n = 0;
  bool answered = false;
  const int64_t deadline = MonotonicMilliseconds() + 1000;
  for (;;) {
    int64_t wait = deadline - MonotonicMilliseconds();
    pollfd p = {fds[0], POLLIN, 0};
    int ready = wait > 0 ? poll(&p, 1, (int)wait) : 0;
    if (ready < 0) continue;  // interrupted
    if (ready == 0) break;    // no answer in time: the child is stuck (a lock the crash left held)
    char scratch[256];
    bool room = n + 1 < size;
    ssize_t r = room ? read(fds[0], out + n, size - 1 - n) : read(fds[0], scratch, sizeof scratch);
    if (r == 0) {
      answered = true;
      break;
    }
    if (r > 0 && room) n += (size_t)r;
  }
  close(fds[0]);
  if (!answered) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (!answered) unavailable = true;
  out[n] = 0;
  return answered && n > 0;
}
