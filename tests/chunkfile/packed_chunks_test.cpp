// The stream of a packed image's top-level chunks, taken a block at a time.
#include "chunkfile/packed_chunks.h"

#include <gtest/gtest.h>

#include <string>

#include "chunkfile/chunk.h"
#include "support/lof_builder.h"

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

}  // namespace
