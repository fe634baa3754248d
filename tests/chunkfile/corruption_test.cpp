// Corruption sweep: every truncation of every chunk, sizes and counts set to
// extreme values. Every variant must read without touching memory outside
// its image; whatever reads cleanly must write back and read again to the
// same bytes, and must save (versions raised, new ids given) without loss:
// the save read back and saved again equals the first tree saved twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"
#include "chunkfile/levelobjchunks.h"
#include "alloc_watch.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "support/model_builder.h"

using namespace lofb;

namespace {

const std::vector<std::string> Containers = {"ULVENUMS", "RSPRITES", "DUMMYOBJ", "FRAGTYPE"};

std::string Fixture() {
  return Plain(Ck("LOFFNAME", Text("fixture")) + Ck("LOFVERIN", I32(2)) +
               Ck("ULVENUMS", Header("ENUMHEAD", 1, "owner", 3) +
                                  Ck("BMPENUMS", I32(1) + I32(2) + Text("list") + I32(2) + I32(5) + I32(6) +
                                                     Text("five") + I32(7) + I32(8) + Text("seven!"))) +
               Ck("RSPRITES", Header("ASPRHEAD", 0, "", 1) + Ck("SPRIHEAD", Ck("SPRITVER", I32(9)))) +
               Ck("DUMMYOBJ", Ck("DUMOBJDT", std::string(52, '\x01') + Text("dummy")) + Ck("DUMOBJTX", Text("t"))) +
               Ck("FRAGTYPE", Ck("FRGTYPDC", Text("glass") + I32(1) + I32(2) + I32(3)) +
                                  Ck("FRGTYPSC", Text("shard") + std::string(28, '\x02')) +
                                  Ck("FRGSOUND", std::string(20, '\x03') + Text("smash"))) +
               Ck("RAWCHUNK", "1234"));
}

// The most one allocation of a read may take: a packed image unpacks to
// at most 8 times its size, and a leaf's records widen to at most
// MaxPayloadWidening times its payload.
size_t AllocationAllowed(size_t imageBytes) { return 8 * MaxPayloadWidening * imageBytes + (64 << 10); }

// The tree's image as written, after the save's preparation when asked.
std::string Image(File_Chunk& f, bool save) {
  if (save) f.PrepareForOutput();
  std::unique_ptr<char[]> block(f.MakeBuffer());
  return block ? std::string(block.get(), size_t(f.chunk_size)) : std::string();
}

// Reads an exact-size heap copy of image; a clean read must be stable
// through write and read again, and through saves.
void Check(const std::string& image, const std::string& what) {
  std::unique_ptr<char[]> heap(new char[image.size()]);
  std::memcpy(heap.get(), image.data(), image.size());
  std::unique_ptr<kez_test::AllocationWatch> watch(new kez_test::AllocationWatch);
  File_Chunk f(heap.get(), image.size());
  if (kez_test::AllocationWatch::Available()) {
    EXPECT_LE(watch->Largest(), AllocationAllowed(image.size())) << what;
  }
  watch.reset();
  ASSERT_TRUE(f.error_code == 0 || f.error_code == -1 || f.error_code == -2) << what;
  if (f.error_code != 0) return;
  std::string once = Image(f, false);
  ASSERT_FALSE(once.empty()) << what;
  File_Chunk g(once.data(), once.size());
  ASSERT_EQ(g.error_code, 0) << what;
  EXPECT_EQ(Image(g, false), once) << what;

  std::string saved = Image(f, true);
  File_Chunk h(saved.data(), saved.size());
  ASSERT_EQ(h.error_code, 0) << what;
  EXPECT_EQ(Image(h, true), Image(f, true)) << what;
}

// Truncations, every size of every chunk and extreme words everywhere.
void Sweep(const std::string& good, const std::vector<std::string>& containers, size_t minChunks) {
  RegisterAllChunkCreators();
  Check(good, "untouched");

  // The file cut at every length, with and without its size field following.
  for (size_t len = 0; len < good.size(); ++len) {
    std::string cut = good.substr(0, len);
    Check(cut, "cut " + std::to_string(len));
    if (len >= 12) {
      PutI32(cut, 8, int32_t(len));
      Check(cut, "cut and resized " + std::to_string(len));
    }
  }

  // Every chunk's size: each value up to its own, and the extremes.
  std::vector<size_t> offsets = ChunkOffsets(good, containers);
  ASSERT_GT(offsets.size(), minChunks);
  for (size_t at : offsets) {
    int32_t size = GetI32(good, at + 8);
    std::vector<int32_t> values = {-1, INT32_MIN, 0x7FFFFFFF, size + 1, size + 4};
    for (int32_t v = 0; v < size; ++v) values.push_back(v);
    for (int32_t v : values) {
      std::string bad = good;
      PutI32(bad, at + 8, v);
      Check(bad, "chunk at " + std::to_string(at) + " size " + std::to_string(v));
    }
  }

  // Every aligned word of every payload (counts, lengths, values) set to 0, -1 and 0x7FFFFFFF.
  for (size_t at = 12; at + 4 <= good.size(); at += 4)
    for (int32_t v : {0, -1, 0x7FFFFFFF}) {
      std::string bad = good;
      PutI32(bad, at, v);
      Check(bad, "word at " + std::to_string(at) + " = " + std::to_string(v));
    }
}

// Four bytes after the data of any leaf chunk (its size and its
// containers' sizes grown to match): the chunk writes back byte for byte in
// its place and the file keeps its length, so nothing after a chunk's
// counted data is lost. (Other chunks may write differently where their
// values depend on it: a centre written with the radius of a header kept raw.)
void ExpectTrailingBytesKept(const std::string& good, const std::vector<std::string>& containers) {
  RegisterAllChunkCreators();
  std::vector<size_t> offsets = ChunkOffsets(good, containers);
  for (size_t at : offsets) {
    std::string id = good.substr(at, 8);
    id.resize(strnlen(id.c_str(), 8));
    if (at == 0 || std::find(containers.begin(), containers.end(), id) != containers.end()) continue;
    size_t end = at + size_t(GetI32(good, at + 8));
    std::string longer = good;
    longer.insert(end, "\x11\x22\x33\x44", 4);
    for (size_t outer : offsets)
      if (outer <= at && outer + size_t(GetI32(good, outer + 8)) >= end)
        PutI32(longer, outer + 8, GetI32(good, outer + 8) + 4);
    auto f = ReadLof(longer);
    ASSERT_EQ(f->error_code, 0) << id << " at " << at;
    std::string written = Written(f.get());
    ASSERT_EQ(written.size(), longer.size()) << id << " at " << at;
    EXPECT_EQ(written.substr(at, end + 4 - at), longer.substr(at, end + 4 - at)) << id << " at " << at;
  }
}

TEST(CorruptionSweep, BytesAfterTheDataOfAnyLeafAreKept) {
  std::vector<std::string> boxes = Containers;
  boxes.push_back("SPRIHEAD");
  ExpectTrailingBytesKept(Fixture(), boxes);
  ExpectTrailingBytesKept(LevelFixture(), LevelContainers());
  ExpectTrailingBytesKept(ModelFixture(), ModelContainers());
}

TEST(CorruptionSweep, PlainFixture) { Sweep(Fixture(), Containers, 15); }

// Shapes, objects, modules and the environment.
TEST(CorruptionSweep, LevelFixture) { Sweep(LevelFixture(), LevelContainers(), 40); }

// Hierarchies, keyframes, shape animation, lights, sounds, sprites and waypoints.
TEST(CorruptionSweep, ModelFixture) { Sweep(ModelFixture(), ModelContainers(), 60); }

// Strategy blocks with lists, level objects with counts and stored
// lengths, bitmap catalogues with their siblings.
TEST(CorruptionSweep, LevelObjectsStrategiesAndCatalogues) {
  RegisterAllChunkCreators();
  const std::string id(8, 'i');
  const std::string good = Plain(
      Ck("LOFFNAME", Text("lvl")) +
      Ck("KEZSTRAT", Ints({1, 2, 51, 0, 0, 1}) + id + id + id + id + Ints({4, 5, 1}) + id + id + id + Ints({6, 7})) +
      Ck("KEZSTRAT", Ints({1, 2, 66, 0, 0, 1, 2, 3, 4, 2}) + id + Ints({1}) + id + Ints({2, 1}) + id +
                         Ints({1, 0})) +
      Ck("KEZSTRAT", Ints({1, 2, 72, 0, 0, 1, 5, 6, 1}) + id + id + Ints({7, 8})) +
      Ck("KEZEXSTR", id + Ints({1, 2, 3, 50, 0, 0, 1, 0x01020304})) +
      Ck("VIOBJECT", Ck("VOBJPROP", id + Ints({1, 2}) + Text("virt") + id + Ints({3, 4}))) +
      Ck("KEZDECAL", Ints({1, 48}) + std::string(48, '\x05')) + Ck("KEZENVIR", Ints({16, 1, 2, 3})) +
      Ck("KEZGENER", Ints({1, 2, 3, 4, 5, 0x8000000}) + "abcd" + Text("gen")) +
      Ck("KEZGENEX", Ck("KEZGENNM", Text("gen")) + Ck("GENEXSET", Ints({1, 2, 3, 4, 5, 12, 6, 7}))) +
      Ck("Q7GENDAT", Ints({1, 2, 2, 3, 4})) + Ck("KEZPATH2", Text("p") + Ints({0, 2, 0, 1, 1, 2, 3, 4, 5, 6})) +
      Ck("PLACHIER", Ck("PLACHIDT", Text("m") + Ints({0, 1, 2, 3, 0, 0, 0, 0}) + id + Ints({1, 9})) +
                         Ck("PLHISEQU", Ints({0, 1, 2, 3, 2, 1, 0, 0, 0, 1, 5}))) +
      Ck("BMPNAMES", Ints({0x00030002, 1, 1, 2, 0, 0}) + Text("ab") + Ints({0, 2, 3, 0, 0}) + Text("abcd")) +
      Ck("BMNAMVER", Ints({4})) + Ck("BMPMD5ID", Ints({0, 0, 1}) + std::string(16, 'd') + std::string("ab\0\0\0\0", 6) + std::string(2, '\0')) +
      Ck("SHBMPNAM", Ints({1, 0, 1, 1, 0, 0}) + Text("t") + std::string("f\0s\0", 4) + Ints({2, 3}) +
                         std::string(48, '\0')) +
      Ck("MATCHIMG", Ints({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) + std::string("a\0\0\0", 4) + Ints({1, 0, 0, 0}) +
                         std::string("b\0\0\0", 4)));
  // The fixture itself reads with every chunk typed.
  auto f = ReadLof(good);
  ASSERT_EQ(f->error_code, 0);
  for (Chunk* c = f->children; c; c = c->next) {
    EXPECT_FALSE(c->IsRawChunk()) << c->identifier_store;
    if (auto* box = dynamic_cast<Chunk_With_Children*>(c)) {
      for (Chunk* k = box->children; k; k = k->next) EXPECT_FALSE(k->IsRawChunk()) << k->identifier_store;
    }
  }
  Sweep(good, {"VIOBJECT", "KEZGENEX", "PLACHIER"}, 20);
}

TEST(CorruptionSweep, PackedFixture) {
  RegisterAllChunkCreators();
  const std::string plain = Fixture();
  const std::string good = Packed(plain);
  auto f = ReadLof(good);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_EQ(Written(f.get()), plain);

  for (size_t len = 0; len < good.size(); ++len) Check(good.substr(0, len), "packed cut " + std::to_string(len));
  // Header words (stream size, unpacked length, code counts) and stream words.
  for (size_t at = 8; at + 4 <= good.size(); at += at < 64 ? 4 : 52)
    for (int32_t v : {0, -1, 0x7FFFFFFF, 1, 11}) {
      std::string bad = good;
      PutI32(bad, at, v);
      Check(bad, "packed word at " + std::to_string(at) + " = " + std::to_string(v));
    }
  // Plain images with a short tail, packed.
  for (int tail = 1; tail <= 11; ++tail) {
    std::string cut = Plain(Ck("AAA", "") + std::string(size_t(tail), '\x01'));
    auto g = ReadLof(Packed(cut));
    EXPECT_EQ(g->error_code, -2) << tail;
  }
}

// Decal records of a byte would widen to 60 bytes each: a large chunk of
// them is kept raw (and written back as it was) rather than read into
// sixty times its size.
TEST(CorruptionSweep, NarrowDecalRecordsAreNotWidenedPastTheLimit) {
  RegisterAllChunkCreators();
  const int32_t n = 1 << 20;
  const std::string image = Plain(Ck("KEZDECAL", Ints({n, 1}) + std::string(size_t(n), '\x07')));
  kez_test::AllocationWatch watch;
  auto f = ReadLof(image);
  if (kez_test::AllocationWatch::Available()) {
    EXPECT_LT(watch.Peak(), 4 * image.size());
  }
  ASSERT_EQ(f->error_code, 0);
  EXPECT_TRUE(f->children->IsRawChunk());
  EXPECT_EQ(Written(f.get()), image);
  // Records of 8 bytes widen within the limit and are read.
  auto g = ReadLof(Plain(Ck("KEZDECAL", Ints({2, 8}) + std::string(16, '\x07'))));
  auto* decals = dynamic_cast<KEZ_Decal_Chunk*>(g->children);
  ASSERT_NE(decals, nullptr);
  EXPECT_NE(decals->GetDecals(), nullptr);
}

// Running out of memory at any allocation of a read never escapes it: a
// leaf that cannot be read is kept raw, so the file still writes back whole
// (chunks derived from a raw one, such as a shape's centre from its header,
// may be written afresh), and anything else fails the file with -1, also
// when the memory to unpack a packed image is what ran out, and when a
// packed image large enough to be unpacked on a second thread holds a
// chunk larger than the blocks it is handed over in.
TEST(CorruptionSweep, RunningOutOfMemoryIsARefusal) {
  RegisterAllChunkCreators();
  const std::string large = Packed(Plain(Ck("RAWTHING", std::string(150000, 'r')) + LevelFixture().substr(12) +
                                         Ck("BIGTHING", std::string(300000, 'b')) + Fixture().substr(12)));
  for (const std::string& image : {Fixture(), LevelFixture(), Packed(ModelFixture()), large}) {
    const size_t plainSize = Written(ReadLof(image).get()).size();
    alignas(File_Chunk) unsigned char storage[sizeof(File_Chunk)];
    std::vector<std::string> read;  // what each clean read wrote back
    read.reserve(4096);
    int wrong = 0;
    long failures = kez_test::RunWithEachAllocationFailing([&] {
      File_Chunk* f = new (storage) File_Chunk(image.data(), image.size());
      if (f->error_code == 0) {
        char* block = f->MakeBuffer();
        try {  // the chosen allocation may be this one
          if (block && read.size() < read.capacity()) read.emplace_back(block, size_t(f->chunk_size));
        } catch (const std::bad_alloc&) {
        }
        delete[] block;
      } else {
        wrong += f->error_code != -1;
      }
      f->~File_Chunk();
    });
    // Every allocation of the read failed once in turn; the floor only
    // shows the injection reached the read's allocations at all.
    EXPECT_GT(failures, 5);
    EXPECT_EQ(wrong, 0);
    for (const std::string& once : read) {
      EXPECT_EQ(once.size(), plainSize);
      Check(once, "after running out of memory");
    }
  }
}

}  // namespace
