// `kezdata profile` writes a profile through the program's writer, with the
// fields the command line names, that the program reads back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gamesound.h"
#include "kez/input_requests.h"
#include "platform/gamepad.h"
#include "platform/input_script.h"
#include "test_support.h"

namespace {

TEST(KitProfile, TheCommandWritesTheFieldsItIsGiven) {
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  // The dotted names lead to table positions checked below: key.marine.primary.13 is
  // KeyTables[0][0][13], key.ozrak.secondary.2 is KeyTables[2][1][2] and pad.vorrak.11 is
  // GamepadBindings[1][11]. Marine, vorrak and ozrak are thus 0, 1 and 2.
  const kez_test::ProcessResult r = kez_test::RunProcess(
      KEZ_KEZDATA_EXE, {"profile", dir.path(), "Keys", "key.marine.primary.13=E", "key.ozrak.secondary.2=200",
                        "pad.vorrak.11=13", "completed.ozrak.0=2", "cheat.5=2", "SoundVolume=40",
                        "ControlSettings.0=100", "player=Zed"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;

  UserProfiles_LoadList();
  ASSERT_EQ(Profiles_Count(), 1);
  // Rows are fetched from 1, so the single profile is row 1.
  CurrentUserProfile = Profiles_Row(1);
  EXPECT_STREQ(UserProfile_Name(CurrentUserProfile), "Keys");
  EXPECT_EQ(CurrentUserProfile->OzrakEpisodes[0], 2);
  EXPECT_EQ(CurrentUserProfile->CheatModes[5], 2);
  // Until this call only the profile's own fields have been checked. Applying it carries the
  // settings into the globals read below, where ControlSettings.0 shows up as MouseXSensitivity.
  ApplyUserProfile();
  EXPECT_EQ(KeyTables[0][0][13], InputScript_KeyIndex("E"));
  EXPECT_EQ(KeyTables[2][1][2], 200);
  EXPECT_EQ(GamepadBindings[1][11], 13);
  EXPECT_EQ(SoundVolume, 40);
  EXPECT_EQ(MouseXSensitivity, 100);
  EXPECT_STREQ(PlayerNameText, "Zed");
  // Cleared before the list is destroyed, so the global does not point at a row that is gone.
  CurrentUserProfile = nullptr;
  ProfileList_Destroy();
  static KEZ_USER_PROFILE scratch;
  UserProfile_SetDefaults(&scratch);
}

TEST(KitProfile, BadArgumentsWriteNothing) {
  kez_test::TempDir dir, empty;
  kez_test::UseAsGameData(dir);
  // Each call has one thing wrong: an unknown setting, a key index of 32, an unknown species, a
  // pad value of 200, a word for a number, a name that climbs out of the folder, and a directory
  // without game data.
  const std::vector<std::vector<std::string>> calls = {
      {"profile", dir.path(), "A", "NoSuchSetting=1"},
      {"profile", dir.path(), "A", "key.marine.primary.32=E"},
      {"profile", dir.path(), "A", "key.alien.primary.1=E"},
      {"profile", dir.path(), "A", "pad.marine.1=200"},
      {"profile", dir.path(), "A", "SoundVolume=loud"},
      {"profile", dir.path(), "../A"},
      {"profile", empty.path(), "A"},
  };
  for (const auto& call : calls) {
    const kez_test::ProcessResult r = kez_test::RunProcess(KEZ_KEZDATA_EXE, call);
    EXPECT_EQ(r.exitStatus, 1) << call.back();
    EXPECT_NE(r.err.find("kezdata: "), std::string::npos) << call.back();
  }
  // The name ../A, taken from user_profiles, would land one folder up, so both places are checked.
  EXPECT_FALSE(std::filesystem::exists(dir / "user_profiles/A.prf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "A.prf"));
}

}  // namespace
