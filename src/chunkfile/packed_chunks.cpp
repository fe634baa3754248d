#include "chunkfile/packed_chunks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>

#include "chunkfile/chunk.h"
#include "win95/huffman.h"

namespace {

// A block holds the top-level chunks that fit; a chunk larger than that gets
// a block of its own size. A short image takes a block and a window of its
// own length at most.
constexpr int64_t BlockSize = int64_t(1) << 16;

// A file's packed bytes are read a window at a time, the window a part of
// the unpacked image's length within these bounds: each read (a system
// call, and the window's slide) costs more than the window's memory beside
// the tree, which takes more than the image.
constexpr int64_t InputWindow = int64_t(1) << 19;
constexpr int64_t MinInputWindow = int64_t(1) << 14;
constexpr int64_t InputWindowShare = 16;

// An image this long or longer is unpacked on a worker thread while the
// caller reads the blocks already unpacked; a shorter one takes less time
// than the thread would save.
constexpr int64_t ThreadedImage = int64_t(256) << 10;
// There the blocks are larger, so handing one over costs little beside
// unpacking it; the worker fills one while the caller reads another and a
// third waits between them. A level of a few MiB takes blocks and a window
// of a small part of its length, which still hand over few enough.
constexpr int64_t ThreadedBlockSize = int64_t(1) << 17;
constexpr int64_t ThreadedBlockShare = 64;
constexpr int64_t FirstThreadedBlock = int64_t(1) << 14;
constexpr int ThreadedBlocks = 3;

// Either thread mostly waits less than a block's unpacking or reading for
// the other: it polls that long before it sleeps, as waking it would take
// longer than the wait.
constexpr auto Spin = std::chrono::microseconds(100);

// Whether this thread may run on more than one core: on one the worker
// could only take turns with the reader, each block handed over costing
// two switches.
bool SeveralCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return true;
  return CPU_COUNT(&set) > 1;
}

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

struct Buffer {
  std::unique_ptr<char[]> bytes;
  int64_t capacity = 0;
  int64_t length = 0;  // of whole chunks
};

// A thread kept parked between files to unpack them: starting a thread
// takes about as long as unpacking a small level's first blocks, and a
// game loads many files. One stream at a time has it; a stream started
// meanwhile on another thread starts a thread of its own.
class ParkedThread {
 public:
  // Runs job(arg) on the parked thread, started the first time; false when
  // it is busy or cannot be started. The job must signal its own end.
  static bool Run(void (*job)(void*), void* arg) {
    std::call_once(made, [] {
      // The thread is never joined: a parked thread holds nothing, and an
      // exit from anywhere ends it. A child process has no thread of it.
      instance = new (std::nothrow) ParkedThread;
      pthread_atfork(nullptr, nullptr, [] { instance = nullptr; });
    });
    ParkedThread* p = instance;
    if (!p) return false;
    std::lock_guard<std::mutex> lock(p->mutex);
    if (p->job) return false;
    if (!p->started) {
      try {
        std::thread(&ParkedThread::Loop, p).detach();
      } catch (...) {  // bad_alloc or system_error
        return false;
      }
      p->started = true;
    }
    p->job = job;
    p->arg = arg;
    p->wake.notify_one();
    return true;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return job != nullptr; });
      void (*run)(void*) = job;
      void* on = arg;
      lock.unlock();
      run(on);
      lock.lock();
      job = nullptr;
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  void (*job)(void*) = nullptr;  // given and not yet ended
  void* arg = nullptr;
  bool started = false;
  static inline std::once_flag made;
  static inline ParkedThread* instance = nullptr;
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
    return on_worker ? Request(block, capacity, have, n) : Grow(block, capacity, have, n);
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
  // The stream is unpacked (and the file read) by one thread at a time,
  // the one that holds it (`unpacking`): mostly the worker, but the caller
  // when it has no block to read and the worker is not unpacking, as while
  // the worker starts or waits for a core. The holder fills the block, then
  // swaps it for a free buffer, queueing the whole chunks for the caller.
  // The worker allocates and frees nothing itself: a buffer too small for
  // one chunk is grown by the caller's thread while the worker waits, so
  // running out of memory is met where the read's other allocations are.
  std::thread worker;       // when the parked thread was busy
  bool working = false;     // the worker runs Work (under the lock)
  bool threaded = false;   // blocks go through the queue
  bool on_worker = false;  // the worker holds the stream (read by the holder only)
  std::mutex mutex;
  std::condition_variable to_worker, to_caller;
  std::atomic<bool> stop{false};  // the caller gives up: the worker ends soon
  bool unpacking = false;         // a thread holds the stream
  bool done = false;              // the stream is finished and checked; status is final
  std::atomic<unsigned> posted{0};  // counts what the worker gave the caller to do
  std::atomic<unsigned> given{0};   // counts what the caller gave the worker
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

  // Both under the lock: the other side's counter moves and, when it
  // sleeps, it wakes.
  void ToCaller() {
    ++posted;
    to_caller.notify_one();
  }
  void ToWorker() {
    ++given;
    to_worker.notify_one();
  }

  // Waits (the lock held on entry and on return) until ready holds. The
  // other side mostly answers sooner than waking this one would take: the
  // counter it moves is polled for a while before this one sleeps. Polling
  // yields, so that on a busy machine the other side may have the core.
  template <class Ready>
  static void Await(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                    const std::atomic<unsigned>& counter, Ready ready) {
    while (!ready()) {
      unsigned before = counter.load();
      lock.unlock();
      auto until = std::chrono::steady_clock::now() + Spin;
      while (counter.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      lock.lock();
      wake.wait(lock, [&] { return counter.load() != before; });
    }
  }

  bool Request(std::unique_ptr<char[]>& bytes, int64_t& room, int64_t keep, int64_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    grow_bytes = &bytes;
    grow_room = &room;
    grow_keep = keep;
    grow_to = n;
    grow_asked = true;
    ToCaller();
    to_worker.wait(lock, [&] { return !grow_asked || stop; });
    return !grow_asked && grow_made;
  }

  // Queues the block's whole chunks and carries the start of the next
  // chunk into a free buffer, which becomes the block; false when the
  // caller gave up. The holder of the stream always finds a free buffer
  // once the caller has given its block back.
  bool Hand() {
    Buffer next;
    {
      std::unique_lock<std::mutex> lock(mutex);
      Await(lock, to_worker, given, [&] { return spares > 0 || stop; });
      if (stop) return false;
      next = std::move(spare[--spares]);
    }
    int64_t carry = finished ? 0 : have - used;
    if (carry > next.capacity && !(on_worker ? Request(next.bytes, next.capacity, 0, carry)
                                             : Grow(next.bytes, next.capacity, 0, carry))) {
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
    return true;
  }

  // Fills and queues the next block while holding the stream, which it
  // then lets go of (lock held on entry and on return); when the stream
  // ends it is checked to its end here.
  void Step(std::unique_lock<std::mutex>& lock) {
    unpacking = true;
    lock.unlock();
    Fill();
    if (used > 0 && !Hand()) {
      status = OutOfMemory;  // given up: nobody reads the status
      finished = true;
    }
    if (finished) CheckRest();
    lock.lock();
    unpacking = false;
    done = finished;
    ToCaller();
    ToWorker();
  }

  // Ends by saying so under the lock, and touches nothing after: the
  // caller may then free the state.
  void Work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      Await(lock, to_worker, given, [&] { return stop || done || (!unpacking && spares > 0); });
      if (stop || done) break;
      on_worker = true;
      Step(lock);
      on_worker = false;
    }
    working = false;
    ToCaller();
  }
  static void RunWork(void* state) { static_cast<State*>(state)->Work(); }

  // On the caller's thread: the buffers up front and the worker; false
  // (and nothing changed) when the buffers cannot be had. The block is
  // already made, of the size the others take.
  bool StartWorker() {
    Buffer buffers[ThreadedBlocks - 1];
    for (Buffer& b : buffers)
      if (!Grow(b.bytes, b.capacity, 0, capacity)) return false;
    for (Buffer& b : buffers) spare[spares++] = std::move(b);
    threaded = true;
    working = true;
    if (ParkedThread::Run(RunWork, this)) return true;
    try {
      worker = std::thread(RunWork, this);
    } catch (...) {  // bad_alloc or system_error: the caller unpacks every block itself
      working = false;
    }
    return true;
  }

  // The caller's next block (the one before goes back to be filled again);
  // false once every block was handed over.
  bool Take(PackedChunkBlock& out) {
    std::unique_lock<std::mutex> lock(mutex);
    if (taken.bytes) {
      spare[spares++] = std::move(taken);
      ToWorker();
    }
    for (;;) {
      if (grow_asked) {
        grow_made = Grow(*grow_bytes, *grow_room, grow_keep, grow_to);
        grow_asked = false;
        ToWorker();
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
      if (!unpacking) {
        // Rather than wait for the worker, unpack the next block here.
        Step(lock);
        continue;
      }
      Await(lock, to_caller, posted, [&] { return before != posted.load(); });
    }
  }

  // The rest of the stream unpacked and checked (or, giving up, left), and
  // the worker ended.
  void Join(bool giveUp) {
    if (giveUp) {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      ++given;
      to_worker.notify_all();
    } else {
      PackedChunkBlock rest;
      while (Take(rest)) {
      }
    }
    std::unique_lock<std::mutex> lock(mutex);
    Await(lock, to_caller, posted, [&] { return !working; });
    lock.unlock();
    if (worker.joinable()) worker.join();
  }

  ~State() {
    if (threaded) Join(true);
  }

  // Reading from a file: the window and the stream bytes not yet read into it.
  FILE* file = nullptr;
  std::unique_ptr<uint8_t[]> input;
  int64_t input_capacity = 0;
  int64_t stream_left = 0;

  // Slides the unused rest of the window to its front and reads behind it.
  bool Feed() {
    const uint8_t* next = unpacker->Next;
    int64_t rest = unpacker->StreamEnd - next;
    if (rest > 0) std::memmove(input.get(), next, size_t(rest));
    int64_t want = input_capacity - rest < stream_left ? input_capacity - rest : stream_left;
    if (std::fread(input.get() + rest, 1, size_t(want), file) != size_t(want)) return false;
    stream_left -= want;
    HuffmanUnpack_Input(unpacker.get(), input.get(), size_t(rest + want));
    return true;
  }

  // The bytes the bits left in the window surely hold (a code takes at
  // most HuffmanMaxCodeLength bits).
  int64_t SurelyInWindow() const { return (unpacker->StreamEnd - unpacker->Next) * 8 / HuffmanMaxCodeLength; }

  bool Unpack(char* to, int64_t n) {
    while (n > 0) {
      int64_t k = n;
      if (stream_left > 0) {
        // The window is read again only once half of it is used, so little
        // is slid and each read is long.
        if (SurelyInWindow() < n && (unpacker->StreamEnd - unpacker->Next) * 2 <= input_capacity && !Feed()) {
          status = ReadFailed;
          return false;
        }
        if (stream_left > 0) k = std::min(n, SurelyInWindow());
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
  if (!s.unpacker) {
    s.status = OutOfMemory;
    return false;
  }
  bool begun = file ? HuffmanUnpack_BeginHeader(s.unpacker.get(), image, size_t(length))
                    : HuffmanUnpack_Begin(s.unpacker.get(), image, size_t(length));
  if (begun && file) {
    s.file = file;
    s.stream_left = int64_t(s.unpacker->StreamSize);
    const int64_t window = Clamp(int64_t(s.unpacker->Length / InputWindowShare), MinInputWindow, InputWindow);
    s.input_capacity = std::min(s.stream_left, window);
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
  bool threaded = !s.finished && s.image_length >= ThreadedImage && SeveralCores();
  if (!s.Reserve(threaded ? Clamp(s.image_length / ThreadedBlockShare, FirstThreadedBlock, ThreadedBlockSize)
                          : Clamp(s.left, ChunkHeaderSize, BlockSize))) {
    s.status = OutOfMemory;
    return false;
  }
  if (threaded) s.StartWorker();
  return true;
}

int64_t PackedChunkStream::ImageLength() const { return state ? state->image_length : 0; }

bool PackedChunkStream::Next(PackedChunkBlock& block) {
  if (state && state->threaded) return state->Take(block);
  if (!state || state->finished) return false;
  state->Fill();
  block = {state->block.get(), state->used};
  return state->used > 0;
}

PackedChunkStream::Status PackedChunkStream::Finish() {
  if (!state) return OutOfMemory;
  State& s = *state;
  if (s.threaded) {
    s.Join(false);
    return s.status;
  }
  while (!s.finished) s.Fill();
  s.CheckRest();
  return s.status;
}
