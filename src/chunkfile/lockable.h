#pragma once
// Lockable containers: top-level containers that stand for an editable
// object with a header holding a lock owner and a version counter.
#include <cstdint>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

// A version counter one save later: one higher, wrapping from the largest
// int32 to the smallest as the 32-bit field on file does.
constexpr int32_t NextVersion(int32_t version) { return int32_t(uint32_t(version) + 1u); }

class Lockable_Chunk_With_Children : public Chunk_With_Children {
 public:
  using Chunk_With_Children::Chunk_With_Children;

  // The process form holds only containers that were changed (updated set).
  int64_t ComputeProcessSize() override;
  void FillProcessBuffer(char* out) override;

  // Whether the open file, positioned at a chunk of the same kind, holds this same object.
  virtual int SameObjectInFile(FILE*& file) = 0;
  // The header child's identifier, or null without a header.
  virtual const char* GetHeaderId() = 0;
  // Copies at most 16 characters into the header's lock owner and answers
  // it; null without a header.
  virtual const char* SetLockOwner(const char* owner) = 0;

  // Flags, in bytes: a level holds a lockable container for every room.
  int8_t updated = 0;
  int8_t external_lock = 0;
  int8_t deleted = 0;
};

// The 36-byte header shared by ENUMHEAD, ENDTHEAD and ASPRHEAD: flags (bit 0
// locked by its owner), a 16-byte lock owner (unterminated when 16 long) and
// a version raised by one on every save.
class Lockable_Header_Chunk : public Payload_Chunk {
 public:
  Lockable_Header_Chunk(Chunk_With_Children* parent, const char* id);
  void ReadPayload(PayloadReader& r);
  void PrepareForOutput() override { version = NextVersion(version); }

  int flags = 0;
  int version = 0;
  char lock_owner[17] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Enum_Header_Chunk : public Lockable_Header_Chunk {
 public:
  explicit Enum_Header_Chunk(Chunk_With_Children* parent) : Lockable_Header_Chunk(parent, "ENUMHEAD") {}
};

class Environment_Data_Header_Chunk : public Lockable_Header_Chunk {
 public:
  explicit Environment_Data_Header_Chunk(Chunk_With_Children* parent)
      : Lockable_Header_Chunk(parent, "ENDTHEAD") {}
};

class AllSprites_Header_Chunk : public Lockable_Header_Chunk {
 public:
  explicit AllSprites_Header_Chunk(Chunk_With_Children* parent)
      : Lockable_Header_Chunk(parent, "ASPRHEAD") {}
};

// A lockable container whose header is a Lockable_Header_Chunk with the
// given identifier; the same object in any file (SameObjectInFile is 1).
class Headed_Lockable_Chunk : public Lockable_Chunk_With_Children {
 public:
  Headed_Lockable_Chunk(Chunk_With_Children* parent, const char* id, const char* headerId);

  // Sets the external lock flag from the header's bit 0, then forwards to the children.
  void PostInputProcessing() override;
  int SameObjectInFile(FILE*& file) override { return 1; }
  const char* GetHeaderId() override;
  const char* SetLockOwner(const char* owner) override;

  Lockable_Header_Chunk* GetHeader() const;

 private:
  char header_id[9];
};

class Enum_Chunk : public Headed_Lockable_Chunk {
 public:
  explicit Enum_Chunk(Chunk_With_Children* parent) : Headed_Lockable_Chunk(parent, "ULVENUMS", "ENUMHEAD") {}
};

class AllSprites_Chunk : public Headed_Lockable_Chunk {
 public:
  explicit AllSprites_Chunk(Chunk_With_Children* parent)
      : Headed_Lockable_Chunk(parent, "RSPRITES", "ASPRHEAD") {}
};
