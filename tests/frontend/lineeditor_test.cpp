// The console's line editor: typing in insert and overwrite modes, the
// editing keys, entering a line, the history browsed by what was typed and
// the completion of console names.
#include "frontend/lineeditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/console_capture.h"
#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "platform/debugtext.h"
#include "win95/scstring.h"

namespace {

int Refusals;
void CountRefusals(const char* text) {
  if (std::string(text) == "TextEntryError()\n") ++Refusals;
}

void TypeLine(TextInputState& editor, const std::string& text) {
  for (char c : text) editor.CharTyped(c);
}

class LineEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    Refusals = 0;
    TracePrintHook = CountRefusals;
    Console_RegisterCore();
  }
  void TearDown() override { TracePrintHook = nullptr; }

  // Enters each line as typed.
  void Enter(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      TypeLine(editor_, l);
      editor_.CharTyped(13);
    }
  }
  // The lines Up (or Down) shows, press by press.
  std::vector<std::string> Browse(int presses, bool up) {
    std::vector<std::string> shown;
    for (int i = 0; i < presses; ++i) {
      up ? editor_.History_SelectPrv() : editor_.History_SelectNxt();
      shown.push_back(editor_.Text());
    }
    return shown;
  }
  void ExpectLine(const std::string& text, int cursor) {
    EXPECT_EQ(editor_.Text(), text);
    EXPECT_EQ(editor_.Count(), int(text.size()));
    EXPECT_EQ(editor_.Cursor(), cursor);
  }

  kez_test::ConsoleCapture console_;
  KEZTextInputState editor_;
};

TEST_F(LineEditor, TheLineHoldsAtMost250Characters) {
  TypeLine(editor_, std::string(250, 'a'));
  ExpectLine(std::string(250, 'a'), 250);
  EXPECT_EQ(Refusals, 0);
  editor_.CharTyped('b');
  ExpectLine(std::string(250, 'a'), 250);
  EXPECT_EQ(Refusals, 1);

  // Overwriting the middle of a full line is taken; extending it is not.
  TextInputState_ToggleOverwrite();
  editor_.Key_Home();
  for (int i = 0; i < 100; ++i) editor_.Key_Right();
  editor_.CharTyped('b');
  ExpectLine(std::string(100, 'a') + "b" + std::string(149, 'a'), 101);
  editor_.Key_End();
  editor_.CharTyped('c');
  EXPECT_EQ(Refusals, 2);
  EXPECT_EQ(editor_.Count(), 250);

  // An initial text and a set line keep their first 250 characters.
  KEZTextInputState long_line;
  long_line.SetLine(std::string(300, 'x').c_str());
  EXPECT_EQ(long_line.Count(), 250);
  EXPECT_EQ(long_line.Cursor(), 250);
  struct Plain : TextInputState {
    Plain() : TextInputState(7, std::string(260, 'y').c_str()) {}
    void ProcessLine() override {}
    void TextEntryError() override {}
  } plain;
  EXPECT_EQ(plain.Count(), 250);
  EXPECT_EQ(plain.Cursor(), 0);
}

TEST_F(LineEditor, InsertAndOverwriteTypeAtTheCursor) {
  TypeLine(editor_, "ACD");
  editor_.Key_Left();
  editor_.Key_Left();
  editor_.CharTyped('B');
  ExpectLine("ABCD", 2);
  // Characters below 32 and of 128 and more are not typed, and not refused.
  for (char c : {'\t', '\x1b', '\x80', '\xff'}) editor_.CharTyped(c);
  ExpectLine("ABCD", 2);
  EXPECT_EQ(Refusals, 0);

  TextInputState_ToggleOverwrite();
  TypeLine(editor_, "xyz");
  ExpectLine("ABxyz", 5);
  // Insert's mode holds for every line, the next level's too.
  KEZTextInputState next;
  next.SetLine("abc");
  next.Key_Home();
  TypeLine(next, "X");
  EXPECT_STREQ(next.Text(), "Xbc");
  TextInputState_ToggleOverwrite();
  TypeLine(next, "Y");
  EXPECT_STREQ(next.Text(), "XYbc");
}

TEST_F(LineEditor, EditingKeysMoveAndDeleteWithinTheLine) {
  TypeLine(editor_, "HELLO");
  editor_.Key_Home();
  ExpectLine("HELLO", 0);
  editor_.Key_Left();
  ExpectLine("HELLO", 0);
  editor_.Key_Delete();
  ExpectLine("ELLO", 0);
  editor_.Key_Right();
  editor_.Key_Backspace();
  ExpectLine("LLO", 0);
  editor_.Key_End();
  editor_.Key_Right();
  ExpectLine("LLO", 3);
  editor_.Key_Backspace();
  ExpectLine("LL", 2);
  EXPECT_EQ(Refusals, 0);

  // Refused: Backspace at the start, Delete at the end or on an empty line.
  editor_.Key_Delete();
  editor_.Key_Home();
  editor_.Key_Backspace();
  ExpectLine("LL", 0);
  KEZTextInputState empty;
  empty.Key_Delete();
  empty.Key_End();
  EXPECT_EQ(empty.Cursor(), 0);
  EXPECT_EQ(Refusals, 3);
}

TEST_F(LineEditor, PositionsOutsideTheLineChangeNothing) {
  TypeLine(editor_, "ABC");
  for (int position : {-1, 4, 1000, -1000}) {
    EXPECT_FALSE(editor_.InsertChar('x', position)) << position;
    editor_.DeleteChar(position);
    editor_.PasteString("xyz", position);
    ExpectLine("ABC", 3);
  }
  editor_.DeleteChar(3);  // the end: no character there
  ExpectLine("ABC", 3);
  // At the ends themselves insertion is taken.
  EXPECT_TRUE(editor_.InsertChar('<', 0));
  EXPECT_TRUE(editor_.InsertChar('>', 4));
  ExpectLine("<ABC>", 5);
  editor_.PasteString("12", 1);
  ExpectLine("<12ABC>", 7);
}

TEST_F(LineEditor, EnterRunsTheLineAndKeepsItInTheHistory) {
  TypeLine(editor_, "EXPV 1");
  editor_.CharTyped(13);
  EXPECT_EQ(ExpansionsVerbose, 1);
  EXPECT_EQ(console_.Take(), std::vector<std::string>{"EXPV 0 -> 1"});
  ExpectLine("", 0);
  EXPECT_EQ(editor_.TypedPrefixLength(), 0);
  ASSERT_EQ(editor_.HistoryCount(), 1);
  EXPECT_STREQ(editor_.HistoryEntry(0), "EXPV 1");

  // An empty line runs nothing and is not kept.
  editor_.CharTyped(13);
  EXPECT_TRUE(console_.Take().empty());
  EXPECT_EQ(editor_.HistoryCount(), 1);
}

TEST_F(LineEditor, TheHistoryKeepsThe32NewestLines) {
  for (int i = 1; i <= 33; ++i) Enter({"L" + std::to_string(i)});
  EXPECT_EQ(editor_.HistoryCount(), 32);
  EXPECT_EQ(Browse(1, false), std::vector<std::string>{"L2"});
  EXPECT_EQ(Browse(31, false).back(), "L33");
  EXPECT_EQ(Browse(1, false), std::vector<std::string>{"L2"});
}

TEST_F(LineEditor, UpAndDownWrapRoundTheHistory) {
  KEZTextInputState fresh;
  fresh.History_SelectPrv();
  fresh.History_SelectNxt();
  EXPECT_EQ(Refusals, 2);

  Enter({"A", "B", "C"});
  EXPECT_EQ(Browse(4, true), (std::vector<std::string>{"C", "B", "A", "C"}));
  editor_.Clear();
  EXPECT_EQ(Browse(4, false), (std::vector<std::string>{"A", "B", "C", "A"}));
  // Browsing keeps the cursor at the end of the chosen line.
  EXPECT_EQ(editor_.Cursor(), 1);
}

TEST_F(LineEditor, HistoryMatchesWhatWasTypedWithoutCase) {
  Enter({"SAY HELLO", "LISTVAR", "SAY BYE"});
  console_.Take();
  TypeLine(editor_, "SA");
  EXPECT_EQ(Browse(3, true), (std::vector<std::string>{"SAY BYE", "SAY HELLO", "SAY BYE"}));
  EXPECT_EQ(editor_.TypedPrefixLength(), 2);

  editor_.Clear();
  TypeLine(editor_, "list");
  EXPECT_EQ(Browse(1, false), std::vector<std::string>{"LISTVAR"});
  // The only match: pressing again finds nothing else and keeps the line.
  editor_.History_SelectNxt();
  EXPECT_STREQ(editor_.Text(), "LISTVAR");
  EXPECT_EQ(Refusals, 1);

  // An entry shorter than what was typed does not match; an edit starts
  // the search afresh.
  editor_.Clear();
  TypeLine(editor_, "SAY HELLO THERE");
  editor_.History_SelectPrv();
  EXPECT_STREQ(editor_.Text(), "SAY HELLO THERE");
  EXPECT_EQ(Refusals, 2);
  editor_.Clear();
  TypeLine(editor_, "SAY");
  EXPECT_EQ(Browse(1, true), std::vector<std::string>{"SAY BYE"});
  for (int i = 0; i < 4; ++i) editor_.Key_Backspace();
  EXPECT_EQ(Browse(2, true), (std::vector<std::string>{"SAY BYE", "SAY HELLO"}));
}

TEST_F(LineEditor, TabStepsThroughTheConsoleNamesThatBeginWithWhatWasTyped) {
  for (const char* typed : {"LIS", "lis"}) {
    editor_.Clear();
    TypeLine(editor_, typed);
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
      editor_.Completion_SelectNxt();
      shown.push_back(editor_.Text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"LISTCMD", "LISTEXP", "LISTVAR", "LISTBIND", "LISTCMD"})) << typed;
    EXPECT_EQ(editor_.Cursor(), 7);
  }
  EXPECT_EQ(Refusals, 0);

  // A single match, and none.
  editor_.Clear();
  TypeLine(editor_, "exp");
  editor_.Completion_SelectNxt();
  editor_.Completion_SelectNxt();
  EXPECT_STREQ(editor_.Text(), "EXPV");
  EXPECT_EQ(Refusals, 1);
  editor_.Clear();
  TypeLine(editor_, "NOPE");
  editor_.Completion_SelectNxt();
  ExpectLine("NOPE", 4);
  EXPECT_EQ(Refusals, 2);
}

}  // namespace
