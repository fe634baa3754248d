// Console symbols: variable lines (shown without case, assigned with case,
// read as integers or decimals, clamped, printed), command dispatch by the
// first word, the number readers and the lists the symbols live in.
#include "frontend/console_symbols.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "support/console_capture.h"
#include "win95/scstring.h"

namespace {

using kez_test::RunConsoleLine;

// Checks console symbols from the text of a line down to the value or function it reaches. This
// fixture ties two variables to its own fields, so a processed line can be checked both in the
// field and in the captured output. The number readers are then tested alone, as variables and
// commands both depend on them. ConsoleCommandLines does the same for commands, whose functions
// record their calls, and the last tests cover how a symbol leaves its lists.
class VariableLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // TIMESCALE is created first, which the listing order and the name prefix case both depend on.
    // Its bounds are raw fixed-point values, 655 being just under 0.01.
    CreateConsoleVariable_FixP(&timeScale_, "TIMESCALE", "1.0 IS NORMAL", 655, 4 * ONE_FIXED, 1);
    CreateConsoleVariable_Int(&skyRed_, "SKY_RED", "SET RED COMPONENT OF SKY COLOUR", 0, 255, 1);
  }
  kez_test::ConsoleCapture console_;
  Fixed timeScale_ = ONE_FIXED;
  int32_t skyRed_ = 200;
};

TEST_F(VariableLines, ANameAloneShowsTheVariableWhateverItsCase) {
  for (const char* line : {"TIMESCALE", "timescale", "TimeScale"}) {
    EXPECT_TRUE(ConsoleVariable_ProcessLine(line)) << line;
    EXPECT_EQ(console_.Take(), std::vector<std::string>{"TIMESCALE = 1.000000 FRAC:(0.009995,4.000000) 1.0 IS NORMAL"});
  }
  EXPECT_TRUE(ConsoleVariable_ProcessLine("sky_red"));
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"SKY_RED = 200 INT:(0,255) SET RED COMPONENT OF SKY COLOUR"});
  // Showing a variable must leave it unchanged.
  EXPECT_EQ(timeScale_, ONE_FIXED);
}

TEST_F(VariableLines, AssignmentsReadTheirNumberAndClampItAndPrintTheChange) {
  // A blank after the name makes the line an assignment, even with nothing behind it: the number
  // reads as 0 and is clamped, so TIMESCALE ends at 655. Fractions are cut towards zero for
  // integers, 12.9 to 12 and -0.9 to 0. 40000 in fixed point is 2621440000, more than an int32
  // holds, so the clamp has to act before the value is narrowed.
  const struct {
    const char* line;
    Fixed timeScale;  // what TIMESCALE holds afterwards
    int32_t skyRed;   // and SKY_RED
    const char* printed;
  } cases[] = {
      {"TIMESCALE 2", 2 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 2.000000"},
      {"TIMESCALE 2.5", 5 * ONE_FIXED / 2, 200, "TIMESCALE 1.000000 -> 2.500000"},
      {"TIMESCALE 9", 4 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 4.000000"},
      {"TIMESCALE -1", 655, 200, "TIMESCALE 1.000000 -> 0.009995"},
      {"TIMESCALE ", 655, 200, "TIMESCALE 1.000000 -> 0.009995"},
      {"TIMESCALE X", 655, 200, "TIMESCALE 1.000000 -> 0.009995"},
      {"TIMESCALE 0X1.8", 655, 200, "TIMESCALE 1.000000 -> 0.009995"},
      {"TIMESCALE  0.5", ONE_FIXED / 2, 200, "TIMESCALE 1.000000 -> 0.500000"},
      // A prefix of the name, with its case, picks the first variable it begins.
      {"TIME 2", 2 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 2.000000"},
      // Beyond the int32 range of raw values: the maximum, not a wrap to the minimum.
      {"TIMESCALE 40000", 4 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 4.000000"},
      {"TIMESCALE -40000", 655, 200, "TIMESCALE 1.000000 -> 0.009995"},
      {"TIMESCALE 1.0E30", 4 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 4.000000"},
      {"TIMESCALE 99999999999", 4 * ONE_FIXED, 200, "TIMESCALE 1.000000 -> 4.000000"},
      {"SKY_RED 300", ONE_FIXED, 255, "SKY_RED 200 -> 255"},
      {"SKY_RED 99999999999", ONE_FIXED, 255, "SKY_RED 200 -> 255"},
      {"SKY_RED -99999999999", ONE_FIXED, 0, "SKY_RED 200 -> 0"},
      {"SKY_RED 12.9", ONE_FIXED, 12, "SKY_RED 200 -> 12"},
      {"SKY_RED -0.9", ONE_FIXED, 0, "SKY_RED 200 -> 0"},
      // Only a full stop makes a decimal: without one the exponent is no part of the number.
      {"SKY_RED 1E300", ONE_FIXED, 1, "SKY_RED 200 -> 1"},
      {"SKY_RED 1.0E300", ONE_FIXED, 255, "SKY_RED 200 -> 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Both fields start afresh for each line, so the one that is not named must still hold its
    // start value afterwards.
    timeScale_ = ONE_FIXED;
    skyRed_ = 200;
    EXPECT_TRUE(ConsoleVariable_ProcessLine(c.line));
    EXPECT_EQ(timeScale_, c.timeScale);
    EXPECT_EQ(skyRed_, c.skyRed);
    EXPECT_EQ(console_.Take(), std::vector<std::string>{c.printed});
  }
}

TEST_F(VariableLines, TheChangeIsPrintedEvenWhenTheClampKeepsTheValue) {
  skyRed_ = 255;
  EXPECT_TRUE(ConsoleVariable_ProcessLine("SKY_RED 300"));
  // The old value is printed beside the clamped one, not beside the 300 that was typed.
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"SKY_RED 255 -> 255"});
}

TEST_F(VariableLines, LinesThatAssignNothingAnswerFalseAndPrintNothing) {
  // Assignment compares the name's case; a line needs a first word before its blank.
  for (const char* line : {"timescale 2", "TIMESCALEX 2", "NOSUCH 2", " 2", "  TIMESCALE 2", "", "TIMESCALE2"}) {
    EXPECT_FALSE(ConsoleVariable_ProcessLine(line)) << line;
  }
  EXPECT_EQ(timeScale_, ONE_FIXED);
  EXPECT_EQ(skyRed_, 200);
  EXPECT_TRUE(console_.Lines().empty());
}

TEST_F(VariableLines, AMinimumAboveTheMaximumWins) {
  int32_t odd = 0;
  // The bounds are crossed on purpose, 10 below and 5 above. 7 breaks both and ends at 10.
  ConsoleVariable* v = CreateConsoleVariable_Int(&odd, "ODD", "", 10, 5, 0);
  v->SetFromInt(7);
  EXPECT_EQ(odd, 10);
  // The float path must give the same answer for a value far outside the int32 range.
  v->SetFromFloat(-1e20f);
  EXPECT_EQ(odd, 10);
}

TEST_F(VariableLines, TheListShowsEveryVariableInCreationOrder) {
  Cmd_ListVariables();
  EXPECT_EQ(console_.Take(), (std::vector<std::string>{
                                 "LIST OF ALL CONSOLE VARIABLES:",
                                 "TIMESCALE = 1.000000 FRAC:(0.009995,4.000000) 1.0 IS NORMAL",
                                 "SKY_RED = 200 INT:(0,255) SET RED COMPONENT OF SKY COLOUR",
                             }));
}

TEST(ConsoleNumbers, IntegersReadToTheFirstOtherCharacterAndHoldAtTheLimits) {
  // Reading skips leading blanks, takes one sign and stops at the first character that is not a
  // digit, so 0x10 gives 0. Without any digit the result is 0, and values past either int32 limit
  // stay at that limit.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},           {"   -7x", -7},       {"+3", 3},
      {"", 0},              {"abc", 0},          {"-", 0},
      {"0x10", 0},          {"12.9", 12},        {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},                 {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},                {"99999999999999999999999999", INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsoleText_ReadInt(c.text), c.value) << c.text;
}

TEST(ConsoleNumbers, DecimalsFollowTheGrammarAndHoldAtTheFloatLimits) {
  // An exponent without digits is ignored, so 1e reads as 1. Values too large give FLT_MAX, not
  // infinity, even when the exponent itself would overflow an int. In the long fraction the digits
  // alone are too small for a float, yet the exponent brings them back to 1e9, so they must not be
  // rounded to 0 early.
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"1.5", 1.5f},         {" .5", 0.5f},       {"-.25", -0.25f},       {"+2.", 2.0f},
      {"1e3", 1000.0f},      {"2.5E-1", 0.25f},   {"1e", 1.0f},           {"1e+", 1.0f},
      {"3.25xyz", 3.25f},    {"", 0.0f},          {".", 0.0f},            {"-", 0.0f},
      {"inf", 0.0f},         {"nan", 0.0f},       {"0x1.8", 0.0f},        {"1e39", FLT_MAX},
      {"-1e39", -FLT_MAX},   {"1e-50", 0.0f},     {"1e99999999999", FLT_MAX},
      {"0.000000000000000000000000000000000000000000000000001e60", 1e9f},
      {"123456789012345678901234567890", 1.2345679e29f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ConsoleText_ReadDecimal(c.text), c.value) << c.text;
}

// The commands take plain functions, which have no fixture to write to, so their calls are logged
// here.
std::vector<std::string> ConsoleSymbolsCalls;
void Say(const char* text) { ConsoleSymbolsCalls.push_back(std::string("SAY[") + text + "]"); }
void First() { ConsoleSymbolsCalls.push_back("first"); }
void Second() { ConsoleSymbolsCalls.push_back("second"); }
void Number(int n) { ConsoleSymbolsCalls.push_back("number " + std::to_string(n)); }

// Two commands share the name TWICE, with NUMBER created between them, so the tests can see that
// both run and that the lists keep the order of creation.
class ConsoleCommandLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleSymbolsCalls.clear();
    CreateConsoleCommand_VoidCharP("SAY", "BROADCAST MESSAGE", Say, 0);
    CreateConsoleCommand_VoidVoid("TWICE", "THE FIRST", First, 0);
    CreateConsoleCommand_VoidInt("NUMBER", "", Number, 1);
    CreateConsoleCommand_VoidVoid("TWICE", "THE SECOND", Second, 0);
  }
  bool Dispatch(const char* text) {
    // The dispatcher takes a writable line, so it gets a copy. The comparison afterwards fails if
    // a character it changed while splitting the line was not put back.
    std::string line = text;
    const bool ran = ConsoleCommand_Dispatch(line.data());
    EXPECT_EQ(line, text) << "the line is as it was";
    return ran;
  }
  kez_test::ConsoleCapture console_;
};

TEST_F(ConsoleCommandLines, TheFirstWordNamesTheCommandsAndTheRestIsTheirArgument) {
  // Case does not matter, but unlike a variable's name the first word must match in full, so SAYX
  // runs nothing. A command without an argument gets an empty text or 0. Text keeps any blank
  // after the first, while the number reader skips them.
  const struct {
    const char* line;
    bool ran;
    std::vector<std::string> calls;
  } cases[] = {
      {"SAY", true, {"SAY[]"}},
      {"say hello there", true, {"SAY[hello there]"}},
      {"SAY  HI", true, {"SAY[ HI]"}},
      {"SAY ", true, {"SAY[]"}},
      {"twice", true, {"first", "second"}},
      {"NUMBER  12abc", true, {"number 12"}},
      {"NUMBER", true, {"number 0"}},
      {" SAY X", false, {}},
      {"", false, {}},
      {"SAYX", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConsoleSymbolsCalls.clear();
    EXPECT_EQ(Dispatch(c.line), c.ran);
    EXPECT_EQ(ConsoleSymbolsCalls, c.calls);
  }
}

TEST_F(ConsoleCommandLines, TheListShowsEveryCommandWithItsHelpInCreationOrder) {
  Cmd_ListCommands();
  EXPECT_EQ(console_.Take(), (std::vector<std::string>{"LIST OF ALL CONSOLE COMMANDS:", "\"SAY\" BROADCAST MESSAGE",
                                                      "\"TWICE\" THE FIRST", "\"NUMBER\" ", "\"TWICE\" THE SECOND"}));
  // Each command stands in two lists, the one for all symbols and the one for commands, and not in
  // the one for variables.
  ASSERT_EQ(ConsoleSymbols().Count(), 4);
  EXPECT_EQ(ConsoleCommands().Count(), 4);
  EXPECT_EQ(ConsoleVariables().Count(), 0);
}

TEST_F(ConsoleCommandLines, DestroyingASymbolTakesItOutOfItsLists) {
  ConsoleCommand* say = ConsoleCommands().At(0);
  // Deleting the symbol is enough: its destruction takes it out of both lists, and a line that
  // names it then finds nothing.
  delete say;
  EXPECT_EQ(ConsoleSymbols().Count(), 3);
  EXPECT_EQ(ConsoleCommands().Count(), 3);
  EXPECT_FALSE(Dispatch("SAY x"));
}

TEST(ConsoleSymbolsDeathTest, DestroyingASymbolThatLeftItsListIsAFatalListError) {
  kez_test::ConsoleCapture console;
  CreateConsoleCommand_VoidVoid("GONE", "", First, 0);
  ConsoleCommand* gone = ConsoleCommands().At(0);
  // Remove takes the symbol out of the list first, so the removal made by its destructor finds
  // nothing and ends the program with code 1. The block runs in a child process, so the lists of
  // the test itself stay as they were.
  EXPECT_EXIT(
      {
        ConsoleSymbols().Remove(gone);
        delete gone;
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
