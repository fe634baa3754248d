/*
 * Implements bounded byte reading over memory, a FILE stream or a window on another medium. The
 * typed little-endian reads rest on each medium's ReadBlock and store a value only when all its
 * bytes arrived. Flags accumulate in ErrorFlags and are not cleared here. A window moves its base
 * as it reads, so the two share one underlying position.
 */
#include "image/qel_medium.h"

#include <cstring>

namespace QelTl {

bool Medium::ReadUint8(uint8_t& value) {
  uint8_t b;
  if (ReadBlock(&b, 1) != 1) {
    ErrorFlags |= MediumBeyondData;
    return false;
  }
  value = b;
  return true;
}

bool Medium::ReadUint16LE(uint16_t& value) {
  uint8_t b[2];
  if (ReadBlock(b, 2) != 2) {
    ErrorFlags |= MediumBeyondData;
    return false;
  }
  // Low byte first: 34 12 reads as 0x1234.
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool Medium::ReadUint32LE(uint32_t& value) {
  uint8_t b[4];
  if (ReadBlock(b, 4) != 4) {
    ErrorFlags |= MediumBeyondData;
    return false;
  }
  // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would not fit
  // a signed int.
  value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  return true;
}

MemoryMedium::MemoryMedium(const void* data, size_t size)
    : Data(static_cast<const uint8_t*>(data)), Size(data ? size : 0) {}

int64_t MemoryMedium::RemainingBytes() {
  // Seek may have left the position past the end, which counts as nothing left.
  return Position < static_cast<int64_t>(Size) ? static_cast<int64_t>(Size) - Position : 0;
}

size_t MemoryMedium::ReadBlock(void* buffer, size_t n) {
  size_t left = static_cast<size_t>(RemainingBytes());
  size_t got = n < left ? n : left;
  if (got < n) ErrorFlags |= MediumBeyondData;
  // Skipped for zero bytes, when Data may be null.
  if (got) std::memcpy(buffer, Data + Position, got);
  Position += static_cast<int64_t>(got);
  return got;
}

bool MemoryMedium::Seek(int64_t position) {
  if (position < 0) {
    ErrorFlags |= MediumBeyondData;
    return false;
  }
  // A position past the end is allowed; the next read then fails.
  Position = position;
  return true;
}

FileMedium::FileMedium(FILE* file) : File(file) {}

int64_t FileMedium::RemainingBytes() {
  if (!File) {
    ErrorFlags |= MediumFailed;
    return 0;
  }
  // The length is found by seeking to the end and back, so the stream has to be seekable.
  long here = std::ftell(File);
  if (here < 0 || std::fseek(File, 0, SEEK_END) != 0) {
    ErrorFlags |= MediumFailed;
    return 0;
  }
  long end = std::ftell(File);
  // The seek back comes first in the test, so the position is restored even when the end could not
  // be told.
  if (std::fseek(File, here, SEEK_SET) != 0 || end < 0) {
    ErrorFlags |= MediumFailed;
    return 0;
  }
  return end > here ? end - here : 0;
}

size_t FileMedium::ReadBlock(void* buffer, size_t n) {
  if (!File) {
    ErrorFlags |= MediumFailed;
    return 0;
  }
  size_t got = n ? std::fread(buffer, 1, n, File) : 0;
  if (got < n) ErrorFlags |= std::feof(File) ? MediumEndOfFile : MediumIoError;
  return got;
}

int64_t FileMedium::Tell() {
  long p = File ? std::ftell(File) : -1;
  if (p < 0) {
    ErrorFlags |= MediumFailed;
    return 0;
  }
  return p;
}

bool FileMedium::Seek(int64_t position) {
  if (!File || position < 0 || std::fseek(File, static_cast<long>(position), SEEK_SET) != 0) {
    ErrorFlags |= MediumFailed;
    return false;
  }
  return true;
}

// The base's current position becomes the window's 0. The base is held by reference and must
// outlive the window, and nothing else may move it meanwhile.
SectionMedium::SectionMedium(Medium& base, int64_t size) : Base(base), Start(base.Tell()), Size(size) {}

int64_t SectionMedium::RemainingBytes() {
  int64_t below = Base.RemainingBytes();
  ErrorFlags |= Base.ErrorFlags;
  if (Size < 0) return below;
  int64_t left = Size > Position ? Size - Position : 0;
  // A negative count from the base means unknown, so the window's own remainder is used.
  return below >= 0 && below < left ? below : left;
}

size_t SectionMedium::ReadBlock(void* buffer, size_t n) {
  // A read that crosses the end gets nothing, not a part: with size 10 and position 8, asking for
  // 4 bytes answers 0.
  if (Size >= 0 && static_cast<uint64_t>(Position) + n > static_cast<uint64_t>(Size)) {
    ErrorFlags |= MediumBeyondData;
    return 0;
  }
  size_t got = Base.ReadBlock(buffer, n);
  ErrorFlags |= Base.ErrorFlags;
  Position += static_cast<int64_t>(got);
  return got;
}

bool SectionMedium::Seek(int64_t position) {
  if (position < 0 || (Size >= 0 && position > Size)) {
    ErrorFlags |= MediumBeyondData;
    return false;
  }
  // Noted before moving, so that going back does not lower Used().
  if (Position > Furthest) Furthest = Position;
  bool ok = Base.Seek(Start + position);
  ErrorFlags |= Base.ErrorFlags;
  if (ok) Position = position;
  return ok;
}

}  // namespace QelTl
