// User profiles: the file's bytes, the reader's three layouts, the checks
// that applying a profile makes, the list and its current profile, names
// that must stay inside user_profiles/, and writes that fail.
#include "frontend/profiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/decals.h"
#include "frontend/menus.h"
#include "frontend/saveslots.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/movement.h"
#include "kez/player.h"
#include "kez/gamesound.h"
#include "language_file.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

namespace {

using kez_test::LittleEndian;
using kez_test::ReadFile;
using kez_test::WriteFile;

std::vector<std::string> ProfilesLogged;
void ProfilesCatch(const char* line) { ProfilesLogged.push_back(line); }
const LogBackend ProfilesCatcher = {nullptr, nullptr, ProfilesCatch};

// A time stamp well in the past, given to files and records alike.
constexpr int64_t Stamp = 1000000000;

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(dir_);
    ASSERT_TRUE(kez_test::LoadLanguageTexts(dir_, {{511, "New Profile"}}));
    ProfilesLogged.clear();
    Log_SetBackend(&ProfilesCatcher);
    Defaults();
  }
  void TearDown() override {
    ProfileList_Destroy();
    CurrentUserProfile = nullptr;
    GameFile_InjectWriteFailures(0);
    Defaults();
    Texts_Reset();
    Log_SetBackend(nullptr);
  }

  // Every setting at its default.
  static void Defaults() {
    static KEZ_USER_PROFILE scratch;
    UserProfile_SetDefaults(&scratch);
  }
  std::string PathOf(const std::string& name) const { return dir_ / ("user_profiles/" + name + ".prf"); }
  // Gives a file a modification time.
  static void Date(const std::string& path, int64_t when) {
    struct utimbuf t = {static_cast<time_t>(when), static_cast<time_t>(when)};
    ASSERT_EQ(utime(path.c_str(), &t), 0) << path;
  }
  // A profile written by the program with the default settings changed by
  // change, dated Stamp; answers the file's bytes. The settings go back to
  // their defaults after.
  std::string Write(const std::string& name, const std::function<void()>& change = {}) {
    KEZ_USER_PROFILE p{};
    std::memcpy(p.Name, name.c_str(), name.size());
    p.TimeStamp = Stamp;
    UserProfile_SetDefaults(&p);
    if (change) change();
    EXPECT_EQ(UserProfile_WriteFile(&p), 1) << name;
    Defaults();
    Date(PathOf(name), Stamp);
    return ReadFile(PathOf(name));
  }
  // The list rebuilt and the profile of that name applied; null when it is not listed.
  KEZ_USER_PROFILE* Apply(const std::string& name) {
    UserProfiles_LoadList();
    CurrentUserProfile = RowNamed(name);
    if (CurrentUserProfile) ApplyUserProfile();
    return CurrentUserProfile;
  }
  static std::vector<std::string> ProfileLines() {
    std::vector<std::string> lines;
    for (const std::string& l : ProfilesLogged)
      if (l.rfind("PROFILE: ", 0) == 0) lines.push_back(l);
    return lines;
  }
  static KEZ_USER_PROFILE* RowNamed(const std::string& name) {
    for (int row = 1; row <= Profiles_Count(); ++row)
      if (name == UserProfile_Name(Profiles_Row(row))) return Profiles_Row(row);
    return nullptr;
  }
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row <= Profiles_Count(); ++row) names.push_back(UserProfile_Name(Profiles_Row(row)));
    return names;
  }

  kez_test::TempDir dir_;
};

TEST_F(Profiles, TheDefaultsHaveTheirBytesAndReadBackToTheSameFile) {
  const std::string bytes = Write("A");
  ASSERT_EQ(bytes.size(), 44632u);
  const struct {
    size_t at;
    std::vector<uint8_t> values;
  } fields[] = {
      {0, {'A', 0}},
      {125, {0x24}},
      {134, {0, 0, 0}},
      {147, {2, 3, 5, 10, 4, 9, 8, 7, 13, 11, 12, 68}},
      {187, {7}},
      {44560, {9, 7, 3, 10, 2, 5, 4, 6, 11, 12, 13, 1, 15}},
      {44608, {11, 11, 1}},
      {44621, {1, 1, 7}},
      {44630, {0}},
  };
  for (const auto& f : fields)
    for (size_t i = 0; i < f.values.size(); ++i) EXPECT_EQ(uint8_t(bytes[f.at + i]), f.values[i]) << f.at + i;
  // The best runs: difficulty 1, level 13 starts at 528 + 56 x 256.
  EXPECT_EQ(LittleEndian(bytes, 14864 + 4 * 40, 4), 10000u);
  EXPECT_EQ(LittleEndian(bytes, 14864 + 4 * 49, 4), 999u);
  EXPECT_EQ(LittleEndian(bytes, 16, 4), uint32_t(Stamp));

  // Read, applied and written again, the file does not change.
  KEZ_USER_PROFILE* a = Apply("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->TimeStamp, Stamp);
  ASSERT_EQ(UserProfile_WriteFile(a), 1);
  EXPECT_EQ(ReadFile(PathOf("A")), bytes);
  EXPECT_TRUE(ProfileLines().empty());
}

TEST_F(Profiles, SettingsTravelThroughTheFileInTheirStoredForms) {
  Write("A", [] {
    BrightnessLevel = 77;
    KeyTables[1][0][13] = 15;  // the Vorrak's operate on E
    SoundVolume = 33;
    AntiAliasing = 2;
    ShowFps = 1;
    ShowCrosshair = 0;
    ClimbingHold = 1;
    ReserveShoulderButton = 0;
    HudOffsetX = 9;
    HudOffsetY = 1;
    EnemySpeedVorrak = 3;
    DetailLevels.Decals = 1;
    GamepadBindings[1][11] = 13;
    std::strcpy(PlayerNameText, "Zed");
  });
  ASSERT_NE(Apply("A"), nullptr);
  EXPECT_EQ(BrightnessLevel, 77);
  EXPECT_EQ(KeyTables[1][0][13], 15);
  EXPECT_EQ(KeyTables[0][0][13], DefaultKeyTables[0][0][13]);
  EXPECT_EQ(SoundVolume, 33);
  EXPECT_EQ(AntiAliasing, 2);
  EXPECT_EQ(ShowFps, 1);
  EXPECT_EQ(ShowCrosshair, 0);
  EXPECT_EQ(ClimbingHold, 1);
  EXPECT_EQ(ReserveShoulderButton, 0);
  EXPECT_EQ(HudOffsetX, 9);
  EXPECT_EQ(HudOffsetY, 1);
  EXPECT_EQ(EnemySpeedVorrak, 3);
  EXPECT_EQ(DetailLevels.Decals, 1);
  EXPECT_EQ(DecalRingCapacity, 128);
  EXPECT_EQ(GamepadBindings[1][11], 13);
  EXPECT_STREQ(PlayerNameText, "Zed");
}

// A file of the first build of this layout lacks the fields from 44560 on;
// one byte shorter it is no profile. The earlier layout kept a SYSTEMTIME at
// 16 and its data 4 bytes sooner.
TEST_F(Profiles, OlderBuildsAndTheEarlierLayoutLoadWithOneLineEach) {
  const std::string full = Write("A", [] {
    BrightnessLevel = 40;
    DeadZoneLeftX = 7;
    DeadZoneRightX = 4;
    DeadZoneLeftY = DeadZoneRightY = 11;
    StickSensitivityX = 15;
    GamepadBindings[0][0] = 1;
    GamepadBindings[0][4] = 8;
  });
  WriteFile(PathOf("A"), full.substr(0, 44560));
  Date(PathOf("A"), Stamp);
  WriteFile(PathOf("Short"), full.substr(0, 44559));
  std::string earlier = "Old";
  earlier.resize(16, '\0');
  for (uint16_t w : {2001, 5, 0, 6, 12, 30, 15, 0}) earlier += {char(w & 0xFF), char(w >> 8)};
  earlier += std::string(8, '\0') + full.substr(44);
  WriteFile(PathOf("Old"), earlier);
  Date(PathOf("Old"), Stamp + 60);

  ASSERT_NE(Apply("A"), nullptr);
  EXPECT_EQ(BrightnessLevel, 40);
  EXPECT_EQ(DeadZoneLeftX, 7);
  EXPECT_EQ(DeadZoneRightX, 2);  // stored in the late fields, so defaulted
  EXPECT_EQ(DeadZoneLeftY, 7);
  EXPECT_EQ(DeadZoneRightY, 2);
  EXPECT_EQ(StickSensitivityX, 10);
  for (int a = 0; a < GamepadActions; ++a) EXPECT_EQ(GamepadBindings[0][a], DefaultGamepadBindings[0][a]) << a;

  KEZ_USER_PROFILE* old = Apply("Old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->TimeStamp, Stamp + 60);
  EXPECT_EQ(BrightnessLevel, 40);
  EXPECT_EQ(DeadZoneLeftX, 7);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"New Profile", "Old", "A"}));

  // Each list build logs each converted file once; the short file never.
  std::vector<std::string> lines = ProfileLines();
  const std::vector<std::string> once = {
      "PROFILE: 'user_profiles/A.prf' is from an older build (44560 of 44632 bytes) - loaded, newer settings defaulted",
      "PROFILE: 'user_profiles/Old.prf' is from the original game - converted"};
  ASSERT_EQ(lines.size(), 4u);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{once[0], once[0], once[1], once[1]}));
}

// One stored byte changed per case, then the profile applied over defaults.
TEST_F(Profiles, BindingsThatFailTheirChecksAreLoggedAndKept) {
  const std::string good = Write("A");
  const struct {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    std::string line;  // "" none
    std::function<void()> expect;
  } cases[] = {
      {"two marine buttons alike", 44564, {7},
       "PROFILE: species 0 actions 1 and 4 shared one control (older profile) - action 4 unbound",
       [] {
         EXPECT_EQ(GamepadBindings[0][1], 6);
         EXPECT_EQ(GamepadBindings[0][4], 0);
       }},
      {"button code 25", 44563, {26},
       "PROFILE: controller button bindings for species 0 were not usable (older or corrupt profile) - defaults kept",
       [] { EXPECT_EQ(GamepadBindings[0][3], 9); }},
      {"a long press on 20", 44563, {0x40 + 20 + 1},
       "PROFILE: controller button bindings for species 0 were not usable (older or corrupt profile) - defaults kept",
       [] { EXPECT_EQ(GamepadBindings[0][3], 9); }},
      {"the Start button", 44562, {16},
       "PROFILE: species 0 action 2 was bound to a reserved control (older profile) - unbound",
       [] { EXPECT_EQ(GamepadBindings[0][2], 0); }},
      {"two controller actions alike", 148, {2},
       "PROFILE: controller bindings for species 0 were not usable (older or corrupt profile) - defaults kept",
       [] { EXPECT_EQ(ControllerActionBindings[0][1], 2); }},
      {"a long press on controller code 7", 147, {0x40 + 7 + 1},
       "PROFILE: controller bindings for species 0 were not usable (older or corrupt profile) - defaults kept",
       [] { EXPECT_EQ(ControllerActionBindings[0][0], 1); }},
      {"the Ozrak's action 12 missing", 44623, {0}, "",
       [] { EXPECT_EQ(ControllerActionBindings[2][12], 4); }},
      {"a long press on a face button", 44571, {0x40 + 3 + 1}, "",
       [] { EXPECT_EQ(GamepadBindings[0][11], 0x43); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::string bytes = good;
    for (size_t i = 0; i < k.bytes.size(); ++i) bytes[k.at + i] = char(k.bytes[i]);
    WriteFile(PathOf("A"), bytes);
    ProfilesLogged.clear();
    ASSERT_NE(Apply("A"), nullptr);
    std::vector<std::string> expected;
    if (!k.line.empty()) expected.push_back(k.line);
    EXPECT_EQ(ProfileLines(), expected);
    k.expect();
    Defaults();
  }
}

// Values the file holds outside what their settings can take.
TEST_F(Profiles, StoredValuesOutsideTheirRangesApplyAsDefaultsOrLimits) {
  KEZ_USER_PROFILE p{};
  std::strcpy(p.Name, "A");
  UserProfile_SetDefaults(&p);
  CurrentUserProfile = &p;
  const struct {
    const char* what;
    std::function<void(KEZ_USER_PROFILE&)> patch;
    const int32_t* setting;
    int32_t expected;
  } cases[] = {
      {"world scale never stored", [](KEZ_USER_PROFILE& q) { q.WorldScalePlus1 = 0; }, &WorldScaleSetting, 6},
      {"world scale 11", [](KEZ_USER_PROFILE& q) { q.WorldScalePlus1 = 12; }, &WorldScaleSetting, 6},
      {"world scale 10", [](KEZ_USER_PROFILE& q) { q.WorldScalePlus1 = 11; }, &WorldScaleSetting, 10},
      {"HUD x nibble 0xF", [](KEZ_USER_PROFILE& q) { q.HudOffsets = 0x0F; }, &HudOffsetX, 4},
      {"HUD x nibble 0x8", [](KEZ_USER_PROFILE& q) { q.HudOffsets = 0x08; }, &HudOffsetX, 5},
      {"HUD y nibble 0x5", [](KEZ_USER_PROFILE& q) { q.HudOffsets = 0x50; }, &HudOffsetY, 10},
      {"detail level 7", [](KEZ_USER_PROFILE& q) { q.DetailLevels[0] = 7; }, &DetailLevels.Decals, 3},
      {"glows -2", [](KEZ_USER_PROFILE& q) { q.DetailLevels[1] = -2; }, &DetailLevels.Glows, 0},
      {"effects volume -5", [](KEZ_USER_PROFILE& q) { q.SoundVolume = -5; }, &SoundVolume, 0},
      {"movie volume 999", [](KEZ_USER_PROFILE& q) { q.MovieVolume = 999; }, &MovieVolume, 128},
      {"anti-aliasing 3", [](KEZ_USER_PROFILE& q) { q.DisplayBits |= 0x60; }, &AntiAliasing, 2},
      {"anisotropy 9", [](KEZ_USER_PROFILE& q) { q.AnisotropyLevel = 9; }, &AnisotropicFilteringOption, 4},
      {"texture filter 200", [](KEZ_USER_PROFILE& q) { q.TextureFilter = 200; }, &TextureFilteringOption, 2},
      {"snap turn 9", [](KEZ_USER_PROFILE& q) { q.SnapTurnAngle = 9; }, &SnapTurnAngle, 3},
      {"mouse x -1", [](KEZ_USER_PROFILE& q) { q.ControlSettings[0] = -1; }, &MouseXSensitivity, 64},
      {"mouse y 193", [](KEZ_USER_PROFILE& q) { q.ControlSettings[1] = 193; }, &MouseYSensitivity, 64},
      {"mouse x turns 2", [](KEZ_USER_PROFILE& q) { q.ControlSettings[3] = 2; }, &MouseXTurns, 1},
      {"centring -7", [](KEZ_USER_PROFILE& q) { q.ControlSettings[5] = -7; }, &AutoCentreView, 0},
      {"joystick y moves 2", [](KEZ_USER_PROFILE& q) { q.JoystickSettings[1] = 2; }, &JoystickYMoves, 0},
      {"joystick x turns -1", [](KEZ_USER_PROFILE& q) { q.JoystickSettings[2] = -1; }, &JoystickXTurns, 1},
      {"look scale 1001", [](KEZ_USER_PROFILE& q) { q.JoystickSettings[11] = 1001; }, &JoystickLookXScale, 32},
      {"look scale -3", [](KEZ_USER_PROFILE& q) { q.JoystickSettings[12] = -3; }, &JoystickLookYScale, 32},
      {"message size 5", [](KEZ_USER_PROFILE& q) { q.MessageTextSize = 5; }, &MessageTextSize, 0},
      {"sensitivity 21", [](KEZ_USER_PROFILE& q) { q.StickSensitivityYPlus1 = 22; }, &StickSensitivityY, 10},
      {"climb vignette never stored", [](KEZ_USER_PROFILE& q) { q.ClimbVignetteStrengthPlus1 = 0; },
       &ClimbVignetteStrength, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    UserProfile_SetDefaults(&p);
    k.patch(p);
    ApplyUserProfile();
    EXPECT_EQ(*k.setting, k.expected);
  }
  // Fifteen stored characters of the player's name fill the menus' twelve.
  std::memcpy(p.PlayerNameText, "ABCDEFGHIJKLMNO", 16);
  ApplyUserProfile();
  EXPECT_STREQ(PlayerNameText, "ABCDEFGHIJKL");
  EXPECT_EQ(DecalRingCapacity, 1024);
  CurrentUserProfile = nullptr;
}

TEST_F(Profiles, TheListIsNewestFirstBehindTheNewProfileEntry) {
  // No folder yet: it is made, and the new-profile entry is all there is.
  UserProfiles_LoadList();
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "user_profiles"));
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"New Profile"});
  EXPECT_EQ(Profiles_Count(), 0);

  const struct {
    const char* name;
    int64_t when;
  } files[] = {{"Mid", Stamp}, {"New", Stamp + 100}, {"Old", Stamp - 50}, {"Ahead", time(nullptr) + 86400}};
  for (const auto& f : files) {
    Write(f.name);
    Date(PathOf(f.name), f.when);
  }
  WriteFile(dir_ / "user_profiles/notes.txt", "not a profile");
  UserProfiles_LoadList();
  // A file dated after now still comes after the new-profile entry.
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"New Profile", "Ahead", "New", "Mid", "Old"}));
  EXPECT_EQ(Profiles_Count(), 4);
  EXPECT_EQ(Profiles_Row(2)->TimeStamp, Stamp + 100);
  EXPECT_EQ(Profiles_Row(5), nullptr);
  EXPECT_EQ(Profiles_First(), Profiles_Row(0));
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(Profiles_Next(), Profiles_Row(row));
  EXPECT_EQ(Profiles_Next(), Profiles_Row(0));
}

TEST_F(Profiles, RebuildingTheListKeepsTheCurrentProfileByName) {
  Write("Ann");
  Write("Bob");
  Date(PathOf("Bob"), Stamp + 10);
  UserProfiles_LoadList();
  CurrentUserProfile = Profiles_Row(2);
  ASSERT_STREQ(UserProfile_Name(CurrentUserProfile), "Ann");
  UserProfiles_LoadList();
  ASSERT_NE(CurrentUserProfile, nullptr);
  EXPECT_STREQ(UserProfile_Name(CurrentUserProfile), "Ann");
  EXPECT_EQ(CurrentUserProfile, Profiles_Row(2));

  // Its file deleted, the current profile becomes the new-profile entry:
  // under the address sanitizer a pointer into the freed list would fail here.
  UserProfile_Delete(2);
  UserProfiles_LoadList();
  ASSERT_EQ(CurrentUserProfile, Profiles_Row(0));
  EXPECT_STREQ(UserProfile_Name(CurrentUserProfile), "New Profile");
  CurrentUserProfile->GammaLevel = 1;

  // A profile outside the list is left where it is.
  KEZ_USER_PROFILE own{};
  CurrentUserProfile = &own;
  UserProfiles_LoadList();
  EXPECT_EQ(CurrentUserProfile, &own);
  CurrentUserProfile = nullptr;
}

TEST_F(Profiles, DeletingAProfileRemovesItsFileAndItsEightSlots) {
  Write("Ann");
  Write("Bob");
  Date(PathOf("Bob"), Stamp + 10);
  for (int slot = 1; slot <= 8; ++slot) WriteFile(dir_ / ("user_profiles/Ann_" + std::to_string(slot) + ".sav"), "x");
  WriteFile(dir_ / "user_profiles/Bob_1.sav", "x");
  UserProfiles_LoadList();
  ASSERT_STREQ(UserProfile_Name(Profiles_Row(2)), "Ann");
  UserProfile_Delete(0);  // the new-profile entry has no file
  UserProfile_Delete(3);  // past the list
  UserProfile_Delete(2);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "user_profiles"))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Bob.prf", "Bob_1.sav"}));
}

// Names are file names: one that leaves user_profiles/ or widens the slot
// scan is refused wherever a path is made from it.
TEST_F(Profiles, UnsafeNamesAreRefusedForEveryPathMadeFromThem) {
  for (const char* name : {"../x", "a/b", "c:d", "e\\f", "*", "a?", ".x", "", "a\x01z", "0123456789abcdef"})
    EXPECT_FALSE(UserProfile_NameIsSafe(name)) << name;
  for (const char* name : {"Ann", "a b", "x.y", "Player 2", "0123456789abcde"})
    EXPECT_TRUE(UserProfile_NameIsSafe(name)) << name;

  WriteFile(dir_ / "x.prf", "keep");
  WriteFile(dir_ / "x_1.sav", "keep");
  for (const char* name : {"../x", "a/b", "c:d", "e\\f", "*", ".x"}) {
    SCOPED_TRACE(name);
    KEZ_USER_PROFILE p{};
    std::strcpy(p.Name, name);
    ProfilesLogged.clear();
    EXPECT_EQ(UserProfile_WriteFile(&p), 0);
    EXPECT_EQ(ProfileLines(),
              std::vector<std::string>{"PROFILE: a profile could not be written: its name is not a safe file name"});
    CurrentUserProfile = &p;
    char path[64];
    EXPECT_FALSE(SaveSlot_MakePath(0, path, sizeof path));
    Menus_ScanSaveSlots();
    for (const SaveSlotSummaryEntry& e : SaveSlotSummary) EXPECT_EQ(e.InUse, 0);
    CurrentUserProfile = nullptr;
  }
  EXPECT_EQ(ReadFile(dir_ / "x.prf"), "keep");
  EXPECT_EQ(ReadFile(dir_ / "x_1.sav"), "keep");

  // A file whose stored name is unsafe goes by its own name; when that is no
  // profile name either, it is not listed. Either way nothing it names is
  // deleted outside the folder.
  std::string evil = Write("Evil");
  std::memcpy(&evil[0], "../x\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  WriteFile(PathOf("Evil"), evil);
  std::string unnamed = evil;
  std::memcpy(&unnamed[0], "/tmp/zz\0\0\0\0\0\0\0\0\0", 16);
  WriteFile(dir_ / "user_profiles/.hidden.prf", unnamed);
  std::string unterminated = Write("Long");
  std::memcpy(&unterminated[0], "ABCDEFGHIJKLMNOP", 16);
  WriteFile(PathOf("Long"), unterminated);
  // The file layer reads "\" as a folder separator: a file named so would be
  // read as another (here sub/Good.prf), so it is not read at all.
  WriteFile(dir_ / "user_profiles/sub/Good.prf", Write("Good"));
  std::filesystem::remove(PathOf("Good"));
  WriteFile(dir_ / "user_profiles/sub\\Good.prf", "not a profile");
  Date(PathOf("Evil"), Stamp + 10);
  Date(PathOf("Long"), Stamp);
  ProfilesLogged.clear();
  UserProfiles_LoadList();
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"New Profile", "Evil", "ABCDEFGHIJKLMNO"}))
      << ::testing::PrintToString(ProfileLines());
  EXPECT_EQ(Profiles_Row(2)->Name[15], 0);
  for (int row = Profiles_Count(); row >= 1; --row) UserProfile_Delete(row);
  EXPECT_FALSE(std::filesystem::exists(PathOf("Evil")));
  // A listed profile renamed to leave the folder deletes nothing there.
  Write("Ann");
  UserProfiles_LoadList();
  std::memcpy(Profiles_Row(1)->Name, "../x", 5);
  UserProfile_Delete(1);
  EXPECT_EQ(ReadFile(dir_ / "x.prf"), "keep");
  EXPECT_EQ(ReadFile(dir_ / "x_1.sav"), "keep");
}

TEST_F(Profiles, ANewNameLikeAnotherTakesTheLowestFreeNumber) {
  for (const char* name : {"Ann", "ann 2", "Bob", "ABCDEFGHIJKLMNO"}) Write(name);
  UserProfiles_LoadList();
  KEZ_USER_PROFILE* entry = Profiles_Row(0);
  const struct {
    const char* typed;
    const char* accepted;
  } cases[] = {{"bob", "bob 2"},
               {"ann", "ann 3"},
               {"ANN 2", "ANN 2 2"},
               {"Cid", "Cid"},
               {"abcdefghijklmno", "abcdefghijklm 2"}};
  for (const auto& k : cases) {
    char name[16] = {};
    std::strcpy(name, k.typed);
    EXPECT_TRUE(UserProfile_MakeNameUnique(name, entry));
    EXPECT_STREQ(name, k.accepted);
  }
  // A profile keeps its own name.
  char own[16] = "Bob";
  EXPECT_TRUE(UserProfile_MakeNameUnique(own, RowNamed("Bob")));
  EXPECT_STREQ(own, "Bob");
  // With every number taken the name is refused.
  for (int k = 2; k <= 9; ++k) Write("Dee " + std::to_string(k));
  Write("Dee");
  UserProfiles_LoadList();
  char dee[16] = "dee";
  EXPECT_FALSE(UserProfile_MakeNameUnique(dee, Profiles_Row(0)));
  EXPECT_STREQ(dee, "dee");
}

TEST_F(Profiles, AFailedWriteIsReportedAndKeepsTheOldFile) {
  const std::string old = Write("A");
  KEZ_USER_PROFILE p{};
  std::strcpy(p.Name, "A");
  BrightnessLevel = 3;
  GameFile_InjectWriteFailures(1);
  EXPECT_EQ(UserProfile_WriteFile(&p), 0);
  EXPECT_EQ(ProfileLines(),
            std::vector<std::string>{"PROFILE: 'user_profiles/A.prf' could not be written: Input/output error"});
  EXPECT_EQ(ReadFile(PathOf("A")), old);

  // A folder that cannot be written to.
  chmod(dir_.path().c_str(), 0755);
  chmod((dir_ / "user_profiles").c_str(), 0555);
  auto attempt = [&] {
    ProfilesLogged.clear();
    const int written = UserProfile_WriteFile(&p);
    const std::vector<std::string> lines = ProfileLines();
    return written == 0 && lines.size() == 1 &&
           lines[0] == "PROFILE: 'user_profiles/A.prf' could not be written: Permission denied";
  };
  if (geteuid() == 0) {
    // Permissions do not bind the superuser: the write runs as nobody in a child.
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
          _exit(attempt() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  } else {
    EXPECT_TRUE(attempt());
  }
  chmod((dir_ / "user_profiles").c_str(), 0755);
  EXPECT_EQ(ReadFile(PathOf("A")), old);
}

}  // namespace
