#include "win95/logfile.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static FILE* LogFile = nullptr;

// The executable's folder, as the platform reports it ("" when unknown).
static bool ExecutableFolder(char* out, size_t size) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  slash[1] = 0;
  return std::snprintf(out, size, "%s", path) < (int)size;
}

void Log_Open() {
  // stand-in: the base path comes from /proc until the windowing layer chains its log output here.
  if (LogFile) return;
  char base[512];
  if (!ExecutableFolder(base, sizeof base)) return;
  char path[512];
  size_t len = std::strlen(base);
  bool sep = len && (base[len - 1] == '/' || base[len - 1] == '\\');
  if (std::snprintf(path, sizeof path, "%s%skez_log.txt", base, sep ? "" : "/") >= (int)sizeof path) return;
  LogFile = std::fopen(path, "w");
  if (LogFile) Log_Printf("Log file: %s", path);
}

void Log_Output(void* user, int category, int priority, const char* message) {
  // stand-in: the previous output is standard error until the windowing layer's own is chained.
  std::fprintf(stderr, "%s\n", message);
  if (LogFile) {
    std::fprintf(LogFile, "%s\n", message);
    std::fflush(LogFile);
  }
}

void Log_Printf(const char* format, ...) {
  char line[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  Log_Output(nullptr, 0, 0, line);
}

void Log_SetBackend(const LogBackend* backend) {
  // stand-in: the built-in output serves until the chained log is built.
}
