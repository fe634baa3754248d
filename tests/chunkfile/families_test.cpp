// Lockable containers, their headers and the small chunk families.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/lockable.h"
#include "chunkfile/smallchunks.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {

// Every typed leaf of the families reads, keeps its size and writes back
// byte for byte.
TEST(ChunkFamilies, TypedLeavesRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    // Enum entries store value, second value and name in turn: 10, 11 and "abc" take 4 + 4 + 4 =
    // 12 bytes, and so do -1, 0 and the empty name, whose NUL is padded to 4.
    std::string chunk;
    // A header is 12 bytes of chunk header, 4 of flags, a fixed 16-byte owner field and 4 of
    // version, 36 in all. The owner's length never changes the size, and a 16-character owner
    // fills the field with no NUL.
    int64_t size;
  } cases[] = {
      {"header", Header("ENUMHEAD", 5, "someone", 9), 36},
      {"header, 16-character owner", Header("ASPRHEAD", 0, "0123456789ABCDEF", 1), 36},
      {"environment header", Header("ENDTHEAD", 1, "", -3), 36},
      {"enums, none", Ck("BMPENUMS", I32(1) + I32(2) + Text("") + I32(0)), 24 + 4},
      {"enums, list", Ck("BMPENUMS", I32(1) + I32(2) + Text("lists") + I32(2) + I32(10) + I32(11) + Text("abc") +
                                            I32(-1) + I32(0) + Text("")),
       24 + 8 + 12 + 12},
      {"dummy data, no name", Ck("DUMOBJDT", std::string(52, '\x11') + Text("")), 68},
      {"dummy data, named", Ck("DUMOBJDT", std::string(52, '\x22') + Text("name")), 72},
      {"dummy text, empty", Ck("DUMOBJTX", Text("")), 16},
      {"dummy text", Ck("DUMOBJTX", Text("hello world")), 24},
      {"fragment data", Ck("FRGTYPDC", Text("glass") + I32(1) + I32(2) + I32(3)), 24 + 8},
      {"fragment shape", Ck("FRGTYPSC", Text("shard") + std::string(28, '\x05')), 40 + 8},
      {"fragment sound", Ck("FRGSOUND", I32(100) + I32(200) + I32(3) + I32(4) + I32(5) + Text("smash")), 32 + 8},
  };
  for (const Case& c : cases) {
    // FRAGTYPE serves as a neutral container here: headers, enum lists and dummy object leaves get
    // their typed class inside it too.
    std::string image = Plain(Ck("FRAGTYPE", c.chunk));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    auto* box = static_cast<Chunk_With_Children*>(f->children);
    ASSERT_NE(box->children, nullptr) << c.name;
    // Raw chunks also write back byte for byte, so without this check the round trip below would
    // pass for a leaf that was never parsed.
    EXPECT_FALSE(box->children->IsRawChunk()) << c.name;
    EXPECT_EQ(box->children->ComputeSize(), c.size) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

TEST(ChunkFamilies, FieldsReadFromFile) {
  auto f = ReadLof(Plain(Ck("FRAGTYPE", Ck("FRGTYPDC", Text("Glass") + I32(1) + I32(2) + I32(3)) +
                                            Ck("FRGSOUND", I32(100) + I32(200) + I32(3) + I32(4) + I32(5) +
                                                                  Text("smash"))) +
                      Ck("BMPENUMS", I32(7) + I32(8) + Text("lst") + I32(1) + I32(10) + I32(11) + Text("abcd")) +
                      Ck("DUMMYOBJ", Ck("DUMOBJTX", Text("")))));
  ASSERT_EQ(f->error_code, 0);
  auto* frag = dynamic_cast<Fragment_Type_Chunk*>(f->FindChild("FRAGTYPE"));
  ASSERT_NE(frag, nullptr);
  // The container gives the name stored in its FRGTYPDC child, with its letter case kept.
  EXPECT_STREQ(frag->GetData(), "Glass");
  auto* sound = dynamic_cast<Fragment_Type_Sound_Chunk*>(frag->FindChild("FRGSOUND"));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->values[0], 100);
  EXPECT_EQ(sound->values[4], 5);
  EXPECT_EQ(sound->name, "smash");
  auto* enums = dynamic_cast<BMP_Enums_Chunk*>(f->FindChild("BMPENUMS"));
  ASSERT_NE(enums, nullptr);
  EXPECT_EQ(enums->list_name, "lst");
  ASSERT_EQ(enums->constants.size(), 1u);
  EXPECT_EQ(enums->constants[0].name, "abcd");
  EXPECT_EQ(enums->constants[0].value, 10);
  EXPECT_EQ(enums->constants[0].second, 11);
  auto* dummy = static_cast<Chunk_With_Children*>(f->FindChild("DUMMYOBJ"));
  auto* text = dynamic_cast<Dummy_Object_Text_Chunk*>(dummy->children);
  ASSERT_NE(text, nullptr);
  // An empty text is reported as null although the file stores four zero bytes for it, so callers
  // must test the pointer before using it.
  EXPECT_EQ(text->GetText(), nullptr);

  // With no FRGTYPDC child to ask, GetData gives null instead of an empty string.
  Fragment_Type_Chunk empty(nullptr);
  EXPECT_EQ(empty.GetData(), nullptr);
}

// A leaf whose payload does not read cleanly is kept raw: the file still
// reads (error 0) and writes back unchanged.
TEST(ChunkFamilies, MalformedLeavesAreKeptRaw) {
  // Each payload breaks a different rule: the header has 9 bytes where 24 are needed, the sound
  // has 8 of its 20 leading bytes, and the enum lists claim 1000 or -1 entries with none stored.
  struct Case {
    const char* name;
    std::string chunk;
  } cases[] = {
      {"header cut short", Ck("ENUMHEAD", I32(1) + "owner")},
      {"enum count past the end", Ck("BMPENUMS", I32(1) + I32(2) + Text("") + I32(1000))},
      {"enum count negative", Ck("BMPENUMS", I32(1) + I32(2) + Text("") + I32(-1))},
      {"enum name without NUL", Ck("BMPENUMS", I32(1) + I32(2) + "abcd")},
      {"dummy text without NUL", Ck("DUMOBJTX", "abcd")},
      {"empty fragment data", Ck("FRGTYPDC", "")},
      {"fragment sound short", Ck("FRGSOUND", I32(1) + I32(2))},
      {"version short", Ck("LOFVERIN", "ab")},
  };
  for (const Case& c : cases) {
    // The trailing chunk shows that the reader goes on at the right offset after a bad leaf, using
    // the leaf's stated length and not the point where parsing stopped.
    std::string image = Plain(c.chunk + Ck("NEXT", ""));
    auto f = ReadLof(image);
    EXPECT_EQ(f->error_code, 0) << c.name;
    ASSERT_NE(f->children, nullptr) << c.name;
    EXPECT_TRUE(f->children->IsRawChunk()) << c.name;
    EXPECT_NE(f->FindChild("NEXT"), nullptr) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

TEST(LockableChunks, HeaderLockAndOwner) {
  auto f = ReadLof(Plain(Ck("ULVENUMS", Header("ENUMHEAD", 0x101, "0123456789ABCDEF", 4)) +
                      Ck("RSPRITES", Header("ASPRHEAD", 0x100, "bob", 4)) + Ck("ULVENUMS", "")));
  ASSERT_EQ(f->error_code, 0);
  List<Chunk*> enums;
  f->ListChildren("ULVENUMS", enums);
  ASSERT_EQ(enums.Count(), 2);
  auto* locked = dynamic_cast<Enum_Chunk*>(enums.At(0));
  auto* sprites = dynamic_cast<AllSprites_Chunk*>(f->FindChild("RSPRITES"));
  auto* headless = dynamic_cast<Enum_Chunk*>(enums.At(1));
  ASSERT_TRUE(locked && sprites && headless);

  // Bit 0 of the flags alone sets the lock: 0x101 gives 1 and 0x100 gives 0. The header keeps the
  // full flags value, as checked below.
  EXPECT_EQ(locked->external_lock, 1);
  EXPECT_EQ(sprites->external_lock, 0);
  EXPECT_EQ(headless->external_lock, 0);
  // The 16-byte file field has no room for a NUL here, so the reader must add one for the owner to
  // be usable as a C string.
  EXPECT_STREQ(locked->GetHeader()->lock_owner, "0123456789ABCDEF");
  EXPECT_EQ(locked->GetHeader()->flags, 0x101);
  EXPECT_STREQ(locked->GetHeaderId(), "ENUMHEAD");
  EXPECT_STREQ(sprites->GetHeaderId(), "ASPRHEAD");
  EXPECT_EQ(headless->GetHeaderId(), nullptr);
  // Without a header there is nowhere to store an owner, and SetLockOwner reports that by
  // returning null.
  EXPECT_EQ(headless->SetLockOwner("me"), nullptr);
  // The result is the owner as stored, cut to the 16 characters that the file field holds.
  EXPECT_STREQ(sprites->SetLockOwner("a much longer owner name"), "a much longer ow");
  FILE* none = nullptr;
  // With a null FILE pointer there is nothing to compare against, and the answer is 1.
  EXPECT_EQ(locked->SameObjectInFile(none), 1);
}

TEST(LockableChunks, VersionsRiseByOnePerPreparedSave) {
  std::string image = Plain(Ck("ULVENUMS", Header("ENUMHEAD", 0, "", 41)) +
                            Ck("RSPRITES", Header("ASPRHEAD", 0, "", 7)));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  // Each call adds one to every header's version, so two calls take 41 to 43 and 7 to 9. The write
  // afterwards adds nothing, so the step belongs to preparing and not to writing.
  f->PrepareForOutput();
  f->PrepareForOutput();
  std::string out = Written(f.get());
  // Header versions sit at offset 32 of each header.
  EXPECT_EQ(GetI32(out, 12 + 12 + 32), 43);
  // The second header lies past the 12-byte file header, the first container of 12 + 36 = 48 bytes
  // and its own container's 12, which puts its version at 12 + 48 + 12 + 32 = 104.
  EXPECT_EQ(GetI32(out, 12 + 48 + 12 + 32), 9);
}

TEST(LockableChunks, ProcessFormHoldsOnlyUpdatedContainers) {
  std::string enums = Ck("ULVENUMS", Header("ENUMHEAD", 0, "", 1));
  std::string sprites = Ck("RSPRITES", Header("ASPRHEAD", 0, "", 2));
  auto f = ReadLof(Plain(enums + sprites));
  ASSERT_EQ(f->error_code, 0);
  auto* s = dynamic_cast<AllSprites_Chunk*>(f->FindChild("RSPRITES"));
  // Marking the sprites alone leaves the enums out of the block, although both are in the file.
  s->updated = 1;
  char* block = f->MakeProcessBuffer();
  ASSERT_NE(block, nullptr);
  // MakeProcessBuffer leaves the block's length in chunk_size, and that is the one way to know it,
  // since the block is full of NULs. The bytes equal the sprites as read, so the version was not
  // raised.
  EXPECT_EQ(std::string(block, size_t(f->chunk_size)), Plain(sprites));
  // The caller owns the block and must release it with delete[].
  delete[] block;
  // Building the block clears the mark, so the same change is not sent again by the next call.
  EXPECT_EQ(s->updated, 0);
}

}  // namespace
