// Key bindings: BIND and UNBIND lines, the per-frame run, config.cfg and
// batch files.
#include "kez/bindings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "kez/player.h"
#include "../../tools/kezdata/kit_key_names.h"
#include "language_file.h"
#include "platform/events.h"
#include "platform/platform_config.h"
#include "support/object_world.h"
#include "test_support.h"
#include "win95/gamefiles.h"
#include "win95/scstring.h"

namespace {

// Runs text through the command line parser, so the tests bind keys as a typed line would. The
// string is given up through Release.
void Line(const char* text) {
  SCString* line = new SCString(text);
  line->ProcessCommandLine();
  line->Release();
}

// Where KeyBinding_At gives null, these return "(none)" and -1, so a wrong count shows up as a
// failed comparison instead of a crash.
std::string Command(int i) { return KeyBinding_At(i) ? KeyBinding_At(i)->Command->Text() : "(none)"; }
int Key(int i) { return KeyBinding_At(i) ? KeyBinding_At(i)->Key : -1; }

// Console lines are caught with the log lines.
std::vector<std::string> Printed() {
  std::vector<std::string> lines;
  // Searching backwards from position 0 can match only at the start of a line; the 9 characters
  // cut off are the length of "CONSOLE: ".
  for (const std::string& l : kez_test::SpineLog)
    if (l.rfind("CONSOLE: ", 0) == 0) lines.push_back(l.substr(9));
  return lines;
}

class Bindings : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    kez_test::UseAsGameData(dir_);
    // Keys 37..124 take their names from the language texts.
    std::map<int, std::string> names;
    for (int k = 0; k < (int)(sizeof kit::KeyNames / sizeof kit::KeyNames[0]); k++)
      names[KeyBinding::NameTextId(kit::FirstNamedKey + k)] = kit::KeyNames[k];
    // The ammunition names that follow the key names are no key's.
    names[1203] = "AMMUNITION";
    names[1208] = "ROCKETS";
    ASSERT_TRUE(kez_test::LoadLanguageTexts(dir_, names));
    Config_ResetPlatformSettings();
    // LISTBIND and UNBIND-ALL are console commands.
    ConsoleSymbols_DestroyAll();
    Console_RegisterCore();
    Line("UNBIND-ALL");
    // UNBIND-ALL prints a console line of its own, so the log is emptied after it and Printed()
    // starts out empty in each test.
    kez_test::SpineLog.clear();
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
  }
  void TearDown() override {
    Line("UNBIND-ALL");
    ConsoleSymbols_DestroyAll();
    // The call only toggles, so it is made just when a test that stopped early has left the
    // console open.
    if (Console_HasFocus()) Console_ToggleFocus();
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
    Texts_Reset();
    ObjectWorld::TearDown();
  }
  // Presses a key for one frame of the bindings.
  void Press(int key) {
    KeyPressedThisFrame[key] = 1;
    KeyBinding::Maintain();
    KeyPressedThisFrame[key] = 0;
  }
  kez_test::TempDir dir_;
};

constexpr int F1 = 91, F2 = 92, F3 = 93, F10 = 100, W = 33;

TEST_F(Bindings, TheLongestKeyNameWinsAndTheCommandFollowsIt) {
  // "F10 X" also starts with the name F1; taking the shorter name would bind F1 to "0 X". In "F1X
  // Y" no longer name matches, so F1 is taken and "X Y" is the command, even without a space
  // between. Verb and key match in either case while the command keeps its own, and a key with no
  // command still gets a binding.
  struct Case {
    const char* line;
    int key;
    const char* command;
  } cases[] = {
      {"BIND F10 X", F10, "X"},       {"BIND F1X Y", F1, "X Y"},     {"bind f1 say hi", F1, "say hi"},
      {"BIND   W  JUMP", W, "JUMP"},  {"BIND 0 A", 1, "A"},          {"BIND NUM7", 69, ""},
      {"BIND MWHEELDOWN Z", 124, "Z"}, {"BIND MMOUSE Q", 120, "Q"},  {"BIND RMOUSE Q", 121, "Q"},
      {"BIND JOY16 Q", 118, "Q"},
  };
  for (const Case& c : cases) {
    Line("UNBIND-ALL");
    Line(c.line);
    ASSERT_EQ(KeyBinding_Count(), 1) << c.line;
    EXPECT_EQ(Key(0), c.key) << c.line;
    EXPECT_EQ(Command(0), c.command) << c.line;
  }
  // No key name: nothing bound, nothing printed.
  Line("UNBIND-ALL");
  kez_test::SpineLog.clear();
  Line("BIND @ X");
  Line("UNBIND @");
  EXPECT_EQ(KeyBinding_Count(), 0);
  EXPECT_TRUE(Printed().empty());
}

TEST(KeyNameTexts, KeysTakeTheMenusTextIds) {
  // The ids are not one run: 37 and 112 fit 1121 + (key - 37), which gives 1196 for 112, while 113
  // starts again at 1315. Keys 120 and 121 are crossed, with 1199 and 1198. The keys tried outside
  // 37 to 124 give 0.
  const struct {
    int key, id;
  } cases[] = {{0, 0},       {36, 0},      {37, 1121},  {112, 1196}, {113, 1315}, {118, 1320},
               {119, 1197},  {120, 1199},  {121, 1198}, {122, 1200}, {124, 1202}, {125, 0}, {255, 0}};
  for (const auto& c : cases) EXPECT_EQ(KeyBinding::NameTextId(c.key), c.id) << c.key;
}

TEST_F(Bindings, ConsoleTextsOfBindListAndUnbindAll) {
  Line("BIND F10 X");
  Line("BIND W FIRE");
  Line("LISTBIND");
  Line("UNBIND-ALL");
  const std::vector<std::string> expected = {
      "BOUND \"X\" TO F10", "BOUND \"FIRE\" TO W", "LIST OF ALL KEY BINDINGS:", "F10 -> \"X\"", "W -> \"FIRE\"",
      "DESTROYING ALL KEY BINDINGS"};
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(KeyBinding_Count(), 0);
}

TEST_F(Bindings, UnbindRemovesEveryBindingOfTheKeyAndKeepsTheOrderOfTheRest) {
  Line("BIND W A");
  Line("BIND F1 B");
  Line("BIND W C");
  Line("BIND F2 D");
  Line("UNBIND W");
  ASSERT_EQ(KeyBinding_Count(), 2);
  EXPECT_EQ(Command(0), "B");
  EXPECT_EQ(Command(1), "D");
}

TEST_F(Bindings, AKeyBoundTwiceRunsBothInOrderAndNothingRunsWhileTheConsoleIsOpen) {
  // The bound commands are BIND lines themselves, so each run leaves a new binding that can be
  // counted: the two for F2 plus the two they add make 4, and places 2 and 3 show the order they
  // ran in.
  Line("BIND F2 BIND F3 FIRST");
  Line("BIND F2 BIND F3 SECOND");
  Press(F2);
  ASSERT_EQ(KeyBinding_Count(), 4);
  EXPECT_EQ(Command(2), "FIRST");
  EXPECT_EQ(Command(3), "SECOND");
  // A bound line may remove bindings, its own among them.
  Line("BIND F10 UNBIND-ALL");
  Press(F10);
  EXPECT_EQ(KeyBinding_Count(), 0);
  Line("BIND F2 BIND F3 X");
  Console_ToggleFocus();
  // With the console open the press adds nothing and the count stays 1; the same press after
  // closing it adds the F3 binding and makes 2.
  Press(F2);
  EXPECT_EQ(KeyBinding_Count(), 1);
  Console_ToggleFocus();
  Press(F2);
  EXPECT_EQ(KeyBinding_Count(), 2);
}

TEST_F(Bindings, ConfigIsWrittenThenTheBindingsGoAndABatchFileReadsThemBack) {
  Line("BIND F2 UNBIND F3");
  Line("bind w say hello");
  ASSERT_TRUE(KeyBinding::WriteConfig("config.cfg"));
  // A successful write empties the list, so the two bindings found later can come only from the
  // file.
  EXPECT_EQ(KeyBinding_Count(), 0);
  // The bindings, then the platform lines (each beginning with "#").
  const std::string written = kez_test::ReadFile(dir_ / "config.cfg");
  const std::string head = "#This file generated by KEZ\nBIND F2 UNBIND F3\nBIND W say hello\n";
  ASSERT_EQ(written.substr(0, head.size()), head);
  for (const std::string& line : kez_test::SplitLines(written.substr(head.size()))) EXPECT_EQ(line[0], '#') << line;
  ASSERT_TRUE(BatchFile_Execute("config.cfg"));
  ASSERT_EQ(KeyBinding_Count(), 2);
  EXPECT_EQ(Command(1), "SAY HELLO");  // batch lines are upper-cased
  // Places 0 and 1 hold the BOUND lines of the two BIND lines above, as the log has not been
  // cleared since.
  EXPECT_EQ(Printed().at(2), "EXECUTING BATCH FILE config.cfg");
}

TEST_F(Bindings, ConfigKeepsTheBindingsAndTheOldFileWhenItCannotBeWritten) {
  Line("BIND F2 X");
  // One forced write failure must leave the list alone: the bindings may be dropped only after the
  // file is written.
  GameFile_InjectWriteFailures(1);
  EXPECT_FALSE(KeyBinding::WriteConfig("config.cfg"));
  EXPECT_EQ(KeyBinding_Count(), 1);
  // A read-only file stays whole.
  kez_test::WriteFile(dir_ / "config.cfg", "BIND F3 OLD\n");
  ASSERT_EQ(chmod((dir_ / "config.cfg").c_str(), 0444), 0);
  EXPECT_FALSE(KeyBinding::WriteConfig("config.cfg"));
  EXPECT_EQ(kez_test::ReadFile(dir_ / "config.cfg"), "BIND F3 OLD\n");
  EXPECT_EQ(KeyBinding_Count(), 1);
  EXPECT_TRUE(kez_test::SpineLogged("read-only; the key bindings are kept"));
}

TEST_F(Bindings, BatchLinesAreCutAt300SkippedAfterAHashAndTheLastRunsWithoutANewline) {
  // "bind w " takes 7 characters, so the line is 400 long. The cut at 300 counts the whole line,
  // which leaves 293 of the x's.
  const std::string longCommand(400 - 7, 'x');
  kez_test::WriteFile(dir_ / "b.cfg", "bind w " + longCommand + "\n#bind f1 no\n\nbind f2 last");
  ASSERT_TRUE(BatchFile_Execute("b.cfg"));
  ASSERT_EQ(KeyBinding_Count(), 2);
  EXPECT_EQ(Command(0), std::string(300 - 7, 'X'));
  EXPECT_EQ(Key(1), F2);
  EXPECT_EQ(Command(1), "LAST");
  // A missing file runs nothing and prints nothing.
  kez_test::SpineLog.clear();
  EXPECT_FALSE(BatchFile_Execute("missing.cfg"));
  EXPECT_TRUE(Printed().empty());
}

}  // namespace
