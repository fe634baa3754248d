// The stream of a packed image's top-level chunks, taken a block at a time.
#include "chunkfile/packed_chunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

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

}  // namespace
