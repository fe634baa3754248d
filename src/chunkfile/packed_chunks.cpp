#include "chunkfile/packed_chunks.h"

#include <cstring>
#include <new>

#include "chunkfile/chunk.h"
#include "win95/huffman.h"

namespace {

// A block holds the top-level chunks that fit; a chunk larger than that gets
// a block of its own size.
constexpr int64_t BlockSize = int64_t(1) << 16;

}  // namespace

struct PackedChunkStream::State {
  std::unique_ptr<HuffmanUnpacker> unpacker;
  int64_t image_length = 0;
  int64_t left = 0;  // bytes of the image not yet handed out as chunks
  char pending[ChunkHeaderSize];
  bool has_pending = false;
  bool finished = true;  // no block will follow
  Status status = Sound;
  std::unique_ptr<char[]> block;
  int64_t capacity = 0;
  int64_t used = 0;

  bool Reserve(int64_t n) {
    if (n <= capacity) return true;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[size_t(n)]);
    if (!bigger) return false;
    block = std::move(bigger);
    capacity = n;
    return true;
  }

  bool Unpack(char* to, int64_t n) {
    return HuffmanUnpack_Next(unpacker.get(), reinterpret_cast<uint8_t*>(to), size_t(n)) == size_t(n) &&
           !unpacker->Failed;
  }

  // Fills the block with whole top-level chunks, as many as fit; a chunk
  // that does not fit waits (its header unpacked) for the next block.
  void Fill() {
    used = 0;
    while (left > 0 && status == Sound) {
      char header[ChunkHeaderSize];
      if (has_pending) {
        std::memcpy(header, pending, sizeof header);
        has_pending = false;
      } else {
        if (left < ChunkHeaderSize) {
          status = BadStructure;  // not even a header
          break;
        }
        if (!Unpack(header, ChunkHeaderSize)) {
          status = BrokenStream;
          break;
        }
      }
      int64_t size = RawChunkSize(header);
      if (size < ChunkHeaderSize || size > left) {
        status = BadStructure;
        break;
      }
      if (size > capacity - used) {
        if (used > 0) {
          std::memcpy(pending, header, sizeof header);
          has_pending = true;
          break;
        }
        if (!Reserve(size)) {
          status = OutOfMemory;
          break;
        }
      }
      std::memcpy(block.get() + used, header, sizeof header);
      if (!Unpack(block.get() + used + ChunkHeaderSize, size - ChunkHeaderSize)) {
        status = BrokenStream;
        break;
      }
      used += size;
      left -= size;
    }
    if (left == 0 || status != Sound) finished = true;
  }

  // After a structure error the rest of the stream must still be sound.
  void CheckRest() {
    if (status != BadStructure) return;
    while (unpacker->Remaining > 0) {
      HuffmanUnpack_Next(unpacker.get(), reinterpret_cast<uint8_t*>(block.get()), size_t(capacity));
      if (unpacker->Failed) {
        status = BrokenStream;
        return;
      }
    }
  }
};

PackedChunkStream::PackedChunkStream() = default;
PackedChunkStream::~PackedChunkStream() = default;

bool PackedChunkStream::Begin(const char* image, int64_t length) {
  state.reset(new (std::nothrow) State);
  if (!state) return false;
  State& s = *state;
  s.unpacker.reset(new (std::nothrow) HuffmanUnpacker);
  if (!s.unpacker || !s.Reserve(BlockSize)) {
    s.status = OutOfMemory;
    return false;
  }
  char header[ChunkHeaderSize];
  if (!HuffmanUnpack_Begin(s.unpacker.get(), image, size_t(length)) ||
      s.unpacker->Length < uint64_t(ChunkHeaderSize) || !s.Unpack(header, ChunkHeaderSize)) {
    s.status = BrokenStream;  // the image's own header
    return false;
  }
  s.image_length = int64_t(s.unpacker->Length);
  s.left = s.image_length - ChunkHeaderSize;
  s.finished = s.left == 0;
  return true;
}

int64_t PackedChunkStream::ImageLength() const { return state ? state->image_length : 0; }

bool PackedChunkStream::Next(PackedChunkBlock& block) {
  if (!state || state->finished) return false;
  state->Fill();
  block = {state->block.get(), state->used};
  return state->used > 0;
}

PackedChunkStream::Status PackedChunkStream::Finish() {
  if (!state) return OutOfMemory;
  State& s = *state;
  while (!s.finished) s.Fill();
  s.CheckRest();
  return s.status;
}
