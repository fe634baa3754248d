// Game texts: the language file's quoted texts by id, its at-sign end, the
// packed form, and the built-in texts that take precedence.
#include "frontend/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "language_file.h"
#include "platform/platform_config.h"
#include "test_support.h"
#include "win95/huffman.h"
#include "win95/scstring.h"

namespace {

// The texts are global state. Each test reads its language file from a temporary directory of its
// own, and the reset keeps its texts from showing up in the next test.
class Texts : public ::testing::Test {
 protected:
  void SetUp() override { kez_test::UseAsGameData(dir_); }
  void TearDown() override { Texts_Reset(); }
  // Writes over any earlier language.txt before loading, so one test can load several files in a
  // row.
  bool Load(const std::string& bytes) {
    kez_test::WriteFile(dir_ / "language.txt", bytes);
    return Texts_LoadLanguageFile() != 0;
  }
  kez_test::TempDir dir_;
};

TEST_F(Texts, AFileOfEveryTextLoadsThemAllInOrder) {
  std::map<int, std::string> texts{{1, "first"}, {9, "nine"}, {1038, "HEALTH"}, {1353, "last"}};
  ASSERT_TRUE(Load(kez_test::LanguageFileBytes(texts)));
  for (const auto& [id, text] : texts) EXPECT_STREQ(Text_Get(id), text.c_str()) << id;
  EXPECT_STREQ(Text_Get(2), "");
  // The string table holds the empty text, then every text at its id.
  EXPECT_EQ(StringTable_Count(), 1354);
  // StringTable_Get hands out a reference that the caller must release.
  SCString* s = StringTable_Get(1038);
  EXPECT_STREQ(s->Text(), "HEALTH");
  s->Release();
}

TEST_F(Texts, AnAtSignBeforeAnOpeningQuoteEndsTheFile) {
  // The at-sign stands where the next text's opening quote is looked for, so reading stops before
  // id 10 and the table keeps 9 + 1 entries.
  std::string bytes = kez_test::LanguageFileBytes({{9, "ninth"}}, 9) + "@ 10 \"tenth\"\n";
  ASSERT_TRUE(Load(bytes));
  EXPECT_STREQ(Text_Get(9), "ninth");
  EXPECT_STREQ(Text_Get(10), "");
  EXPECT_EQ(StringTable_Count(), 10);
}

TEST_F(Texts, TextsKeepAtSignsAndLineBreaksAndTheEndOfTheFileIsNeverPassed) {
  const struct {
    const char* name;
    std::string bytes;
    int id;
    const char* want;
  } cases[] = {
      {"at sign", "1 \"mail@home\" 2 \"b\"", 1, "mail@home"},
      {"line break", "1 \"two\nlines\" 2 \"b\"", 1, "two\nlines"},
      {"open last text", "1 \"a\" 2 \"unfinished", 2, "unfinished"},
      {"ends before a text", "1 \"a\" 2 ", 2, ""},
      {"after the open one", "1 \"a\" 2 \"unfinished", 3, ""},
  };
  // These files all load, and a load replaces the texts of the one before: id 2 is "unfinished" in
  // the third case and empty again in the fourth. An at-sign inside the quotes is plain text, and
  // a text without a closing quote runs to the end of the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load(c.bytes));
    EXPECT_STREQ(Text_Get(c.id), c.want);
  }
}

// The packed buffer is the caller's to free. It is copied with its size, since packed bytes may
// contain zeros.
std::string Packed(const std::string& plain) {
  size_t size = 0;
  uint8_t* packed = HuffmanPackBuffer(plain.data(), plain.size(), &size);
  std::string bytes(reinterpret_cast<char*>(packed), size);
  std::free(packed);
  return bytes;
}

TEST_F(Texts, APackedFileGivesTheTextsOfItsPlainForm) {
  ASSERT_TRUE(Load(Packed(kez_test::LanguageFileBytes({{5, "five"}, {1300, "thirteen hundred"}}))));
  EXPECT_STREQ(Text_Get(5), "five");
  EXPECT_STREQ(Text_Get(1300), "thirteen hundred");
  // A packed file that ends inside a text: the unpacked buffer's spare zero ends it.
  ASSERT_TRUE(Load(Packed("1 \"a\" 2 \"open to the end")));
  EXPECT_STREQ(Text_Get(2), "open to the end");
}

TEST_F(Texts, BytesInMemoryLoadAsTheFileWould) {
  const std::string bytes = "1 \"one\" 2 \"ends without a quote";
  ASSERT_EQ(Texts_LoadLanguageBytes(bytes.data(), bytes.size()), 1);
  EXPECT_STREQ(Text_Get(1), "one");
  EXPECT_STREQ(Text_Get(2), "ends without a quote");
  const std::string packed = Packed(bytes);
  ASSERT_EQ(Texts_LoadLanguageBytes(packed.data(), packed.size()), 1);
  EXPECT_STREQ(Text_Get(2), "ends without a quote");
  // Size 0 is refused whatever the pointer holds.
  EXPECT_EQ(Texts_LoadLanguageBytes(bytes.data(), 0), 0);
}

TEST_F(Texts, MissingEmptyOrBrokenFilesLoadNothing) {
  // This load gives the failing ones something to lose: id 3 must survive both.
  ASSERT_TRUE(Load(kez_test::LanguageFileBytes({{3, "kept"}})));
  EXPECT_FALSE(Load(""));
  EXPECT_FALSE(Load("ULVCLOF1 not a packed image"));
  EXPECT_STREQ(Text_Get(3), "kept");  // a failed load changes nothing
}

TEST_F(Texts, BuiltInTextsTakePrecedenceAndOtherIdsAreEmpty) {
  // 547 and 1347 are in both places and the built-in text wins; 549 is built in only. Ids below 1
  // or past 1353 that have no built-in text give an empty string, negative ones included.
  ASSERT_TRUE(Load(kez_test::LanguageFileBytes({{547, "from the file"}, {1347, "file"}, {1353, "last"}})));
  EXPECT_STREQ(Text_Get(547), "Enter Game Code or IP Address");
  EXPECT_STREQ(Text_Get(549), "Code or IP Address");
  EXPECT_STREQ(Text_Get(1347), "Vintage 2000");
  for (int id : {0, -1, 1354, 1355, 1636, 100000}) EXPECT_STREQ(Text_Get(id), "") << id;
}

TEST(OptionTexts, EveryIdOfTheOptionsHasItsTextAndSharedTextsReadAlike) {
  const struct {
    int id;
    const char* text;
  } cases[] = {
      {1356, "Quit the game."},   {1373, "Off"},   {1635, "Off"},   {1369, "Off (Default)"}, {1578, "Off (Default)"},
      {1370, "On"},               {1459, "On"},    {1506, "Unbound"}, {1526, "Unbound"},     {1634, "Very Strong"},
      {1608, "VR Comfort and\t Display"},         {1354, ""},      {1355, ""},             {1636, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(Text_Get(c.id), c.text) << c.id;
  // Both ends are included. 1354, 1355 and 1636 lie just outside this range and are the empty ones
  // in the table.
  for (int id = 1356; id <= 1635; ++id) EXPECT_STRNE(Text_Get(id), "") << id;
  // The texts that name the built-in relay name the relay code's own setting.
  EXPECT_STREQ(Text_Get(1623), DefaultRelayServer);
  for (int id : {1621, 1627}) EXPECT_NE(std::string(Text_Get(id)).find(DefaultRelayServer), std::string::npos) << id;
}

TEST(OptionTexts, TheRelayStatusIsReadAfreshAtEveryCall) {
  // Static, so that the clock lambda below can read it without a capture.
  static uint64_t now;
  Config_ResetPlatformSettings();
  // No probe ever answers: the built-in relay reads as being checked.
  Relay = {[] { return now; }, [](const char*, int) {}, [](int*) { return 0; }, [](const char*) {}};
  RelaySettingMode = 0;
  // Copied, so the first answer does not depend on what the second call does to the text behind
  // the returned pointer.
  const std::string before = Text_Get(1629);
  RelaySettingMode = 1;  // the local network only
  now = 1000;
  const std::string after = Text_Get(1629);
  Config_ResetPlatformSettings();
  EXPECT_EQ(before, "Checking...");
  EXPECT_EQ(after, "Off (LAN)");
}

TEST(TextsWithoutAFile, AreEmptyNeverNull) {
  // Clears what earlier tests may have loaded. Ids that a file would fill then give an empty
  // string, so callers need no null check.
  Texts_Reset();
  for (int id : {1, 1038, 1353}) {
    ASSERT_NE(Text_Get(id), nullptr);
    EXPECT_STREQ(Text_Get(id), "");
  }
}

}  // namespace
