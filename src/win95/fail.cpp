#include "win95/fail.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void dx_line_log(int line, const char* file) {
  // stand-in: until the user directory is known every dx line goes to standard error.
  std::fprintf(stderr, "dx_line_log: %s/%d\n", file, line);
}

void dx_strf_log(const char* format, ...) {
  // stand-in: standard error, as above.
  va_list ap;
  va_start(ap, format);
  std::fputs("dx_strf_log: ", stderr);
  std::vfprintf(stderr, format, ap);
  std::fputs("\n", stderr);
  va_end(ap);
}

void dx_str_log(const char* text, int line, const char* file) {
  // stand-in: standard error, as above.
  std::fprintf(stderr, "dx_str_log: %s/%d: %s\n", file, line, text ? text : "(null)");
}

void FatalErrorExit(const char* format, ...) {
  // stand-in: the dx line, the message on standard error, status 1.
  dx_str_log(format, 20, __FILE__);
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
  }
  std::exit(1);
}
