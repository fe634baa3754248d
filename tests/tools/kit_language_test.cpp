// The demo data's language file: the key names where the bindings look for
// them, the ammunition names after them under ids of their own, the save
// messages, and a text for every id the game shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/texts.h"
#include "kez/bindings.h"
#include "kez/savegame.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/scstring.h"

namespace {

// The kit's game data, made once for the tests here, its texts loaded.
class KitLanguage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new kez_test::TempDir;
    made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir->path()}).exitStatus == 0;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(made);
    unsetenv("KEZ_DATA");
    InitGameDirectories("nightspire", dir->path().c_str());
    ASSERT_NE(Texts_LoadLanguageFile(), 0);
  }
  void TearDown() override { Texts_Reset(); }

  static kez_test::TempDir* dir;
  static bool made;
};
kez_test::TempDir* KitLanguage::dir = nullptr;
bool KitLanguage::made = false;

TEST_F(KitLanguage, KeyNamesAndAmmunitionNamesKeepApart) {

  const struct {
    const char* name;
    int key;
  } keys[] = {{"LEFT", 37}, {"JOY10", 112}, {"JOY11", 113}, {"JOY16", 118}, {"LMOUSE", 119},
              {"MMOUSE", 120}, {"RMOUSE", 121}, {"MWHEELDOWN", 124}};
  for (const auto& k : keys) {
    int key = -1;
    const char* rest = nullptr;
    ASSERT_EQ(KeyBinding::ParseKeyName(&key, &rest, k.name), 1) << k.name;
    EXPECT_EQ(key, k.key) << k.name;
    EXPECT_STREQ(rest, "") << k.name;
  }
  // Every ammunition name is there and is no key's name.
  for (int id = 1203; id <= 1216; ++id) {
    const std::string name = Text_Get(id);
    EXPECT_FALSE(name.empty()) << id;
    for (int key = 37; key <= 124; ++key) EXPECT_NE(KeyBinding::NameTextId(key), id) << key;
  }
}

// The save code's message ids read as what they say: a good load is never
// told as a failed save.
TEST_F(KitLanguage, SaveAndLoadMessagesSayWhatHappened) {
  const struct {
    int id;
    const char* says;
  } messages[] = {{SaveText_BadFile, "could not be loaded"}, {SaveText_NoSavesLeft, "No saves left"},
                  {SaveText_Saved, "saved"},                {SaveText_Loaded, "loaded"},
                  {SaveText_Refused, "not possible"},       {SaveText_SavesLeftLabel, "Saves left"}};
  for (const auto& m : messages) {
    const std::string text = Text_Get(m.id);
    EXPECT_NE(text.find(m.says), std::string::npos) << m.id << ": " << text;
  }
  EXPECT_EQ(std::string(Text_Get(SaveText_Loaded)).find("not"), std::string::npos);
}

// The ids no part of the game shows: below 451 the texts of levels (the
// kit's temple names 20..24, its hive 25 and 26), ids between the front end's families that
// nothing names, and the three key indices no key produces.
struct IdRange {
  int first, last;
};
constexpr IdRange Blank[] = {
    {1, 19},      {27, 450},    {454, 456},   {489, 491},   {515, 517},   {522, 522},   {603, 603},   {626, 628},
    {647, 647},   {654, 678},   {680, 681},   {730, 733},   {744, 747},   {750, 750},   {759, 772},   {975, 975},
    {980, 981},   {1013, 1013}, {1016, 1016}, {1018, 1018}, {1169, 1169}, {1174, 1174}, {1200, 1200}, {1217, 1220},
    {1223, 1223}, {1278, 1283}, {1306, 1314}, {1324, 1326}, {1330, 1330}, {1336, 1336}, {1338, 1338},
};

bool IsBlank(int id) {
  for (const IdRange& r : Blank)
    if (id >= r.first && id <= r.last) return true;
  return false;
}

TEST_F(KitLanguage, EveryTextTheGameShowsHasOneAndOnlyTheBlankIdsAreEmpty) {
  EXPECT_EQ(StringTable_Count(), LanguageTextCount + 1) << "every text read";
  for (int id = 1; id <= LanguageTextCount; ++id) {
    // The file's own text, not a built-in one that takes precedence.
    SCString* text = StringTable_Get(id);
    EXPECT_EQ(text->Length() == 0, IsBlank(id)) << id << " \"" << text->Text() << "\"";
    text->Release();
  }
  // The loading screen's prompt, without which a new player waits on a black screen.
  EXPECT_STRNE(Text_Get(1014), "");
}

}  // namespace
