// The menu table, the menu driver (opening pages, keys held over frames,
// text, number and key entry, Escape) and what choosing a row does.
#include "frontend/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decals.h"
#include "frontend/cheatmodes.h"
#include "frontend/menu_elements.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "kez/gameflow.h"
#include "kez/movement.h"
#include "kez/win95/levelnames.h"
#include "language_file.h"
#include "net/mpconfig.h"
#include "net/netmsg.h"
#include "net/session_facade.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/mainloop.h"
#include "platform/platform_config.h"
#include "test_support.h"
#include "win95/logfile.h"

namespace {

// Drives the menus through their global state and reads the results back from the same globals.
// Before each fixture test a profile is written to a temporary folder, the shared state is reset
// and page 6 is opened. Input then arrives either as frames, which fill the key arrays and run
// Menus_HandleInput once, or as direct calls to InteractWithMenuElement on the selected row. Log
// lines are gathered in Logged so that a test can compare them. Globals outlast a test, so several
// tests put back at their end what SetUp leaves alone.
std::vector<std::string> Logged;
void Catch(const char* line) { Logged.push_back(line); }
const LogBackend Catcher = {nullptr, nullptr, Catch};

// Key codes, used as indexes into KeyState and KeyPressedThisFrame.
enum : int { Esc = 0, Left = 37, Right = 38, Up = 39, Down = 40, Return = 41, Backspace = 49 };

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(dir_);
    // Text 511 names the new-profile entry in row 0 of the profile list.
    ASSERT_TRUE(kez_test::LoadLanguageTexts(dir_, {{511, "New Profile"}}));
    Log_SetBackend(&Catcher);
    Logged.clear();
    // One profile, "Tester", the newest and chosen.
    UserProfiles_LoadList();
    // Row 0 is the new-profile entry. Naming it and writing it puts Tester on disk, and the second
    // list build then finds that file and lists it as row 1.
    CurrentUserProfile = Profiles_Row(0);
    std::strcpy(CurrentUserProfile->Name, "Tester");
    ASSERT_TRUE(UserProfile_WriteFile(CurrentUserProfile));
    UserProfiles_LoadList();
    // The rebuild replaces the rows, so the pointer is taken afresh from the new list.
    CurrentUserProfile = Profiles_Row(1);
    ASSERT_NE(CurrentUserProfile, nullptr);
    MenuState = 0;
    DebugMode = 0;
    Kez = {};
    Kez.StateFlags = MainLoopRunning;
    ActiveCheatMode = NoCheatMode;
    SkirmishFlag = 0;
    PendingLoadSlot = PendingSaveSlot = -1;
    // Times are in 1/65536 s, so 2048 makes 32 frames a second. The frame counts in the held-key
    // and Backspace tests depend on this value.
    UnscaledFrameTime = 2048;  // 1/32 s
    TypedCharCount = 0;
    // The driver carries key state from one frame to the next. Starting as released, with both
    // repeat timers at zero, keeps a key held in an earlier test from affecting this one.
    MenuKeyReleased = 1;
    MenuRepeatTimer = BackspaceRepeatTimer = 0;
    // One width for all characters makes the room a text takes depend on its length alone.
    for (int i = 0; i < 256; ++i) FontWidthTable[i] = 8;
    // An end row in first place empties the connection rows that an earlier test may have built.
    ConnectionTypeElements[0].Kind = MEK_End;
    Release();
    Menus_OpenMenu(6);
  }
  void TearDown() override {
    Release();
    MenuInputFlags = 0;
    // The list owns the rows, so CurrentUserProfile is cleared once they are gone.
    ProfileList_Destroy();
    CurrentUserProfile = nullptr;
    Log_SetBackend(nullptr);
  }
  static void Release() {
    std::memset(KeyState, 0, sizeof KeyState);
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
  }
  // One frame of input: held keys, and those that went down this frame.
  static void Frame(std::initializer_list<int> held, std::initializer_list<int> pressed = {}) {
    // Clearing first means a key stays down over several frames only if each call names it again.
    Release();
    for (int k : held) KeyState[k] = 1;
    // A key that goes down this frame counts as held too, so both arrays are set.
    for (int k : pressed) KeyState[k] = KeyPressedThisFrame[k] = 1;
    Menus_HandleInput();
  }
  // The empty second frame lets the driver see the key come up. Without it the next tap could pass
  // for the same key still held.
  static void Tap(int key) {
    Frame({}, {key});
    Frame({});
  }
  // The characters wait in a queue of eight until the frame takes them, so longer texts must be
  // typed in pieces of at most eight.
  static void Type(const char* text) {
    for (const char* c = text; *c; ++c) Menus_AddTypedChar(*c);
    Frame({});
  }
  kez_test::TempDir dir_;
};

// ------------------------------------------------------------------ table

TEST(MenuTable, EveryArrayEndsAndEveryLinkLeadsToAMenu) {
  for (int m = 0; m < NumMenus; ++m) {
    const MenuElement* e = MenuTable[m].Elements;
    if (!e) continue;
    int n = 0;
    // The bound of 100 ends the walk if an array has no end row, and the check after the loop then
    // reports that menu.
    for (; n < 100 && e[n].Kind != MEK_End; ++n)
      if (e[n].Kind == MEK_Link || e[n].Kind == MEK_PictureLink) {
        EXPECT_GE(e[n].Parameter, 0) << "menu " << m << " row " << n;
        EXPECT_LT(e[n].Parameter, NumMenus) << "menu " << m << " row " << n;
      }
    EXPECT_LT(n, 100) << "menu " << m << " has no end row";
    EXPECT_GE(MenuTable[m].EscapeMenu, 0);
    EXPECT_LT(MenuTable[m].EscapeMenu, NumMenus);
  }
  // Game settings reach the named fields.
  const MenuElement* speed = nullptr;
  // Rows are found by their label, so the check survives a change in the order of the rows.
  for (const MenuElement* e = MenuTable[24].Elements; e->Kind != MEK_End; ++e)
    if (e->Label == 616) speed = e;
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->Value, &NetGame.GameSpeed);
  EXPECT_EQ(MenuTable[26].Elements[31].Value,
            &NetGame.AllowPistols);
}

TEST_F(Menus, RowHeightsAndPageHeights) {
  Menus_OpenMenu(36);  // small font
  Menus_OpenMenu(0);
  EXPECT_EQ(CurrentMenuHeight, 270);
  MenuState = 1;
  Menus_OpenMenu(35);
  EXPECT_EQ(CurrentMenuHeight, 228);
  struct Case {
    uint32_t kind;
    int bigFont, height;
  };
  for (const Case c : {Case{MEK_DescriptionField, 1, 69}, Case{MEK_VideoModeChoice, 0, 60}, Case{MEK_SaveSlot, 1, 34},
                       Case{MEK_LoadSlot, 0, 34}, Case{MEK_Link, 1, 30}, Case{MEK_Slider, 0, 19}}) {
    // The font is set by hand because a row's height can depend on it: a link is given with the
    // large font and a slider with the small one, while the two slot kinds are 34 high in either.
    CurrentMenuBigFont = c.bigFont;
    MenuElement e{c.kind, 0, 0, nullptr, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(Menus_ElementHeight(&e), c.height) << c.kind;
  }
  MenuElement picture{MEK_PictureLink, 10, 11, nullptr, 0, nullptr, 0, 0, 0};
  // The 9 is thus what the row adds to its graphic's height.
  EXPECT_EQ(Menus_ElementHeight(&picture), 9);  // no graphic loaded: its height is 0
  MenuState = 0;
  Menus_OpenMenu(41);
  // 33 rows of 19 make 627, and the extra 50 brings the page to 677.
  EXPECT_EQ(CurrentMenuHeight, 33 * 19 + 50);  // the Vorrak's rows, plus the key pages' 50
}

// ---------------------------------------------------------------- opening

TEST_F(Menus, MainMenuVariantsAndRedirectedPages) {
  Menus_OpenMenu(0);
  EXPECT_EQ(CurrentMenuId, 0);
  // Asking for page 0 gives one of four pages: an unlocked cheat mode adds 1 and debug mode adds
  // 2, so both together give page 3.
  CurrentUserProfile->CheatModes[4] = 1;
  UserProfile_WriteFile(CurrentUserProfile);
  Menus_OpenMenu(0);
  EXPECT_EQ(CurrentMenuId, 1);
  DebugMode = 1;
  Menus_OpenMenu(0);
  EXPECT_EQ(CurrentMenuId, 3);
  // This change is not written to the file and still counts, so the choice of page goes by the
  // profile in memory.
  CurrentUserProfile->CheatModes[4] = 0;
  Menus_OpenMenu(0);
  EXPECT_EQ(CurrentMenuId, 2);
  DebugMode = 0;

  // The page opened may differ from the page asked for: skirmish turns 24 into 26, a missing
  // configuration turns 30 into 24, and a network game turns 38 into 39.
  SkirmishFlag = 1;
  Menus_OpenMenu(24);
  EXPECT_EQ(CurrentMenuId, 26);
  SkirmishFlag = 0;
  Menus_OpenMenu(30);  // no saved configuration
  EXPECT_EQ(CurrentMenuId, 24);
  EXPECT_EQ(MenuTable[24].EscapeMenu, 13);
  Kez.NetworkMode = 1;
  Menus_OpenMenu(38);
  EXPECT_EQ(CurrentMenuId, 39);
}

TEST_F(Menus, ThePlayerPageFollowsTheOneConnectionTypeAndTheJoinPageStaysReachable) {
  // Nothing offered: one row back to the main menu, and the page stays.
  ConnectionsEnumerated = 0;
  Menus_BuildMultiplayerTypeRows();
  EXPECT_EQ(ConnectionTypeElements[0].Kind, uint32_t(MEK_Link));
  EXPECT_EQ(ConnectionTypeElements[0].Label, 557);
  EXPECT_EQ(ConnectionTypeElements[0].Parameter, 0);
  EXPECT_EQ(ConnectionTypeElements[1].Kind, uint32_t(MEK_End));
  EXPECT_EQ(Menus_SingleGameTypeValue(), -1);
  // The session layer offers its one type: the player page follows at once.
  Menus_OpenMenu(23);
  EXPECT_EQ(ConnectionTypeElements[0].Kind, uint32_t(MEK_ConnectionTypeRow));
  EXPECT_EQ(ConnectionTypeElements[0].Label, 552);
  EXPECT_EQ(CurrentMenuId, 13);
  EXPECT_EQ(ChosenConnectionType, 0);
  // Escape from the player page must pass over page 23, which would send the player straight
  // forward again while there is one type.
  EXPECT_EQ(MenuTable[13].EscapeMenu, MenuTable[23].EscapeMenu);
  // With a type chosen the join page still shows both ways in.
  Menus_OpenMenu(18);
  EXPECT_EQ(CurrentMenuId, 18);
  EXPECT_EQ(CurrentMenuCount, 2);
  ConnectionTypeElements[0].Kind = MEK_End;
  // SetUp does not reset the chosen type, so it goes back to none here for the tests that follow.
  ChosenConnectionType = -1;
}

// A byte holds the difficulty an episode was completed at plus one, and 0 means not completed.
// With all six marine episodes at 1 the unlocked index is 7, at 2 it is 9 and at 3 it is 10.
// Having five main episodes, the Ozrak stay one lower throughout. A byte of 4 opens none of the
// extra episodes, so the index stays at 5.
TEST_F(Menus, EpisodePagesUnlockByTheLowestCompletion) {
  struct Case {
    int menu;
    int8_t byte;  // every main episode
    int unlocked, selected;
  };
  const Case cases[] = {{10, 0, 0, 0}, {10, 1, 7, 6}, {10, 2, 9, 6}, {10, 3, 10, 6}, {10, 4, 5, 6},
                        {11, 1, 6, 5}, {11, 2, 8, 5}, {11, 3, 9, 5}, {12, 2, 9, 6}};
  for (const Case& c : cases) {
    // The pages are not in species order: 10 is the marine, 12 the Vorrak and 11 the Ozrak.
    const int species = c.menu == 10 ? 0 : c.menu == 12 ? 1 : 2;
    int8_t* bytes = species == 0   ? CurrentUserProfile->MarineEpisodes
                    : species == 1 ? CurrentUserProfile->VorrakEpisodes
                                   : CurrentUserProfile->OzrakEpisodes;
    // Clearing all 16 bytes first leaves the episodes after the main ones uncompleted, and the
    // page then selects the first of those: 6, or 5 for the Ozrak.
    std::memset(bytes, 0, 16);
    std::memset(bytes, c.byte, species == 2 ? 5 : 6);
    Menus_OpenMenu(c.menu);
    const int episode = species == 0 ? MarineEpisode : species == 1 ? VorrakEpisode : OzrakEpisode;
    EXPECT_EQ(EpisodeUnlocked, c.unlocked) << c.menu << " byte " << int(c.byte);
    EXPECT_EQ(episode, c.selected) << c.menu << " byte " << int(c.byte);
    // The row's range can reach past the unlocked index. With byte 1 the marine row runs to 10
    // while only 7 is unlocked, so a locked episode can be shown and choosing it has to be
    // refused.
    EXPECT_EQ(MenuTable[c.menu].Elements[0].Parameter, c.byte >= 1 && c.byte <= 3 ? (species == 2 ? 9 : 10) : c.unlocked);
  }
}

TEST_F(Menus, TheDifficultyPageOffersWhatThePreviousEpisodeWasCompletedAt) {
  std::memset(CurrentUserProfile->MarineEpisodes, 0, 16);
  // Episode 0 was completed at difficulty 1, stored as 2.
  CurrentUserProfile->MarineEpisodes[0] = 2;
  Menus_OpenMenu(10);
  // The first episode has none before it, so all three difficulties are offered.
  MarineEpisode = 0;
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(CurrentMenuId, 44);
  EXPECT_EQ(CurrentMenuCount, 3);
  EXPECT_EQ(CurrentMenuSelection, 1);
  EXPECT_EQ(MenuTable[44].EscapeMenu, 10);
  Menus_OpenMenu(10);
  ASSERT_EQ(MarineEpisode, 1);
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(CurrentMenuId, 44);
  // Episode 1 offers only difficulties 0 and 1, since the one before it was completed at 1.
  EXPECT_EQ(CurrentMenuCount, 2);
  EXPECT_EQ(CurrentMenuSelection, 1);
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(MenuState, 3);
  // The row's index is the difficulty: row 1 was selected, so the level starts at 1.
  EXPECT_EQ(Kez.Difficulty, 1);
  EXPECT_EQ(Kez.PlayerSpecies, 0);
  EXPECT_STREQ(CurrentLevelName, LevelFileNames[MarineEpisodeLevels[1]]);
}

// ----------------------------------------------------------------- input

TEST_F(Menus, AHeldKeyActsOnceThenEveryFrameAfterASecond) {
  Menus_OpenMenu(24);
  std::vector<int> movedAt;
  for (int f = 1; f <= 48; ++f) {
    const int before = CurrentMenuSelection;
    Frame({Down});
    if (CurrentMenuSelection != before) movedAt.push_back(f);
  }
  // One move at the press and one in each of frames 35 to 48 make 1 + 14 = 15. Nothing moves in
  // between, which keeps a short press to a single step.
  ASSERT_EQ(movedAt.size(), 15u);
  EXPECT_EQ(movedAt[0], 1);
  EXPECT_EQ(movedAt[1], 35);
  EXPECT_EQ(movedAt.back(), 48);
}

TEST_F(Menus, TypedCharactersTextAndNumberEntry) {
  TypedCharCount = 0;
  for (const char* c = "abcdefghij"; *c; ++c) Menus_AddTypedChar(*c);
  Menus_AddTypedChar('\n');
  // The queue is full after h, so i, j and the newline are dropped.
  EXPECT_EQ(TypedCharCount, 8);
  EXPECT_EQ(std::string(TypedChars, 8), "abcdefgh");
  TypedCharCount = 0;

  // Twenty characters, then Backspace held for a second: one at the press,
  // then one every 3276/65536 s after the first half second.
  Menus_OpenMenu(29);
  CurrentMenuSelection = 1;  // the description
  MenuInputFlags = MenuTextEntry;
  TextFieldRoom = 10000;
  Type("abcdefgh");
  Type("ijklmnop");
  Type("qrst");
  ASSERT_STREQ(ConfigDescriptionText, "abcdefghijklmnopqrst");
  Frame({Backspace}, {Backspace});
  for (int f = 2; f <= 32; ++f) Frame({Backspace});
  // Of twenty characters one goes at the press and eleven by repeats, which leaves eight.
  EXPECT_STREQ(ConfigDescriptionText, "abcdefgh");
  // Held on, the repeat stops at an empty text.
  for (int f = 0; f < 200; ++f) Frame({Backspace});
  EXPECT_STREQ(ConfigDescriptionText, "");
  Tap(Return);
  EXPECT_EQ(MenuInputFlags & MenuTextEntry, 0);

  // A field takes no more characters than fit the room the drawing left.
  Menus_OpenMenu(29);
  MenuInputFlags = MenuTextEntry;
  ConfigNameText[0] = 0;
  TextFieldRoom = 70;  // large font: 32 pixels a character
  Type("xyz");
  // Two characters take 64 of the 70 pixels, and a third would need 96.
  EXPECT_STREQ(ConfigNameText, "xy");

  // Number entry: digits append, capped at the row's maximum.
  Menus_OpenMenu(24);
  int row = 0;
  while (MenuTable[24].Elements[row].Label != 606) ++row;
  CurrentMenuSelection = row;
  InteractWithMenuElement(MenuSelect);
  ASSERT_TRUE(MenuInputFlags & MenuNumberEntry);
  Type("9");
  Type("9");
  Type("9");
  // 9 and 99 fit, but a third digit would make 999, so the value stops at the maximum of 255.
  EXPECT_EQ(NetGame.TimeLimit, 255);
  Tap(Backspace);
  // Backspace drops the last digit by dividing by ten: 255 becomes 25.
  EXPECT_EQ(NetGame.TimeLimit, 25);
  Tap(Return);
  EXPECT_EQ(MenuInputFlags & MenuNumberEntry, 0);
}

TEST_F(Menus, TheNewProfileNameTakesOnlySafeCharactersAndNoOtherProfilesName) {
  // Index 0 is the new-profile entry. Choosing it opens the name page with text entry already on.
  SelectedProfileIndex = 0;
  InteractWithMenuElement(MenuSelect);
  ASSERT_EQ(CurrentMenuId, 7);
  ASSERT_TRUE(MenuInputFlags & MenuTextEntry);
  KEZ_USER_PROFILE* fresh = CurrentUserProfile;
  TextFieldRoom = 10000;
  Type(".Te/st");
  Type("er");
  // The leading dot and the slash are dropped as they are typed, leaving Test and then Tester.
  EXPECT_STREQ(fresh->Name, "Tester");
  Tap(Return);
  // The name is compared with the other profiles only when Return accepts it. Tester is on disk
  // from SetUp, so the new one gets a number.
  EXPECT_STREQ(fresh->Name, "Tester 2");
  EXPECT_EQ(CurrentMenuSelection, 1);
}

TEST_F(Menus, KeyCaptureStoresTheFirstKeyAboveTheDigits) {
  MenuState = 1;
  Menus_OpenMenu(40);
  CurrentMenuSelection = 5;
  MenuInputFlags = MenuKeyCapture | MenuCapturePrimary;
  // 255 marks a key place as empty.
  std::memset(WorkingKeyTables, 255, sizeof WorkingKeyTables);
  Frame({}, {3});  // a digit
  EXPECT_TRUE(MenuInputFlags & MenuKeyCapture);
  // With two keys down in one frame the lower code wins, so 20 is stored and 30 ignored.
  Frame({}, {20, 30});
  EXPECT_FALSE(MenuInputFlags & MenuKeyCapture);
  // Row 5 of the page is action 3. Table 0 holds the primary keys, and without MenuCapturePrimary
  // the capture is for table 1.
  EXPECT_EQ(WorkingKeyTables[0][3], 20);
  EXPECT_EQ(WorkingKeyTables[1][3], 255);
  MenuInputFlags = MenuKeyCapture;
  // Escape ends the capture without storing a key, and the same press must not also leave the
  // page.
  Frame({}, {Esc});
  EXPECT_FALSE(MenuInputFlags & MenuKeyCapture);
  EXPECT_EQ(WorkingKeyTables[1][3], 255);
  EXPECT_EQ(CurrentMenuId, 40);
}

TEST_F(Menus, EscapeByPage) {
  struct Case {
    // MenuState 1 stands for the in-game menus and 0 for the front end. The same page can lead to
    // different places: from 33 Escape goes to 38 in a game and to 43 outside one.
    int state, from, to;
  };
  // The main menus ignore it; the in-game pages go back to the in-game menu
  // (detail to sound); front-end pages to their Escape target.
  for (const Case c : {Case{0, 0, 0}, Case{1, 38, 38}, Case{1, 39, 39}, Case{1, 47, 35}, Case{1, 33, 38},
                       Case{0, 33, 43}, Case{0, 9, 0}, Case{0, 47, 36}}) {
    MenuState = c.state;
    Menus_OpenMenu(c.from);
    if (c.from == 0) {
      // Page 0 can be redirected to a variant, so this makes sure the plain main menu is the one
      // tested.
      ASSERT_EQ(CurrentMenuId, 0);
    }
    Tap(Esc);
    EXPECT_EQ(CurrentMenuId, c.to) << "from " << c.from;
  }
  MenuState = 0;
  Menus_OpenMenu(46);
  EXPECT_EQ(ActiveCheatMode, 0);
  Tap(Esc);
  // Opening page 46 picks mode 0 at once, so leaving it must clear the choice. A mode left active
  // would keep completed levels from being recorded.
  EXPECT_EQ(ActiveCheatMode, NoCheatMode);
}

TEST_F(Menus, HiddenRowsAreSkippedAndUnusable) {
  RelaySettingMode = 0;
  Menus_OpenMenu(13);
  CurrentMenuSelection = 3;
  Menus_MoveSelection(1);  // past the custom address and the status rows
  // Moving on from row 3 finds only hidden rows, so the selection wraps to the first row. Moving
  // back from there skips the same rows.
  EXPECT_EQ(CurrentMenuSelection, 0);
  Menus_MoveSelection(-1);
  EXPECT_EQ(CurrentMenuSelection, 3);
  RelaySettingMode = 2;
  Menus_MoveSelection(1);
  EXPECT_EQ(CurrentMenuSelection, 4);
  // The selection stays on row 4 while that row becomes hidden, so choosing it must check again
  // whether it can be used.
  RelaySettingMode = 0;
  MenuInputFlags = 0;
  InteractWithMenuElement(MenuSelect);  // hidden now
  EXPECT_EQ(MenuInputFlags & MenuTextEntry, 0);

  Menus_OpenMenu(50);
  CurrentMenuSelection = 0;
  Menus_MoveSelection(-1);
  EXPECT_EQ(CurrentMenuSelection, 6);  // the version row is never chosen

  struct Case {
    int menu, label, turning, hidden;
  };
  // Whether a row is hidden depends on the page as well as the label and the turning mode: label
  // 1626 is hidden on page 13 but shown on page 12.
  for (const Case c : {Case{51, 1411, 1, 1}, Case{51, 1411, 0, 0}, Case{58, 1417, 0, 1}, Case{58, 1421, 1, 0},
                       Case{58, 1425, 0, 1}, Case{13, 1626, 0, 1}, Case{12, 1626, 0, 0}, Case{2, 1559, 0, 1}}) {
    TurningMode = c.turning;
    CurrentMenuId = c.menu;
    MenuElement e{MEK_OptionList, c.label, 1, nullptr, 0, nullptr, 0, 0, 0};
    EXPECT_EQ(Menus_ElementHidden(&e), c.hidden) << c.menu << " " << c.label;
  }
  TurningMode = 0;
}

// ------------------------------------------------------------ interaction

TEST_F(Menus, RowsStepTheirValues) {
  int32_t value = 0;
  MenuElement rows[2] = {};
  rows[1].Kind = MEK_End;
  // The driver works on whatever array this points to, so one local row can take the part of each
  // kind in turn.
  CurrentMenuElements = rows;
  CurrentMenuCount = 1;
  CurrentMenuSelection = 0;
  CurrentMenuId = 36;
  struct Case {
    uint32_t kind;
    int32_t start, parameter;
    int action;
    int32_t expected;
  };
  // Parameter is the highest value. Sliders, number fields and the profile choice stop at their
  // ends, while option lists and the character row wrap: 3 of 3 goes on to 0. On sliders and
  // option lists, select steps forward.
  const Case cases[] = {
      {MEK_Slider, 10, 10, MenuNext, 10},      {MEK_Slider, 0, 10, MenuPrevious, 0},
      {MEK_Slider, 3, 10, MenuSelect, 4},      {MEK_OptionList, 3, 3, MenuNext, 0},
      {MEK_OptionList, 0, 3, MenuPrevious, 3}, {MEK_OptionList, 1, 3, MenuSelect, 2},
      {MEK_NumberField, 0, 8, MenuPrevious, 0}, {MEK_NumberField, 8, 8, MenuNext, 8},
      {MEK_CharacterRow, 10, 10, MenuNext, 0}, {MEK_CharacterRow, 0, 10, MenuPrevious, 10},
      {MEK_ProfileChoice, 2, 3, MenuNext, 3},  {MEK_ProfileChoice, 3, 3, MenuNext, 3},
      {MEK_ProfileChoice, 0, 3, MenuPrevious, 0},
  };
  for (const Case& c : cases) {
    rows[0] = {c.kind, 0, c.parameter, &value, 0, nullptr, 0, 0, 0};
    value = c.start;
    MenuListScroll = 0;
    InteractWithMenuElement(c.action);
    EXPECT_EQ(value, c.expected) << "kind " << c.kind << " from " << c.start << " action " << c.action;
    if (c.kind == MEK_ProfileChoice) {
      // The list scrolls only when the choice moved, by one whole row in 16.16 fixed point,
      // negative for next and positive for previous. At an end it stays 0.
      EXPECT_EQ(MenuListScroll, c.expected == c.start ? 0 : c.action == MenuNext ? -0x10000 : 0x10000);
    }
  }
  // A locked episode steps back.
  Menus_OpenMenu(10);
  // Episode 3 lies past the last unlocked one, 2. Choosing it moves the choice back to 2 and
  // scrolls there, and the difficulty page does not open.
  MarineEpisode = 3;
  EpisodeUnlocked = 2;
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(CurrentMenuId, 10);
  EXPECT_EQ(MarineEpisode, 2);
  EXPECT_EQ(MenuListScroll, 0x10000);
}

TEST_F(Menus, QuitSaveLoadRestartAndCheatStart) {
  Menus_OpenMenu(0);
  CurrentMenuSelection = CurrentMenuCount - 1;
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(MenuState, 2);
  // Quitting from the main menu changes only MenuState here. Quitting in a game also clears the
  // main loop flag, which is what leaves the level.
  EXPECT_TRUE(Kez.StateFlags & MainLoopRunning);

  MenuState = 1;
  Menus_OpenMenu(5);
  CurrentMenuSelection = 1;
  Logged.clear();
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(MenuState, 2);
  EXPECT_FALSE(Kez.StateFlags & MainLoopRunning);
  EXPECT_EQ(Logged, std::vector<std::string>{"EXIT: menu QUITGAME selected in-game - leaving the level"});

  MenuState = 0;
  Menus_OpenMenu(49);
  CurrentMenuSelection = 4;
  InteractWithMenuElement(MenuSelect);
  // Choosing a slot only notes its number, and MenuState does not change.
  EXPECT_EQ(PendingSaveSlot, 4);
  EXPECT_EQ(MenuState, 0);
  Menus_OpenMenu(48);  // no saves
  CurrentMenuSelection = 2;
  InteractWithMenuElement(MenuSelect);
  // An empty slot is refused at once, so no load is left pending.
  EXPECT_EQ(PendingLoadSlot, -1);

  MenuState = 1;
  Menus_OpenMenu(38);
  CurrentMenuSelection = 3;
  Logged.clear();
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(Logged, std::vector<std::string>{"MENU: RESTART MISSION selected"});
  EXPECT_TRUE(Kez.StateFlags & RestartRequested);
  EXPECT_EQ(MenuState, 3);

  // The cheat-mode page starts nothing for a mode that is not unlocked.
  MenuState = 0;
  Menus_OpenMenu(46);
  CurrentMenuSelection = 3;
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(MenuState, 0);
}

TEST_F(Menus, ALoadStartsOnlyFromASlotThatNamesAPlayableGame) {
  // Slots 2 and 3 differ only in the fourth number, the episode: 1 can be played and 40 does not
  // exist.
  SaveSlotSummary[2] = {1, 3, 0, 1, 0, 5, 9, 2, 0};
  SaveSlotSummary[3] = {1, 3, 0, 40, 0, 5, 9, 2, 0};  // no such episode
  SaveSlotSummary[4] = {};
  PendingLoadSlot = 3;
  Menus_StartFromPendingSlot();
  // A refused load clears the pending slot as well, so it is not tried again.
  EXPECT_EQ(PendingLoadSlot, -1);
  EXPECT_EQ(MenuState, 0);
  PendingLoadSlot = 4;
  Menus_StartFromPendingSlot();
  EXPECT_EQ(PendingLoadSlot, -1);
  PendingLoadSlot = 2;
  Menus_StartFromPendingSlot();
  EXPECT_EQ(MenuState, 3);
  EXPECT_EQ(Kez.Difficulty, 2);
  EXPECT_EQ(MarineEpisode, 1);
  EXPECT_STREQ(CurrentLevelName, LevelFileNames[MarineEpisodeLevels[1]]);
  // SetUp does not clear the slot summaries, so later tests would otherwise find slots in use.
  std::memset(SaveSlotSummary, 0, sizeof SaveSlotSummary);
  PendingLoadSlot = -1;
}

// -------------------------------------------------------------- bindings

TEST_F(Menus, BindingRowsOfferWhatTheirActionMayTake) {
  // Steps an entry from unbound until it comes round to unbound again, and answers the values met
  // on the way. The limit of 100 ends the loop if the stepping never returns to 0.
  auto offered = [](int32_t* entry) {
    std::vector<int32_t> seen;
    const int32_t start = *entry = 0;
    do {
      Menus_StepBindingChoice(entry, 1, &ControllerActionBindings[0][0], 13, 3, 18, 0x40, Gamepad_ButtonAllowedC,
                              nullptr, nullptr, Gamepad_BindingAllowed, ControllerActionDuplicates);
      seen.push_back(*entry);
    } while (*entry != start && seen.size() < 100);
    return seen;
  };
  auto has = [](const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  ReserveShoulderButton = 1;
  // Code 6 is offered to action 7 but not to action 3 while the shoulder button is reserved. The
  // two calls differ only in the entry's address, so the stepping works out the action from its
  // place in the table.
  EXPECT_TRUE(has(offered(&ControllerActionBindings[0][7]), 6));
  EXPECT_FALSE(has(offered(&ControllerActionBindings[0][3]), 6));
  ReserveShoulderButton = 0;
  EXPECT_TRUE(has(offered(&ControllerActionBindings[0][3]), 6));
  ReserveShoulderButton = 1;
  const std::vector<int32_t> jump = offered(&ControllerActionBindings[1][2]);
  EXPECT_EQ(jump.back(), 0);  // the last value steps on to unbound
  // 0x40 marks a long press of the control in the lower bits. Control 7 has no long press.
  EXPECT_TRUE(has(jump, 1 | 0x40));
  EXPECT_FALSE(has(jump, 7 | 0x40));

  // Through the page's rows: the Ozrak's trigger climb has no long press,
  // and no button row offers Start or Back.
  MenuElement rows[2] = {{MEK_OptionList, 1614, 18, &ControllerActionBindings[2][12], 0, nullptr, 0, 0, 0},
                         {MEK_End, 0, 0, nullptr, 0, nullptr, 0, 0, 0}};
  CurrentMenuElements = rows;
  CurrentMenuCount = 1;
  CurrentMenuSelection = 0;
  CurrentMenuId = 54;
  std::vector<int32_t> climb, button;
  ControllerActionBindings[2][12] = 0;
  // Unbound, 18 controls and their long presses make at most 37 values, so 40 steps go all the way
  // round.
  for (int i = 0; i < 40; ++i) {
    InteractWithMenuElement(MenuNext);
    climb.push_back(ControllerActionBindings[2][12]);
  }
  for (int32_t v : climb) EXPECT_FALSE(v & 0x40) << v;
  // Only the address changes, while label and maximum stay as they were. Codes up to 24 are still
  // offered, so the table a row belongs to is found from its Value.
  rows[0].Value = &GamepadBindings[1][4];
  GamepadBindings[1][4] = 0;
  // At most 1 + 24 + 24 = 49 values exist here, so 60 steps cover them all.
  for (int i = 0; i < 60; ++i) {
    InteractWithMenuElement(MenuPrevious);
    button.push_back(GamepadBindings[1][4]);
  }
  EXPECT_FALSE(has(button, 15) || has(button, 16) || has(button, 15 | 0x40));
  EXPECT_TRUE(has(button, 24) && has(button, 14 | 0x40) && !has(button, 17 | 0x40));
  GamepadBinding_SetDefaults();
  std::memcpy(ControllerActionBindings, DefaultControllerActionBindings, sizeof ControllerActionBindings);
}

TEST_F(Menus, ASecondActionOnOneButtonIsMarkedAndUnboundOnAccept) {
  GamepadBinding_SetDefaults();
  // Marine: jump is button 2; step crouch (9) back onto it.
  GamepadBindings[0][3] = 3;
  Menus_StepBindingChoice(&GamepadBindings[0][3], 0, &GamepadBindings[0][0], 13, 3, 24, 0x40, Gamepad_ButtonAllowedB,
                          Gamepad_ButtonAllowedA, nullptr, nullptr, GamepadButtonDuplicates);
  // A control's long press comes right after its plain press, so stepping back from 3 meets the
  // long press of 2 first and then 2 itself.
  ASSERT_EQ(GamepadBindings[0][3], 2 | 0x40);
  Menus_StepBindingChoice(&GamepadBindings[0][3], 0, &GamepadBindings[0][0], 13, 3, 24, 0x40, Gamepad_ButtonAllowedB,
                          Gamepad_ButtonAllowedA, nullptr, nullptr, GamepadButtonDuplicates);
  ASSERT_EQ(GamepadBindings[0][3], 2);
  // The mark goes to crouch, the action just changed. On accept that one is unbound and jump keeps
  // button 2.
  EXPECT_EQ(GamepadButtonDuplicates[3], 1);
  EXPECT_TRUE(Menus_BindingIsDuplicate(&GamepadBindings[0][3]));
  Menus_OpenMenu(56);
  CurrentMenuSelection = CurrentMenuCount - 1;  // accept
  InteractWithMenuElement(MenuSelect);
  EXPECT_EQ(GamepadBindings[0][3], 0);
  EXPECT_EQ(GamepadBindings[0][2], 2);
  EXPECT_EQ(GamepadButtonDuplicates[3], 0);
  GamepadBinding_SetDefaults();

  // Keys: the same key in both columns of one action is no duplicate.
  std::memset(WorkingKeyTables, 255, sizeof WorkingKeyTables);
  // The first column holds 100 to 131, each key once, so the only clashes are those the second
  // column brings in.
  for (int i = 0; i < 32; ++i) WorkingKeyTables[0][i] = uint8_t(100 + i);
  WorkingKeyTables[1][4] = 104;
  WorkingKeyTables[1][5] = 110;
  WorkingKeyTables[1][6] = 200;
  Menus_MarkDuplicateKeys();
  EXPECT_EQ(KeyDuplicateFlags[1][4], 0);
  EXPECT_EQ(KeyDuplicateFlags[0][4], 0);
  // Key 110 belongs to action 10 in the first column and action 5 in the second, so both places
  // are marked. Key 200 is used once and stays unmarked.
  EXPECT_EQ(KeyDuplicateFlags[1][5], 1);
  EXPECT_EQ(KeyDuplicateFlags[0][10], 1);
  EXPECT_EQ(KeyDuplicateFlags[1][6], 0);
}

// ------------------------------------------------- returning to the menus

TEST_F(Menus, ACompletedLevelRecordsTheHighestDifficultyOutsideCheatModes) {
  std::memset(CurrentUserProfile->VorrakEpisodes, 0, 16);
  Kez.PlayerSpecies = 1;
  VorrakEpisode = 2;
  struct Case {
    int difficulty, cheat, debug;
    int8_t expected;
  };
  // The cases build on one another. Difficulty 1 stores 2, the lower difficulty 0 must not reduce
  // it, and difficulty 2 is ignored under a cheat mode or debug mode. Only the last case raises
  // the byte to 3.
  for (const Case c : {Case{1, NoCheatMode, 0, 2}, Case{0, NoCheatMode, 0, 2}, Case{2, 4, 0, 2}, Case{2, NoCheatMode, 1, 2},
                       Case{2, NoCheatMode, 0, 3}}) {
    Kez.StateFlags = LevelCompleted;
    Kez.Difficulty = c.difficulty;
    ActiveCheatMode = c.cheat;
    DebugMode = c.debug;
    Menus_RecordCompletedLevel();
    EXPECT_EQ(CurrentUserProfile->VorrakEpisodes[2], c.expected) << c.difficulty << " " << c.cheat << " " << c.debug;
  }
  DebugMode = 0;
  ActiveCheatMode = NoCheatMode;

  struct Start {
    int mode;
    Fixed timeScale;
    int difficulty;
  };
  // 0x10000 is normal speed: 45875 is about 0.7 of it, 0x20000 double and 0x8000 half. Mode 13
  // also forces difficulty 0 and mode 15 forces 3, while the others keep the 1 set before the
  // call.
  for (const Start s : {Start{11, 45875, 1}, Start{13, 0x20000, 0}, Start{14, 0x8000, 1}, Start{15, 0x10000, 3},
                        Start{NoCheatMode, 0x10000, 1}}) {
    TimeScale = 0x10000;
    Kez.Difficulty = 1;
    ActiveCheatMode = s.mode;
    Menus_ApplyCheatModeStart();
    EXPECT_EQ(TimeScale, s.timeScale) << s.mode;
    EXPECT_EQ(Kez.Difficulty, s.difficulty) << s.mode;
  }
  ActiveCheatMode = NoCheatMode;
  TimeScale = 0x10000;
}

TEST(MenusTestStart, KezTestLevelNamesTheLevelAndOnlyAPlainName) {
  struct Case {
    const char* value;  // null: unset
    const char* level;
  };
  // A name with a dot, slash or space falls back to temple, as do an empty and an unset one. The
  // last name has only plain characters, so its 67 characters alone rule it out.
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
  // The environment belongs to the whole process, so the variable must not stay set for later
  // tests.
  unsetenv("KEZ_TEST_LEVEL");
}

}  // namespace
