// Bitmap-name catalogues: entry sizes, the version kept in siblings, the
// MD5 records of each list kind, and matching images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {


// Packs the stamp into the low 20 bits of the third word and value12 into the top 12: stamp 7 with
// value 5 gives 0x00500007. The five words take 20 bytes before the name.
std::string Entry(int32_t flags, int32_t index, uint32_t stamp, uint32_t value12, const std::string& name) {
  return Ints({flags, index, int32_t(stamp | value12 << 20), 0, -1}) + Text(name);
}

// Texts back to back, NULs, zero pad from `from` up to a multiple of 4.
std::string Texts(std::initializer_list<std::string> texts) {
  std::string s;
  // Padding is counted from the start of this run, so the texts must follow data whose length is a
  // multiple of 4 to stay aligned within the chunk.
  for (const std::string& t : texts) s += t + '\0';
  while (s.size() % 4) s.push_back('\0');
  return s;
}

// The three texts share one padding at the end instead of being padded one by one. The digest is a
// single character repeated 16 times.
std::string Md5Record(int32_t flags, int32_t stamp, char fill, const std::string& a, const std::string& b,
                      const std::string& c) {
  return Ck("BMPMD5ID", Ints({0, flags, stamp}) + std::string(16, fill) + Texts({a, b, c}));
}

std::string Descriptor(int32_t flags, const std::string& a, const std::string& b, const std::string& c) {
  return Ints({flags, 1, 2, 3}) + Texts({a, b, c});
}

// Each layout is read, measured and written back, and the image must come out byte for byte the
// same.
TEST(BitmapNames, LayoutsRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    std::string chunk;
    // Expected size with the 12-byte chunk header: a list starts at 16, header plus count. In an
    // MD5 record 46 is 40 fixed bytes, three NULs and 3 for rounding up, so texts of 3 characters
    // give 49 & ~3 = 48. A descriptor's 22 is 16 + 3 + 3 in the same way.
    int64_t size;
  } cases[] = {
      {"empty list", Ck("BMPNAMES", I32(0)), 16},
      {"names of 2 and 4 characters", Ck("BMPNAMES", I32(2) + Entry(1, 3, 7, 5, "ab") + Entry(2, 9, 0xFFFFF, 0xFFF, "abcd")),
       16 + 24 + 28},
      {"list store", Ck("BMPLSTST", I32(1) + Entry(0, 0, 0, 0, "")), 16 + 24},
      {"shape list", Ck("SHBMPNAM", I32(1) + Entry(0, 1, 2, 3, "tex") + Texts({"file", "shape"}) +
                                        Ints({0x42, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})),
       16 + 24 + 12 + 56},
      {"shape list, empty texts", Ck("SHBMPNAM", I32(0) + Texts({"", ""}) + std::string(56, '\0')), 16 + 4 + 56},
      {"version", Ck("BMNAMVER", I32(4)), 16},
      {"extra data", Ck("BMNAMEXT", Ints({2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})), 64},
      {"MD5 record", Md5Record(1, 4, 'd', "bmp", "", ""), (46 + 3) & ~3},
      {"MD5 record, three texts", Md5Record(0, 4, 'd', "abcd", "ef", "g"), (46 + 7) & ~3},
      {"matching images", Ck("MATCHIMG", Ints({1, 2, 3}) + I32(1) + Ints({4, 5, 6}) + Descriptor(1, "a", "", "") +
                                             Descriptor(0, "abc", "de", "f")),
       28 + 12 + ((1 + 22) & ~3) + ((6 + 22) & ~3)},
  };
  for (const Case& c : cases) {
    std::string image = Plain(c.chunk);
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    // A raw chunk would also write back unchanged, so the round trip proves the layout was
    // understood only together with this check.
    EXPECT_FALSE(f->children->IsRawChunk()) << c.name;
    EXPECT_EQ(f->children->ComputeSize(), c.size) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }

  // The second entry fills both packed fields to their maximum, 20 bits and 12 bits, so a wrong
  // mask or shift would show in one of them. The highest index, 9, becomes max_index.
  auto f = ReadLof(Plain(Ck("BMPNAMES", I32(2) + Entry(1, 3, 7, 5, "ab") + Entry(2, 9, 0xFFFFF, 0xFFF, "abcd"))));
  auto* list = dynamic_cast<Global_BMP_Name_Chunk*>(f->children);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->bmps.size(), 2u);
  EXPECT_EQ(list->max_index, 9);
  EXPECT_EQ(list->bmps[0].filename, "ab");
  EXPECT_EQ(list->bmps[0].version_num, 7u);
  EXPECT_EQ(list->bmps[0].enum_id, 5u);
  EXPECT_EQ(list->bmps[1].version_num, 0xFFFFFu);
  EXPECT_EQ(list->bmps[1].enum_id, 0xFFFu);
}

// An old count word carries the version in its upper half: 0x00050002 is version 5 with 2 entries.
// Writing gives a plain count of 2 and a BMNAMVER chunk holding the 5.
TEST(BitmapNames, OldCountWordMovesItsVersionToASibling) {
  auto f = ReadLof(Plain(Ck("BMPNAMES", I32(0x00050002) + Entry(0, 1, 0, 0, "a") + Entry(0, 2, 0, 0, "b"))));
  ASSERT_EQ(f->error_code, 0);
  auto* list = dynamic_cast<Global_BMP_Name_Chunk*>(f->children);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->bmps.size(), 2u);
  EXPECT_EQ(list->GetVersion(), 5);
  EXPECT_EQ(Written(f.get()), Plain(Ck("BMPNAMES", I32(2) + Entry(0, 1, 0, 0, "a") + Entry(0, 2, 0, 0, "b")) +
                                    Ck("BMNAMVER", I32(5))));

  // The shape list moves the old version to a sibling as well, and keeps
  // its own version, from its trailing block.
  const std::string trailer = Texts({"", ""}) + Ints({0x1FF, 8}) + std::string(48, '\0');
  // The count word holds version 5 with no entries, while the trailing block says 8, so the two
  // versions can be told apart below.
  auto g = ReadLof(Plain(Ck("SHBMPNAM", I32(0x00050000) + trailer)));
  auto* shape = dynamic_cast<External_Shape_BMPs_Store_Chunk*>(g->children);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetVersion(), 8);
  // Only the low eight bits of the stored 0x1FF are kept, and the write below gives 0xFF back.
  EXPECT_EQ(shape->flags, 0xFF);
  auto* sibling = dynamic_cast<BMP_Names_Version_Chunk*>(shape->next);
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(sibling->version_num, 5);
  EXPECT_EQ(Written(g.get()), Plain(Ck("SHBMPNAM", I32(0) + Texts({"", ""}) + Ints({0xFF, 8}) + std::string(48, '\0')) +
                                    Ck("BMNAMVER", I32(5))));
}

// The order of the siblings does not matter, nor do duplicates: 5, 3, 9 gives 9, and 4, 4 gives 4.
TEST(BitmapNames, VersionSiblingsReduceToTheHighest) {
  struct Case {
    std::vector<int32_t> versions;
    int expected;
  } cases[] = {{{3, 7}, 7}, {{7, 3}, 7}, {{5, 3, 9}, 9}, {{4, 4}, 4}, {{}, 0}};
  for (const Case& c : cases) {
    std::string kids = Ck("BMPNAMES", I32(0));
    for (int32_t v : c.versions) kids += Ck("BMNAMVER", I32(v));
    auto f = ReadLof(Plain(kids));
    auto* list = dynamic_cast<Chunk_With_BMPs*>(f->children);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetVersion(), c.expected);
    // After the query one sibling remains at most, and asking a list that has none does not create
    // one.
    EXPECT_EQ(f->CountChildren("BMNAMVER"), c.versions.empty() ? 0 : 1);
  }

  auto f = ReadLof(Plain(Ck("BMPLSTST", I32(0))));
  auto* list = dynamic_cast<Chunk_With_BMPs*>(f->children);
  // The first increment starts from no sibling and so has to make one. Later changes update it: 1,
  // then 2, then 2 + 10 = 12, with the count still at one.
  list->IncrementVersion();
  EXPECT_EQ(list->GetVersion(), 1);
  list->IncrementVersion();
  list->SetVersion(list->GetVersion() + 10);
  EXPECT_EQ(list->GetVersion(), 12);
  EXPECT_EQ(f->CountChildren("BMNAMVER"), 1);

  // Version and extra data live in sibling chunks, which need a parent to hang from. Without one
  // the increment has no effect and both queries answer with 0 or null.
  Global_BMP_Name_Chunk orphan(nullptr);
  orphan.IncrementVersion();
  EXPECT_EQ(orphan.GetVersion(), 0);
  EXPECT_EQ(orphan.GetExtraData(), nullptr);
}

TEST(BitmapNames, ExtraDataMadeOnDemand) {
  auto f = ReadLof(Plain(Ck("BMPNAMES", I32(0))));
  auto* list = dynamic_cast<Chunk_With_BMPs*>(f->children);
  BMP_Names_ExtraData* extra = list->GetExtraData();
  ASSERT_NE(extra, nullptr);
  // A second call must find the chunk made by the first, not add another.
  EXPECT_EQ(list->GetExtraData(), extra);
  extra->flags = 2;
  // The new chunk follows the list and is zero apart from the flags: one word of 2, then 48 zero
  // bytes.
  EXPECT_EQ(Written(f.get()), Plain(Ck("BMPNAMES", I32(0)) + Ck("BMNAMEXT", I32(2) + std::string(48, '\0'))));
}

// The first half follows one name through changing stamps; the second checks which existing
// records each kind of list accepts as its own.
TEST(BitmapNames, MD5RecordsByStampAndListKind) {
  const uint8_t d1[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t d2[16] = {9, 9, 9};
  auto f = ReadLof(Plain(Ck("BMPNAMES", I32(0))));
  auto* list = dynamic_cast<Chunk_With_BMPs*>(f->children);
  BMP_Name e;
  e.filename = "wall.bmp";
  e.version_num = 4;
  list->SetMD5(e, d1);
  ASSERT_NE(list->GetMD5(e), nullptr);
  EXPECT_EQ(std::memcmp(list->GetMD5(e), d1, 16), 0);
  BMP_Name e5 = e;
  e5.version_num = 5;
  // The name alone is not enough for GetMD5; the stamp has to agree as well.
  EXPECT_EQ(list->GetMD5(e5), nullptr);
  list->SetMD5(e5, d2);
  // A new stamp replaces the record for that name instead of adding one, which is why the lookup
  // with stamp 4 now finds nothing.
  EXPECT_EQ(f->CountChildren("BMPMD5ID"), 1);
  EXPECT_EQ(list->GetMD5(e), nullptr);
  ASSERT_NE(list->GetMD5(e5), nullptr);
  EXPECT_EQ(std::memcmp(list->GetMD5(e5), d2, 16), 0);
  list->SetMD5(e5, d1);  // same stamp: overwritten in place
  EXPECT_EQ(f->CountChildren("BMPMD5ID"), 1);
  EXPECT_EQ(std::memcmp(list->GetMD5(e5), d1, 16), 0);
  // Removal goes by name alone, whatever the stamp.
  list->RemoveMD5("wall.bmp");
  EXPECT_EQ(f->CountChildren("BMPMD5ID"), 0);

  // Which records fit which list (case counts in names).
  struct Case {
    // A global list wants the second text empty. A store compares it with the text of LOFFNAME, or
    // with an empty text when there is none. A shape list compares both extra texts and a flag:
    // its own flags value 2 goes with a record flag of 1, and 0 does not fit.
    const char* name;
    std::string siblings;
    std::string list;
    bool fits;
  } cases[] = {
      {"global, plain record", Md5Record(0, 4, 'a', "wall.bmp", "", ""), Ck("BMPNAMES", I32(0)), true},
      {"global, name case differs", Md5Record(0, 4, 'a', "Wall.bmp", "", ""), Ck("BMPNAMES", I32(0)), false},
      {"global, second text", Md5Record(0, 4, 'a', "wall.bmp", "x", ""), Ck("BMPNAMES", I32(0)), false},
      {"store without file name, empty text", Md5Record(0, 4, 'a', "wall.bmp", "", ""), Ck("BMPLSTST", I32(0)), true},
      {"store without file name, text", Md5Record(0, 4, 'a', "wall.bmp", "lvl", ""), Ck("BMPLSTST", I32(0)), false},
      {"store with file name", Ck("LOFFNAME", Text("lvl")) + Md5Record(0, 4, 'a', "wall.bmp", "lvl", ""),
       Ck("BMPLSTST", I32(0)), true},
      {"store with file name, empty text", Ck("LOFFNAME", Text("lvl")) + Md5Record(0, 4, 'a', "wall.bmp", "", ""),
       Ck("BMPLSTST", I32(0)), false},
      {"shape list, texts and flag", Md5Record(1, 4, 'a', "wall.bmp", "f", "s"),
       Ck("SHBMPNAM", I32(0) + Texts({"f", "s"}) + I32(2) + std::string(52, '\0')), true},
      {"shape list, flag differs", Md5Record(0, 4, 'a', "wall.bmp", "f", "s"),
       Ck("SHBMPNAM", I32(0) + Texts({"f", "s"}) + I32(2) + std::string(52, '\0')), false},
      {"shape list, third text differs", Md5Record(0, 4, 'a', "wall.bmp", "f", "t"),
       Ck("SHBMPNAM", I32(0) + Texts({"f", "s"}) + std::string(56, '\0')), false},
  };
  for (const Case& c : cases) {
    auto g = ReadLof(Plain(c.siblings + c.list));
    ASSERT_EQ(g->error_code, 0) << c.name;
    Chunk_With_BMPs* l = nullptr;
    // The record, and LOFFNAME where present, come before the list, so the list has to be searched
    // for among the children.
    for (Chunk* k = g->children; k; k = k->next)
      if (!l) l = dynamic_cast<Chunk_With_BMPs*>(k);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->FindMD5Chunk("wall.bmp") != nullptr, c.fits) << c.name;
    // A record the list makes for itself is one it finds.
    l->RemoveMD5("wall.bmp");
    // With any fitting record just removed, SetMD5 has to make one carrying the texts and flag
    // that this kind of list looks for.
    l->SetMD5(e, d1);
    EXPECT_NE(l->GetMD5(e), nullptr) << c.name;
  }
}

// In each pair the first descriptor is the replacement and the second is the one compared with the
// query. Both pairs here match "old.bmp", so the order decides.
TEST(BitmapNames, MatchingImagesIgnoreCaseButNotFlags) {
  auto f = ReadLof(Plain(Ck("MATCHIMG", Ints({0, 0, 0}) + I32(2) + Ints({0, 0, 0}) + Descriptor(1, "new", "", "") +
                                            Descriptor(1, "Old.BMP", "Level", "") + Ints({0, 0, 0}) +
                                            Descriptor(1, "second", "", "") + Descriptor(1, "old.bmp", "level", ""))));
  auto* m = dynamic_cast<Matching_Images_Chunk*>(f->children);
  ASSERT_NE(m, nullptr);
  ImageDescriptor same(1, "OLD.bmp", "LEVEL");
  EXPECT_EQ(m->GetMatch(same).names[0], "new");  // the first pair that fits
  ImageDescriptor otherFlags(0, "old.bmp", "level");
  // Without a match the answer is the argument itself, not a copy, so the addresses are compared.
  // Such a result is valid only as long as the argument lives.
  EXPECT_EQ(&m->GetMatch(otherFlags), &otherFlags);
  // A null name matches the empty text stored in the file.
  ImageDescriptor absentVsEmpty(1, "old.bmp", "level", nullptr);
  EXPECT_EQ(m->GetMatch(absentVsEmpty).names[0], "new");
}

// Covers counts larger than the data and texts that reach the chunk's end without a NUL. Such a
// chunk does not fail the file: error_code stays 0 and the bytes are kept as they were.
TEST(BitmapNames, CountsPastTheChunkKeepItRaw) {
  const std::string cases[] = {
      Ck("BMPNAMES", I32(3) + Entry(0, 0, 0, 0, "a")),
      Ck("BMPNAMES", I32(1) + Ints({0, 0, 0, 0, 0}) + "abcd"),  // name without its NUL
      Ck("MATCHIMG", Ints({0, 0, 0, 5})),
      Ck("BMPMD5ID", Ints({0, 0, 0}) + std::string(16, 'x') + "ab"),
  };
  for (const std::string& chunk : cases) {
    std::string image = Plain(chunk);
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0);
    // The first 8 characters are the chunk identifier, which names the failing case.
    EXPECT_TRUE(f->children->IsRawChunk()) << chunk.substr(0, 8);
    EXPECT_EQ(Written(f.get()), image);
  }
}

}  // namespace
