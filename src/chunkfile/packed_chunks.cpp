#include "chunkfile/packed_chunks.h"

#include <cstring>
#include <new>

#include "chunkfile/chunk.h"
#include "win95/huffman.h"

namespace {

// A block holds the top-level chunks that fit; a chunk larger than that gets
// a block of its own size.
constexpr int64_t BlockSize = int64_t(1) << 16;

// A file's packed bytes are read this many at a time; a window holds the
// bits of more than a block.
constexpr int64_t InputWindow = int64_t(1) << 17;

}  // namespace

struct PackedChunkStream::State {
  std::unique_ptr<HuffmanUnpacker> unpacker;
  int64_t image_length = 0;
  int64_t left = 0;      // bytes of the image not yet handed out as chunks
  int64_t unpacked = 0;  // bytes of the image after its header unpacked so far
  bool finished = true;  // no block will follow
  Status status = Sound;
  std::unique_ptr<char[]> block;
  int64_t capacity = 0;
  int64_t have = 0;  // bytes unpacked into the block
  int64_t used = 0;  // of them, the whole chunks handed out

  // Room for n bytes, keeping what the block holds.
  bool Reserve(int64_t n) {
    if (n <= capacity) return true;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[size_t(n)]);
    if (!bigger) return false;
    if (have > 0) std::memcpy(bigger.get(), block.get(), size_t(have));
    block = std::move(bigger);
    capacity = n;
    return true;
  }

  // Reading from a file: the window and the stream bytes not yet read into it.
  FILE* file = nullptr;
  std::unique_ptr<uint8_t[]> input;
  int64_t input_capacity = 0;
  int64_t stream_left = 0;

  // Makes the unpacker's input hold the bits of n more bytes (a code takes
  // at most HuffmanMaxCodeLength bits), sliding the unused rest of the
  // window to its front and reading behind it.
  bool Feed(int64_t n) {
    const uint8_t* next = unpacker->Next;
    int64_t have = unpacker->StreamEnd - next;
    if (stream_left == 0 || have * 8 >= n * HuffmanMaxCodeLength) return true;
    if (have > 0) std::memmove(input.get(), next, size_t(have));
    int64_t want = input_capacity - have < stream_left ? input_capacity - have : stream_left;
    if (std::fread(input.get() + have, 1, size_t(want), file) != size_t(want)) return false;
    stream_left -= want;
    HuffmanUnpack_Input(unpacker.get(), input.get(), size_t(have + want));
    return true;
  }

  bool Unpack(char* to, int64_t n) {
    while (n > 0) {
      int64_t k = n;
      if (stream_left > 0) {
        // What one full window surely holds.
        int64_t most = (input_capacity - 8) * 8 / HuffmanMaxCodeLength;
        if (k > most) k = most;
        if (!Feed(k)) {
          status = ReadFailed;
          return false;
        }
      }
      if (HuffmanUnpack_Next(unpacker.get(), reinterpret_cast<uint8_t*>(to), size_t(k)) != size_t(k) ||
          unpacker->Failed) {
        status = BrokenStream;
        return false;
      }
      to += k;
      n -= k;
    }
    return true;
  }

  // Fills the block with whole top-level chunks, as many as fit. The
  // stream is unpacked a block's room at a time; the start of a chunk that
  // did not fit moves to the front of the next block, which grows when one
  // chunk is larger than it.
  void Fill() {
    int64_t carry = have - used;
    if (carry > 0 && used > 0) std::memmove(block.get(), block.get() + used, size_t(carry));
    have = carry;
    used = 0;
    while (status == Sound) {
      // Whole chunks in what is unpacked.
      while (have - used >= ChunkHeaderSize) {
        int64_t size = RawChunkSize(block.get() + used);
        if (size < ChunkHeaderSize || size > left) {
          status = BadStructure;
          break;
        }
        if (size > have - used) break;
        used += size;
        left -= size;
      }
      int64_t rest = image_length - ChunkHeaderSize - unpacked;
      if (status != Sound || left == 0 || used > 0) break;
      if (rest == 0) {
        status = BadStructure;  // the last chunk is cut short, or not even a header
        break;
      }
      // Nothing whole yet: unpack more, making room for the first chunk when its header says it is larger.
      if (have >= ChunkHeaderSize && !Reserve(RawChunkSize(block.get()))) {
        status = OutOfMemory;
        break;
      }
      int64_t n = capacity - have < rest ? capacity - have : rest;
      if (!Unpack(block.get() + have, n)) break;
      have += n;
      unpacked += n;
    }
    if (left == 0 || status != Sound) finished = true;
  }

  // After a structure error the rest of the stream must still be sound.
  void CheckRest() {
    if (status != BadStructure) return;
    status = Sound;
    while (unpacker->Remaining > 0 && status == Sound)
      Unpack(block.get(), int64_t(unpacker->Remaining) < capacity ? int64_t(unpacker->Remaining) : capacity);
    if (status == Sound) status = BadStructure;
  }
};

PackedChunkStream::PackedChunkStream() = default;
PackedChunkStream::~PackedChunkStream() = default;

bool PackedChunkStream::Begin(const char* image, int64_t length) {
  return Start(image, length, nullptr);
}

bool PackedChunkStream::Begin(FILE* file, int64_t length) {
  char header[HuffmanHeaderSize];
  if (!file || length < int64_t(HuffmanHeaderSize) ||
      std::fread(header, 1, sizeof header, file) != sizeof header)
    return Start(nullptr, 0, nullptr);  // fails as a short image
  return Start(header, length, file);
}

// Over image, or (with file) over the image's packed header while its bit
// stream follows in the file.
bool PackedChunkStream::Start(const char* image, int64_t length, FILE* file) {
  state.reset(new (std::nothrow) State);
  if (!state) return false;
  State& s = *state;
  s.unpacker.reset(new (std::nothrow) HuffmanUnpacker);
  if (!s.unpacker || !s.Reserve(BlockSize)) {
    s.status = OutOfMemory;
    return false;
  }
  bool begun = file ? HuffmanUnpack_BeginHeader(s.unpacker.get(), image, size_t(length))
                    : HuffmanUnpack_Begin(s.unpacker.get(), image, size_t(length));
  if (begun && file) {
    s.file = file;
    s.stream_left = int64_t(s.unpacker->StreamSize);
    s.input_capacity = s.stream_left < InputWindow ? s.stream_left : InputWindow;
    s.input.reset(new (std::nothrow) uint8_t[size_t(s.input_capacity) + 1]);
    if (!s.input) {
      s.status = OutOfMemory;
      return false;
    }
    HuffmanUnpack_Input(s.unpacker.get(), s.input.get(), 0);
  }
  char header[ChunkHeaderSize];
  if (!begun || s.unpacker->Length < uint64_t(ChunkHeaderSize) || !s.Unpack(header, ChunkHeaderSize)) {
    // The image's own header.
    if (s.status == Sound) s.status = BrokenStream;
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
