// The root and heads-up display gadgets and the console line: where the
// report and the line stand, the line's fade, rows and cursor, typed keys
// reaching the line, printing with and without a gadget, the say keys and
// the level start.
#include "frontend/gadgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "frontend/daemons.h"
#include "frontend/lineeditor.h"
#include "frontend/menus.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "support/gadget_world.h"

namespace {

using kez_test::Fill;
using kez_test::GadgetWorld;
using kez_test::Ms;

void Open() {
  if (!Console_HasFocus()) Console_ToggleFocus();
}
void Close() {
  if (Console_HasFocus()) Console_ToggleFocus();
}
void Type(const std::string& text) {
  for (char c : text) ConsoleQueue_AddChar(c);
}

bool SameRect(const ScreenRect& a, const ScreenRect& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
std::string Show(const ScreenRect& r) {
  return "{" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "}";
}

class Gadgets : public ::testing::Test {
 protected:
  void TearDown() override {
    MenuState = 0;
    Kez.GameMode = 0;
    TextInputState::OverwriteMode = 0;
    // Every daemon went with its gadget.
    EXPECT_EQ(Daemon::ActiveCount(), 0);
  }
};

TEST_F(Gadgets, TheReportAndTheLineBelowItAreCentredOnTheScreen) {
  const struct {
    int width;
    int x;
  } cases[] = {{1024, 362}, {640, 170}};
  for (const auto& c : cases) {
    GadgetWorld world(c.width, 480);
    Open();
    // Held in view, the report homes on the top edge.
    world.Frames(60, Ms(50));
    EXPECT_EQ(world.Report().Scroll().Value(), 0) << c.width;
    EXPECT_EQ(world.Report().Origin(ConsoleScreenRect).x, c.x) << c.width;
    const std::vector<Fill> report = world.FillsOf(0, 64, 0), line = world.FillsOf(191, 191, 0);
    ASSERT_EQ(report.size(), 1u) << c.width;
    ASSERT_EQ(line.size(), 1u) << c.width;
    EXPECT_PRED2(SameRect, report[0].rect, (ScreenRect{c.x, 0, c.x + 300, 340})) << Show(report[0].rect);
    EXPECT_PRED2(SameRect, line[0].rect, (ScreenRect{c.x, 340, c.x + 300, 357})) << Show(line[0].rect);
    Close();
    world.Frame(Ms(50));
    EXPECT_TRUE(world.FillsOf(191, 191, 0).empty()) << c.width;
  }
}

TEST_F(Gadgets, TheLineFadesInOverFourThirdsOfASecondWithItsCursor) {
  GadgetWorld world;
  Open();
  world.Frame(0);
  ASSERT_EQ(world.FillsOf(191, 191, 0).size(), 1u);
  EXPECT_EQ(world.FillsOf(191, 191, 0)[0].alpha, 0);
  world.Frames(13, Ms(100));
  EXPECT_LT(world.FillsOf(191, 191, 0)[0].alpha, 64);
  world.Frame(Ms(40));
  EXPECT_EQ(world.FillsOf(191, 191, 0)[0].alpha, 64);
  EXPECT_EQ(world.FillsOf(0, 64, 0)[0].alpha, 42);

  // The cursor, white at 42: a bar before the character in insert mode, a
  // block over it in overwrite mode, 15 pixels wide past the end.
  Type("AB");
  ConsoleQueue_AddKeyDown(37);  // Left
  const struct {
    int overwrite;
    int extraKey;
    int x, width;
  } cases[] = {{0, 0, 10, 2}, {1, 0, 10, 10}, {1, 35, 20, 15}, {0, 36, 0, 2}};
  for (const auto& c : cases) {
    TextInputState::OverwriteMode = c.overwrite;
    if (c.extraKey) ConsoleQueue_AddKeyDown(c.extraKey);
    world.Frame(Ms(10));
    const ScreenPos line = {170, world.Report().Scroll().Value() + 340};
    const std::vector<Fill> cursor = world.FillsOf(255, 255, 255);
    ASSERT_EQ(cursor.size(), 1u) << c.overwrite << " " << c.extraKey;
    EXPECT_PRED2(SameRect, cursor[0].rect,
                 (ScreenRect{line.x + c.x, line.y, line.x + c.x + c.width, line.y + 17}))
        << Show(cursor[0].rect);
    EXPECT_EQ(cursor[0].alpha, 42);
  }
  ASSERT_EQ(world.font.chars.size(), 2u);
  EXPECT_EQ(world.font.chars[1].text, "B");
  EXPECT_EQ(world.font.chars[1].pos.x, 170 + 10);

  // Closed, the line is not drawn and its background fades back out from
  // the next frame on.
  Close();
  world.Frames(2, Ms(500));
  EXPECT_TRUE(world.FillsOf(191, 191, 0).empty());
  EXPECT_EQ(world.Hud().ConsoleLine().Fade().ValueFixP(), ONE_FIXED - ONE_FIXED * 3 / 8);
}

TEST_F(Gadgets, AFullLineShowsFiveRowsAndCutsTheRest) {
  GadgetWorld world;
  Open();
  Type(std::string(200, 'x'));
  world.Frame(Ms(10));
  Type(std::string(200, 'y'));
  world.Frame(Ms(10));
  ASSERT_EQ(world.Hud().ConsoleLine().Editor().Count(), 250);
  const std::vector<Fill> back = world.FillsOf(191, 191, 0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rect.y1 - back[0].rect.y0, 5 * 17);
  // 29 characters of 10 pixels a row: the pen turns back within 15 of the edge.
  ASSERT_EQ(world.font.chars.size(), 5u * 29);
  EXPECT_EQ(world.font.chars[29].pos.x, back[0].rect.x0);
  EXPECT_EQ(world.font.chars[29].pos.y, back[0].rect.y0 + 17);
  for (const auto& c : world.font.chars) EXPECT_LT(c.pos.y, back[0].rect.y1);
  // The cursor at the end, on the ninth row, is cut away with it.
  EXPECT_TRUE(world.FillsOf(255, 255, 255).empty());
}

TEST_F(Gadgets, TypedKeysReachTheLineAndEnterRunsIt) {
  GadgetWorld world;
  CreateConsoleCommand_VoidVoid("LISTCMD", "LIST ALL CONSOLE COMMANDS", Cmd_ListCommands, 0);
  CreateConsoleCommand_VoidVoid("LISTVAR", "LIST ALL CONSOLE VARIABLES", Cmd_ListVariables, 0);
  // Closed, the line takes nothing.
  Type("zz");
  world.Frame(Ms(10));
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "");
  Open();
  // Characters, and the editing keys' codes as negative numbers.
  const struct {
    std::vector<int> input;
    const char* line;
    int cursor;
  } cases[] = {
      {{'l', 'i', 's', 'x', -8}, "lis", 3},  // Backspace
      {{-9}, "LISTCMD", 7},                  // Tab completes
      {{-9}, "LISTVAR", 7},                  // and again
      {{-36, -46, -39}, "ISTVAR", 1},        // Home, Delete, Right
      {{-37, 'L', -35, -37}, "LISTVAR", 6},  // Left, End
  };
  for (const auto& c : cases) {
    for (int k : c.input) k < 0 ? ConsoleQueue_AddKeyDown(-k) : ConsoleQueue_AddChar(k);
    world.Frame(Ms(10));
    EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), c.line) << c.line;
    EXPECT_EQ(world.Hud().ConsoleLine().Editor().Cursor(), c.cursor) << c.line;
  }
  world.Hud().ConsoleLine().Editor().SetLine("");
  world.console.Take();
  Type("listcmd\r");
  world.Frame(Ms(10));
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "");
  ConsoleQueue_AddKeyDown(38);  // Up recalls the line
  world.Frame(Ms(10));
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "listcmd");
  Type("\r");
  world.Frame(Ms(10));
  const std::vector<std::string> printed = world.console.Take();
  ASSERT_EQ(printed.size(), 6u);
  EXPECT_EQ(printed[0], "LIST OF ALL CONSOLE COMMANDS:");
  EXPECT_EQ(printed[3], "LIST OF ALL CONSOLE COMMANDS:");
  // The printed lines went to the report too, the two commands' lines of
  // 35 characters wrapped in two.
  EXPECT_EQ(world.Report().ShownCount() + world.Report().PendingCount(), 2 * (1 + 2 + 2));
}

TEST_F(Gadgets, WithoutAGadgetLinesAreOnlyLoggedAndTheSayKeysOnlyOpenTheConsole) {
  GadgetWorld world;
  Kez.GameMode = 1;
  RootGadget_RefreshForLevel();
  EXPECT_EQ(HUDGadget::Current(), nullptr);
  EXPECT_EQ(RootGadget::Instance()->HUD(), nullptr);
  Console_PrintText("NOBODY SHOWS THIS");
  EXPECT_EQ(world.console.Take(), std::vector<std::string>{"NOBODY SHOWS THIS"});
  Console_OpenSay();
  EXPECT_EQ(Console_HasFocus(), 1);
  world.Frame(Ms(10));  // draws nothing
  EXPECT_TRUE(world.fills.empty());
  Close();

  Kez.GameMode = 0;
  RootGadget_RefreshForLevel();
  ASSERT_NE(HUDGadget::Current(), nullptr);
  Console_PrintText("SHOWN");
  EXPECT_EQ(world.Report().ShownCount(), 1);
  EXPECT_EQ(world.console.Take(), std::vector<std::string>{"SHOWN"});
}

TEST_F(Gadgets, TheSayKeysSetTheLineEvenWithTheInGameMenuUp) {
  GadgetWorld world;
  MenuState = 1;
  Console_OpenSay();
  EXPECT_EQ(Console_HasFocus(), 0);
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "SAY ");
  MenuState = 0;
  Console_OpenSaySpecies();
  EXPECT_EQ(Console_HasFocus(), 1);
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "SAY_SPECIES ");
  EXPECT_EQ(world.Hud().ConsoleLine().Editor().Cursor(), 12);
  // Already open: the console stays open.
  Console_OpenSay();
  EXPECT_EQ(Console_HasFocus(), 1);
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "SAY ");
}

TEST_F(Gadgets, TheReportGrowsFromItsTopCentreWithTheTextSize) {
  GadgetWorld world;
  const float scales[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 1.0f};
  for (int size = 0; size <= 5; ++size) {
    MessageTextSize = size;
    world.Frame(Ms(10));
    if (size == 0 || size == 5) {
      EXPECT_TRUE(world.scales.empty()) << size;
      continue;
    }
    ASSERT_EQ(world.scales.size(), 2u) << size;
    EXPECT_EQ(world.scales[0].scale, scales[size]);
    EXPECT_EQ(world.scales[0].x, 170 + 150);
    EXPECT_EQ(world.scales[0].y, 0);
    EXPECT_EQ(world.scales[1].scale, 1.0f);
    EXPECT_EQ(world.scales[1].x, 0);
    EXPECT_EQ(world.scales[1].y, 0);
  }
}

TEST_F(Gadgets, ALevelStartReplacesTheGadgetHaltingALineStillTyping) {
  GadgetWorld world;
  Console_PrintText("HALF TYPED");
  Console_PrintText("WAITING");
  world.Hud().ConsoleLine().Editor().SetLine("OLD LINE");
  ASSERT_EQ(world.sounds, std::vector<std::string>{"start 56 el -> 0"});
  EXPECT_EQ(TextReportGadget::VisibleCount, 2);
  RootGadget_RefreshForLevel();
  EXPECT_EQ(world.sounds, (std::vector<std::string>{"start 56 el -> 0", "halt 0"}));
  EXPECT_EQ(TextReportGadget::VisibleCount, 0);
  EXPECT_EQ(world.Report().ShownCount() + world.Report().PendingCount(), 0);
  EXPECT_STREQ(world.Hud().ConsoleLine().Editor().Text(), "");
}

}  // namespace
