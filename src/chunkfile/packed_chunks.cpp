#include "chunkfile/packed_chunks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "chunkfile/chunk.h"
#include "win95/huffman.h"

namespace {

// A block holds the top-level chunks that fit; a chunk larger than that gets
// a block of its own size.
constexpr int64_t BlockSize = int64_t(1) << 16;

// A file's packed bytes are read this many at a time; a window holds the
// bits of more than a block.
constexpr int64_t InputWindow = int64_t(1) << 17;

// An image this long or longer is unpacked on a worker thread while the
// caller reads the blocks already unpacked; a shorter one takes less time
// than the thread would save.
constexpr int64_t ThreadedImage = int64_t(256) << 10;
// There the blocks are larger, so handing one over costs little beside
// unpacking it; the worker fills one while the caller reads another and a
// third waits between them.
constexpr int64_t ThreadedBlockSize = int64_t(1) << 17;
constexpr int ThreadedBlocks = 3;
constexpr int64_t FirstThreadedBlock = int64_t(1) << 14;

// The reading thread mostly waits less than a block's unpacking for the
// next one: it polls that long before it sleeps, as waking it would take
// longer than the wait. It yields while it polls, so that on a busy
// machine the worker may have its core.
constexpr auto CallerSpin = std::chrono::microseconds(100);

struct Buffer {
  std::unique_ptr<char[]> bytes;
  int64_t capacity = 0;
  int64_t length = 0;  // of whole chunks
};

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

  // Room for n bytes, keeping what the block holds; on the worker the
  // caller's thread makes it.
  bool Reserve(int64_t n) {
    if (n <= capacity) return true;
    return threaded ? Request(block, capacity, have, n) : Grow(block, capacity, have, n);
  }

  static bool Grow(std::unique_ptr<char[]>& bytes, int64_t& room, int64_t keep, int64_t n) {
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[size_t(n)]);
    if (!bigger) return false;
    if (keep > 0) std::memcpy(bigger.get(), bytes.get(), size_t(keep));
    bytes = std::move(bigger);
    room = n;
    return true;
  }

  // ---- the worker ----
  // It unpacks (and reads the file) into the block, then swaps the block
  // for a free buffer, handing the whole chunks to the caller; it allocates
  // and frees nothing itself: a buffer too small for one chunk is grown by
  // the caller's thread while the worker waits, so running out of memory is
  // met where the read's other allocations are.
  std::thread worker;
  // Whether the worker fills the block: set before it starts, so it need
  // not read `worker`, which its caller's thread is still assigning.
  bool threaded = false;
  std::mutex mutex;
  std::condition_variable to_worker, to_caller;
  std::atomic<bool> stop{false};  // the caller gives up: the worker ends soon
  bool done = false;              // the worker has ended; status is its
  std::atomic<unsigned> posted{0};  // counts what the worker gave the caller to do
  Buffer spare[ThreadedBlocks];   // free buffers, spares of them
  int spares = 0;
  Buffer queue[ThreadedBlocks];   // whole chunks in order, first at head
  int head = 0, queued = 0;
  int handed = 0;  // blocks handed over so far
  Buffer taken;                   // the block the caller reads
  // A growth the worker waits for.
  std::unique_ptr<char[]>* grow_bytes = nullptr;
  int64_t* grow_room = nullptr;
  int64_t grow_keep = 0, grow_to = 0;
  bool grow_asked = false, grow_made = false;

  bool Request(std::unique_ptr<char[]>& bytes, int64_t& room, int64_t keep, int64_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    grow_bytes = &bytes;
    grow_room = &room;
    grow_keep = keep;
    grow_to = n;
    grow_asked = true;
    ++posted;
    to_caller.notify_one();
    to_worker.wait(lock, [&] { return !grow_asked || stop; });
    return !grow_asked && grow_made;
  }

  // Hands the block's whole chunks over and carries the start of the next
  // chunk into a free buffer, which becomes the block; false when the
  // caller gave up.
  bool Hand() {
    Buffer next;
    {
      std::unique_lock<std::mutex> lock(mutex);
      to_worker.wait(lock, [&] { return spares > 0 || stop; });
      if (stop) return false;
      next = std::move(spare[--spares]);
    }
    int64_t carry = finished ? 0 : have - used;
    if (carry > next.capacity && !Request(next.bytes, next.capacity, 0, carry)) {
      status = OutOfMemory;  // the chunks so far still go: the file fails whole anyway
      finished = true;
      carry = 0;
    }
    if (carry > 0) std::memcpy(next.bytes.get(), block.get() + used, size_t(carry));
    Buffer full{std::move(block), capacity, used};
    block = std::move(next.bytes);
    capacity = next.capacity;
    have = carry;
    used = 0;
    std::lock_guard<std::mutex> lock(mutex);
    ++handed;
    queue[(head + queued++) % ThreadedBlocks] = std::move(full);
    ++posted;
    to_caller.notify_one();
    return true;
  }

  void Work() {
    while (!finished) {
      Fill();
      if (used > 0 && !Hand()) {
        status = OutOfMemory;  // given up: nobody reads the status
        break;
      }
    }
    CheckRest();
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    ++posted;
    to_caller.notify_one();
  }

  // On the caller's thread: the buffers up front and the worker; false
  // (and nothing changed) when either cannot be had.
  bool StartWorker() {
    Buffer buffers[ThreadedBlocks - 1];
    for (Buffer& b : buffers)
      if (!Grow(b.bytes, b.capacity, 0, ThreadedBlockSize)) return false;
    if (!Grow(block, capacity, 0, ThreadedBlockSize)) return false;
    for (Buffer& b : buffers) spare[spares++] = std::move(b);
    threaded = true;
    try {
      worker = std::thread([this] { Work(); });
    } catch (...) {  // bad_alloc or system_error: read on this thread
      threaded = false;
      spares = 0;
      return true;
    }
    return true;
  }

  // The caller's next block (the one before goes back to the worker);
  // false once the worker has handed over everything.
  bool Take(PackedChunkBlock& out) {
    std::unique_lock<std::mutex> lock(mutex);
    if (taken.bytes) {
      spare[spares++] = std::move(taken);
      to_worker.notify_one();
    }
    for (;;) {
      if (grow_asked) {
        grow_made = Grow(*grow_bytes, *grow_room, grow_keep, grow_to);
        grow_asked = false;
        to_worker.notify_one();
        continue;
      }
      if (queued > 0) {
        taken = std::move(queue[head]);
        head = (head + 1) % ThreadedBlocks;
        --queued;
        out = {taken.bytes.get(), taken.length};
        return true;
      }
      if (done) return false;
      unsigned before = posted.load();
      lock.unlock();
      auto until = std::chrono::steady_clock::now() + CallerSpin;
      while (posted.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      lock.lock();
      to_caller.wait(lock, [&] { return posted.load() != before; });
    }
  }

  void Join(bool giveUp) {
    if (!worker.joinable()) return;
    if (giveUp) {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      to_worker.notify_all();
    } else {
      PackedChunkBlock rest;
      while (Take(rest)) {
      }
    }
    worker.join();
  }

  ~State() { Join(true); }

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
      int64_t room = capacity;
      if (threaded) {
        // The first blocks and the last are handed over small: the caller
        // waits less for the first, and has less to read after the last.
        room = std::min({capacity, FirstThreadedBlock << std::min(handed, 8), std::max(FirstThreadedBlock, left / 4)});
        if (have >= ChunkHeaderSize) room = std::max(room, int64_t(RawChunkSize(block.get())));
      }
      int64_t n = room - have < rest ? room - have : rest;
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
    while (unpacker->Remaining > 0 && status == Sound && !stop)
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
  if (!s.finished && s.image_length >= ThreadedImage) s.StartWorker();
  return true;
}

int64_t PackedChunkStream::ImageLength() const { return state ? state->image_length : 0; }

bool PackedChunkStream::Next(PackedChunkBlock& block) {
  if (state && state->worker.joinable()) return state->Take(block);
  if (!state || state->finished) return false;
  state->Fill();
  block = {state->block.get(), state->used};
  return state->used > 0;
}

PackedChunkStream::Status PackedChunkStream::Finish() {
  if (!state) return OutOfMemory;
  State& s = *state;
  if (s.worker.joinable()) {
    s.Join(false);
    return s.status;
  }
  while (!s.finished) s.Fill();
  s.CheckRest();
  return s.status;
}
