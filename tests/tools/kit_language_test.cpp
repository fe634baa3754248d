// The demo data's language file: the key names where the bindings look for
// them, and the ammunition names after them under ids of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/texts.h"
#include "kez/bindings.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

TEST(KitLanguage, KeyNamesAndAmmunitionNamesKeepApart) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir.path().c_str());
  ASSERT_NE(Texts_LoadLanguageFile(), 0);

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
  Texts_Reset();
}

}  // namespace
