// The console: its start-up symbols, the interpreter's rule order, the
// input queue and its delivery to the heads-up display gadget, the focus
// with its sounds, and the level start.
#include "frontend/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.h"
#include "frontend/console_symbols.h"
#include "frontend/menus.h"
#include "kez/player.h"
#include "platform/fonts.h"
#include "platform/window.h"
#include "win95/scstring.h"

namespace {

using kez_test::RunConsoleLine;

// Every call the console makes into the rest of the game, in order.
std::vector<std::string> ServiceCalls;

// Each lambda captures nothing, so the log that the hooks share has to stand at namespace scope.
// All of them append to that one list, which lets a test compare the order of calls between
// different services as well as the calls themselves.
void FakeConsoleServices() {
  ConsoleCalls.DaemonMaintain = [] { ServiceCalls.push_back("daemons"); };
  ConsoleCalls.KeyBindingMaintain = [] { ServiceCalls.push_back("bindings"); };
  ConsoleCalls.PlaySound = [](int index) { ServiceCalls.push_back("sound " + std::to_string(index)); };
  ConsoleCalls.ClearTextReport = [] { ServiceCalls.push_back("clear report"); };
  ConsoleCalls.RefreshForLevel = [] { ServiceCalls.push_back("new hud"); };
  ConsoleCalls.RunBatchFile = [](const char* name) {
    ServiceCalls.push_back(std::string("batch ") + name);
    return 1;
  };
  // The brackets make stray blanks at either end of the argument show up in a comparison: "EXP+ A
  // B" must give exactly "define [A B]", with the prefix and its blank gone.
  ConsoleCalls.DefineExpansion = [](const char* a) { ServiceCalls.push_back(std::string("define [") + a + "]"); };
  ConsoleCalls.RemoveExpansions = [](const char* a) { ServiceCalls.push_back(std::string("remove [") + a + "]"); };
  ConsoleCalls.ParseBind = [](const char* a) { ServiceCalls.push_back(std::string("bind [") + a + "]"); };
  ConsoleCalls.ParseUnbind = [](const char* a) { ServiceCalls.push_back(std::string("unbind [") + a + "]"); };
}

// A heads-up display gadget that notes what reaches the console's line.
class RecordingHUD : public HUDGadget {
 public:
  void Render(const ScreenPos&, const ScreenRect&, int) override {}
  // Keeps a copy of the text, so the record does not depend on how long the line object lives.
  void AddTextReport(SCString* line) override { reports.push_back(line->Text()); }
  void ClearTextReports() override {}
  // Characters and editing keys go into the same string, the keys as names in angle brackets, so
  // one comparison checks the order between the two kinds.
  void CharTyped(char c) override { typed += c; }
  void Key_Backspace() override { typed += "<backspace>"; }
  void Key_End() override { typed += "<end>"; }
  void Key_Home() override { typed += "<home>"; }
  void Key_Left() override { typed += "<left>"; }
  void Key_HistoryPrev() override { typed += "<prev>"; }
  void Key_Right() override { typed += "<right>"; }
  void Key_HistoryNext() override { typed += "<next>"; }
  void Key_Delete() override { typed += "<delete>"; }
  void Key_Complete() override { typed += "<complete>"; }
  std::string typed;
  std::vector<std::string> reports;
};

class Console : public ::testing::Test {
 protected:
  // The hooks are installed afresh for every test because a test may replace some of them.
  // MenuState has to be 0, as the console refuses to open while it is 1.
  void SetUp() override {
    ServiceCalls.clear();
    FakeConsoleServices();
    MenuState = 0;
  }
  // The player pointer may be left aimed at a test's own record, and the immortality test relies
  // on starting with no player at all.
  void TearDown() override {
    MenuState = 0;
    PlayerStatusPtr = nullptr;
  }
  // Toggles only when the console is closed, since a second toggle would close it again. The log
  // is cleared afterwards so that the opening sound does not appear among the calls a test
  // compares.
  void Open() {
    if (!Console_HasFocus()) Console_ToggleFocus();
    ServiceCalls.clear();
  }
  kez_test::ConsoleCapture console_;
};

// Reads the table by index, so the result also shows the order in which the symbols were
// registered.
std::vector<std::string> SymbolNames() {
  std::vector<std::string> names;
  for (int i = 0; i < ConsoleSymbols().Count(); ++i) names.push_back(ConsoleSymbols().At(i)->Name->Text());
  return names;
}

TEST_F(Console, StartUpMakesTheHudFontAndTheConsolesOwnSymbolsInOrder) {
  Console_RegisterCore();
  EXPECT_NE(dynamic_cast<IndexedFont_HUD*>(IndexedFontTable[3]), nullptr);
  EXPECT_EQ(SymbolNames(), (std::vector<std::string>{"EXPV", "LISTCMD", "LISTEXP", "LISTVAR", "LISTBIND", "UNBIND-ALL"}));
  // Typed in lower case to show that command names match in either case. The list leaves out EXPV,
  // which is a variable and turns up under LISTVAR instead.
  RunConsoleLine("listcmd");
  EXPECT_EQ(console_.Take(), (std::vector<std::string>{
                                 "LIST OF ALL CONSOLE COMMANDS:",
                                 "\"LISTCMD\" LIST ALL CONSOLE COMMANDS",
                                 "\"LISTEXP\" LIST ALL TEXT EXPANSIONS",
                                 "\"LISTVAR\" LIST ALL CONSOLE VARIABLES",
                                 "\"LISTBIND\" LIST ALL KEY BINDINGS",
                                 "\"UNBIND-ALL\" GET RID OF ALL KEY BINDINGS",
                             }));
  RunConsoleLine("LISTVAR");
  EXPECT_EQ(console_.Take(), (std::vector<std::string>{
                                 "LIST OF ALL CONSOLE VARIABLES:",
                                 "EXPV = 0 INT:(0,1) (VERBOSE REPORTS OF TEXT EXPANSIONS)",
                             }));
  // Setting a variable by its name writes through to the game's own integer and prints the old and
  // new values.
  RunConsoleLine("EXPV 1");
  EXPECT_EQ(ExpansionsVerbose, 1);
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"EXPV 0 -> 1"});
}

TEST_F(Console, TheInterpreterTriesVariablesCommandsThenThePrefixRules) {
  int32_t bind = 0;
  const struct {
    const char* line;
    std::vector<std::string> calls;
  } cases[] = {
      {"EXP+ A B", {"define [A B]"}},
      {"exp+ a b", {"define [a b]"}},
      {"EXP- GG GG", {"remove [GG GG]"}},
      {"BIND F1 SAY HI", {"bind [F1 SAY HI]"}},
      {"unbind f1", {"unbind [f1]"}},
      {"EXP+", {}},
      {"UNBINDF1", {}},
      {"nosuchword", {}},
      {"", {}},
  };
  // The prefix needs its blank: "EXP+" alone and "UNBINDF1" reach no hook. The prefix matches in
  // either case, while the argument is passed on as typed, so "exp+ a b" gives "define [a b]".
  for (const auto& c : cases) {
    ServiceCalls.clear();
    RunConsoleLine(c.line);
    EXPECT_EQ(ServiceCalls, c.calls) << c.line;
  }
  // Lines that match nothing, such as "nosuchword" and the empty one, are dropped without a
  // message.
  EXPECT_TRUE(console_.Lines().empty());

  // A variable named BIND comes first and takes the line.
  CreateConsoleVariable_Int(&bind, "BIND", "", 0, 100, 0);
  ServiceCalls.clear();
  RunConsoleLine("BIND 7");
  EXPECT_EQ(bind, 7);
  // The bind hook stays silent because the line went no further than the variable.
  EXPECT_TRUE(ServiceCalls.empty());
}

TEST_F(Console, GodFlipsImmortalityOnlyForTheWholeWordAndAPlayer) {
  static PlayerStatus status;
  status.Status = PlayerStatus_Alive;
  // Includes the plain word "god", so the silence here comes from the missing player as well as
  // from the near misses.
  for (const char* line : {"god", "GOD X", "GOD ", "G"}) RunConsoleLine(line);
  EXPECT_TRUE(console_.Take().empty()) << "no player record: nothing happens";

  PlayerStatusPtr = &status;
  RunConsoleLine("god");
  EXPECT_EQ(status.Status, PlayerStatus_Alive | PlayerStatus_Immortal);
  // This line must leave the flag set. Had it toggled, the "God" after it would switch immortality
  // on again, and three messages would be printed instead of two.
  RunConsoleLine("GOD X");
  RunConsoleLine("God");
  EXPECT_EQ(status.Status, PlayerStatus_Alive);
  EXPECT_EQ(console_.Take(), (std::vector<std::string>{"IMMORTALITY ENABLED", "IMMORTALITY DISABLED"}));
}

TEST_F(Console, AFrameRunsDaemonsThenBindingsThenDeliversTheQueue) {
  // The gadget is never handed to the console by a call here; existing is enough for it to receive
  // input, so it has to be constructed before the frame runs.
  RecordingHUD hud;
  Open();
  ConsoleQueue_AddChar('a');
  ConsoleCalls.DaemonMaintain = [] { ServiceCalls.push_back("daemons"); };
  ConsoleCalls.KeyBindingMaintain = [] {
    ServiceCalls.push_back("bindings");
    ConsoleQueue_AddChar('b');  // a binding's line may queue more; it is delivered in the same frame
  };
  Console_FrameUpdate();
  EXPECT_EQ(ServiceCalls, (std::vector<std::string>{"daemons", "bindings"}));
  // The 'a' was queued before the frame and the 'b' by the bindings hook during it, so delivery
  // must come after both hooks.
  EXPECT_EQ(hud.typed, "ab");
  EXPECT_EQ(ConsoleQueueCount, 0);
}

TEST_F(Console, TheQueueKeepsTheFirst256EntriesOfAFrame) {
  RecordingHUD hud;
  Open();
  std::string sent;
  // Sends 44 more than the queue holds. The letters run through the alphabet so that the kept part
  // can be recognised: if the newest entries replaced the oldest, the text would begin at entry
  // 44, an 's', and not at 'a'.
  for (int i = 0; i < 300; ++i) {
    sent += char('a' + i % 26);
    ConsoleQueue_AddChar(sent.back());
  }
  EXPECT_EQ(ConsoleQueueCount, 256);
  Console_FrameUpdate();
  EXPECT_EQ(hud.typed, sent.substr(0, 256));
}

TEST_F(Console, EditingKeysReachTheLineAndTheBackQuoteNeverDoes) {
  RecordingHUD hud;
  Open();
  ConsoleQueue_AddChar('`');
  // Codes 12 and 99 stand for no editing key and must leave no trace; the other nine each call one
  // gadget method, in the order queued. Return is sent as a character below and arrives as "\r".
  for (int code : {8, 9, 35, 36, 37, 38, 39, 40, 46, 12, 99}) ConsoleQueue_AddKeyDown(code);
  ConsoleQueue_AddChar('x');
  ConsoleQueue_AddChar('`');
  ConsoleQueue_AddChar(13);
  Console_FrameUpdate();
  EXPECT_EQ(hud.typed,
            "<backspace><complete><end><home><left><prev><right><next><delete>x\r");
}

TEST_F(Console, InputIsLostWhileClosedOrWithoutAGadget) {
  ConsoleQueue_AddChar('a');
  ConsoleQueue_AddKeyDown(8);
  {
    RecordingHUD hud;
    Console_FrameUpdate();  // closed
    Open();
    Console_FrameUpdate();  // the closed frame emptied the queue
    EXPECT_EQ(hud.typed, "");
  }
  ConsoleQueue_AddChar('b');
  Console_FrameUpdate();  // open, but no gadget
  // The queue is emptied even with nobody to receive it, so the 'b' cannot turn up in a gadget
  // created later.
  EXPECT_EQ(ConsoleQueueCount, 0);
  RecordingHUD later;
  Console_FrameUpdate();
  EXPECT_EQ(later.typed, "");
}

TEST_F(Console, TheFirstFrameOfALevelDiscardsWhatWasTypedBefore) {
  // Sizes set before the level start, so that the console's rectangle can be seen to take its far
  // corner from the screen geometry.
  ScreenGeometry.Width = 1024;
  ScreenGeometry.Height = 768;
  RecordingHUD hud;
  Open();
  ConsoleQueue_AddChar('a');
  Console_RunConfigFiles();
  // The display is renewed before either batch file runs, and config.cfg runs before startup.cfg.
  EXPECT_EQ(ServiceCalls, (std::vector<std::string>{"new hud", "batch config.cfg", "batch startup.cfg"}));
  EXPECT_EQ(ConsoleScreenRect.x1, 1024);
  EXPECT_EQ(ConsoleScreenRect.y1, 768);
  ConsoleQueue_AddChar('b');
  // The first frame after the level start throws away the whole queue, including the 'b' that was
  // added after Console_RunConfigFiles. Only the 'c' queued for the second frame gets through.
  Console_FrameUpdate();
  EXPECT_EQ(hud.typed, "");
  ConsoleQueue_AddChar('c');
  Console_FrameUpdate();
  EXPECT_EQ(hud.typed, "c");
}

TEST_F(Console, OpeningAndClosingPlayTheirSoundsAndClosingClearsTheReport) {
  Console_ToggleFocus();
  EXPECT_EQ(Console_HasFocus(), 1);
  EXPECT_EQ(Console_NotFocused(), 0);
  Console_ToggleFocus();
  EXPECT_EQ(Console_HasFocus(), 0);
  // Opening plays 104; closing plays 105 and then clears the report, in that order.
  EXPECT_EQ(ServiceCalls, (std::vector<std::string>{"sound 104", "sound 105", "clear report"}));

  // With the in-game menu up nothing changes and nothing plays.
  ServiceCalls.clear();
  // The toggle is tried from the closed state, so the menu is shown to block opening.
  MenuState = 1;
  Console_ToggleFocus();
  EXPECT_EQ(Console_HasFocus(), 0);
  EXPECT_TRUE(ServiceCalls.empty());
}

TEST_F(Console, PrintedLinesReachTheGadgetsReport) {
  RecordingHUD hud;
  Console_PrintText("HELLO");
  // One print goes two ways: to the gadget's report here and to the capture checked next.
  EXPECT_EQ(hud.reports, std::vector<std::string>{"HELLO"});
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"HELLO"});
}

}  // namespace
