/*
 * Null-tolerant helpers for C strings: each text argument passes through Text before it is read.
 * Str_Copy is a join with an empty second text, so it shares the join's all-or-nothing result,
 * while Str_CopyBounded keeps what fits.
 */
#include "win95/strutil.h"

#include <cctype>
#include <cstring>

// Null texts read as empty throughout.
static const char* Text(const char* t) { return t ? t : ""; }

bool Str_JoinInto(char* buffer, size_t size, const char* a, const char* b) {
  if (!buffer || size == 0) return false;
  a = Text(a);
  b = Text(b);
  size_t la = std::strlen(a), lb = std::strlen(b);
  // Equality fails too, as the NUL needs a byte: "abc" and "de" need a size of 6.
  if (la + lb >= size) {
    buffer[0] = 0;
    return false;
  }
  std::memmove(buffer, a, la);
  std::memmove(buffer + la, b, lb + 1);
  return true;
}

bool Str_Copy(char* buffer, size_t size, const char* text) { return Str_JoinInto(buffer, size, text, ""); }

bool Str_CopyBounded(char* buffer, size_t n, const char* text) {
  if (!buffer || n == 0) return false;
  text = Text(text);
  size_t len = std::strlen(text);
  // With n = 4, "abcdef" is cut to "abc" and the answer is false.
  size_t take = len < n - 1 ? len : n - 1;
  std::memmove(buffer, text, take);
  buffer[take] = 0;
  return take == len;
}

size_t Str_SizeWithNul(const char* text) { return std::strlen(Text(text)) + 1; }
size_t Str_Length(const char* text) { return std::strlen(Text(text)); }
bool Str_IsEmpty(const char* text) { return *Text(text) == 0; }
bool Str_Equal(const char* a, const char* b) { return std::strcmp(Text(a), Text(b)) == 0; }

bool Str_EqualNoCase(const char* a, const char* b) {
  a = Text(a);
  b = Text(b);
  for (;; ++a, ++b) {
    // tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The characters matched, so b ends here as well.
    if (!*a) return true;
  }
}
