// Menu drawing: the key names, the multiplayer summary, the slider, the list
// scroll and the set-up window; and the pages as they land on the menu
// surface (block fonts make every text a lit rectangle).
#include "frontend/menu_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/menu_elements.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "frontend/saveslots.h"
#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "language_file.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "support/menu_canvas.h"
#include "test_support.h"

namespace {

class MenuDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    kez_test::UseAsGameData(dir_);
    MenuState = 0;
    UnscaledFrameTime = 2048;  // 1/32 s
    MenuListScroll = 0;
    MenuInputFlags = 0;
    CurrentUserProfile = nullptr;
  }
  void TearDown() override {
    Texts_Reset();
    MenuState = 0;
  }
  bool Texts(const std::map<int, std::string>& texts) { return kez_test::LoadLanguageTexts(dir_, texts); }
  // A page made current as the driver leaves it, without its special cases.
  static void Show(int menu, int selection = 0) {
    CurrentMenuId = menu;
    CurrentMenuElements = MenuTable[menu].Elements;
    CurrentMenuBigFont = MenuTable[menu].BigFont;
    CurrentMenuSelection = selection;
    Menus_CountCurrentRows();
  }
  kez_test::TempDir dir_;
};

// ------------------------------------------------------------ pure parts

TEST_F(MenuDraw, KeyNamesByIndex) {
  ASSERT_TRUE(Texts({{1121, "Left Arrow"}, {1315, "Pad 1"}, {1197, "Mouse Left"}, {1198, "Mouse Right"},
                     {1199, "Mouse Middle"}}));
  const struct {
    int key;
    std::string name;
  } cases[] = {{1, "0"},          {10, "9"},           {11, "A"},        {36, "Z"},
               {37, "Left Arrow"}, {113, "Pad 1"},      {119, "Mouse Left"}, {120, "Mouse Middle"},
               {121, "Mouse Right"}, {125, "\xba"},      {145, "\xa8"},    {0, ""},
               {146, ""},          {255, ""}};
  for (const auto& c : cases) EXPECT_EQ(Menus_KeyName(c.key), c.name) << c.key;
}

TEST_F(MenuDraw, SummaryTextsGoToTheShortestLineAndAreDroppedAtAHundred) {
  for (char* line : SummaryLines) line[0] = 0;
  Menus_AppendSummaryText("aaaa");
  Menus_AppendSummaryText("bb");
  Menus_AppendSummaryText("c");
  Menus_AppendSummaryText("d");  // the third is strictly shortest
  EXPECT_STREQ(SummaryLines[0], "aaaa");
  EXPECT_STREQ(SummaryLines[1], "bb");
  EXPECT_STREQ(SummaryLines[2], "c , d");
  Menus_AppendSummaryText("e");  // the second is shorter than the first
  EXPECT_STREQ(SummaryLines[1], "bb , e");
  // 2 + 95 + 3 reaches 100: dropped; 94 fits.
  const std::string long95(95, 'x'), long94(94, 'y');
  std::strcpy(SummaryLines[0], "zz");
  std::strcpy(SummaryLines[1], "zzzzzzzz");
  std::strcpy(SummaryLines[2], "zzzzzzzz");
  Menus_AppendSummaryText(long95.c_str());
  EXPECT_STREQ(SummaryLines[0], "zz");
  Menus_AppendSummaryText(long94.c_str());
  EXPECT_EQ(std::strlen(SummaryLines[0]), 99u);
}

TEST_F(MenuDraw, AGameIsDescribedByItsLevelAndTheWeaponsItLacks) {
  ASSERT_TRUE(Texts({{703, "Yard"}, {704, "Tower"}, {1020, "Auto Gun"}, {1349, "Not in this game:"}}));
  NetGame = {};
  for (int k : {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}) *NetGame_Setting(k) = 1;
  NetGame.GameType = 0;
  NetGame.LevelNumber = 1;
  std::strcpy(CurrentLevelName, "no-such-level");
  Menus_DescribeMultiplayerGame();
  EXPECT_STREQ(EpisodeDescription[0], "Tower");
  for (int i = 1; i < 5; ++i) EXPECT_STREQ(EpisodeDescription[i], "") << i;
  NetGame.AllowWeapon[0] = 0;  // setting 33
  Menus_DescribeMultiplayerGame();
  EXPECT_STREQ(EpisodeDescription[0], "Tower");
  EXPECT_STREQ(EpisodeDescription[1], "Not in this game:");
  EXPECT_STREQ(EpisodeDescription[2], "Auto Gun");
  EXPECT_STREQ(EpisodeDescription[3], "");
  NetGame = {};
}

TEST_F(MenuDraw, SliderKnobListScrollAndSetupWindow) {
  EXPECT_EQ(Menus_SliderKnobX(640, 0, 10), 332);
  EXPECT_EQ(Menus_SliderKnobX(640, 5, 0), 332);  // a maximum of 0 keeps the knob at the left end
  EXPECT_EQ(Menus_SliderKnobX(640, 10, 10), 533);
  EXPECT_EQ(Menus_SliderKnobX(640, 99, 10), 533);
  EXPECT_EQ(Menus_SliderKnobX(640, -3, 10), 332);

  for (Fixed start : {0x10000, -0x10000, 1, -1}) {
    MenuListScroll = start;
    int frames = 0;
    while (MenuListScroll != 0 && frames < 1000) {
      const Fixed before = MenuListScroll;
      Menus_RelaxListScroll();
      EXPECT_LT(std::abs(MenuListScroll), std::abs(before)) << start;
      EXPECT_GE(int64_t(MenuListScroll) * start, 0) << "crossed zero from " << start;
      ++frames;
    }
    EXPECT_EQ(MenuListScroll, 0) << start;
    Menus_RelaxListScroll();
    EXPECT_EQ(MenuListScroll, 0);
  }

  int heights[40];
  std::fill(std::begin(heights), std::end(heights), 19);
  int first = 0, last = 0;
  Menus_SetupWindow(heights, 40, 20, &first, &last);
  EXPECT_EQ(first, 14);
  EXPECT_EQ(last, 26);
  Menus_SetupWindow(heights, 40, 0, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 12);
  Menus_SetupWindow(heights, 40, 39, &first, &last);
  EXPECT_EQ(first, 27);
  EXPECT_EQ(last, 39);
  Menus_SetupWindow(heights, 5, 2, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 4);
}

TEST_F(MenuDraw, BindingValuesNameLongPressesDuplicatesAndDefaults) {
  ASSERT_TRUE(Texts({}));  // the binding texts are built in
  const int32_t keep[2] = {GamepadBindings[0][0], GamepadBindings[0][1]};
  Show(56);
  char text[160];
  bool highlight = true;
  GamepadBindings[0][0] = DefaultGamepadBindings[0][0];
  GamepadBindings[0][1] = DefaultGamepadBindings[0][0] == 3 ? 4 : 3;
  Menus_ChoiceValueText(&CurrentMenuElements[0], text, sizeof text, &highlight);
  EXPECT_EQ(std::string(text), std::string(Text_Get(1526 + DefaultGamepadBindings[0][0])) + " (Default)");
  EXPECT_FALSE(highlight);
  // Two marine actions on one button.
  GamepadBindings[0][0] = GamepadBindings[0][1] = 3;
  Menus_ChoiceValueText(&CurrentMenuElements[1], text, sizeof text, &highlight);
  EXPECT_EQ(std::string(text), std::string(Text_Get(1529)) + " (Already Used)");
  EXPECT_TRUE(highlight);
  GamepadBindings[0][1] = 3 | 0x40;
  Menus_ChoiceValueText(&CurrentMenuElements[1], text, sizeof text, &highlight);
  EXPECT_EQ(std::string(text), std::string(Text_Get(1529)) + " Long Press");

  // Drawn, the duplicate is red.
  GamepadBindings[0][1] = 3;
  kez_test::MenuCanvasScope canvas;
  CurrentMenuSelection = 5;
  for (int i = 0; i < 2; ++i) {
    const int y = 100 + 30 * i;
    Menus_DrawElement(&CurrentMenuElements[i], i, y);
    int red = 0, white = 0;
    for (int x = 330; x < 640; ++x) {
      if (!canvas.Lit(x, y + 2)) continue;
      (canvas.Green(x, y + 2) == 0 && canvas.Red(x, y + 2) > 0 ? red : white)++;
    }
    EXPECT_GT(red, 0) << "row " << i;
    EXPECT_EQ(white, 0) << "row " << i;
  }
  GamepadBindings[0][0] = keep[0];
  GamepadBindings[0][1] = keep[1];
}

// ------------------------------------------------------------ the pages

TEST_F(MenuDraw, TheMainMenuPage) {
  std::map<int, std::string> texts = {{451, "TITLE"}, {508, "AB"}};
  for (int label : {452, 1332, 457, 459, 461, 494, 463, 1431}) texts[label] = "AB";
  ASSERT_TRUE(Texts(texts));
  kez_test::MenuCanvasScope canvas;
  Show(0);
  ASSERT_EQ(CurrentMenuHeight, 270);
  Menus_DrawCurrentPage();
  // The title centred at (320, 70), the edition centred at y 100.
  EXPECT_EQ(canvas.Span(71), std::make_pair(270, 369));
  EXPECT_EQ(canvas.Span(131), std::make_pair(200, 439));  // "Vintage 2000"
  EXPECT_FALSE(canvas.AnyLitRows(0, 69));
  // Nine row bands from y 145, 30 apart, each centred.
  EXPECT_FALSE(canvas.AnyLitRows(133, 144));
  for (int r = 0; r < 9; ++r) {
    const auto span = canvas.Span(145 + 30 * r + 1);
    EXPECT_EQ(span.first + span.second, 639) << r;
    EXPECT_GE(span.second - span.first, 39) << r;
  }
  EXPECT_FALSE(canvas.AnyLitRows(145 + 8 * 30 + 33, 479));

  // The selected row reaches full brightness after 0.375 s, the others stay.
  Show(0);
  for (int frame = 1; frame <= 12; ++frame) {
    canvas.Clear();
    Menus_DrawCurrentPage();
    EXPECT_EQ(CurrentMenuElements[0].Brightness == 0x10000, frame == 12) << frame;
  }
  EXPECT_EQ(CurrentMenuElements[1].Brightness, 0x4000);
  EXPECT_GE(canvas.Red(310, 150), 3 * canvas.Red(310, 180));

  // Only the main menu's title carries the edition.
  ASSERT_TRUE(Texts({{461, "CONTROLS"}}));
  canvas.Clear();
  Show(43);
  Menus_DrawCurrentPage();
  EXPECT_TRUE(canvas.Lit(320, 71));
  EXPECT_FALSE(canvas.AnyLitRows(103, 132));
}

TEST_F(MenuDraw, EpisodeEntriesScrollThroughTheirBand) {
  std::map<int, std::string> texts;
  for (int i = 0; i <= 10; ++i) texts[780 + i] = "EP";
  for (int i = 0; i < 7; ++i) texts[982 + i] = std::string(i + 1, 'S');  // status widths 8 .. 56
  ASSERT_TRUE(Texts(texts));
  KEZ_USER_PROFILE profile{};
  profile.MarineEpisodes[0] = 2;
  CurrentUserProfile = &profile;
  kez_test::MenuCanvasScope canvas;
  Show(10);
  MenuTable[10].Elements[0].Parameter = 10;
  EpisodeUnlocked = 2;
  MarineEpisode = 1;
  Menus_DrawCurrentPage();
  // Episodes 0, 1, 2 at y 120, 220, 320; 3 would be at 420.
  for (int y : {121, 221, 321}) EXPECT_EQ(canvas.RunFrom(180, y + 1), 40) << y;
  EXPECT_FALSE(canvas.Lit(180, 401));
  // Their status 30 lower: completed on medium, not yet, and locked.
  EXPECT_EQ(canvas.RunFrom(180, 160), 3 * 8);
  EXPECT_EQ(canvas.RunFrom(180, 260), 1 * 8);
  EXPECT_EQ(canvas.RunFrom(180, 360), 1 * 8);  // episode 2 is the last unlocked: not completed
  // Scrolled so that episode 3 stands at the edge of the drawn range.
  MarineEpisode = 1;
  for (const auto& [scroll, drawn] : {std::pair{32113, true}, std::pair{32112, false}}) {
    canvas.Clear();
    MenuListScroll = scroll;
    UnscaledFrameTime = 0;  // no relaxing
    Menus_DrawCurrentPage();
    EXPECT_EQ(canvas.Lit(180, 390), drawn) << scroll;
  }
  // A locked entry says so; the last entry says the campaign opens it.
  canvas.Clear();
  MenuListScroll = 0;
  MarineEpisode = 10;
  Menus_DrawCurrentPage();
  EXPECT_EQ(canvas.RunFrom(180, 260), 7 * 8);  // episode 10: 988
  EXPECT_EQ(canvas.RunFrom(180, 160), 6 * 8);  // episode 9: 987
  CurrentUserProfile = nullptr;
}

TEST_F(MenuDraw, SaveSlotsShowDifficultyOnlyForMainEpisodes) {
  ASSERT_TRUE(Texts({{531, "M"}, {780, "L"}, {786, "B"}, {977, "DIFF"}, {1235, "T"}, {1344, "S"}, {1337, "EMPTY"}}));
  kez_test::MenuCanvasScope canvas;
  for (auto& s : SaveSlotSummary) s = {};
  SaveSlotSummary[0] = {1, 3, 0, 0, 1, 2, 3, 1, 0};
  SaveSlotSummary[1] = {1, 3, 0, 6, 1, 2, 3, 1, 0};  // a bonus episode
  Show(48, 7);
  ASSERT_EQ(280 - CurrentMenuHeight / 2, 144);
  Menus_DrawCurrentPage();
  EXPECT_EQ(canvas.Span(144 + 1).second, 579);   // slot 1: the difficulty ends at W - 60
  const auto bonus = canvas.Span(144 + 34 + 1);  // slot 2: the level name is the last text
  EXPECT_LT(bonus.second, 579);
  // Empty slots show their text centred; the selected slot's box is green.
  EXPECT_EQ(canvas.RunFrom(300, 144 + 2 * 34 + 1), 40);
  EXPECT_FALSE(canvas.Lit(299, 144 + 2 * 34 + 1));
  EXPECT_GT(canvas.Green(35, 144 + 7 * 34 + 20), 0);
  EXPECT_EQ(canvas.Red(35, 144 + 7 * 34 + 20), 0);
}

TEST_F(MenuDraw, KeyBindingRowsStandWithinFiveOfTheSelection) {
  std::map<int, std::string> texts = {{753, "USE"}, {755, "DEFAULTS"}};
  for (int i = 0; i < 24; ++i) texts[1072 + i] = "K";
  ASSERT_TRUE(Texts(texts));
  kez_test::MenuCanvasScope canvas;
  Menus_BuildKeyBindingRows(0);
  Show(40, 10);
  std::memset(WorkingKeyTables, 255, sizeof WorkingKeyTables);
  std::memset(KeyDuplicateFlags, 0, sizeof KeyDuplicateFlags);
  Menus_DrawCurrentPage();
  for (int r = 2; r < 20; ++r) {
    const int y = 240 + 25 + (r - 10) * 20;
    EXPECT_EQ(canvas.Lit(30, y + 2), r >= 5 && r <= 15) << r;
  }
  // The selected row's box lies behind the primary column.
  EXPECT_TRUE(canvas.Lit(320 - 99, 265 - 3));
  EXPECT_FALSE(canvas.Lit(320 - 101, 265 - 3));
}

}  // namespace
