#include "win95/fail.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A plain array, so dx lines written while static objects are destroyed at exit still find it.
static char UserDirectory[PATH_MAX];

void Dx_SetUserDirectory(const char* dir) {
  if (!dir || std::strlen(dir) >= sizeof UserDirectory) {
    UserDirectory[0] = 0;
    return;
  }
  std::strcpy(UserDirectory, dir);
}

// dx_error.log opened for one line, or null when it cannot be (the line then goes to standard error).
static FILE* OpenDxLog() {
  if (!UserDirectory[0]) return nullptr;
  char path[PATH_MAX + 16];
  size_t len = std::strlen(UserDirectory);
  bool separator = UserDirectory[len - 1] == '/';
  std::snprintf(path, sizeof path, "%s%sdx_error.log", UserDirectory, separator ? "" : "/");
  return std::fopen(path, "ab");
}

static void CloseDxLog(FILE* f) {
  if (f) std::fclose(f);
}

void dx_line_log(int line, const char* file) {
  FILE* f = OpenDxLog();
  std::fprintf(f ? f : stderr, "dx_line_log: %s/%d\n", file ? file : "(null)", line);
  CloseDxLog(f);
}

void dx_strf_log(const char* format, ...) {
  FILE* f = OpenDxLog();
  FILE* out = f ? f : stderr;
  std::fputs("dx_strf_log: ", out);
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(out, format, ap);
    va_end(ap);
  } else {
    std::fputs("(null)", out);
  }
  std::fputs("\n", out);
  CloseDxLog(f);
}

void dx_str_log(const char* text, int line, const char* file) {
  FILE* f = OpenDxLog();
  std::fprintf(f ? f : stderr, "dx_str_log: %s/%d: %s\n", file ? file : "(null)", line, text ? text : "(null)");
  CloseDxLog(f);
}

void FatalErrorExit(const char* format, ...) {
  dx_str_log(format ? format : "(null)", 20, __FILE__);
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
  }
  std::exit(1);
}

void Fail_NoOp(const char*, ...) {}
