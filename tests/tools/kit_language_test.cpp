// The demo data's language file: the key names where the bindings look for
// them, and the ammunition names after them under ids of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/texts.h"
#include "kez/bindings.h"
#include "kez/savegame.h"
#include "test_support.h"
#include "win95/gamefiles.h"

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

}  // namespace
