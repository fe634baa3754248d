// Zeroed allocation and the level pool.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include <set>

#include "win95/arena.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

// An allocation that cannot be had answers null here, as the C library's
// does, instead of the sanitizer ending the run: AllocMem's failure path is
// under test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Blocks of assorted sizes and alignments, some larger than a piece, each
// filled with its own byte: an overlap or a block freed early shows as a
// wrong byte (or a sanitizer report).
TEST(Arena, BlocksAreAlignedDistinctAndLastUntilTheArenaGoes) {
  MemoryArena arena(256, 4096);
  struct Block {
    unsigned char* p;
    size_t n;
  };
  std::vector<Block> blocks;
  const size_t sizes[] = {1, 7, 16, 100, 1000, 1024, 3000, 5000, 0};
  const size_t aligns[] = {1, 4, 8, 16, 64, 4096};
  for (int i = 0; i < 300; ++i) {
    size_t n = sizes[i % 9], align = aligns[i % 6];
    auto* p = static_cast<unsigned char*>(arena.Allocate(n, align));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << i;
    std::memset(p, i & 0xFF, n);
    blocks.push_back({p, n});
  }
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t k = 0; k < blocks[i].n; ++k) ASSERT_EQ(blocks[i].p[k], i & 0xFF) << i;
  EXPECT_GE(arena.Reserved(), size_t(300 * 1300));
}

TEST(Arena, ARequestTheHeapRefusesAnswersNullAndTheArenaGoesOn) {
  MemoryArena arena;
  EXPECT_EQ(arena.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(arena.Allocate(SIZE_MAX / 2 - 100), nullptr);
  void* p = arena.Allocate(32);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 32);
}

TEST(Memory, AllocMemFailurePrintsItsMessageAndAnswersNull) {
  testing::internal::CaptureStdout();
  void* p = AllocMem(SIZE_MAX);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR in AllocMem\n");
  EXPECT_EQ(p, nullptr);
}

TEST(Memory, AllocMemOfZeroGivesOneZeroedByte) {
  unsigned char* p = (unsigned char*)AllocMem(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  p[0] = 1;  // writable (an overrun would be reported by the sanitizer)
  FreeMem(p);
  FreeMem(nullptr);
}

TEST(Memory, AllocMemBlocksAreZeroed) {
  unsigned char* p = (unsigned char*)AllocMem(4096);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; i++) ASSERT_EQ(p[i], 0) << i;
  FreeMem(p);
}

// Blocks from address space that is only backed once touched, so 64 of them cost nothing.
std::set<void*> Live;
int Frees;
bool FailNext;
void* MapBlock(size_t size) {
  if (FailNext) {
    FailNext = false;
    return nullptr;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  Live.insert(p);
  return p;
}
void UnmapBlock(void* p) {
  EXPECT_EQ(Live.erase(p), 1u);
  Frees++;
  munmap(p, LevelPoolBlockSize);
}

class LevelPool : public ::testing::Test {
 protected:
  void SetUp() override {
    Live.clear();
    Frees = 0;
    FailNext = false;
    LevelPool_SetBlockAllocator(MapBlock, UnmapBlock);
  }
  void TearDown() override {
    LevelPool_FreeAll();
    EXPECT_TRUE(Live.empty());
    LevelPool_SetBlockAllocator(nullptr, nullptr);
  }
  static intptr_t Gap(void* a, void* b) { return (char*)b - (char*)a; }
};

TEST_F(LevelPool, RequestsAreRoundedToEightBytes) {
  struct Case {
    size_t first, second;
    intptr_t gap;  // from the first answer to the second
  };
  for (const Case& c : {Case{1, 1, 8}, Case{3, 5, 8}, Case{8, 1, 8}, Case{9, 1, 16}, Case{17, 0, 24}}) {
    void* a = LevelPool_Alloc(c.first);
    void* b = LevelPool_Alloc(c.second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Gap(a, b), c.gap) << c.first << " then " << c.second;
    EXPECT_EQ((uintptr_t)a % 8, 0u);
    LevelPool_FreeAll();
  }
}

TEST_F(LevelPool, ZeroBytesAnswerTheCurrentPosition) {
  EXPECT_EQ(LevelPool_Alloc(0), nullptr);  // empty pool: no block taken
  EXPECT_TRUE(Live.empty());
  void* a = LevelPool_Alloc(4);
  void* b = LevelPool_Alloc(0);
  void* c = LevelPool_Alloc(8);
  EXPECT_EQ(Gap(a, b), 8);
  EXPECT_EQ(b, c);  // zero did not advance
}

TEST_F(LevelPool, BlockBoundaries) {
  ASSERT_NE(LevelPool_Alloc(16), nullptr);
  EXPECT_EQ(LevelPool_Alloc(LevelPoolBlockSize + 1), nullptr);
  EXPECT_EQ(Live.size(), 1u);
  void* whole = LevelPool_Alloc(LevelPoolBlockSize);  // does not fit the rest: a fresh block
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(Live.size(), 2u);
  EXPECT_TRUE(Live.count(whole));
  void* next = LevelPool_Alloc(8);  // the full block has nothing left
  EXPECT_TRUE(Live.count(next));
  EXPECT_EQ(Live.size(), 3u);

  // Exactly filling a block leaves nothing, and the next byte starts a new one.
  LevelPool_FreeAll();
  void* x = LevelPool_Alloc(LevelPoolBlockSize - 8);
  void* y = LevelPool_Alloc(8);
  EXPECT_EQ(Gap(x, y), (intptr_t)LevelPoolBlockSize - 8);
  EXPECT_EQ(Live.size(), 1u);
  EXPECT_TRUE(Live.count(LevelPool_Alloc(1)));
  EXPECT_EQ(Live.size(), 2u);
}

TEST_F(LevelPool, SixtyFourBlocksAtMostThenFreedAllAtOnce) {
  for (int i = 0; i < LevelPoolMaxBlocks; i++) ASSERT_NE(LevelPool_Alloc(LevelPoolBlockSize - 8), nullptr) << i;
  EXPECT_EQ(Live.size(), 64u);
  void* last = LevelPool_Alloc(8);  // still fits the last block
  EXPECT_NE(last, nullptr);
  EXPECT_EQ(LevelPool_Alloc(8), nullptr);
  EXPECT_EQ(LevelPool_Alloc(LevelPoolBlockSize), nullptr);
  EXPECT_EQ(Live.size(), 64u);
  LevelPool_FreeAll();
  EXPECT_EQ(Frees, 64);
  EXPECT_TRUE(Live.empty());
  EXPECT_NE(LevelPool_Alloc(8), nullptr);  // usable again
}

TEST_F(LevelPool, AFailedBlockCostsItsSlotButTheCurrentBlockStaysUsable) {
  void* a = LevelPool_Alloc(LevelPoolBlockSize - 64);
  FailNext = true;
  EXPECT_EQ(LevelPool_Alloc(128), nullptr);
  void* b = LevelPool_Alloc(64);
  EXPECT_EQ(Gap(a, b), (intptr_t)LevelPoolBlockSize - 64);
  for (int i = 2; i < LevelPoolMaxBlocks; i++) ASSERT_NE(LevelPool_Alloc(LevelPoolBlockSize), nullptr) << i;
  EXPECT_EQ(LevelPool_Alloc(LevelPoolBlockSize), nullptr);  // 63 real blocks and the failed slot
  EXPECT_EQ(Live.size(), 63u);
  LevelPool_FreeAll();
  EXPECT_EQ(Frees, 63);
}

TEST(LevelPoolHeap, FreshMemoryIsZeroed) {
  unsigned char* p = (unsigned char*)LevelPool_Alloc(256);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 256; i++) ASSERT_EQ(p[i], 0);
  LevelPool_FreeAll();
}

// The heap hands a freed block back dirty; every request of the next level
// still reads as zeros, up to its rounded size.
TEST(LevelPoolHeap, RequestsAfterAFreedLevelAreZeroed) {
  for (int level = 0; level < 3; level++) {
    unsigned char* a = (unsigned char*)LevelPool_Alloc(13);
    unsigned char* b = (unsigned char*)LevelPool_Alloc(4096);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 16; i++) ASSERT_EQ(a[i], 0) << level << " " << i;
    for (int i = 0; i < 4096; i++) ASSERT_EQ(b[i], 0) << level << " " << i;
    std::memset(a, 0xAB, 16);
    std::memset(b, 0xCD, 4096);
    LevelPool_FreeAll();
  }
}

}  // namespace
