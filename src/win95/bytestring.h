#pragma once
// ByteString: a plain value string of bytes with a cached NUL-terminated
// copy, for the level-file loader.
#include <cstddef>
#include <cstdint>

class ByteString {
 public:
  ByteString() = default;
  ByteString(const ByteString& other) { Assign(other); }
  ByteString& operator=(const ByteString& other) {
    Assign(other);
    return *this;
  }
  ~ByteString();

  static ByteString FromFill(uint8_t byte, size_t n);
  // At most the first n bytes of the C string.
  static ByteString FromText(const char* text, size_t n);

  void Assign(const ByteString& other);
  void AssignText(const char* text);
  void Append(const ByteString& other);
  void AppendText(const char* text);

  // A NUL-terminated view: "" when empty; the cached copy while the bytes
  // are unchanged, else a new copy. Valid until the next change or call.
  const char* CStr();

  const uint8_t* Data() const { return data; }
  size_t Length() const { return length; }

 private:
  void SetBytes(const uint8_t* bytes, size_t n);
  void AppendBytes(const uint8_t* bytes, size_t n);

  uint8_t* data = nullptr;  // null when empty
  size_t length = 0;
  char* cached = nullptr;
  size_t cachedLength = 0;
};
