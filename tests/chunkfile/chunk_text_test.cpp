// A chunk's compact text: where its characters live (the arena of a file
// being read, else the heap, and nowhere when empty) and assignment from
// texts that alias its own characters.
#include <gtest/gtest.h>

#include <string>

#include "chunkfile/chunk.h"
#include "chunkfile/chunk_text.h"
#include "win95/arena.h"

namespace {

static_assert(sizeof(ChunkText) == 16);

TEST(ChunkText, CharactersTakeTheReadingArenaOnlyWhileNothingCanOutliveIt) {
  MemoryArena arena(1024, 1 << 20);
  ChunkText kept;
  {
    ChunkArenaScope scope(&arena);
    ChunkText empty = "";
    EXPECT_TRUE(empty.empty());
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(arena.Reserved(), 0u) << "an empty text takes no storage";

    ChunkText read = std::string("level\\ceiling.bmp");
    EXPECT_TRUE(arena.Holds(read.c_str()));
    EXPECT_EQ(read.size(), 17u);
    EXPECT_EQ(read, "level\\ceiling.bmp");
    ChunkText copy(read);
    EXPECT_FALSE(arena.Holds(copy.c_str()));
    kept = std::move(read);  // made outside the read: its characters go to the heap
    EXPECT_FALSE(arena.Holds(kept.c_str()));
  }
  EXPECT_EQ(kept, "level\\ceiling.bmp");
  kept = "a longer text than the one it held";
  EXPECT_FALSE(arena.Holds(kept.c_str()));
  EXPECT_EQ(kept.view(), "a longer text than the one it held");
}

TEST(ChunkText, AssignmentFromItsOwnCharacters) {
  ChunkText t = "abcdefgh";
  t = t.c_str() + 3;  // shorter, from its own storage
  EXPECT_EQ(t, "defgh");
  t.assign(t.c_str() + 1, 2);
  EXPECT_EQ(t, "ef");
  EXPECT_STREQ(t.c_str(), "ef") << "terminated after the new end";
  const ChunkText& same = t;
  t = same.view();
  EXPECT_EQ(t, "ef");
  t = "";
  EXPECT_TRUE(t.empty());
  EXPECT_STREQ(t.c_str(), "");
}

}  // namespace
