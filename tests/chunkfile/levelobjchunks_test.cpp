// Level-object chunks: sizes and round trips, the readers' defaults and
// conversions, generator names and extra data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "win95/md5.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {

// Any plain container will do to hold the chunks under test.
const char* const Box = "DUMMYOBJ";

// Typed leaves and containers whose layouts are read and written unchanged.
TEST(LevelObjectChunks, RoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    std::string chunk;
    // Length of the chunk alone, with its 12-byte header and without Box. The generator named
    // "gen1" comes to 12 + 24 + 4 for the header, six words and "abcd", then 8 for the name, whose
    // five bytes with the terminator are padded to a multiple of four.
    int64_t size;
  } cases[] = {
      {"decals of 60", Ck("KEZDECAL", Ints({2, 60}) + std::string(120, '\x07')), 20 + 120},
      {"no decals", Ck("KEZDECAL", Ints({0, 60})), 20},
      {"settings, 24", Ck("KEZENVIR", Ints({24, 1, 2, 3, 4, 5})), 36},
      {"settings, longer", Ck("KEZENVIR", Ints({32, 1, 2, 3, 4, 5, 6, 7})), 44},
      {"generator", Ck("KEZGENER", Ints({1, 2, 3, 4, 5, 6}) + "abcd" + Text("gen1")), 40 + 4 + 4},
      {"generator, no name", Ck("KEZGENER", Ints({1, 2, 3, 4, 5, 6}) + "abcd" + Text("")), 40 + 4},
      {"generator name", Ck("KEZGENNM", Text("gen")), 16},
      {"extended settings, 64", Ck("GENEXSET", Ints({1, 2}) + "wxyz" + Ints({3, 4}) + I32(64) + std::string(60, '\x01')),
       96},
      {"global generator data", Ck("GLOGENDC", Ints({1, 2, 3, 4, 5, 6, 7})), 40},
      {"Q7 data", Ck("Q7GENDAT", Ints({1, 2, 3, 7, 8, 9})), 24 + 12},
      {"particle data", Ck("PARGENDA", Ints({1, 2}) + U16(3) + U16(4) + U16(5) + U16(65535) + Ints({6, 7}) + B8('i') +
                                            B8('p') + Ints({8, 9, 10}) + std::string(16, '\x3f') + Text("smoke")),
       84 + 4},
      {"player start", Ck("KEZSTART", Ints({1, 2, 3, 65536, 0, 0, 0, 65536, 0, 0, 0, 65536}) + B8('c')), 68},
      {"cable", Ck("KEZCABLE", Ints({1, 2, 3}) + B8('c') + Ints({4, 5, 6, 1, 7, 8, 9}) + Text("")), 64},
      {"path", Ck("KEZPATH2", Text("patrol") + Ints({0, 2, 5, 2}) + Ints({1, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4, 5})),
       32 + 4 + 48},
      {"placed model data", Ck("PLACHIDT", Text("rock") + Ints({1, 2, 3, 4}) + std::string(16, '\x10') + B8('i') +
                                                Ints({2, 11, 12})),
       60 + 4 + 8},
      {"placed model sequence", Ck("PLHISEQU", Ints({0, 1, 2, 3000, 2, 1, 4}) + std::string(8, '\x20') + Ints({1, 5})),
       40 + 12 + 4},
      {"generator extra data", Ck("KEZGENEX", Ck("KEZGENNM", Text("g")) + Ck("RAWTHING", "abcd")), 12 + 16 + 16},
  };
  for (const Case& c : cases) {
    std::string image = Plain(Ck(Box, c.chunk));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    auto* box = static_cast<Chunk_With_Children*>(f->children);
    ASSERT_NE(box->children, nullptr) << c.name;
    // A chunk kept raw would also be written back unchanged, so this check is what shows that the
    // typed reader accepted the payload.
    EXPECT_FALSE(box->children->IsRawChunk()) << c.name;
    EXPECT_EQ(box->children->ComputeSize(), c.size) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

// Readers that complete or widen what they read: the result is stable
// after one save.
TEST(LevelObjectChunks, ReadersCompleteOlderForms) {
  struct Case {
    const char* name;
    // The input and the form it is saved in. A settings block of 16 holds its own length word and
    // three values, so 1, 2, 3 stay, and 0x17 and 30 complete it to 24. At a stored length of 8 or
    // 12 the three values become 200 as well, even where more bytes follow.
    std::string in, out;
  } cases[] = {
      {"decal records of 48 widen to 60", Ck("KEZDECAL", Ints({2, 48}) + std::string(96, '\x05')),
       Ck("KEZDECAL", Ints({2, 60}) + std::string(48, '\x05') + std::string(12, '\0') + std::string(48, '\x05') +
                          std::string(12, '\0'))},
      {"settings block of 16", Ck("KEZENVIR", Ints({16, 1, 2, 3})), Ck("KEZENVIR", Ints({24, 1, 2, 3, 0x17, 30}))},
      {"settings block of 8", Ck("KEZENVIR", Ints({8, 1})), Ck("KEZENVIR", Ints({24, 200, 200, 200, 0x17, 30}))},
      {"settings block says 12 but holds 24", Ck("KEZENVIR", Ints({12, 1, 2, 3, 4, 5})),
       Ck("KEZENVIR", Ints({24, 200, 200, 200, 0x17, 30}))},
      {"extended settings of 16 widen to 64",
       Ck("GENEXSET", Ints({1, 2}) + "wxyz" + Ints({3, 4}) + Ints({16, 7, 8, 9})),
       Ck("GENEXSET", Ints({1, 2}) + "wxyz" + Ints({3, 4}) + Ints({64, 7, 8, 9}) + std::string(48, '\0'))},
  };
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(c.in));
    ASSERT_EQ(f->error_code, 0) << c.name;
    EXPECT_FALSE(f->children->IsRawChunk()) << c.name;
    EXPECT_EQ(Written(f.get()), Plain(c.out)) << c.name;
    // Reading the completed form again must add nothing, or a file would change with each save.
    auto g = ReadLof(Plain(c.out));
    EXPECT_EQ(Written(g.get()), Plain(c.out)) << c.name;
  }

  auto f = ReadLof(Plain(Ck("KEZDECAL", Ints({1, 48}) + std::string(48, '\x05')) +
                         Ck("KEZDECAL", Ints({1, 64}) + std::string(64, '\x06')) + Ck("KEZENVIR", Ints({16, 1, 2, 3}))));
  auto* small = dynamic_cast<KEZ_Decal_Chunk*>(f->children);
  auto* large = dynamic_cast<KEZ_Decal_Chunk*>(f->children->next);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small->GetDecals(), nullptr);
  // Byte 47 is the last one stored in the 48-byte record; byte 48 is the first of the 12 zeros
  // added to reach 60.
  EXPECT_EQ(small->GetDecals()[47], 5);
  EXPECT_EQ(small->GetDecals()[48], 0);
  // A record size of 64 is neither cut nor converted: GetDecals gives null, while the chunk keeps
  // its bytes and writes them back with the size they had.
  EXPECT_EQ(large->GetDecals(), nullptr);
  EXPECT_EQ(Written(large), Ck("KEZDECAL", Ints({1, 64}) + std::string(64, '\x06')));
  auto* env = dynamic_cast<KEZ_Environment_Settings_Chunk*>(f->children->next->next);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->values[2], 3);
  EXPECT_EQ(env->flags, 0x17);
  EXPECT_EQ(env->value, 30);
}

// Counts and stored lengths that disagree with the chunk keep it raw.
TEST(LevelObjectChunks, CountsOutsideTheChunkKeepItRaw) {
  // The payloads fail in different ways. Two decal records of 60 need 120 bytes where 60 are held.
  // 0x7FFFFFFF records of size 0 multiply to 0, so a check of the product alone would let the
  // count through. A block length of 2 is less than the four bytes of the length word itself.
  // Negative counts such as -1 and -3 must not reach an allocation or a loop.
  const std::string cases[] = {
      Ck("KEZDECAL", Ints({2, 60}) + std::string(60, '\0')),
      Ck("KEZDECAL", Ints({0x7FFFFFFF, 0})),
      Ck("KEZDECAL", Ints({-1, 60})),
      Ck("KEZDECAL", Ints({1, 4, 0, 9})),
      Ck("GENEXSET", Ints({1, 2, 3, 4, 5, 100})),
      Ck("GENEXSET", Ints({1, 2, 3, 4, 5, 2})),
      Ck("Q7GENDAT", Ints({1, 2, 5, 1})),
      Ck("KEZPATH2", Text("p") + Ints({0, 0, 0, 2}) + std::string(24, '\0')),
      Ck("PLACHIDT", Text("m") + Ints({0, 0, 0, 0, 0, 0, 0, 0}) + B8('i') + Ints({-3})),
      Ck("PLHISEQU", Ints({0, 0, 0, 0, 0, 1, 9})),
      Ck("KEZSTART", Ints({1, 2, 3})),
  };
  for (const std::string& chunk : cases) {
    std::string image = Plain(chunk);
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << chunk.substr(0, 8);
    EXPECT_TRUE(f->children->IsRawChunk()) << chunk.substr(0, 8);
    EXPECT_EQ(Written(f.get()), image) << chunk.substr(0, 8);
  }
}

// Builds a generator with its flags in the sixth word and its name last. The bit 0x8000000 is the
// one that lets GetExtendedSettings and GetAlternateLocations return what the extra data holds.
std::string Generator(const std::string& name, uint32_t flags) {
  return Ck("KEZGENER", Ints({0, 0, 0, 0, 0, int32_t(flags)}) + "abcd" + Text(name));
}

TEST(LevelObjectChunks, GeneratorIdsAndExtraData) {
  // Reads the image afresh and steps to the child of Box at the given zero-based position. Box is
  // looked up by name because a LOFFNAME may stand before it. The caller must pass a position that
  // holds a generator, since neither the walk nor the cast is tested.
  auto IdOf = [](const std::string& image, int which) {
    auto f = ReadLof(image);
    auto* objects = static_cast<Chunk_With_Children*>(f->FindChild(Box));
    Chunk* c = objects->children;
    for (int i = 0; i < which; ++i) c = c->next;
    char id[8];
    dynamic_cast<KEZ_Generator_Chunk*>(c)->ComputeObjectId(id);
    // The length is given because the id is eight bytes that may include zeros, not a terminated
    // string.
    return std::string(id, 8);
  };
  uint8_t digest[16];
  // The id comes from the file's name directly followed by the generator's, without separator or
  // terminator: 6 + 4 = 10 characters. Seven digest bytes are kept and the eighth is zero.
  Md5_Digest("templegen1", 10, digest);
  std::string expected(reinterpret_cast<char*>(digest), 7);
  expected.push_back('\0');

  std::string temple = Plain(Ck("LOFFNAME", Text("temple")) + Ck(Box, Generator("gen1", 0) + Generator("gen1", 0)));
  EXPECT_EQ(IdOf(temple, 0), expected);
  EXPECT_EQ(IdOf(temple, 1), expected);
  std::string other = Plain(Ck("LOFFNAME", Text("crypt")) + Ck(Box, Generator("gen1", 0)));
  EXPECT_NE(IdOf(other, 0), expected);
  std::string nameless = Plain(Ck(Box, Generator("gen1", 0)));
  // With no LOFFNAME in the file the id is eight zeros, not a digest of the generator's name
  // alone.
  EXPECT_EQ(IdOf(nameless, 0), std::string(8, '\0'));

  // The extra data whose first KEZGENNM names the generator, whether or not
  // another child comes before it; a later KEZGENNM is not consulted.
  const std::string settings = Ck("GENEXSET", Ints({1, 2, 3, 4, 5}) + I32(64) + std::string(60, '\0'));
  // The extra data stand in another order than the generators, so a match by position would fail.
  // The one that mentions "c" has "x" as its first name, and the one for "d" has its name after
  // the settings and locations.
  auto f = ReadLof(Plain(Ck(
      Box, Generator("a", 0x8000000) + Generator("b", 0) + Generator("c", 0x8000000) + Generator("d", 0x8000000) +
                      Ck("KEZGENEX", Ck("KEZGENNM", Text("x")) + Ck("KEZGENNM", Text("c")) + settings) +
                      Ck("KEZGENEX", Ck("KEZGENNM", Text("a")) + settings + Ck("ALTLOCAT", I32(0))) +
                      Ck("KEZGENEX", Ck("KEZGENNM", Text("b")) + settings) +
                      Ck("KEZGENEX", settings + Ck("ALTLOCAT", I32(0)) + Ck("KEZGENNM", Text("d")) +
                                         Ck("KEZGENNM", Text("x"))))));
  ASSERT_EQ(f->error_code, 0);
  auto* objects = static_cast<Chunk_With_Children*>(f->children);
  auto* a = dynamic_cast<KEZ_Generator_Chunk*>(objects->children);
  auto* b = dynamic_cast<KEZ_Generator_Chunk*>(objects->children->next);
  auto* c = dynamic_cast<KEZ_Generator_Chunk*>(objects->children->next->next);
  ASSERT_TRUE(a && b && c);
  ASSERT_NE(a->FindExtraData(), nullptr);
  EXPECT_NE(a->GetExtendedSettings(), nullptr);
  EXPECT_NE(a->GetAlternateLocations(), nullptr);
  EXPECT_EQ(a->GetExtendedSettings()->BlockWord(0), 64);
  // The flag does not affect the search for extra data, only the two getters that read from it.
  ASSERT_NE(b->FindExtraData(), nullptr);
  EXPECT_EQ(b->GetExtendedSettings(), nullptr);  // flag clear
  EXPECT_EQ(b->GetAlternateLocations(), nullptr);
  EXPECT_EQ(c->FindExtraData(), nullptr);
  EXPECT_EQ(c->GetExtendedSettings(), nullptr);
  auto* d = dynamic_cast<KEZ_Generator_Chunk*>(objects->children->next->next->next);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->FindExtraData(), nullptr);
  EXPECT_NE(d->GetExtendedSettings(), nullptr);
  EXPECT_NE(d->GetAlternateLocations(), nullptr);
}

TEST(LevelObjectChunks, SettingsMadeOnDemandAndNewDecals) {
  auto f = ReadLof(Plain(Ck(Box, Ck("LOFFNAME", Text("lvl")))));
  auto* env = static_cast<Chunk_With_Children*>(f->children);
  // The first call adds the missing chunk; the second must find that one and return the same
  // pointer, not add another.
  KEZ_Environment_Settings_Chunk* s = KEZ_Environment_Settings_Chunk::GetOrCreate(env);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(KEZ_Environment_Settings_Chunk::GetOrCreate(env), s);
  EXPECT_EQ(Written(s), Ck("KEZENVIR", Ints({24, 200, 200, 200, 0x17, 30})));

  // Made without a parent or a file; the count of 3 alone yields three zeroed records of 60 bytes,
  // 180 in total.
  KEZ_Decal_Chunk d(nullptr, 3);
  ASSERT_NE(d.GetDecals(), nullptr);
  EXPECT_EQ(Written(&d), Ck("KEZDECAL", Ints({3, 60}) + std::string(180, '\0')));
}

TEST(LevelObjectChunks, ContainersReachTheirParts) {
  // The parts are at their smallest: empty names, zero fields and zero counts. A part that is
  // absent, such as the particle generator's alternate locations, comes back as null.
  auto f = ReadLof(Plain(
      Ck("PARGENER", Ck("PARGENDA", std::string(68, '\0') + Text("")) + Ck("INDSOUND", I32(0))) +
      Ck("PLACHIER", Ck("PLACHIDT", Text("") + std::string(40, '\0') + I32(0)) + Ck("PLHISEQU", std::string(28, '\0')))));
  ASSERT_EQ(f->error_code, 0);
  auto* p = dynamic_cast<KEZ_Particle_Generator_Chunk*>(f->children);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GetData(), nullptr);
  EXPECT_TRUE(p->GetData()->name.empty());
  EXPECT_NE(p->GetSound(), nullptr);
  EXPECT_EQ(p->GetAlternateLocations(), nullptr);
  auto* h = dynamic_cast<Placed_Hierarchy_Chunk*>(f->children->next);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->GetData(), nullptr);
}

}  // namespace
