// The mesh's compact array: where its storage comes from (the arena of a
// file being read, else the heap) and that copies, moves and growth keep an
// array that may outlive a file off that file's arena; and the vector
// operations the engine uses, with items that alias the array's own.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/mesh_array.h"
#include "win95/arena.h"

namespace {

static_assert(sizeof(MeshArray<int>) == 16);

std::vector<std::string> Items(const MeshArray<std::string>& a) { return {a.begin(), a.end()}; }

TEST(MeshArray, StorageIsTheReadingArenaOnlyWhileNothingCanOutliveIt) {
  MemoryArena arena(1024, 1 << 20);
  MeshArray<int> outside;  // made outside a read: the heap even when filled during one
  MeshArray<int> made, target, stolen;
  {
    ChunkArenaScope scope(&arena);
    MeshArray<int> read;
    read.resize(4);
    EXPECT_TRUE(arena.Holds(read.data()));
    outside.resize(4);
    EXPECT_FALSE(arena.Holds(outside.data()));
    // A copy takes the heap; a move into a heap array copies its items there.
    MeshArray<int> copy(read);
    EXPECT_FALSE(arena.Holds(copy.data()));
    read[0] = 7;
    target = std::move(read);
    EXPECT_FALSE(arena.Holds(target.data()));
    EXPECT_EQ(target[0], 7);
    // A move into an array made during the read takes the storage itself.
    MeshArray<int> also;
    also.resize(2);
    const int* storage = also.data();
    MeshArray<int> into;
    into = std::move(also);
    EXPECT_EQ(into.data(), storage);
    // Growing past its storage moves an arena array to the heap.
    into.resize(1000);
    EXPECT_FALSE(arena.Holds(into.data()));
    stolen = std::move(into);  // heap storage: taken as it is
    // Grown for overwriting, the same: the arena first, then the heap, the
    // items held so far kept.
    MeshArray<int> filled;
    filled.resize_for_overwrite(3);
    EXPECT_TRUE(arena.Holds(filled.data()));
    filled[0] = 5;
    filled.resize_for_overwrite(1000);
    EXPECT_FALSE(arena.Holds(filled.data()));
    EXPECT_EQ(filled[0], 5);
    EXPECT_EQ(filled.size(), 1000u);
  }
  made.push_back(1);
  EXPECT_FALSE(arena.Holds(made.data()));
  EXPECT_EQ(stolen.size(), 1000u);
}

TEST(MeshArray, ItemsOfTheArrayItselfSurviveItsGrowth) {
  const std::string longer(40, 'x');  // past the short-string buffer, so a dangling read shows
  MeshArray<std::string> a{longer, "second"};
  ASSERT_EQ(a.capacity(), 2u);
  a.push_back(a[0]);  // grows while copying its own first item
  a.resize(5, a[1]);
  a.insert(a.begin() + 1, a.begin() + 3, a.end());
  EXPECT_EQ(Items(a), (std::vector<std::string>{longer, "second", "second", "second", longer, "second", "second"}));
  a.assign(a.begin() + 4, a.end());
  a.erase(a.begin() + 1, a.begin() + 2);
  EXPECT_EQ(Items(a), (std::vector<std::string>{longer, "second"}));
  const MeshArray<std::string>& same = a;
  a = same;
  EXPECT_EQ(Items(a), (std::vector<std::string>{longer, "second"}));
  a.assign(3, a[0]);
  EXPECT_EQ(Items(a), (std::vector<std::string>(3, longer)));
}

TEST(MeshArray, MoreThanItsCountHoldsIsRefusedAndChangesNothing) {
  MeshArray<int> a{1, 2};
  EXPECT_THROW(a.resize(MeshArray<int>::MaxSize + 1), std::bad_alloc);
  EXPECT_THROW(a.reserve(size_t(1) << 40), std::bad_alloc);
  EXPECT_THROW(a.resize_for_overwrite(MeshArray<int>::MaxSize + 1), std::bad_alloc);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 2);
}

}  // namespace
