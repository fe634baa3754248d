// Multiplayer configuration files, address files and the custom levels, in
// a data directory of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/texts.h"
#include "language_file.h"
#include "net/gametypes.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

using namespace kez_test;

namespace {

std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}
const char* NoBasePath() { return nullptr; }
// Clearing both results tells the log that there is no earlier output function to pass lines on
// to.
void NoChain(LogOutputFunction, LogOutputFunction* previous, void** user) {
  *previous = nullptr;
  *user = nullptr;
}
void CaptureWrite(const char* line) { LogLines().push_back(line); }
const LogBackend CaptureLog = {NoBasePath, NoChain, CaptureWrite};

// Level names run from 703 to 716 for the 14 built-in rows of type 0, and from 717 to 729 for the
// 13 of type 4; the tests need just the ends and so give no others. 1350 and 1351 are the words
// put in brackets after a level's name, as in "Temple (Multi)".
const std::map<int, std::string> Texts = {
    {1288, "Team fight"}, {1295, "Built-in team fight"}, {1331, "Load it"}, {1350, "Multi"}, {1351, "Custom"},
    {551, "Join it"},     {703, "Gateway"},             {716, "Temple"},   {717, "Coop one"}, {729, "Coop last"},
};

// Gives each test its own data directory, language texts and captured log, so that files, lists
// and warnings come from that test.
class MPFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    UseAsGameData(dir_);
    const std::string texts = LanguageFileBytes(Texts);
    Texts_LoadLanguageBytes(texts.data(), texts.size());
    Multiplayer_ResetLayer();
    CustomLevels_Reset();
    // These buffers are globals that a save reads and a load fills, so text left by an earlier
    // test would end up in the next file.
    ConfigDescriptionText[0] = CustomLevelName[0] = SessionNameText[0] = 0;
    LogLines().clear();
    Log_SetBackend(&CaptureLog);
  }
  void TearDown() override {
    Log_SetBackend(nullptr);
    CustomLevels_Reset();
    Texts_Reset();
    Multiplayer_ResetLayer();
  }
  std::string File(const std::string& name) const { return ReadFile(dir_ / name); }
  // rfind with position 0 asks whether the line starts with the prefix; the word further along in
  // a line does not count.
  bool Warned() const {
    for (const std::string& line : LogLines())
      if (line.rfind("WARNING: ", 0) == 0) return true;
    return false;
  }
  // The level files are empty, which is enough because these tests look at their names and not at
  // what is in them.
  void CustomLevels(std::initializer_list<const char*> names) {
    std::filesystem::create_directories(dir_ / "kez_lofs/custom");
    for (const char* name : names) WriteFile(dir_ / "kez_lofs/custom" + "/" + name, "");
    CustomLevels_BuildList();
  }
  TempDir dir_;
};

// Builds the four bytes lowest first, whatever the machine's own order: 5000 becomes 88 13 00 00.
// Going through uint32_t makes -1 four ff bytes.
std::string I32(int32_t v) {
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint32_t(v) >> (8 * i) & 255);
  return s;
}

TEST_F(MPFiles, TheDefaultsAreWrittenFieldByField) {
  NetGame.GameType = 1;
  NetGame.LevelNumber = 3;
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "x");
  std::snprintf(SessionNameText, sizeof SessionNameText, "Den");
  SessionNameText[5] = 'Q';  // left over after the NUL: not written
  MPConfig_Save("One");
  const std::string bytes = File("mpconfig/One.cfg");
  // 169 bytes lead up to the description's length; then come 4 for the length, 2 for "x" and its
  // NUL, 36 for nine fields, 4 for the level name's length and 1 for its NUL, which makes 216.
  ASSERT_EQ(bytes.size(), 216u);
  EXPECT_EQ(LittleEndian(bytes, 0, 4), 1u);
  EXPECT_EQ(LittleEndian(bytes, 4, 4), 3u);
  EXPECT_EQ(LittleEndian(bytes, 8, 4), 1000000u);
  EXPECT_EQ(LittleEndian(bytes, 20, 4), 100u);
  EXPECT_EQ(LittleEndian(bytes, 24, 4), 150u);
  // The session name fills a fixed 13 bytes, padded with NULs. A plain copy of the buffer would
  // show the Q at byte 129.
  EXPECT_EQ(bytes.substr(124, 13), std::string("Den") + std::string(10, '\0'));
  EXPECT_EQ(LittleEndian(bytes, 149, 4), 40u);
  EXPECT_EQ(LittleEndian(bytes, 165, 4), 3u);
  // The length counts the NUL, so "x" is stored as 2 and an empty description, further down, as 1.
  EXPECT_EQ(LittleEndian(bytes, 169, 4), 2u);
  EXPECT_EQ(bytes.substr(173, 2), std::string("x\0", 2));
  EXPECT_EQ(LittleEndian(bytes, 175, 4), 0u);  // LightingOption
  EXPECT_EQ(LittleEndian(bytes, 183, 4), 1u);  // FallingDamage
  EXPECT_EQ(LittleEndian(bytes, 211, 4), 1u);
  EXPECT_EQ(bytes[215], 0);
  // The first three character limits go Ozrak, Vorrak, marines.
  NetGame.CharacterLimit[0] = 1;
  NetGame.CharacterLimit[1] = 2;
  NetGame.CharacterLimit[2] = 3;
  ConfigDescriptionText[0] = 0;
  MPConfig_Save("One");
  const std::string empty = File("mpconfig/One.cfg");
  ASSERT_EQ(empty.size(), 215u);
  // Three different limits make the order visible: CharacterLimit[2] is stored at 44, [1] at 48
  // and [0] at 52. Written in array order, the numbers would read 1, 2, 3.
  EXPECT_EQ(LittleEndian(empty, 44, 4), 3u);
  EXPECT_EQ(LittleEndian(empty, 48, 4), 2u);
  EXPECT_EQ(LittleEndian(empty, 52, 4), 1u);
  EXPECT_EQ(LittleEndian(empty, 169, 4), 1u);
}

TEST_F(MPFiles, ASavedConfigurationLoadsBackAndAShortOneKeepsTheDefaults) {
  NetGame.GameType = 2;
  NetGame.TimeLimit = 30;
  NetGame.AllowWeaponMore[1] = 0;
  NetGame.AllowPistols = 0;
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "Quick rounds");
  std::snprintf(SessionNameText, sizeof SessionNameText, "LongSessio");
  MPConfig_Save("Quick");
  // Going back to the defaults and blanking the texts means the values checked below can have come
  // from nowhere but the file.
  Multiplayer_SetDefaultGameSettings();
  ConfigDescriptionText[0] = SessionNameText[0] = 0;
  MPConfig_Load("Quick");
  EXPECT_EQ(NetGame.GameType, 2);
  EXPECT_EQ(NetGame.TimeLimit, 30);
  EXPECT_EQ(NetGame.AllowWeaponMore[1], 0);
  EXPECT_EQ(NetGame.AllowPistols, 0);
  EXPECT_STREQ(ConfigDescriptionText, "Quick rounds");
  EXPECT_STREQ(SessionNameText, "LongSessio");
  // Cut after GameSpeed: 22 fields, the rest at their defaults, the
  // description as it was.
  const std::string full = File("mpconfig/Quick.cfg");
  WriteFile(dir_ / "mpconfig/Short.cfg", full.substr(0, 169));
  // The default is 1, so starting from 0 shows that a load puts the defaults back before it reads,
  // rather than leaving the old value where the file is short. The description is not part of that
  // reset and stays "kept".
  NetGame.AllowPistols = 0;
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "kept");
  MPConfig_Load("Short");
  EXPECT_EQ(NetGame.TimeLimit, 30);
  EXPECT_EQ(NetGame.AllowPistols, 1);
  EXPECT_STREQ(ConfigDescriptionText, "kept");
  // A missing file changes nothing.
  NetGame.TimeLimit = 9;
  // The defaults are not applied here either: a time limit of 9 survives a load that finds no
  // file.
  MPConfig_Load("Missing");
  EXPECT_EQ(NetGame.TimeLimit, 9);
}

TEST_F(MPFiles, LengthsThatDoNotFitEndTheReadWithAWarning) {
  MPConfig_Save("Base");
  const std::string base = File("mpconfig/Base.cfg").substr(0, 169);
  // A description of three bytes with its NUL, then nine fields whose bytes are all 1, so that a
  // field which was read shows 0x01010101 instead of its default.
  const std::string tail = std::string("ab\0", 3) + std::string(36, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
    bool descriptionRead;
  };
  // In these cases n is the stored length of the description and m that of the custom level's
  // name. "n past the end" claims 40 bytes where 2 follow, and "m 300" claims 300 where 5 follow.
  const std::vector<Case> cases = {
      {"n 5000", base + I32(5000) + tail, false},
      {"n 0", base + I32(0) + tail, false},
      {"n past the end", base + I32(40) + "ab", false},
      {"m 300", base + I32(3) + tail + I32(300) + "level", true},
      {"m -1", base + I32(3) + tail + I32(-1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogLines().clear();
    std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "before");
    WriteFile(dir_ / "mpconfig/Bad.cfg", c.bytes);
    MPConfig_Load("Bad");
    EXPECT_TRUE(Warned());
    EXPECT_STREQ(ConfigDescriptionText, c.descriptionRead ? "ab" : "before");
    // The fields after a description that fits are read; after one that
    // does not, they keep their defaults.
    EXPECT_EQ(NetGame.AllowPistols, c.descriptionRead ? 0x01010101 : 1);
    // The level name stays empty in each case, since its length is either the bad one or comes
    // after the point where reading stopped.
    EXPECT_STREQ(CustomLevelName, "");
  }
}

TEST_F(MPFiles, UnsafeNamesAreRefused) {
  // The names cover a step up a folder, both path separators, a drive colon, wildcards, a leading
  // dot, an empty name and a control character.
  for (const char* name : {"../x", "a/b", "a\\b", "c:d", "*", "q?", ".hidden", "", "tab\tname"}) {
    SCOPED_TRACE(name);
    MPConfig_Save(name);
    AddressFile_Save(name, "10.0.0.1");
  }
  // From inside mpconfig, "../x" would have ended up here, one folder up.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.cfg"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mpconfig/a"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ip_address/.hidden.IP Address"));
  // A listed name that starts with "." is not deleted either.
  WriteFile(dir_ / "mpconfig/..cfg", "keep");
  // Cutting ".cfg" off "..cfg" leaves ".", so such a file can be listed although its name is
  // refused. The check on the name has to be made in the delete as well as in the save.
  ASSERT_EQ(MPConfig_BuildList(), 1);
  ASSERT_STREQ(MPConfig_Name(0), ".");
  MPConfig_Delete(0);
  EXPECT_EQ(File("mpconfig/..cfg"), "keep");
  EXPECT_TRUE(Warned());
}

TEST_F(MPFiles, TheListShowsBuiltInNamesAndDescriptions) {
  EXPECT_EQ(MPConfig_BuildList(), 0);  // makes the folder
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "mpconfig"));
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "from the file");
  MPConfig_Save("Config3");
  ASSERT_EQ(MPConfig_BuildList(), 1);
  // Config3 is one of the built-in names, so its row shows a text from the language file. Its
  // description is also taken from there, even though the file holds one of its own.
  EXPECT_STREQ(static_cast<const char*>(ConfigRowElements[0].Value), "Team fight");
  EXPECT_EQ(ConfigRowElements[0].Kind, uint32_t(MEK_ConfigRow));
  EXPECT_EQ(ConfigRowElements[0].Parameter, 24);
  EXPECT_EQ(ConfigRowElements[0].Help, 1331);
  // The end marker directly after the last row is what closes the list for the menu.
  EXPECT_EQ(ConfigRowElements[1].Kind, uint32_t(MEK_End));
  ASSERT_NE(MPConfig_GetDescription(0), nullptr);
  EXPECT_STREQ(MPConfig_GetDescription(0), "Built-in team fight");
  // One past the last entry gives null, not the text of some other row.
  EXPECT_EQ(MPConfig_GetDescription(1), nullptr);
  MPConfig_Save("Mine");
  MPConfig_BuildList();
  // The order of the two files is not taken for granted, so Mine is looked up before its index is
  // used.
  const int mine = std::string(MPConfig_Name(0)) == "Mine" ? 0 : 1;
  EXPECT_STREQ(MPConfig_GetDescription(mine), "from the file");
  // A skirmish keeps its own files.
  NetGame.SkirmishMode = 1;
  EXPECT_EQ(MPConfig_BuildList(), 0);
  NetGame.SkirmishMode = 0;
  // Delete takes an index into the list built last, and the skirmish list was empty, so the normal
  // list has to be built again before the index means Mine.
  MPConfig_BuildList();
  MPConfig_Delete(mine);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mpconfig/Mine.cfg"));
}

TEST_F(MPFiles, AFailedWriteKeepsTheOldFileAndWarns) {
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "old");
  MPConfig_Save("Keep");
  const std::string old = File("mpconfig/Keep.cfg");
  std::snprintf(ConfigDescriptionText, sizeof ConfigDescriptionText, "new and longer");
  // Makes the next write fail. Because the new description is longer than the old one, even a
  // partly replaced file would differ from the saved bytes.
  GameFile_InjectWriteFailures(1);
  MPConfig_Save("Keep");
  EXPECT_EQ(File("mpconfig/Keep.cfg"), old);
  EXPECT_TRUE(Warned());
}

TEST_F(MPFiles, AddressesAreSavedListedAndLoaded) {
  EXPECT_EQ(AddressFile_BuildList(), 0);
  AddressFile_Save("192.168.0.7", "192.168.0.7");
  ASSERT_EQ(AddressFile_BuildList(), 1);
  // The name has dots of its own, so the list must cut off just the ".IP Address" ending and not
  // stop at the first dot.
  EXPECT_STREQ(AddressFile_Name(0), "192.168.0.7");
  EXPECT_EQ(AddressRowElements[0].Kind, uint32_t(MEK_AddressRow));
  EXPECT_EQ(AddressRowElements[0].Parameter, 19);
  EXPECT_EQ(AddressRowElements[0].Help, 551);
  EXPECT_STREQ(static_cast<const char*>(AddressRowElements[0].Value), "192.168.0.7");
  JoinAddressText[0] = 0;
  AddressFile_Load("192.168.0.7");
  EXPECT_STREQ(JoinAddressText, "192.168.0.7");
  AddressFile_Save("long", "12345678901234567890");
  AddressFile_Load("long");
  // The 20 characters are cut to 15, the length of the longest dotted address, such as
  // 255.255.255.255.
  EXPECT_STREQ(JoinAddressText, "123456789012345");
  // Nothing for an empty name or text, and a missing file changes nothing.
  AddressFile_Save("none", "");
  // The save with an empty text made no file, so this load finds nothing and the address from
  // before stays.
  AddressFile_Load("none");
  EXPECT_STREQ(JoinAddressText, "123456789012345");
}

TEST_F(MPFiles, CustomLevelsFollowTheBuiltInRows) {
  CustomLevels({"alpha.lof", "Beta.lof", "gamma.lof", "notes.txt"});
  // Three .lof files come after the built-in rows, 14 + 3 for type 0 and 13 + 3 for type 4. The
  // .txt file is not counted.
  EXPECT_EQ(CustomLevels_RowCount(0), 17);
  EXPECT_EQ(CustomLevels_RowCount(4), 16);
  const char* const* names = CustomLevels_LevelNames(0);
  EXPECT_STREQ(names[0], "Gateway");
  EXPECT_STREQ(names[13], "Temple (Multi)");
  // A null pointer follows the last name, so the array can be walked without its count.
  EXPECT_EQ(names[17], nullptr);
  EXPECT_STREQ(CustomLevels_LevelNames(4)[12], "Coop last (Multi)");
  // The lookup ignores case and takes the bare name, without the "(Custom)" the row shows.
  const int beta = CustomLevels_FindByName("BETA", 0);
  ASSERT_GE(beta, 14);
  EXPECT_STREQ(names[beta], "Beta (Custom)");
  EXPECT_STREQ(CustomLevels_GetBareName(beta, 0), "Beta");
  // Type 4 has one built-in row fewer, so the same level sits one row earlier. A row number
  // therefore means nothing without its game type.
  EXPECT_EQ(CustomLevels_FindByName("beta", 4), beta - 1);
  // Row 13 is still built in for type 0 and has no bare name.
  EXPECT_STREQ(CustomLevels_GetBareName(13, 0), "");
  EXPECT_STREQ(CustomLevels_GetBareName(13, 4), "alpha");  // the first custom co-op row is 13
  EXPECT_EQ(CustomLevels_FindByName("delta", 0), -1);
  // The set-up pages' level rows offer them.
  for (int menu : {24, 25, 26}) {
    const MenuElement* e = MenuTable[menu].Elements;
    while (e->Kind != MEK_End && e->Label != 565) ++e;
    ASSERT_EQ(e->Label, 565) << menu;
    // The parameter is the last valid index: 17 rows give 16.
    EXPECT_EQ(e->Parameter, 16) << menu;
    // This compares pointers, not text: the pages share the one array, so a rebuilt list has to
    // reach them too.
    EXPECT_EQ(e->ChoiceStrings, names) << menu;
  }
  // A configuration naming a custom level finds its row; once the level
  // is gone it loads as level 0.
  std::snprintf(CustomLevelName, sizeof CustomLevelName, "gamma");
  MPConfig_Save("Custom");
  CustomLevelName[0] = 0;
  // A level number other than gamma's row shows that the load finds the row by the stored name.
  // Row numbers shift as files come and go, while the name stays with its level.
  NetGame.LevelNumber = 2;
  MPConfig_Load("Custom");
  EXPECT_STREQ(CustomLevelName, "gamma");
  EXPECT_EQ(NetGame.LevelNumber, CustomLevels_FindByName("gamma", 0));
  CustomLevels_Reset();
  std::filesystem::remove(dir_ / "kez_lofs/custom/gamma.lof");
  // The list is held in memory, so it has to be built again before the load can notice that the
  // file is gone.
  CustomLevels_BuildList();
  MPConfig_Load("Custom");
  // The number and the name are cleared together, so the settings do not go on naming a level that
  // cannot be found.
  EXPECT_EQ(NetGame.LevelNumber, 0);
  EXPECT_STREQ(CustomLevelName, "");
}

TEST_F(MPFiles, AMissingCustomFolderIsMadeWhereItIsLookedFor) {
  std::filesystem::remove_all(dir_ / "kez_lofs/custom");
  // Building the list makes the folder as a side effect, and with nothing in it just the 14 and 13
  // built-in rows remain.
  CustomLevels_BuildList();
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "kez_lofs/custom"));
  EXPECT_EQ(CustomLevels_RowCount(0), 14);
  EXPECT_EQ(CustomLevels_RowCount(4), 13);
}

}  // namespace
