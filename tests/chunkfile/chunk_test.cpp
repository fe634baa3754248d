// The chunk core: tree building, raw chunks, the child loop on malformed
// sizes, lookups and the creator registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {

// A test container class and a leaf that counts its creations.
class Test_Box : public Chunk_With_Children {
 public:
  explicit Test_Box(Chunk_With_Children* parent) : Chunk_With_Children(parent, "TSTBOXA") {}
};
class Test_Other_Box : public Chunk_With_Children {
 public:
  explicit Test_Other_Box(Chunk_With_Children* parent) : Chunk_With_Children(parent, "TSTBOXB") {}
};

int LeafCreations = 0;
Chunk* CreateTestLeaf(Chunk_With_Children* parent, const char* raw) {
  ++LeafCreations;
  return MakeRawChunk(parent, raw);
}

struct TestRegistrations {
  TestRegistrations() {
    RegisterAllChunkCreators();
    RegisterChunkCreator("TSTBOXA", nullptr, CreateContainerFromData<Test_Box>);
    RegisterChunkCreator("TSTBOXB", nullptr, CreateContainerFromData<Test_Other_Box>);
    RegisterChunkCreator("TSTLEAF", "TSTBOXA", CreateTestLeaf);
  }
};

void EnsureRegistered() { static TestRegistrations once; }

TEST(ChunkRegistry, BucketsOfTheRegistryHash) {
  struct Case {
    const char* id;
    uint32_t bucket;
  } cases[] = {{"SHPHEAD1", 10}, {"MODZONE", 50}, {"OBJHEAD1", 23}};
  for (const Case& c : cases) {
    LofRegEntry e{};
    ChunkIdWords(c.id, e.id_lo, e.id_hi);
    EXPECT_EQ(HashFunction(e) & 63, c.bucket) << c.id;
  }
  LofRegEntry e{};
  ChunkIdWords("SHPHEAD1", e.id_lo, e.id_hi);
  EXPECT_EQ(e.id_lo, 0x48504853u);
  EXPECT_EQ(e.id_hi, 0x31444145u);
  EXPECT_EQ(HashFunction(e), 0x7E31F98Au);
  ChunkIdWords("MODZONE", e.id_lo, e.id_hi);
  EXPECT_EQ(e.id_lo, 0x5A444F4Du);
  EXPECT_EQ(e.id_hi, 0x00454E4Fu);
}

TEST(ChunkRegistry, LibraryClassesAreRegistered) {
  EnsureRegistered();
  for (const char* id : {"LOFFNAME", "LOFVERIN", "ULVENUMS", "ENUMHEAD", "BMPENUMS", "RSPRITES", "ASPRHEAD",
                         "ENDTHEAD", "DUMMYOBJ", "DUMOBJDT", "DUMOBJTX", "FRAGTYPE", "FRGTYPDC", "FRGTYPSC",
                         "FRGSOUND"})
    EXPECT_NE(FindChunkCreator(id, "ULVINFF2"), nullptr) << id;
  EXPECT_EQ(FindChunkCreator("CONSHAPE", "ULVINFF2"), nullptr);
}

TEST(ChunkRegistry, ParentRestrictedCreatorsMatchOnlyUnderTheirParent) {
  EnsureRegistered();
  std::string leaf = Ck("TSTLEAF", I32(7));
  std::string image = Plain(Ck("TSTBOXA", leaf) + Ck("TSTBOXB", leaf) + leaf);
  LeafCreations = 0;
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_EQ(LeafCreations, 1);  // only under TSTBOXA
  // Every form writes back unchanged.
  EXPECT_EQ(Written(f.get()), image);
  // A container whose identifier is empty takes any restricted creator.
  EXPECT_NE(FindChunkCreator("TSTLEAF", nullptr), nullptr);
  EXPECT_EQ(FindChunkCreator("TSTLEAF", "TSTBOXB"), nullptr);
}

TEST(ChunkRegistry, NewestRegistrationWins) {
  EnsureRegistered();
  ChunkCreator older = [](Chunk_With_Children* p, const char* raw) -> Chunk* { return MakeRawChunk(p, raw); };
  ChunkCreator newer = CreateTestLeaf;
  RegisterChunkCreator("TSTNEWST", nullptr, older);
  RegisterChunkCreator("TSTNEWST", nullptr, newer);
  EXPECT_EQ(FindChunkCreator("TSTNEWST", nullptr), newer);
}

// Reads remember the answers they were given; a registration made since
// answers the next read.
TEST(ChunkRegistry, ARegistrationAnswersTheNextReadOfAKindReadBefore) {
  EnsureRegistered();
  ChunkCreator raw = [](Chunk_With_Children* p, const char* r) -> Chunk* { return MakeRawChunk(p, r); };
  const std::string image = Plain(Ck("TSTLATE", I32(1)) + Ck("TSTBOXA", Ck("TSTLATE", "")));
  LeafCreations = 0;
  ASSERT_EQ(ReadLof(image)->error_code, 0);
  EXPECT_EQ(LeafCreations, 0);
  RegisterChunkCreator("TSTLATE", nullptr, CreateTestLeaf);
  ASSERT_EQ(ReadLof(image)->error_code, 0);
  EXPECT_EQ(LeafCreations, 2);
  RegisterChunkCreator("TSTLATE", "TSTBOXA", raw);
  ASSERT_EQ(ReadLof(image)->error_code, 0);
  EXPECT_EQ(LeafCreations, 3);  // only the one at the top
}

// One identifier registered for any parent and for one parent, in either
// order: under each parent the newest registration valid there answers.
TEST(ChunkRegistry, NewestValidRegistrationWinsAcrossParentRestrictions) {
  EnsureRegistered();
  ChunkCreator a = [](Chunk_With_Children* p, const char* raw) -> Chunk* { return MakeRawChunk(p, raw); };
  ChunkCreator b = CreateTestLeaf;
  ChunkCreator c = CreateContainerFromData<Test_Box>;
  RegisterChunkCreator("TSTMIXA", nullptr, a);  // any, then one parent, then any again
  RegisterChunkCreator("TSTMIXA", "TSTBOXA", b);
  RegisterChunkCreator("TSTMIXA", nullptr, c);
  RegisterChunkCreator("TSTMIXB", nullptr, a);  // any, then one parent
  RegisterChunkCreator("TSTMIXB", "TSTBOXA", b);
  RegisterChunkCreator("TSTMIXC", "TSTBOXA", b);  // parents only
  RegisterChunkCreator("TSTMIXC", "TSTBOXB", a);
  struct Case {
    const char* id;
    const char* parent;
    ChunkCreator want;
  } cases[] = {
      {"TSTMIXA", "TSTBOXA", c}, {"TSTMIXA", "TSTBOXB", c}, {"TSTMIXA", nullptr, c},
      {"TSTMIXB", "TSTBOXA", b}, {"TSTMIXB", "TSTBOXB", a}, {"TSTMIXB", nullptr, b},
      {"TSTMIXC", "TSTBOXA", b}, {"TSTMIXC", "TSTBOXB", a}, {"TSTMIXC", "ULVINFF2", nullptr},
      {"TSTMIXC", nullptr, a},   {"TSTMIXD", nullptr, nullptr},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FindChunkCreator(k.id, k.parent), k.want) << k.id << " under " << (k.parent ? k.parent : "none");
}

TEST(ChunkTree, RawChunksWriteBackUnchangedInPlace) {
  EnsureRegistered();
  std::string odd = std::string("AB\0CDEFG", 8) + I32(15) + "xyz";  // identifier bytes after a NUL; odd size
  std::string image = Plain(Ck("UNKNOWN1", "") +                                   // size 12
                            Ck("DUMMYOBJ", Ck("MYSTERY", I32(1) + I32(2)) +    // raw inside a typed container
                                                  Ck("DUMOBJTX", Text("note")) + odd) +
                            Ck("ZZZZZZZZ", std::string(40, '\x5A')));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_EQ(Written(f.get()), image);

  Chunk* first = f->children;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsRawChunk());
  EXPECT_EQ(static_cast<Miscellaneous_Chunk*>(first)->PayloadLength(), 0);
  auto* dummy = dynamic_cast<Chunk_With_Children*>(first->next);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->CountChildren("MYSTERY"), 1);
  EXPECT_EQ(dummy->FindChild("DUMOBJTX")->PreviousSibling(), dummy->FindChild("MYSTERY"));
  EXPECT_EQ(dummy->FindChild("DUMOBJTX")->GetRoot(), f.get());
}

TEST(ChunkTree, LookupsOnContainers) {
  EnsureRegistered();
  auto f = ReadLof(Plain(Ck("DUMMYOBJ", "") + Ck("AAA", "") + Ck("BBB", "") + Ck("AAA", I32(1))));
  ASSERT_EQ(f->error_code, 0);
  auto* empty = dynamic_cast<Chunk_With_Children*>(f->FindChild("DUMMYOBJ"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->chunk_size, 12);
  EXPECT_EQ(empty->FindChild("AAA"), nullptr);
  EXPECT_EQ(empty->CountChildren("AAA"), 0);

  List<Chunk*> list;
  list.AddTail(f.get());
  f->ListChildren("AAA", list);  // emptied first
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.At(0)->chunk_size, 12);
  EXPECT_EQ(list.At(1)->chunk_size, 16);
  EXPECT_EQ(f->CountChildren("BBB"), 1);
  EXPECT_EQ(f->FindChild("AAA"), list.At(0));
}

TEST(ChunkTree, DeletingAChildUnlinksIt) {
  EnsureRegistered();
  auto f = ReadLof(Plain(Ck("AAA", "") + Ck("BBB", "") + Ck("CCC", "")));
  ASSERT_EQ(f->error_code, 0);
  delete f->FindChild("BBB");
  EXPECT_EQ(Written(f.get()), Plain(Ck("AAA", "") + Ck("CCC", "")));
  delete f->FindChild("AAA");
  EXPECT_EQ(f->children->PreviousSibling(), nullptr);
  EXPECT_EQ(Written(f.get()), Plain(Ck("CCC", "")));
}

// A child that does not fit its container fails the file without looping;

// A tree read from a file lives in the file's arena; chunks made in memory
// afterwards come from the heap. Deleting either kind, one by one or with
// the tree, frees exactly the heap ones (the checked build reports a bad
// free or a leak otherwise).
// A leaf that says it is larger than the 32-bit size field holds.
class Test_Huge : public Chunk {
 public:
  Test_Huge(Chunk_With_Children* parent, int64_t size) : Chunk(parent, "TSTHUGE"), size(size) {}
  int64_t ComputeSize() override {
    chunk_size = StoredChunkSize(size);
    return size;
  }
  void FillBuffer(char*) override {}
  int64_t size;
};

// Sizes are kept 32-bit; a larger chunk or tree is refused when written,
// also at a size the field would wrap to zero.
TEST(ChunkTree, ChunksLargerThanTheSizeFieldAreNotWritten) {
  for (int64_t size : {int64_t(INT32_MAX) + 1, int64_t(1) << 32}) {
    Test_Box box(nullptr);
    new Test_Huge(&box, size);
    EXPECT_EQ(box.ComputeSize(), size + ChunkHeaderSize) << size;
    EXPECT_EQ(box.chunk_size, INT32_MAX) << size;
    EXPECT_EQ(box.MakeBuffer(), nullptr) << size;
    Test_Huge leaf(nullptr, size);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(leaf.WriteToFile(file), 0) << size;
    std::fclose(file);
  }
}

TEST(ChunkTree, ChunksFromTheArenaAndTheHeapMixInOneTree) {
  EnsureRegistered();
  auto f = ReadLof(Plain(Ck("TSTBOXA", Ck("TSTLEAF", I32(1))) + Ck("BBB", "")));
  ASSERT_EQ(f->error_code, 0);
  auto* read = dynamic_cast<Test_Box*>(f->FindChild("TSTBOXA"));
  ASSERT_NE(read, nullptr);
  auto* made = new Test_Other_Box(read);  // a heap container under an arena one
  new Test_Box(made);
  new Test_Box(f.get());
  delete f->FindChild("BBB");
  delete read->FindChild("TSTLEAF");
  EXPECT_EQ(Written(f.get()), Plain(Ck("TSTBOXA", Ck("TSTBOXB", Ck("TSTBOXA", ""))) + Ck("TSTBOXA", "")));
  delete made;
  delete f->children->next;
  EXPECT_EQ(Written(f.get()), Plain(Ck("TSTBOXA", "")));
  new Test_Box(read);  // goes with the tree
}
// the children before it stay, and the enclosing containers go on.
TEST(ChunkTree, MalformedChildSizesFailTheFile) {
  EnsureRegistered();
  struct Case {
    const char* name;
    int32_t size;
  } cases[] = {{"zero", 0}, {"negative", -12}, {"minus one", -1}, {"below header", 11}, {"overrun", 13},
               {"huge", 0x7FFFFFFF}};
  for (const Case& c : cases) {
    std::string bad = Id("BADSIZE") + I32(c.size);
    std::string inner = Ck("AAA", "") + bad;
    std::string image = Plain(Ck("DUMMYOBJ", inner) + Ck("CCC", ""));
    auto f = ReadLof(image);
    EXPECT_EQ(f->error_code, -2) << c.name;
    auto* box = dynamic_cast<Chunk_With_Children*>(f->FindChild("DUMMYOBJ"));
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_NE(box->FindChild("AAA"), nullptr) << c.name;
    EXPECT_EQ(box->FindChild("BADSIZE"), nullptr) << c.name;
    // The top-level loop stops after the chunk that failed.
    EXPECT_EQ(f->FindChild("CCC"), nullptr) << c.name;
  }
}

TEST(ChunkTree, ShortTailsFailWithoutReadingPastTheImage) {
  EnsureRegistered();
  for (int tail = 1; tail <= 11; ++tail) {
    std::string image = Plain(Ck("AAA", "") + std::string(size_t(tail), '\x7F'));
    // An exact-size copy on the heap, so a read past it is caught.
    std::unique_ptr<char[]> heap(new char[image.size()]);
    std::memcpy(heap.get(), image.data(), image.size());
    File_Chunk f(heap.get(), image.size());
    EXPECT_EQ(f.error_code, -2) << tail;
    EXPECT_NE(f.FindChild("AAA"), nullptr) << tail;
  }
}

TEST(ChunkTree, NestingIsBounded) {
  EnsureRegistered();
  std::string deep;
  for (int i = 0; i < 200; ++i) deep = Ck("DUMMYOBJ", deep);
  auto f = ReadLof(Plain(deep));
  EXPECT_EQ(f->error_code, -2);
  std::string shallow;
  for (int i = 0; i < 20; ++i) shallow = Ck("DUMMYOBJ", shallow);
  auto g = ReadLof(Plain(shallow));
  EXPECT_EQ(g->error_code, 0);
  EXPECT_EQ(Written(g.get()), Plain(shallow));
}

TEST(ChunkTree, ScanFileForChunksListsMatchingChildren) {
  std::string container = Ck("ULOBJECT", Ck("OBJHEAD1", I32(1)) + Ck("OTHER", "") + Ck("OBJHEAD1", ""));
  std::string file = "pre!" + container + "post";
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fseek(f, 4, SEEK_SET);
  List<int> offsets;
  offsets.AddTail(99);
  ScanFileForChunks(offsets, f, "OBJHEAD1");
  ASSERT_EQ(offsets.Count(), 2);
  EXPECT_EQ(offsets.At(0), 16);
  EXPECT_EQ(offsets.At(1), 44);

  // A container claiming more than the file holds gives nothing.
  std::string cut = container.substr(0, container.size() - 1);
  std::rewind(f);
  ASSERT_EQ(ftruncate(fileno(f), 0), 0);
  std::fwrite(cut.data(), 1, cut.size(), f);
  std::fseek(f, 0, SEEK_SET);
  ScanFileForChunks(offsets, f, "OBJHEAD1");
  EXPECT_EQ(offsets.Count(), 0);
  std::fclose(f);
}

}  // namespace
