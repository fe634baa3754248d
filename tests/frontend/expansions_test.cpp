// Text expansions: defining, removing and listing them by console lines,
// and a short word turned into its long one as a blank is typed.
#include "frontend/expansions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.h"
#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "frontend/lineeditor.h"

namespace {

using kez_test::RunConsoleLine;
using Lines = std::vector<std::string>;

void Type(TextInputState& editor, const std::string& text) {
  for (char c : text) editor.CharTyped(c);
}

class Expansions : public ::testing::Test {
 protected:
  void SetUp() override {
    Console_RegisterCore();
    RunConsoleLine("EXP+ GG GIVEALLWEAPONS");
  }
  kez_test::ConsoleCapture console_;
  KEZTextInputState editor_;
};

TEST_F(Expansions, LinesDefineListAndRemoveThem) {
  EXPECT_EQ(console_.Take(), Lines{"EXPANSION DEFINED: \"GG\" -> \"GIVEALLWEAPONS\""});
  for (const char* line : {"EXP+ A", "EXP+ A B C", "EXP+ ", "EXP+     "})
    RunConsoleLine(line);
  EXPECT_EQ(console_.Take(), Lines(4, "EXPECTING TWO ARGUMENTS"));
  // Runs of blanks separate words; a second GG is listed but never applied.
  RunConsoleLine("exp+   SB   SAY_SPECIES  ");
  RunConsoleLine("EXP+ GG GOD");
  console_.Take();
  RunConsoleLine("LISTEXP");
  EXPECT_EQ(console_.Take(),
            (Lines{"\"GG\" -> \"GIVEALLWEAPONS\"", "\"SB\" -> \"SAY_SPECIES\"", "\"GG\" -> \"GOD\""}));

  // A long text names an expansion too; each word removes one, in list order.
  RunConsoleLine("EXP- GIVEALLWEAPONS");
  EXPECT_EQ(console_.Take(), Lines{"EXPANSION REMOVED: \"GG\" -> \"GIVEALLWEAPONS\""});
  RunConsoleLine("EXP- GG GG sb");
  EXPECT_EQ(console_.Take(), Lines{"EXPANSION REMOVED: \"GG\" -> \"GOD\""});
  RunConsoleLine("EXP- SB");
  console_.Take();
  RunConsoleLine("LISTEXP");
  EXPECT_TRUE(console_.Take().empty());
  EXPECT_EQ(ConsoleExpansions().Count(), 0);
}

TEST_F(Expansions, ABlankAfterAShortWordExpandsIt) {
  const struct {
    const char* typed;  // '|' is where the cursor stands when the blank is typed
    const char* line;
    int cursor;
  } cases[] = {
      {"GG|", "GIVEALLWEAPONS ", 15},
      {"SAY GG|", "SAY GIVEALLWEAPONS ", 19},
      {"gg|", "gg ", 3},                         // case counts
      {"GGG|", "GGG ", 4},                       // the whole word must match
      {"GG|X", "GIVEALLWEAPONS X", 15},          // the part before the cursor is a short text
      {"G|GX", "G GX", 2},                       // and here it is not
      {"SAY |GG", "SAY  GG", 5},                 // nothing before the cursor but a blank
      {"|GG", " GG", 1},
  };
  for (const auto& c : cases) {
    const std::string typed = c.typed;
    const size_t bar = typed.find('|');
    editor_.Clear();
    Type(editor_, typed.substr(0, bar) + typed.substr(bar + 1));
    for (size_t i = bar; i < typed.size() - 1; ++i) editor_.Key_Left();
    editor_.CharTyped(' ');
    EXPECT_STREQ(editor_.Text(), c.line) << c.typed;
    EXPECT_EQ(editor_.Cursor(), c.cursor) << c.typed;
  }
  EXPECT_EQ(console_.Take().size(), 1u) << "only the definition is printed";

  RunConsoleLine("EXPV 1");
  editor_.Clear();
  Type(editor_, "GG ");
  EXPECT_EQ(console_.Take(), (Lines{"EXPV 0 -> 1", "EXPANDING: GIVEALLWEAPONS"}));
}

TEST_F(Expansions, AnExpansionIsNotExpandedAgainAndStopsAtTheLineEnd) {
  RunConsoleLine("EXP+ A GG");
  editor_.Clear();
  Type(editor_, "A ");
  EXPECT_STREQ(editor_.Text(), "GG ");

  // 245 characters ending in GG grow to 250; the rest of the long text and
  // the blank find no room.
  editor_.Clear();
  Type(editor_, std::string(242, 'x') + " GG");
  ASSERT_EQ(editor_.Count(), 245);
  editor_.CharTyped(' ');
  EXPECT_EQ(std::string(editor_.Text()), std::string(242, 'x') + " GIVEALL");
  EXPECT_EQ(editor_.Count(), 250);
  EXPECT_EQ(editor_.Cursor(), 250);

  // In the middle of a full line the expansion still fits what room it has.
  editor_.SetLine(("GG" + std::string(245, 'y')).c_str());
  editor_.Key_Home();
  editor_.Key_Right();
  editor_.Key_Right();
  editor_.CharTyped(' ');
  EXPECT_EQ(std::string(editor_.Text()), "GIVEA" + std::string(245, 'y'));
  EXPECT_EQ(editor_.Cursor(), 5);
}

}  // namespace
