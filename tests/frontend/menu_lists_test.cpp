// The rows built when a page opens: key bindings, the gamepad and VR pages
// and their in-game filters, sessions, addresses, the connection notice and
// the music rows without music.
#include "frontend/menu_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/texts.h"
#include "kez/gameflow.h"
#include "language_file.h"
#include "net/session_facade.h"
#include "test_support.h"

namespace {

// The walk stops at the MEK_End row, which is not included, so a table must be terminated; one
// holding only the terminator gives an empty vector.
std::vector<int32_t> Labels(const MenuElement* rows) {
  std::vector<int32_t> labels;
  for (; rows->Kind != MEK_End; ++rows) labels.push_back(rows->Label);
  return labels;
}

// The comparison adds 1 for each row of the wanted kind. MEK_End itself can't be counted, as the
// loop stops there.
int Count(const MenuElement* rows, uint32_t kind) {
  int n = 0;
  for (; rows->Kind != MEK_End; ++rows) n += rows->Kind == kind;
  return n;
}

class MenuLists : public ::testing::Test {
 protected:
  // The row builders read MenuState and Kez, which are globals, so both are cleared before and
  // after each test; otherwise one test's in-game state would filter the next test's rows.
  void SetUp() override {
    kez_test::UseAsGameData(dir_);
    MenuState = 0;
    Kez = {};
  }
  void TearDown() override {
    MenuState = 0;
    Kez = {};
    Texts_Reset();
  }
  kez_test::TempDir dir_;
};

TEST_F(MenuLists, KeyBindingRowsOfEachSpecies) {
  const struct {
    int species, bindings, first;
    bool option;
  } cases[] = {{0, 28, 1072, true}, {1, 31, 1042, false}, {2, 22, 1099, false}};
  for (const auto& c : cases) {
    Menus_BuildKeyBindingRows(c.species);
    const std::vector<int32_t> labels = Labels(KeyBindingElements);
    // Two settings rows come first, then the bindings, then the option row if there is one:
    // species 0 gives 2 + 28 + 1 = 31. This is an ASSERT because labels[2] is read below.
    ASSERT_EQ(int(labels.size()), 2 + c.bindings + (c.option ? 1 : 0)) << c.species;
    EXPECT_EQ(KeyBindingElements[0].Kind, uint32_t(MEK_UseTheseSettings));
    EXPECT_EQ(KeyBindingElements[1].Kind, uint32_t(MEK_DefaultSettings));
    EXPECT_EQ(Count(KeyBindingElements, MEK_KeyBindingRow), c.bindings) << c.species;
    EXPECT_EQ(labels[2], c.first);
    EXPECT_EQ(KeyBindingElements[2].Help, 779);
  }
  // The loop left species 2's rows in the shared table, so species 0 is built again. Its bindings
  // fill indexes 2 to 29 and the option row is 30; species 1 has 31 bindings and no option, so its
  // last is 32.
  Menus_BuildKeyBindingRows(0);
  EXPECT_EQ(KeyBindingElements[29].Label, 1456);
  EXPECT_EQ(KeyBindingElements[30].Label, 1345);
  EXPECT_EQ(KeyBindingElements[30].Value, &WorkingAutoWeaponChange);
  Menus_BuildKeyBindingRows(1);
  EXPECT_EQ(KeyBindingElements[32].Label, 1456);
}

TEST_F(MenuLists, InGameFiltersFollowTheSpecies) {
  // Menu 34: only the player's button page in-game, all three in the front end.
  Menus_BuildSpeciesOptionRows();
  EXPECT_EQ(Count(JoystickRowElements, MEK_Link), 3);
  EXPECT_EQ(Labels(JoystickRowElements).size(), 13u);
  MenuState = 1;
  // Indexed by species; the labels are not in ascending order.
  const int32_t pages[3] = {1557, 1558, 1556};
  for (int species = 0; species < 3; ++species) {
    Kez.PlayerSpecies = species;
    Menus_BuildSpeciesOptionRows();
    ASSERT_EQ(Count(JoystickRowElements, MEK_Link), 1) << species;
    for (const MenuElement* e = JoystickRowElements; e->Kind != MEK_End; ++e)
      if (e->Kind == MEK_Link) EXPECT_EQ(e->Label, pages[species]) << species;
  }
  // Menus 51 and 58.
  auto has = [](const MenuElement* rows, int label) {
    // The pointer is passed by value, so advancing it leaves the caller's table alone.
    for (; rows->Kind != MEK_End; ++rows)
      if (rows->Label == label) return true;
    return false;
  };
  // MenuState is still 1 here, so the species filter applies to both pages.
  Kez.PlayerSpecies = 0;
  Menus_BuildSpeciesFilteredRows(51);
  Menus_BuildSpeciesFilteredRows(58);
  EXPECT_FALSE(has(VrControlElements, 1604));
  EXPECT_FALSE(has(VrComfortElements, 1460));
  EXPECT_FALSE(has(VrComfortElements, 1464));
  EXPECT_TRUE(has(VrComfortElements, 1466));
  Kez.PlayerSpecies = 2;
  Menus_BuildSpeciesFilteredRows(51);
  Menus_BuildSpeciesFilteredRows(58);
  EXPECT_TRUE(has(VrControlElements, 1604));
  EXPECT_TRUE(has(VrComfortElements, 1460));
  EXPECT_FALSE(has(VrComfortElements, 1466));
  // PlayerSpecies is still 2, so only MenuState differs from the step before. The counts would
  // fall short if rows filtered out earlier stayed lost.
  MenuState = 0;
  Menus_BuildSpeciesFilteredRows(51);
  Menus_BuildSpeciesFilteredRows(58);
  EXPECT_EQ(Labels(VrControlElements).size(), 14u);
  EXPECT_EQ(Labels(VrComfortElements).size(), 11u);
}

TEST_F(MenuLists, SessionRowsAndTheirEmptyPage) {
  // The fixture does not reset this global, so the test puts it back itself. The checks between
  // are EXPECTs, which carry on after a failure and let the last lines run.
  const int keep = SessionTableCount;
  SessionTableCount = 10;
  Menus_BuildSessionRows();
  EXPECT_EQ(Count(SessionRowElements, MEK_SessionRow), 10);
  EXPECT_EQ(SessionRowElements[9].Value, &SessionTable[9]);
  EXPECT_EQ(SessionRowElements[0].Parameter, 32);
  SessionTableCount = 0;
  // With no sessions a single row remains, and its Parameter agrees with the page's EscapeMenu: 18
  // for a negative connection type, 13 for type 0.
  for (int chosen : {-1, 0}) {
    ChosenConnectionType = chosen;
    Menus_BuildSessionRows();
    EXPECT_EQ(Labels(SessionRowElements), std::vector<int32_t>{563});
    EXPECT_EQ(SessionRowElements[0].Parameter, chosen < 0 ? 18 : 13);
    EXPECT_EQ(MenuTable[19].EscapeMenu, chosen < 0 ? 18 : 13);
  }
  ChosenConnectionType = -1;
  SessionTableCount = keep;
}

TEST_F(MenuLists, WithoutSavedAddressesTheAddressPageHasThreeRows) {
  Menus_BuildAddressList();
  EXPECT_EQ(Labels(MenuTable[21].Elements), (std::vector<int32_t>{549, 1224, 559}));
}

TEST_F(MenuLists, TheConnectionNoticeShowsAnErrorAndLetsEscapeBack) {
  ASSERT_TRUE(kez_test::LoadLanguageTexts(dir_, {{1301, "Looking"}}));
  // A reference, so the checks below see what each call changes in the row.
  const MenuElement& row = MenuTable[32].Elements[0];
  // Null means no error: the stage is 0 and Escape leads from page 32 to itself, so it can't leave
  // the page.
  Menus_SetConnectText(nullptr);
  EXPECT_EQ(ConnectStage, 0);
  EXPECT_EQ(row.Help, 1305);
  EXPECT_EQ(MenuTable[32].EscapeMenu, 32);
  EXPECT_STREQ(row.ChoiceStrings[0], "Looking");
  Menus_SetConnectText("could not reach");
  EXPECT_EQ(ConnectStage, 4);
  EXPECT_STREQ(row.ChoiceStrings[4], "Could not reach");
  EXPECT_EQ(row.Help, 1622);
  EXPECT_EQ(MenuTable[32].EscapeMenu, 13);
  // Of the 100 characters 63 are kept, the first made a capital: "X" and 62 times 'x'.
  const std::string long100(100, 'x');
  Menus_SetConnectText(long100.c_str());
  EXPECT_EQ(std::string(row.ChoiceStrings[4]), "X" + std::string(62, 'x'));
  Menus_SetConnectText(nullptr);
  EXPECT_EQ(ConnectStage, 0);
  EXPECT_EQ(MenuTable[32].EscapeMenu, 32);
}

TEST_F(MenuLists, WithoutMusicTheMusicRowsSaySo) {
  const std::vector<int32_t> labels35 = Labels(MenuTable[35].Elements), labels36 = Labels(MenuTable[36].Elements);
  // Marking changes the shared tables in place, so the rows are copied first. The sizes come from
  // Labels, which leaves out the terminator; copying back therefore doesn't touch it.
  const std::vector<MenuElement> kept35(MenuTable[35].Elements, MenuTable[35].Elements + labels35.size());
  const std::vector<MenuElement> kept36(MenuTable[36].Elements, MenuTable[36].Elements + labels36.size());
  Menus_MarkNoCdMusic();
  for (int menu : {35, 36}) {
    int found = 0;
    for (const MenuElement* e = MenuTable[menu].Elements; e->Kind != MEK_End; ++e)
      if (e->Label == 1322) {
        ++found;
        EXPECT_EQ(e->Kind, uint32_t(MEK_TextDisplay));
        // Value points at different types in different rows; here it is read as a C string, which
        // goes with the MEK_TextDisplay kind checked above.
        EXPECT_STREQ(static_cast<const char*>(e->Value), "No CD music found");
      }
    EXPECT_EQ(found, 1) << menu;
  }
  std::copy(kept35.begin(), kept35.end(), MenuTable[35].Elements);
  std::copy(kept36.begin(), kept36.end(), MenuTable[36].Elements);
}

}  // namespace
