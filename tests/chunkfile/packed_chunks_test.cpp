// The stream of a packed image's top-level chunks, taken a block at a time.
#include "chunkfile/packed_chunks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alloc_watch.h"
#include "chunkfile/chunk.h"
#include "support/lof_builder.h"
#include "win95/huffman.h"

using namespace lofb;

namespace {

// Chunks of 1000 bytes, enough of them to be unpacked on a second thread.
std::string ManyChunks(int n) {
  std::string chunks;
  for (int i = 0; i < n; ++i) chunks += Ck("RAWTHING", std::string(988, char('a' + i % 26)));
  return Plain(chunks);
}

// The caller may stop taking blocks at any point, or never start: the
// stream (and whatever unpacks for it) ends with it. Blocks taken hold
// whole chunks, in the image's order.
TEST(PackedChunkStream, StopsWhereverTheCallerLeavesIt) {
  const std::string plain = ManyChunks(2000);
  const std::string packed = Packed(plain);
  for (int taken : {0, 1, 3, 1000}) {
    PackedChunkStream stream;
    ASSERT_TRUE(stream.Begin(packed.data(), int64_t(packed.size())));
    EXPECT_EQ(stream.ImageLength(), int64_t(plain.size()));
    std::string read;
    PackedChunkBlock block;
    for (int i = 0; i < taken && stream.Next(block); ++i) {
      ASSERT_EQ(block.length % 1000, 0) << taken;
      read.append(block.bytes, size_t(block.length));
    }
    EXPECT_EQ(read, plain.substr(12, read.size())) << taken;
  }
  // Finish without taking any: the rest is unpacked and checked.
  PackedChunkStream stream;
  ASSERT_TRUE(stream.Begin(packed.data(), int64_t(packed.size())));
  EXPECT_EQ(stream.Finish(), PackedChunkStream::Sound);
  PackedChunkBlock block;
  EXPECT_FALSE(stream.Next(block));
}

// What the stream holds besides the unpacker's tables is sized from the
// image: a level of a few MiB, unpacked on a second thread, and a short one
// take buffers of a small part of their length, read from a file or from
// memory, and still hand out every chunk in order.
TEST(PackedChunkStream, BuffersAreASmallPartOfTheImage) {
  struct Case {
    int chunks;
    size_t allowed;  // beyond the unpacker
  } cases[] = {{1600, 1600000 / 8}, {20, 2 * 20000}};
  for (const Case& c : cases) {
    const std::string plain = ManyChunks(c.chunks);
    const std::string packed = Packed(plain);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(packed.data(), 1, packed.size(), file.get()), packed.size());
    for (bool fromFile : {false, true}) {
      std::rewind(file.get());
      std::string read;
      read.reserve(plain.size());
      size_t peak;
      {
        kez_test::AllocationWatch watch;
        PackedChunkStream stream;
        ASSERT_TRUE(fromFile ? stream.Begin(file.get(), int64_t(packed.size()))
                             : stream.Begin(packed.data(), int64_t(packed.size())));
        PackedChunkBlock block;
        while (stream.Next(block)) read.append(block.bytes, size_t(block.length));
        EXPECT_EQ(stream.Finish(), PackedChunkStream::Sound);
        peak = watch.Peak();
      }
      EXPECT_EQ(read, plain.substr(12)) << c.chunks << " " << fromFile;
      if (kez_test::AllocationWatch::Available()) {
        EXPECT_LT(peak, sizeof(HuffmanUnpacker) + c.allowed) << c.chunks << " " << fromFile;
      }
    }
  }
}

// Every block of the image, in order, then the status.
std::string ReadAll(PackedChunkStream& stream, PackedChunkStream::Status& status) {
  std::string read;
  PackedChunkBlock block;
  while (stream.Next(block)) read.append(block.bytes, size_t(block.length));
  status = stream.Finish();
  return read;
}

// One thread unpacks for one stream at a time and is kept between them;
// streams that overlap, on one thread or on several, and streams begun
// right after one ends all read whole.
TEST(PackedChunkStream, StreamsAtOnceEachReadWhole) {
  const std::string plain = ManyChunks(400);
  const std::string packed = Packed(plain);
  auto readOne = [&] {
    PackedChunkStream stream;
    PackedChunkStream::Status status = PackedChunkStream::BrokenStream;
    std::string read;
    if (stream.Begin(packed.data(), int64_t(packed.size()))) read = ReadAll(stream, status);
    return read == plain.substr(12) && status == PackedChunkStream::Sound;
  };
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(readOne()) << i;

  // Two on one thread, the second begun while the first is under way.
  PackedChunkStream first, second;
  ASSERT_TRUE(first.Begin(packed.data(), int64_t(packed.size())));
  PackedChunkBlock block;
  ASSERT_TRUE(first.Next(block));
  std::string firstRead(block.bytes, size_t(block.length));
  ASSERT_TRUE(second.Begin(packed.data(), int64_t(packed.size())));
  PackedChunkStream::Status firstStatus, secondStatus;
  EXPECT_EQ(ReadAll(second, secondStatus), plain.substr(12));
  firstRead += ReadAll(first, firstStatus);
  EXPECT_EQ(firstRead, plain.substr(12));
  EXPECT_EQ(firstStatus, PackedChunkStream::Sound);
  EXPECT_EQ(secondStatus, PackedChunkStream::Sound);

  // Several threads at once.
  std::vector<std::thread> threads;
  std::vector<char> whole(4, 0);
  for (size_t t = 0; t < whole.size(); ++t)
    threads.emplace_back([&, t] {
      bool all = true;
      for (int i = 0; i < 5; ++i) all = readOne() && all;
      whole[t] = all;
    });
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < whole.size(); ++t) EXPECT_TRUE(whole[t]) << t;
}

// A child process has only the thread that made it: its streams read
// whole there, with no thread left waiting on from the parent.
TEST(PackedChunkStream, AChildProcessUnpacksWithoutTheParentsThread) {
  const std::string plain = ManyChunks(400);
  const std::string packed = Packed(plain);
  {
    PackedChunkStream stream;
    ASSERT_TRUE(stream.Begin(packed.data(), int64_t(packed.size())));
    PackedChunkStream::Status status;
    ASSERT_EQ(ReadAll(stream, status), plain.substr(12));
  }
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(10);  // a stream waiting on a thread that is not there ends the child
    bool whole = true;
    for (int i = 0; i < 3; ++i) {
      PackedChunkStream stream;
      PackedChunkStream::Status status = PackedChunkStream::BrokenStream;
      whole = stream.Begin(packed.data(), int64_t(packed.size())) && ReadAll(stream, status) == plain.substr(12) &&
              status == PackedChunkStream::Sound && whole;
    }
    _exit(whole ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
