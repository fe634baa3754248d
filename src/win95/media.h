#pragma once
// Media streams: one small stream abstraction over a standard file, a
// block of memory and a bounded section of another stream, so the image
// and IFF parsers run unchanged on each. Failures never interrupt: each sets
// a bit in the stream's error flags, which the caller tests when done.
#include <cstdint>
#include <cstdio>

#include "win95/refcount.h"

enum : int {
  MediaError_Beyond = 0x1,       // access beyond the available data
  MediaError_EndOfFile = 0x2,    // end of file reached
  MediaError_Close = 0x8,        // closing the file failed
  MediaError_Unsupported = 0x10, // not supported, or failed
  MediaError_IO = 0x20,          // input/output error
};

class MediaMedium : public RefCountObject {
 public:
  int errorFlags = 0;
  // Bytes a typed read asks for when it borrows a new read buffer.
  int bufferRequestSize = 1024;

  virtual unsigned RemainingBytes();
  virtual void* AcquireWriteBuffer(unsigned* outSize, unsigned size);
  virtual const void* AcquireReadBuffer(unsigned* outSize, unsigned size);
  virtual void CommitWriteBuffer(unsigned size);
  virtual void ReleaseReadBuffer(unsigned size);
  virtual void WriteBlock(const void* data, unsigned size);
  virtual void ReadBlock(void* buffer, unsigned size);
  virtual unsigned Tell() = 0;
  virtual void Seek(unsigned position) = 0;

  // Settles a buffer lent to the typed reads or to Skip, so the stream's
  // position is the logical one again.
  void CommitBuffers();

  // Little-endian typed reads; false (flag 0x1, value unchanged) when too
  // few bytes are left.
  bool ReadUint8(uint8_t* value);
  bool ReadUint16LE(uint16_t* value);
  bool ReadUint32LE(uint32_t* value);

  // Moves n bytes forward or back, within a lent buffer when it can. A move
  // before the start of the stream fails (flag 0x10) and moves nothing.
  void Skip(int n);

  // Settles any lent buffer and borrows a new one of up to size bytes into
  // the state below: the user reads or writes it directly, advancing the
  // position, and CommitBuffers (or the next block operation, seek or the
  // stream's destruction) hands it back.
  const uint8_t* BorrowReadBuffer(int size);
  uint8_t* BorrowWriteBuffer(int size);

  void* writeBuffer = nullptr;
  const void* readBuffer = nullptr;
  int readPosition = 0;
  int writePosition = 0;
  int bufferSize = 0;
  int bufferFurthest = 0;  // raised by a backward Skip to the position it leaves

 protected:
  ~MediaMedium() override = default;

 private:
  bool ReadTyped(uint8_t* out, int size);
};

// A standard file (owned: closed when the stream is destroyed).
class MediaStdFileMedium : public MediaMedium {
 public:
  explicit MediaStdFileMedium(FILE* file) : file(file) {}

  unsigned RemainingBytes() override;
  void* AcquireWriteBuffer(unsigned* outSize, unsigned size) override;
  const void* AcquireReadBuffer(unsigned* outSize, unsigned size) override;
  void CommitWriteBuffer(unsigned size) override;
  void ReleaseReadBuffer(unsigned size) override;
  void WriteBlock(const void* data, unsigned size) override;
  void ReadBlock(void* buffer, unsigned size) override;
  unsigned Tell() override;
  void Seek(unsigned position) override;
  unsigned LogicalPosition();

 protected:
  ~MediaStdFileMedium() override;

 private:
  bool Lend(unsigned size, bool forWrite);
  bool Unlend(bool forWrite);
  void FreeLent();

  FILE* file;
  uint8_t* lent = nullptr;  // the buffer lent out, owned while lent
  unsigned lentCount = 0;   // bytes read into it
  bool lentForWrite = false;
};

// A block of memory (not owned) of a known length: reads never pass its
// end. Read-only; its remaining size reads as unknown (0xFFFFFFFF).
class MediaMemoryReadMedium : public MediaMedium {
 public:
  MediaMemoryReadMedium(const void* block, unsigned length)
      : block(static_cast<const uint8_t*>(block)), length(length) {}

  const void* AcquireReadBuffer(unsigned* outSize, unsigned size) override;
  void ReleaseReadBuffer(unsigned size) override;
  void ReadBlock(void* buffer, unsigned size) override;
  unsigned Tell() override;
  void Seek(unsigned position) override;

 protected:
  ~MediaMemoryReadMedium() override;

 private:
  const uint8_t* block;
  unsigned length;
  unsigned position = 0;
};

// A bounded section of another stream, starting where that stream is when
// the section is set up. It must not outlive the stream under it.
class MediaSection : public MediaMedium {
 public:
  MediaSection(MediaMedium* medium, unsigned size);

  unsigned RemainingBytes() override;
  void* AcquireWriteBuffer(unsigned* outSize, unsigned size) override;
  const void* AcquireReadBuffer(unsigned* outSize, unsigned size) override;
  void CommitWriteBuffer(unsigned size) override;
  void ReleaseReadBuffer(unsigned size) override;
  void WriteBlock(const void* data, unsigned size) override;
  void ReadBlock(void* buffer, unsigned size) override;
  unsigned Tell() override;
  void Seek(unsigned position) override;

  // The bytes of the section that were used: the larger of the position and
  // the furthest position reached.
  unsigned UsedBytes() const { return position > furthest ? position : furthest; }

 protected:
  ~MediaSection() override;

 private:
  bool Usable();
  // Settles buffers and takes the next n bytes of the section for a block
  // transfer; false (flag 0x1) when fewer are left.
  bool Claim(unsigned n);
  void TakeFlags();

  MediaMedium* medium;
  unsigned size;
  unsigned position = 0;
  unsigned furthest = 0;
};
