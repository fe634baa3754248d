#include "win95/bytestring.h"

#include <cstdlib>
#include <cstring>

#include "win95/fail.h"

namespace {

uint8_t* NewBytes(size_t n) {
  uint8_t* p = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (!p) FatalErrorExit("out of memory for %zu bytes of text", n);
  return p;
}

}  // namespace

ByteString::~ByteString() {
  std::free(data);
  std::free(cached);
}

ByteString ByteString::FromFill(uint8_t byte, size_t n) {
  ByteString s;
  if (n) {
    s.data = NewBytes(n);
    std::memset(s.data, byte, n);
    s.length = n;
  }
  return s;
}

ByteString ByteString::FromText(const char* text, size_t n) {
  ByteString s;
  if (text) s.SetBytes(reinterpret_cast<const uint8_t*>(text), strnlen(text, n));
  return s;
}

void ByteString::SetBytes(const uint8_t* bytes, size_t n) {
  uint8_t* fresh = n ? NewBytes(n) : nullptr;  // copied before the old bytes go: they may be the source
  if (n) std::memcpy(fresh, bytes, n);
  std::free(data);
  data = fresh;
  length = n;
}

void ByteString::AppendBytes(const uint8_t* bytes, size_t n) {
  if (!n) return;
  uint8_t* joined = NewBytes(length + n);
  if (length) std::memcpy(joined, data, length);
  std::memcpy(joined + length, bytes, n);  // bytes may be our own data, still alive here
  std::free(data);
  data = joined;
  length += n;
}

void ByteString::Assign(const ByteString& other) {
  if (&other != this) SetBytes(other.data, other.length);
}

void ByteString::AssignText(const char* text) {
  SetBytes(reinterpret_cast<const uint8_t*>(text ? text : ""), text ? std::strlen(text) : 0);
}

void ByteString::Append(const ByteString& other) { AppendBytes(other.data, other.length); }

void ByteString::AppendText(const char* text) {
  if (text) AppendBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

const char* ByteString::CStr() {
  if (length == 0) return "";
  if (cached && cachedLength == length && !std::memcmp(cached, data, length)) return cached;
  // The new copy is made before the old one is freed, so a changed string
  // never answers the old address.
  char* fresh = reinterpret_cast<char*>(NewBytes(length + 1));
  std::memcpy(fresh, data, length);
  fresh[length] = 0;
  std::free(cached);
  cached = fresh;
  cachedLength = length;
  return cached;
}
