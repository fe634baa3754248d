// The menus stand-in: the level and species that test runs pick.
#include "frontend/menus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(MenusStandIn, KezTestLevelNamesTheLevelAndOnlyAPlainName) {
  struct Case {
    const char* value;  // null: unset
    const char* level;
  };
  const Case cases[] = {
      {nullptr, "temple"},   {"hive", "hive"},        {"m_dock", "m_dock"}, {"", "temple"},
      {"../x", "temple"},    {"a/b", "temple"},       {"sp ace", "temple"},
      {"a_level_name_far_too_long_for_the_games_own_level_name_buffer_of_64", "temple"},
  };
  for (const Case& c : cases) {
    if (c.value)
      setenv("KEZ_TEST_LEVEL", c.value, 1);
    else
      unsetenv("KEZ_TEST_LEVEL");
    EXPECT_EQ(std::string(Menus_TestLevel()), c.level) << (c.value ? c.value : "(unset)");
  }
  unsetenv("KEZ_TEST_LEVEL");
}

}  // namespace
