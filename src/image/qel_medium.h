#pragma once
// The byte streams the image loaders and the IFF reader read from: a FILE
// stream (not owned), a memory block of known length, and a window over
// another stream. Errors never interrupt: a failed operation sets a bit in
// ErrorFlags, and a typed read that finds too few bytes leaves its target
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace QelTl {

enum : int {
  MediumBeyondData = 0x1,  // a read or seek beyond the available data
  MediumEndOfFile = 0x2,
  MediumFailed = 0x10,
  MediumIoError = 0x20,
};

class Medium {
 public:
  virtual ~Medium() = default;
  // Bytes left from the position, or -1 when not known.
  virtual int64_t RemainingBytes() = 0;
  // Reads up to n bytes; answers the count read (a short count sets a flag).
  virtual size_t ReadBlock(void* buffer, size_t n) = 0;
  virtual int64_t Tell() = 0;
  // Moves to a position; false (and a flag) when it cannot.
  virtual bool Seek(int64_t position) = 0;

  void Skip(int64_t n) { Seek(Tell() + n); }
  bool ReadUint8(uint8_t& value);
  bool ReadUint16LE(uint16_t& value);
  bool ReadUint32LE(uint32_t& value);

  int ErrorFlags = 0;
};

// A memory block of known length; never reads past it.
class MemoryMedium : public Medium {
 public:
  MemoryMedium(const void* data, size_t size);
  int64_t RemainingBytes() override;
  size_t ReadBlock(void* buffer, size_t n) override;
  int64_t Tell() override { return Position; }
  bool Seek(int64_t position) override;

 private:
  const uint8_t* Data;
  size_t Size;
  int64_t Position = 0;
};

// A standard file stream read from its current position; the stream stays
// open and, when the medium is done, stands just after the bytes consumed.
class FileMedium : public Medium {
 public:
  explicit FileMedium(FILE* file);
  int64_t RemainingBytes() override;
  size_t ReadBlock(void* buffer, size_t n) override;
  int64_t Tell() override;
  bool Seek(int64_t position) override;

 private:
  FILE* File;
};

// A window of a given size (-1: unbounded) over another medium, starting at
// its position. Used() is the larger of the position and the furthest
// position reached: the number of bytes of the window that were used.
class SectionMedium : public Medium {
 public:
  SectionMedium(Medium& base, int64_t size);
  int64_t RemainingBytes() override;
  size_t ReadBlock(void* buffer, size_t n) override;
  int64_t Tell() override { return Position; }
  bool Seek(int64_t position) override;
  int64_t Used() const { return Position > Furthest ? Position : Furthest; }

 private:
  Medium& Base;
  int64_t Start;
  int64_t Size;
  int64_t Position = 0;
  int64_t Furthest = 0;
};

}  // namespace QelTl
