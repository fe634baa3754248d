/*
 * Checks the IFF reader on files put together in memory. Load parses the bytes into a tree of
 * chunks held by the fixture's file; Find walks that tree for a form type and chunk id, and the
 * tests then read fields, ask a chunk for its properties or decode its rows. Which chunk class is
 * made for an id depends on a global registry that SetUp fills, so a test that adds to it has to
 * restore it. Broken structure fails in Load, while a sound file whose picture cannot be decoded
 * loads and is refused by BeginDecode.
 */
#include <gtest/gtest.h>

#include "image/iff.h"
#include "image_bytes.h"

using namespace image_test;

namespace {

class IffTest : public ::testing::Test {
 protected:
  void SetUp() override { IFF::RegisterAll(); }

  // Loads bytes into file; answers Load's result.
  bool Load(const Bytes& bytes) {
    // A memory block's size is not known to its stream: a section gives it.
    auto* memory = new MediaMemoryReadMedium(bytes.data(), unsigned(bytes.size()));
    auto* section = new MediaSection(memory, unsigned(bytes.size()));
    bool ok = file.Load(*section);
    // The section reads from memory, so it is released first. The chunks stay readable afterwards,
    // since they hold their data in Bytes of their own.
    section->Release();
    memory->Release();
    return ok;
  }
  IFF::Composite* Top() { return dynamic_cast<IFF::Composite*>(file.Top); }

  // EnumChildren takes a callback and a user pointer, so the result vector travels as void*.
  // Answering true keeps the walk going to the end, and matches come in file order. The pointers
  // belong to the tree in file; do not keep them past the next Load.
  std::vector<IFF::Chunk*> Find(IFF::ID formType, IFF::ID chunkId) {
    std::vector<IFF::Chunk*> found;
    if (Top())
      Top()->EnumChildren(formType, chunkId, [](IFF::Chunk* c, void* u) {
        static_cast<std::vector<IFF::Chunk*>*>(u)->push_back(c);
        return true;
      }, &found);
    return found;
  }

  IFF::File file;
};

TEST_F(IffTest, RegistryHoldsThirteenTypes) {
  IFF::RegisterAll();  // a second call adds nothing
  EXPECT_EQ(IFF::RegisteredCount(), 13);
  // The bucket of an id: v ^ v>>4 ^ v>>9 ^ v>>15 ^ v>>22, low six bits.
  uint32_t v = 'B' | 'O' << 8 | 'D' << 16 | uint32_t('Y') << 24;
  // The first letter is in the low byte, so v is 0x59444F42. The low six bits of the five terms
  // are 0x02, 0x34, 0x27, 0x08 and 0x25, which combine to 60.
  EXPECT_EQ(IFF::RegistryBucket(IFF::ID_BODY), int((v ^ v >> 4 ^ v >> 9 ^ v >> 15 ^ v >> 22) & 63));
}

// A later registration for the same chunks wins; freeing the registry and
// registering again gives back the start-up set.
TEST_F(IffTest, NewestRegistrationWins) {
  const IFF::ID tstf = IFF::MakeID("TSTF");
  // Both entries are for the same form and chunk id and both are counted, 13 + 2 = 15. They make
  // different classes, so the cast below tells which one was used.
  IFF::RegisterChunkType(tstf, IFF::ID_BMHD, [] { return static_cast<IFF::Chunk*>(new IFF::IlbmGrabChunk); });
  IFF::RegisterChunkType(tstf, IFF::ID_BMHD, [] { return static_cast<IFF::Chunk*>(new IFF::IlbmBmhdChunk); });
  EXPECT_EQ(IFF::RegisteredCount(), 15);
  ASSERT_TRUE(Load(Container("FORM", "TSTF", {Bmhd(8, 1, 1)})));
  auto found = Find(tstf, IFF::ID_BMHD);
  ASSERT_EQ(found.size(), 1u);
  auto* bmhd = dynamic_cast<IFF::IlbmBmhdChunk*>(found[0]);
  ASSERT_NE(bmhd, nullptr);
  EXPECT_EQ(bmhd->Width, 8);

  // The registry is global: without this the two extra entries would be left for later tests, and
  // the count of 13 would not hold there.
  IFF::FreeRegistry();
  EXPECT_EQ(IFF::RegisteredCount(), 0);
  IFF::RegisterAll();
  EXPECT_EQ(IFF::RegisteredCount(), 13);
}

// An odd CMAP is followed by its pad byte; the BODY after it is found, and
// the CMAP holds length / 3 colours.
TEST_F(IffTest, OddLengthsArePadded) {
  // 9 or 11 bytes of CMAP, both odd. 11 / 3 gives 3 colours, and the two bytes over are dropped,
  // as the comparison with nine bytes shows.
  for (size_t extra : {size_t(0), size_t(2)}) {
    Bytes bytes = Container("FORM", "ILBM", {Bmhd(8, 1, 1), Cmap({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, extra),
                                             Chunk("BODY", {0xF0})});
    ASSERT_TRUE(Load(bytes)) << extra;
    auto bodies = Find(IFF::ID_ILBM, IFF::ID_BODY);
    ASSERT_EQ(bodies.size(), 1u);
    auto* cmap = dynamic_cast<IFF::IlbmCmapChunk*>(bodies[0]->GetProperty(IFF::ID_CMAP));
    ASSERT_NE(cmap, nullptr);
    EXPECT_EQ(cmap->ColourCount(), 3u);
    EXPECT_EQ(cmap->Colours, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
  // Here 2 * 3 + 2 = 8 bytes are even and need no pad; 8 / 3 gives 2 colours.
  Bytes two = Container("FORM", "ILBM", {Cmap({{1, 2, 3}, {4, 5, 6}}, 2)});
  ASSERT_TRUE(Load(two));
  auto cmaps = Find(IFF::ID_ILBM, IFF::ID_CMAP);
  ASSERT_EQ(cmaps.size(), 1u);
  EXPECT_EQ(static_cast<IFF::IlbmCmapChunk*>(cmaps[0])->ColourCount(), 2u);
}

// Which chunks a BODY sees as its properties, by file structure.
TEST_F(IffTest, PropertyLookup) {
  Bytes body = Chunk("BODY", {0});
  Bytes crng = Chunk("CRNG", {0, 0, 0, 0});
  struct Case {
    const char* what;
    Bytes file;
    bool bmhd, cmap;
    size_t bodies;
  };
  // A BODY sees what stands before it in its own FORM, and the PROPs of its form type that come
  // before it in the LISTs around it, outer as well as inner. A CAT passes no PROP on, and a chunk
  // placed directly in a LIST is no property.
  const Case cases[] = {
      {"FORM with BMHD and CMAP first", Container("FORM", "ILBM", {Bmhd(8, 1, 1), Cmap({{1, 1, 1}}), body}),
       true, true, 1},
      {"BMHD after the BODY", Container("FORM", "ILBM", {Cmap({{1, 1, 1}}), body, Bmhd(8, 1, 1)}), false, true, 1},
      {"LIST with a PROP", Container("LIST", "ILBM", {Container("PROP", "ILBM", {Bmhd(8, 1, 1), Cmap({{1, 1, 1}})}),
                                                      Container("FORM", "ILBM", {body})}),
       true, true, 1},
      {"PROP of another form type", Container("LIST", "ILBM", {Container("PROP", "ANIM", {Bmhd(8, 1, 1)}),
                                                               Container("FORM", "ILBM", {body})}),
       false, false, 1},
      {"PROP after the FORM", Container("LIST", "ILBM", {Container("FORM", "ILBM", {body}),
                                                         Container("PROP", "ILBM", {Bmhd(8, 1, 1)})}),
       false, false, 1},
      {"nested LISTs", Container("LIST", "ILBM", {Container("PROP", "ILBM", {Cmap({{1, 1, 1}})}),
                                                  Container("LIST", "ILBM", {Container("PROP", "ILBM", {Bmhd(8, 1, 1)}),
                                                                             Container("FORM", "ILBM", {body})})}),
       true, true, 1},
      {"CAT with a PROP", Container("CAT ", "ILBM", {Container("PROP", "ILBM", {Bmhd(8, 1, 1), Cmap({{1, 1, 1}})}),
                                                     Container("FORM", "ILBM", {body})}),
       false, false, 1},
      {"unknown chunks are passed over",
       Container("FORM", "ILBM", {Bmhd(8, 1, 1), crng, Cmap({{1, 1, 1}}), crng, body}), true, true, 1},
      {"BMHD directly in a LIST", Container("LIST", "ILBM", {Bmhd(8, 1, 1), Container("FORM", "ILBM", {body})}),
       false, false, 1},
      {"FORM inside a FORM is not visited",
       Container("FORM", "ILBM", {Bmhd(8, 1, 1), Container("FORM", "ILBM", {Cmap({{1, 1, 1}}), body})}), false, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.file)) << c.what;
    auto bodies = Find(IFF::ID_ILBM, IFF::ID_BODY);
    ASSERT_EQ(bodies.size(), c.bodies) << c.what;
    if (!c.bodies) continue;
    // A property that is not found comes back as null, which the cast passes on, so one comparison
    // covers both presence and class.
    EXPECT_EQ(dynamic_cast<IFF::IlbmBmhdChunk*>(bodies[0]->GetProperty(IFF::ID_BMHD)) != nullptr, c.bmhd) << c.what;
    EXPECT_EQ(dynamic_cast<IFF::IlbmCmapChunk*>(bodies[0]->GetProperty(IFF::ID_CMAP)) != nullptr, c.cmap) << c.what;
  }
}

// Unregistered chunks are kept but never enumerated; CAT and LIST hand the
// search to the containers they hold, in file order, at any depth.
TEST_F(IffTest, Enumeration) {
  Bytes a = Container("FORM", "ILBM", {Chunk("CRNG", {1, 2}), Chunk("BODY", {1})});
  Bytes b = Container("FORM", "ILBM", {Chunk("BODY", {2})});
  Bytes other = Container("FORM", "ANIM", {Chunk("BODY", {3})});
  // Three BODYs, but none is registered for the ANIM form, so that one is kept as raw bytes and
  // not found. The one in the inner LIST comes second, as in the file.
  ASSERT_TRUE(Load(Container("CAT ", "    ", {a, Container("LIST", "ILBM", {b}), other})));
  auto bodies = Find(IFF::ID_ILBM, IFF::ID_BODY);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(static_cast<IFF::IlbmBodyChunk*>(bodies[0])->Data, Bytes{1});
  EXPECT_EQ(static_cast<IFF::IlbmBodyChunk*>(bodies[1])->Data, Bytes{2});
  EXPECT_TRUE(Find(IFF::ID_ILBM, IFF::MakeID("CRNG")).empty());
  // Form type 0 matches any form; the BODY of the ANIM form is raw there.
  EXPECT_EQ(Find(0, IFF::ID_BODY).size(), 2u);
  // The raw chunk is kept in the tree.
  auto* form = dynamic_cast<IFF::Composite*>(Top()->First->Item);
  ASSERT_NE(form, nullptr);
  auto* raw = dynamic_cast<IFF::MiscChunk*>(form->First->Item);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Bytes, (Bytes{1, 2}));
  // A callback that answers false stops the walk.
  int calls = 0;
  // EnumChildren itself answers false when the callback stopped it; two BODYs match, yet one call
  // is made.
  EXPECT_FALSE(Top()->EnumChildren(0, IFF::ID_BODY, [](IFF::Chunk*, void* u) {
    ++*static_cast<int*>(u);
    return false;
  }, &calls));
  EXPECT_EQ(calls, 1);
}

// Broken structures fail the load without reading outside the data.
TEST_F(IffTest, MalformedFilesFail) {
  // Overwrites a big-endian length in a copy of the file and leaves the other lengths as they
  // were.
  auto withLength = [](Bytes b, size_t at, uint32_t length) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(length >> (24 - 8 * i));
    return b;
  };
  Bytes good = Container("FORM", "ILBM", {Bmhd(8, 1, 1), Chunk("BODY", {0xAA, 0xBB})});
  // 12 bytes of FORM header (id, length, type) and a BMHD of 8 + 20 bytes come first; the BODY's
  // length is 4 bytes further on, after its id.
  size_t bodyAt = 12 + 28;
  Bytes deep = Chunk("BODY", {1});
  for (int i = 0; i < 80; ++i) deep = Container("LIST", "ILBM", {deep});
  struct Case {
    const char* what;
    Bytes file;
  };
  // The good file has 50 bytes and a top length of 42, so a length of 50 reaches 8 bytes past the
  // end. In the pad case, 13 is 4 bytes of type, 8 of chunk header and 1 of data, with nothing
  // after it to make the data even.
  const Case cases[] = {
      {"first id not a container", Container("ILBM", "ILBM", {})},
      {"PROP at the top", Container("PROP", "ILBM", {})},
      {"empty", {}},
      {"only an id", {'F', 'O', 'R', 'M'}},
      {"top length past the end", withLength(good, 4, uint32_t(good.size()))},
      {"top length negative", withLength(good, 4, 0x80000000u)},
      {"child length past its container", withLength(good, bodyAt + 4, 1000)},
      {"child length negative", withLength(good, bodyAt + 4, 0xFFFFFFFFu)},
      {"child length 0x7FFFFFFF", withLength(good, bodyAt + 4, 0x7FFFFFFFu)},
      {"missing pad byte", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 13, 'I', 'L', 'B', 'M', 'B', 'O', 'D', 'Y', 0, 0, 0, 1, 7}},
      {"truncated", Bytes(good.begin(), good.end() - 3)},
      {"nesting too deep", deep},
  };
  for (const Case& c : cases) EXPECT_FALSE(Load(c.file)) << c.what;
  // The unedited file still loads after all the failed ones, so the refusals come from the edits
  // and leave file usable.
  EXPECT_TRUE(Load(good));
}

// A medium that closes leaves its position at the end of the archive's
// budget, and the S3TC data length is checked before it is used.
TEST_F(IffTest, ExtensionChunksAreReadAsStored) {
  // Two 32-bit and five 16-bit values take 2 * 4 + 5 * 2 = 18 bytes; the data length follows at
  // offset 18, then the data.
  Bytes s3tc;
  for (int i = 0; i < 2; ++i) Put32BE(s3tc, 7 + i);
  for (int i = 0; i < 5; ++i) Put16BE(s3tc, 100 + i);
  Put32BE(s3tc, 3);
  Append(s3tc, Bytes{9, 8, 7});
  Bytes tran = {1, 0, 2, 0, 3, 10, 20, 30};
  Bytes alph = {0, 8, 0, 0, 1, 0, 0xF0, 0x00};
  ASSERT_TRUE(Load(Container("FORM", "ILBM", {Chunk("S3TC", s3tc), Chunk("TRAN", tran), Chunk("ALPH", alph),
                                              Chunk("GRAB", {0xFF, 0xFE, 0, 5})})));
  auto* s = dynamic_cast<IFF::IlbmS3tcChunk*>(Find(IFF::ID_ILBM, IFF::ID_S3TC).at(0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Values32[1], 8);
  EXPECT_EQ(s->Values16[4], 104);
  EXPECT_EQ(s->Data, (Bytes{9, 8, 7}));
  auto* t = dynamic_cast<IFF::IlbmTranChunk*>(Find(IFF::ID_ILBM, IFF::ID_TRAN).at(0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Values[1], 3);
  EXPECT_EQ(t->Colour[2], 30);
  auto* g = dynamic_cast<IFF::IlbmGrabChunk*>(Find(IFF::ID_ILBM, IFF::ID_GRAB).at(0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->X, -2);
  EXPECT_EQ(g->Y, 5);
  // ALPH decodes with its own header.
  auto* a = dynamic_cast<IFF::IlbmAlphChunk*>(Find(IFF::ID_ILBM, IFF::ID_ALPH).at(0));
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->BeginDecode());
  const uint32_t* row = a->DecodeNextRow();
  ASSERT_NE(row, nullptr);
  // One plane of 0xF0, highest bit leftmost; the 0x00 after it only fills up the 16-bit word.
  EXPECT_EQ(std::vector<uint32_t>(row, row + 8), (std::vector<uint32_t>{1, 1, 1, 1, 0, 0, 0, 0}));

  Bytes bad = s3tc;
  for (int i = 0; i < 4; ++i) bad[18 + i] = 0xFF;  // data length -1
  EXPECT_FALSE(Load(Container("FORM", "ILBM", {Chunk("S3TC", bad)})));
  // Changing one byte turns -1 into 0x7FFFFFFF. Both are needed: a signed comparison with the
  // chunk's size alone would let -1 through.
  bad[18] = 0x7F;  // data length far past the chunk
  EXPECT_FALSE(Load(Container("FORM", "ILBM", {Chunk("S3TC", bad)})));
}

// Bit planes and ByteRun1, decoded through a BODY.
TEST_F(IffTest, BodyDecoding) {
  struct Case {
    const char* what;
    uint16_t width;
    uint8_t planes, compression;
    Bytes data;
    std::vector<std::vector<uint32_t>> rows;  // then the data ends
  };
  // Plane p supplies bit p of a pixel: 0xC0 and 0xA0 give 3, 1, 2, 0. A plane's row takes whole
  // 16-bit words, hence the filler bytes. In ByteRun1 a count n up to 127 copies the next n + 1
  // bytes, one above 128 repeats the next byte 257 - n times (254: three, 253: four), and 128 does
  // nothing.
  const Case cases[] = {
      {"1 plane", 8, 1, 0, {0xA5, 0x00}, {{1, 0, 1, 0, 0, 1, 0, 1}}},
      {"2 planes, each row a whole word", 4, 2, 0, {0xC0, 0xFF, 0xA0, 0xFF}, {{3, 1, 2, 0}}},
      {"width 9 takes 2 bytes a plane", 9, 1, 0, {0x00, 0x80, 0xFF, 0x7F}, {{0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0}}},
      {"4 planes 16 wide take 8 bytes a row", 16, 4, 0, {0xFF, 0x00, 0x00, 0xFF, 0xF0, 0x0F, 0x00, 0x00},
       {{5, 5, 5, 5, 1, 1, 1, 1, 2, 2, 2, 2, 6, 6, 6, 6}}},
      {"ByteRun1 254, 7 repeats three times", 24, 1, 1, {254, 0xFF, 0, 0x00}, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}},
      {"ByteRun1 2, a, b, c copies three", 24, 1, 1, {2, 0x80, 0x01, 0xFF, 0, 0x00},
       {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}}},
      {"ByteRun1 128 is skipped", 16, 1, 1, {128, 0, 0xF0, 128, 255, 0x0F}, {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}}},
      {"ByteRun1 run carries from plane to plane", 8, 2, 1, {253, 0xF0}, {{3, 3, 3, 3, 0, 0, 0, 0}}},
      {"ByteRun1 restarts on each row", 8, 1, 1, {1, 0x0F, 0xAA, 0xF0}, {{0, 0, 0, 0, 1, 1, 1, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(Container("FORM", "ILBM", {Bmhd(c.width, 1, c.planes, 0, c.compression), Chunk("BODY", c.data)})))
        << c.what;
    auto* body = dynamic_cast<IFF::IlbmBodyChunk*>(Find(IFF::ID_ILBM, IFF::ID_BODY).at(0));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->BeginDecode()) << c.what;
    for (const auto& want : c.rows) {
      const uint32_t* row = body->DecodeNextRow();
      ASSERT_NE(row, nullptr) << c.what;
      EXPECT_EQ(std::vector<uint32_t>(row, row + c.width), want) << c.what;
    }
    // The data are used up. In the last case 0xF0 is left over: as a count it asks for a repeat
    // but has no byte to repeat, so no second row comes out.
    EXPECT_EQ(body->DecodeNextRow(), nullptr) << c.what;
  }
}

// Rows of no planes or no pixels would consume no data and never end.
TEST_F(IffTest, DecodingNeedsAHeaderPixelsAndOneToEightPlanes) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no header", Container("FORM", "ILBM", {Chunk("BODY", {1, 2})})},
      {"40 planes", Container("FORM", "ILBM", {Bmhd(8, 1, 40), Chunk("BODY", Bytes(40, 0xFF))})},
      {"0 planes", Container("FORM", "ILBM", {Bmhd(8, 1, 0), Chunk("BODY", Bytes(4, 0xFF))})},
      {"0 wide", Container("FORM", "ILBM", {Bmhd(0, 1, 1), Chunk("BODY", Bytes(4, 0xFF))})},
  };
  for (const Case& c : cases) {
    // Load looks at structure only, so it accepts these; the header's values matter once decoding
    // starts.
    ASSERT_TRUE(Load(c.file)) << c.what;
    auto* body = static_cast<IFF::IlbmBodyChunk*>(Find(IFF::ID_ILBM, IFF::ID_BODY).at(0));
    EXPECT_FALSE(body->BeginDecode()) << c.what;
    // A caller that goes on after the refusal gets null, not a row.
    EXPECT_EQ(body->DecodeNextRow(), nullptr) << c.what;
  }
}

}  // namespace
