// Environment chunks: the environment data, game modes, palettes, lighting
// tables and the chunks carried through a save.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {

// Takes the file's first chunk to be a container and returns that container's first child, or null
// when it is empty. The static_cast checks nothing at run time, so callers wrap their chunk in
// ULVENVDT and assert error_code 0 before they come here.
Chunk* OnlyChild(File_Chunk& f) { return static_cast<Chunk_With_Children*>(f.children)->children; }

// Sizes count the whole chunk: a 12-byte header, then the payload. Text() ends its string with a
// NUL and pads to a multiple of four, so Text("") takes 4 bytes and Text("tlt.tlt") takes 8, which
// gives the lighting table file 12 + 8 + 20 + 4 + 8 = 52.
TEST(EnvironmentChunks, TypedLeavesRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    // Payloads holding NULs are built with an explicit length, because a string made from a bare
    // literal stops at its first NUL. The preset palette splits its literal before "abcd" because
    // a hex escape swallows every hex digit after it, and a to d are hex digits.
    std::string chunk;
    // In the lighting table a flag value of 4 is followed by the 3 x 2 = 6 table bytes, unpadded,
    // for 44 + 6 = 50. With 1 or 5 a file name follows instead, so the low bit tells the two forms
    // apart.
    int64_t size;
  } cases[] = {
      {"palette, no colours", Ck("ENVPALET", I32(0) + I32(8)), 20},
      {"palette, one colour", Ck("ENVPALET", I32(1) + I32(0) + std::string("\x01\x02\x03\0", 4)), 24},
      {"palette, four colours", Ck("ENVPALET", I32(4) + I32(0) + std::string(12, '\x05')), 32},
      {"lighting table", Ck("ENVTXLIT", I32(3) + I32(2) + std::string(20, '\x01') + I32(4) + "abcdef"), 50},
      {"lighting table file", Ck("ENVTXLIT", I32(256) + I32(256) + std::string(20, '\0') + I32(1) + Text("tlt.tlt")),
       52},
      {"lighting table file, no name", Ck("ENVTXLIT", I32(0) + I32(0) + std::string(20, '\0') + I32(5) + Text("")), 48},
      {"lookup file", Ck("CLRLOOKP", I32(1) + std::string(28, '\x02') + Text("abcd")), 52},
      {"lookup table", Ck("CLRLOOKP", I32(0) + std::string(28, '\0') + std::string(32768, '\x03')), 32812},
      {"scale", Ck("ENVSDSCL", F64(0.25)), 20},
      {"acoustics", Ck("ENVACOUS", I32(5) + F32(0.5f) + I32(-1)), 24},
      {"sound folder", Ck("SOUNDDIR", Text("temple\\")), 20},
      {"random textures, empty", Ck("RANTEXID", Text("") + I32(0) + I32(0) + I32(0)), 28},
      {"random textures", Ck("RANTEXID", Text("hnpcmarine") + I32(2) + I32(7) + I32(8) + I32(1) + I32(2)), 44},
      {"game mode, no texts", Ck("GMODHEAD", I32(1) + std::string(16, '\0') + std::string("abc\0\0\0\0\0", 8)), 40},
      {"game mode, texts", Ck("GMODHEAD", I32(1) + std::string(16, '\0') + std::string("ab\0c\0de\0\0\0\0\0", 12)), 44},
      {"preset palettes", Ck("PRSETPAL", std::string(20, '\x01') + I32(2) + I32(1) + std::string(16, '\0') +
                                              std::string("\x01\x02\x03" "abcd\0", 8) + I32(0) +
                                              std::string(16, '\0') + std::string("x\0\0\0", 4)),
       36 + 28 + 24},
      {"preset palette store", Ck("SETPALST", std::string(20, '\0') + Text("store") + I32(0)), 44},
      {"lighting configuration", Ck("TLTCONFG", I32(1) + I32(2) + I32(3) + std::string(16, '\0') + Text("c") + I32(2) +
                                                    std::string(96, '\x06')),
       44 + 4 + 96},
      {"child file", Ck("LOFCHILD", std::string(12, '\x01') + Text("") + I32(9) + Text("kid") + I32(2) + I32(3) +
                                        I32(int32_t(0xABC12345u)) + Text("a") + I32(0) + I32(0) + Text("bcde")),
       32 + 4 + 4 + 12 + 16},
  };
  // Game mode texts are a run of NUL-ended strings closed by an empty one: ab, c and de take 8
  // bytes, the closing NUL makes 9 and padding brings 12, so the chunk is 12 + 20 + 12 = 44.
  for (const Case& c : cases) ExpectTypedRoundTrip(Plain(Ck("ULVENVDT", c.chunk)), c.size, c.name);
}

// Chunks converted on reading: the first save changes them, the second
// does not.
TEST(EnvironmentChunks, ConversionsAreStableAfterOneSave) {
  struct Case {
    const char* name;
    std::string chunk;
    // A table cut short comes back as zeros at its full size: 3 x 2 = 6 bytes for the lighting
    // table, whose "abc" is lost, and 32768 for the lookup table. In the configuration 0xFF is
    // written as 3, the low two bits.
    std::string once;
  } cases[] = {
      {"lighting table cut short", Ck("ENVTXLIT", I32(3) + I32(2) + std::string(24, '\0') + "abc"),
       Ck("ENVTXLIT", I32(3) + I32(2) + std::string(24, '\0') + std::string(6, '\0'))},
      {"lookup table cut short", Ck("CLRLOOKP", I32(0) + std::string(28, '\0') + "xy"),
       Ck("CLRLOOKP", I32(0) + std::string(28, '\0') + std::string(32768, '\0'))},
      {"configuration: 0 read as 256, high flag bits dropped",
       Ck("TLTCONFG", I32(1) + I32(0) + I32(0xFF) + std::string(16, '\0') + Text("") + I32(0)),
       Ck("TLTCONFG", I32(1) + I32(256) + I32(3) + std::string(16, '\0') + Text("") + I32(0))},
      {"nameless preset palette",
       Ck("PRSETPAL", std::string(20, '\0') + I32(1) + I32(0) + std::string(16, '\0') + Text("")),
       Ck("PRSETPAL", std::string(20, '\0') + I32(1) + I32(0) + std::string(16, '\0') + Text("unnamed"))},
  };
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(Ck("ULVENVDT", c.chunk)));
    ASSERT_EQ(f->error_code, 0) << c.name;
    // A raw chunk writes its input back unchanged, so this check tells a chunk that was not parsed
    // from one that was parsed but converted wrongly.
    ASSERT_FALSE(OnlyChild(*f)->IsRawChunk()) << c.name;
    std::string once = Written(f.get());
    EXPECT_EQ(once, Plain(Ck("ULVENVDT", c.once))) << c.name;
    // A conversion that kept altering its own output would change a file at every save. The
    // temporary file object lives until the end of the full expression, so the pointer from get()
    // stays valid while Written uses it.
    EXPECT_EQ(Written(ReadLof(once).get()), once) << c.name;
  }
}

TEST(EnvironmentChunks, MalformedPayloadsAreKeptRaw) {
  struct Case {
    const char* name;
    // The oversized lighting table has 0x10000 x 0x10000 = 2^32 cells, which is 0 in 32-bit
    // arithmetic and would then seem to fit. Elsewhere 3 colours need 9 bytes where 4 follow, and
    // 2 configuration entries need 96 where 48 follow.
    std::string chunk;
  } cases[] = {
      {"palette past the end", Ck("ENVPALET", I32(3) + I32(0) + std::string(4, '\0'))},
      {"palette count negative", Ck("ENVPALET", I32(-1) + I32(0))},
      {"lighting table, negative side", Ck("ENVTXLIT", I32(-2) + I32(3) + std::string(24, '\0'))},
      {"lighting table too large", Ck("ENVTXLIT", I32(0x10000) + I32(0x10000) + std::string(24, '\0'))},
      {"lighting table file unterminated", Ck("ENVTXLIT", I32(0) + I32(0) + std::string(20, '\0') + I32(1) + "abcd")},
      {"lookup cut before its values", Ck("CLRLOOKP", I32(0) + I32(0))},
      {"game mode without its end", Ck("GMODHEAD", I32(0) + std::string(16, '\0') + std::string("ab\0c\0", 5))},
      {"random textures past the end", Ck("RANTEXID", Text("") + I32(5) + I32(1))},
      {"random textures without values", Ck("RANTEXID", Text("") + I32(0))},
      {"configuration past the end", Ck("TLTCONFG", std::string(28, '\0') + Text("") + I32(2) + std::string(48, '\0'))},
      {"child file past the end", Ck("LOFCHILD", std::string(12, '\0') + Text("") + I32(0) + Text("") + I32(9))},
      {"preset palette colours past the end",
       Ck("PRSETPAL", std::string(20, '\0') + I32(1) + I32(100) + std::string(16, '\0') + Text("x"))},
      {"scale cut short", Ck("ENVSDSCL", I32(0))},
      {"sound folder unterminated", Ck("SOUNDDIR", "abcd")},
  };
  for (const Case& c : cases) {
    std::string image = Plain(Ck("ULVENVDT", c.chunk));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    // A reader that dropped the bad chunk would leave the container empty, and the next line would
    // dereference null.
    ASSERT_NE(OnlyChild(*f), nullptr) << c.name;
    EXPECT_TRUE(OnlyChild(*f)->IsRawChunk()) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

TEST(EnvironmentChunks, EnvironmentAndGameModes) {
  std::string image = Plain(Ck(
      "ULVENVDT", Header("ENDTHEAD", 1, "me", 2) + Ck("LOFFNAME", Text(std::string(200, 'L'))) +
                      Ck("GAMEMODE", Ck("GMODHEAD", I32(0) + std::string(16, '\0') + std::string("Dark\0one\0\0\0\0", 12))) +
                      Ck("GAMEMODE", Ck("ENVPALET", I32(0) + I32(8)))));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  auto* env = dynamic_cast<Environment_Data_Chunk*>(f->children);
  ASSERT_NE(env, nullptr);
  // The lock comes from the flags value 1 in the ENDTHEAD header, not from the owner name.
  EXPECT_EQ(env->external_lock, 1);
  EXPECT_STREQ(env->GetHeaderId(), "ENDTHEAD");
  auto* name = dynamic_cast<LOF_Name_Chunk*>(env->FindChild("LOFFNAME"));
  ASSERT_NE(name, nullptr);
  // At 200 characters the name shows that LOFFNAME text is not cut to a short fixed length.
  EXPECT_EQ(name->name.size(), 200u);
  List<Chunk*> modes;
  env->ListChildren("GAMEMODE", modes);
  ASSERT_EQ(modes.Count(), 2);
  auto* dark = dynamic_cast<Environment_Game_Mode_Chunk*>(modes.At(0));
  ASSERT_NE(dark, nullptr);
  ASSERT_NE(dark->GetHeader(), nullptr);
  EXPECT_EQ(dark->GetHeader()->mode_name, "Dark");
  // The empty string that closes the texts, and the padding after it, add no entry of their own.
  ASSERT_EQ(dark->GetHeader()->texts.size(), 1u);
  EXPECT_EQ(dark->GetHeader()->texts[0], "one");
  // Each mode points back to the environment that holds it; this link is set while reading and is
  // not part of the file's bytes.
  EXPECT_EQ(dark->environment, env);
  // The second mode holds a palette but no GMODHEAD, so GetHeader gives null, and users of a mode
  // must allow for that.
  EXPECT_EQ(dynamic_cast<Environment_Game_Mode_Chunk*>(modes.At(1))->GetHeader(), nullptr);
  EXPECT_EQ(Written(f.get()), image);
}

TEST(EnvironmentChunks, FieldsReadFromFile) {
  auto f = ReadLof(LevelFixture());
  ASSERT_EQ(f->error_code, 0);
  auto* env = dynamic_cast<Environment_Data_Chunk*>(f->FindChild("ULVENVDT"));
  ASSERT_NE(env, nullptr);
  auto* scale = dynamic_cast<Environment_Scale_Chunk*>(env->FindChild("ENVSDSCL"));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->scale, 2.0);
  auto* palette = dynamic_cast<Environment_Palette_Chunk*>(env->FindChild("ENVPALET"));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->width, 2);
  EXPECT_EQ(palette->height, 1);
  // Two colours of three bytes make six. The comparison covers the string's whole length, so
  // padding bytes kept in pixel_data would fail it.
  EXPECT_EQ(palette->pixel_data, "\x01\x02\x03\x04\x05\x06");
  auto* tlt = dynamic_cast<Environment_TLT_Chunk*>(env->FindChild("ENVTXLIT"));
  ASSERT_NE(tlt, nullptr);
  EXPECT_TRUE(tlt->HasTable());
  auto* random = dynamic_cast<Random_Texture_ID_Chunk*>(env->FindChild("RANTEXID"));
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->name, "hnpcmarine");
  ASSERT_EQ(random->random_types.Count(), 2);
  EXPECT_EQ(random->random_types.At(1), 5);
  auto* acoustics = dynamic_cast<Environment_Acoustics_Chunk*>(env->FindChild("ENVACOUS"));
  ASSERT_NE(acoustics, nullptr);
  EXPECT_EQ(acoustics->reverb, 0.5f);
  auto* mode = dynamic_cast<Chunk_With_Children*>(env->FindChild("GAMEMODE"));
  ASSERT_NE(mode, nullptr);
  // The child file chunk sits inside the game mode, so it is looked up through the mode and not
  // through the environment.
  auto* child = dynamic_cast<LOF_Child_Chunk*>(mode->FindChild("LOFCHILD"));
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->bmps.Count(), 1);
  EXPECT_EQ(child->bmps.At(0).name, "img");
  EXPECT_EQ(child->bmps.At(0).value20, 4u);
  EXPECT_EQ(child->bmps.At(0).value12, 3u);
  EXPECT_NE(dynamic_cast<Special_Objects_Chunk*>(env->FindChild("SPECLOBJ")), nullptr);
}

}  // namespace
