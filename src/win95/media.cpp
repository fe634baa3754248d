/*
 * Implements buffered and block access over a standard file, a memory block and a bounded section
 * of another stream. Typed reads take bytes from a borrowed buffer and ask the subclass for a new
 * one when it runs short. While a buffer is out, the stream's logical position is the buffer's
 * start plus readPosition or writePosition; CommitBuffers folds that back into the real position,
 * so block transfers and seeks call it first. Failures add bits to errorFlags, which nothing here
 * clears.
 */
#include "win95/media.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// ---- MediaMedium: unsupported defaults, settling, typed reads ----

unsigned MediaMedium::RemainingBytes() { return 0xFFFFFFFFu; }

void* MediaMedium::AcquireWriteBuffer(unsigned* outSize, unsigned) {
  *outSize = 0;
  errorFlags |= MediaError_Unsupported;
  return nullptr;
}

const void* MediaMedium::AcquireReadBuffer(unsigned* outSize, unsigned) {
  *outSize = 0;
  errorFlags |= MediaError_Unsupported;
  return nullptr;
}

void MediaMedium::CommitWriteBuffer(unsigned) { errorFlags |= MediaError_Unsupported; }
void MediaMedium::ReleaseReadBuffer(unsigned) { errorFlags |= MediaError_Unsupported; }
void MediaMedium::WriteBlock(const void*, unsigned) { errorFlags |= MediaError_Unsupported; }
void MediaMedium::ReadBlock(void*, unsigned) { errorFlags |= MediaError_Unsupported; }

// Hands the buffer back up to the furthest byte reached, then seeks to the logical position. If 10
// bytes were used and Skip went back 6, 10 are released and the stream ends at start + 4, so bytes
// already written are kept and a section still counts all 10 as used.
void MediaMedium::CommitBuffers() {
  // The state is cleared before the release and the seek, which may settle
  // buffers themselves.
  const void* read = readBuffer;
  void* write = writeBuffer;
  int readAt = readPosition, writeAt = writePosition, furthest = bufferFurthest;
  readBuffer = nullptr;
  writeBuffer = nullptr;
  readPosition = writePosition = bufferSize = bufferFurthest = 0;
  if (read) {
    // Tell has to run while the buffer is still out, when it reports where the buffer starts.
    unsigned start = Tell();
    ReleaseReadBuffer(unsigned(std::max(readAt, furthest)));
    Seek(start + unsigned(readAt));
  } else if (write) {
    unsigned start = Tell();
    CommitWriteBuffer(unsigned(std::max(writeAt, furthest)));
    Seek(start + unsigned(writeAt));
  }
}

bool MediaMedium::ReadTyped(uint8_t* out, int size) {
  // The value must lie wholly inside the buffer. With 1022 of 1024 bytes used, a 4-byte read fails
  // this test; borrowing again first returns the 2 unread bytes, so the new buffer starts with
  // them.
  if (readBuffer && readPosition + size <= bufferSize) {
    std::memcpy(out, static_cast<const uint8_t*>(readBuffer) + readPosition, size);
    readPosition += size;
    return true;
  }
  BorrowReadBuffer(std::max(bufferRequestSize, size));
  if (readBuffer && bufferSize >= size) {
    std::memcpy(out, readBuffer, size);
    readPosition = size;
    return true;
  }
  // The short buffer stays borrowed with readPosition at 0, so a failed read uses up nothing and a
  // smaller one can still succeed.
  errorFlags |= MediaError_Beyond;
  return false;
}

// CommitBuffers also zeroes both positions, so the new buffer is used from its first byte. A
// negative size counts as 0.
const uint8_t* MediaMedium::BorrowReadBuffer(int size) {
  CommitBuffers();
  unsigned got = 0;
  readBuffer = AcquireReadBuffer(&got, unsigned(std::max(size, 0)));
  bufferSize = readBuffer ? int(got) : 0;
  return static_cast<const uint8_t*>(readBuffer);
}

uint8_t* MediaMedium::BorrowWriteBuffer(int size) {
  CommitBuffers();
  unsigned got = 0;
  writeBuffer = AcquireWriteBuffer(&got, unsigned(std::max(size, 0)));
  bufferSize = writeBuffer ? int(got) : 0;
  return static_cast<uint8_t*>(writeBuffer);
}

bool MediaMedium::ReadUint8(uint8_t* value) { return ReadTyped(value, 1); }

bool MediaMedium::ReadUint16LE(uint16_t* value) {
  uint8_t b[2];
  if (!ReadTyped(b, 2)) return false;
  *value = uint16_t(b[0] | b[1] << 8);
  return true;
}

// The top byte is widened to unsigned before its shift, since 0x80 or more would not fit in a
// signed int. Bytes 78 56 34 12 give 0x12345678.
bool MediaMedium::ReadUint32LE(uint32_t* value) {
  uint8_t b[4];
  if (!ReadTyped(b, 4)) return false;
  *value = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  return true;
}

void MediaMedium::Skip(int n) {
  int* at = readBuffer ? &readPosition : writeBuffer ? &writePosition : nullptr;
  if (at) {
    // Computed in 64 bits so that a large n cannot overflow. Landing exactly on bufferSize is
    // allowed and leaves the buffer used up.
    long long to = (long long)*at + n;
    if (to >= 0 && to <= bufferSize) {
      if (n < 0) bufferFurthest = std::max(bufferFurthest, *at);
      *at = int(to);
      return;
    }
  }
  // The target is outside the buffer, so the stream is settled first and Tell below gives the
  // logical position.
  CommitBuffers();
  // Before the start (or past the reach of a position) is a failed seek.
  long long to = (long long)Tell() + n;
  if (to < 0 || to > (long long)UINT_MAX) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  Seek(unsigned(to));
}

// ---- MediaStdFileMedium ----

MediaStdFileMedium::~MediaStdFileMedium() {
  if (!file) return;
  // This has to happen here, while the overrides that CommitBuffers calls still belong to a live
  // object; it also writes out a pending write buffer.
  CommitBuffers();
  // Still set only if a buffer was acquired directly and never handed back; its contents are
  // dropped.
  std::free(lent);
  if (std::fclose(file) != 0) errorFlags |= MediaError_Close;
}

unsigned MediaStdFileMedium::LogicalPosition() { return Tell() + unsigned(readPosition + writePosition); }

unsigned MediaStdFileMedium::RemainingBytes() {
  if (!file) {
    errorFlags |= MediaError_Unsupported;
    return 0;
  }
  // Taken before the file pointer moves to the end, because Tell depends on that pointer.
  unsigned logical = LogicalPosition();
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    errorFlags |= MediaError_Unsupported;
    return 0;
  }
  long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0 || end < 0) {
    errorFlags |= MediaError_Unsupported;
    return 0;
  }
  return unsigned(end) > logical ? unsigned(end) - logical : 0;
}

// Allows one buffer at a time, for reading or for writing. A size of 0 still allocates a byte, as
// malloc(0) may return null.
bool MediaStdFileMedium::Lend(unsigned size, bool forWrite) {
  if (!file || lent) {  // no file, or a buffer is out already
    errorFlags |= MediaError_Unsupported;
    return false;
  }
  lent = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!lent) {
    errorFlags |= MediaError_Unsupported;
    return false;
  }
  lentForWrite = forWrite;
  lentCount = size;
  return true;
}

// Only checks that a buffer of the right kind is out; the caller finishes with it and then calls
// FreeLent.
bool MediaStdFileMedium::Unlend(bool forWrite) {
  if (!file || !lent || lentForWrite != forWrite) {
    errorFlags |= MediaError_Unsupported;
    return false;
  }
  return true;
}

void MediaStdFileMedium::FreeLent() {
  std::free(lent);
  lent = nullptr;
  lentCount = 0;
}

const void* MediaStdFileMedium::AcquireReadBuffer(unsigned* outSize, unsigned size) {
  *outSize = 0;
  if (!Lend(size, false)) return nullptr;
  lentCount = unsigned(std::fread(lent, 1, size, file));
  // A short read is not an error, as outSize reports it; a flag is set only when nothing came. The
  // buffer is returned even then and has to be released.
  if (lentCount == 0 && size > 0) errorFlags |= std::feof(file) ? MediaError_EndOfFile : MediaError_IO;
  *outSize = lentCount;
  return lent;
}

void MediaStdFileMedium::ReleaseReadBuffer(unsigned size) {
  if (!Unlend(false)) return;
  size = std::min(size, lentCount);
  // Steps back over the unread part: with 1024 bytes read and 6 used, the file moves back 1018.
  if (size != lentCount && std::fseek(file, -long(lentCount - size), SEEK_CUR) != 0)
    errorFlags |= MediaError_Unsupported;
  FreeLent();
}

void* MediaStdFileMedium::AcquireWriteBuffer(unsigned* outSize, unsigned size) {
  *outSize = 0;
  if (!Lend(size, true)) return nullptr;
  *outSize = size;
  return lent;
}

void MediaStdFileMedium::CommitWriteBuffer(unsigned size) {
  if (!Unlend(true)) return;
  size = std::min(size, lentCount);
  if (std::fwrite(lent, 1, size, file) != size)
    errorFlags |= std::ferror(file) ? MediaError_IO : MediaError_EndOfFile;
  FreeLent();
}

void MediaStdFileMedium::WriteBlock(const void* data, unsigned size) {
  if (!file) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  CommitBuffers();
  if (std::fwrite(data, 1, size, file) != size)
    errorFlags |= std::ferror(file) ? MediaError_IO : MediaError_EndOfFile;
}

void MediaStdFileMedium::ReadBlock(void* buffer, unsigned size) {
  if (!file) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  CommitBuffers();
  if (std::fread(buffer, 1, size, file) != size)
    errorFlags |= std::feof(file) ? MediaError_EndOfFile : MediaError_IO;
}

unsigned MediaStdFileMedium::Tell() {
  long at = file ? std::ftell(file) : -1;
  if (at < 0) {
    errorFlags |= MediaError_Unsupported;
    return 0;
  }
  // Filling a read buffer has already moved the file past it, so its size is taken off. A write
  // buffer has not touched the file yet.
  return unsigned(at) - (lent && !lentForWrite ? lentCount : 0);
}

void MediaStdFileMedium::Seek(unsigned position) {
  if (!file) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  // CommitBuffers calls Seek in turn, but has cleared its state by then, so the inner call finds
  // nothing to settle.
  CommitBuffers();
  if (std::fseek(file, long(position), SEEK_SET) != 0) errorFlags |= MediaError_Unsupported;
}

// ---- MediaMemoryReadMedium ----

MediaMemoryReadMedium::~MediaMemoryReadMedium() {
  if (block) CommitBuffers();
}

const void* MediaMemoryReadMedium::AcquireReadBuffer(unsigned* outSize, unsigned size) {
  *outSize = 0;
  if (!block) {
    errorFlags |= MediaError_Unsupported;
    return nullptr;
  }
  // Cannot wrap, because position never exceeds length. The buffer is the block itself, not a
  // copy, and position waits for the release.
  unsigned left = length - position;
  if (left == 0 && size > 0) errorFlags |= MediaError_EndOfFile;
  *outSize = std::min(size, left);
  return block + position;
}

void MediaMemoryReadMedium::ReleaseReadBuffer(unsigned size) {
  if (!block) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  position += std::min(size, length - position);
}

void MediaMemoryReadMedium::ReadBlock(void* buffer, unsigned size) {
  if (!block) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  CommitBuffers();
  // A request past the end copies what is left and sets the flag; the rest of the caller's buffer
  // is untouched.
  unsigned take = std::min(size, length - position);
  std::memcpy(buffer, block + position, take);
  position += take;
  if (take < size) errorFlags |= MediaError_EndOfFile;
}

unsigned MediaMemoryReadMedium::Tell() {
  if (!block) errorFlags |= MediaError_Unsupported;
  return position;
}

void MediaMemoryReadMedium::Seek(unsigned to) {
  if (!block) {
    errorFlags |= MediaError_Unsupported;
    return;
  }
  CommitBuffers();
  if (to > length)
    errorFlags |= MediaError_Beyond;
  else
    position = to;
}

// ---- MediaSection ----

MediaSection::MediaSection(MediaMedium* medium, unsigned size) : medium(medium), size(size) {
  // The section starts at the logical position of the stream under it.
  if (medium) medium->CommitBuffers();
}

MediaSection::~MediaSection() {
  if (medium) CommitBuffers();
}

bool MediaSection::Usable() {
  if (medium) return true;
  errorFlags |= MediaError_Unsupported;
  return false;
}

bool MediaSection::Claim(unsigned n) {
  if (!Usable()) return false;
  CommitBuffers();
  // Compared by subtraction, since position + n could overflow.
  if (n > size - position) {
    errorFlags |= MediaError_Beyond;  // nothing moves
    return false;
  }
  position += n;
  return true;
}

void MediaSection::TakeFlags() { errorFlags |= medium->errorFlags; }

unsigned MediaSection::RemainingBytes() {
  if (!Usable()) return 0;
  // Bytes used in this section's own lent buffer are not in position yet.
  long long left = (long long)size - position - readPosition - writePosition;
  unsigned under = medium->RemainingBytes();
  TakeFlags();
  return unsigned(std::clamp<long long>(left, 0, under));
}

void* MediaSection::AcquireWriteBuffer(unsigned* outSize, unsigned n) {
  *outSize = 0;
  if (!Usable()) return nullptr;
  // The request is cut to the section's end; position moves only at the commit.
  void* b = medium->AcquireWriteBuffer(outSize, std::min(n, size - position));
  TakeFlags();
  return b;
}

const void* MediaSection::AcquireReadBuffer(unsigned* outSize, unsigned n) {
  *outSize = 0;
  if (!Usable()) return nullptr;
  const void* b = medium->AcquireReadBuffer(outSize, std::min(n, size - position));
  TakeFlags();
  return b;
}

void MediaSection::CommitWriteBuffer(unsigned n) {
  if (!Usable()) return;
  n = std::min(n, size - position);
  position += n;
  medium->CommitWriteBuffer(n);
  TakeFlags();
}

void MediaSection::ReleaseReadBuffer(unsigned n) {
  if (!Usable()) return;
  n = std::min(n, size - position);
  position += n;
  medium->ReleaseReadBuffer(n);
  TakeFlags();
}

void MediaSection::WriteBlock(const void* data, unsigned n) {
  if (!Claim(n)) return;
  medium->WriteBlock(data, n);
  TakeFlags();
}

void MediaSection::ReadBlock(void* buffer, unsigned n) {
  if (!Claim(n)) return;
  medium->ReadBlock(buffer, n);
  TakeFlags();
}

unsigned MediaSection::Tell() {
  if (!Usable()) return 0;
  return position;
}

void MediaSection::Seek(unsigned to) {
  if (!Usable()) return;
  CommitBuffers();
  if (to > size) {
    errorFlags |= MediaError_Beyond;
    return;
  }
  // The seek is relative, so the section need not store where it starts. With the stream at 140
  // and position 40, seeking to 10 gives 140 + (10 - 40) = 110; the unsigned wrap cancels out.
  medium->Seek(medium->Tell() + (to - position));
  TakeFlags();
  // Keeps the high mark before a move back, for UsedBytes.
  furthest = std::max(furthest, position);
  position = to;
}
