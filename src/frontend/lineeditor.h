#pragma once
// The console's line editor: one line of at most 250 characters with a
// cursor, insert and overwrite modes, a history of entered lines browsed by
// what was typed, and completion of console command and variable names.
// TextInputState is the editor; KEZTextInputState is the console's kind,
// which runs every entered line through the console interpreter.
#include <cstdint>

#include "win95/list_template.h"

class SCString;

constexpr int TextInputMaxChars = 250;
constexpr int TextInputHistoryMax = 32;

class TextInputState {
 public:
  // Copies at most 250 characters of the initial text; the mode byte is kept
  // and not used.
  TextInputState(int mode, const char* initial);
  virtual ~TextInputState();
  TextInputState(const TextInputState&) = delete;
  TextInputState& operator=(const TextInputState&) = delete;

  virtual void ProcessLine() = 0;
  // Every refused edit; the line is left as it was.
  virtual void TextEntryError() = 0;

  // A typed character: 13 enters the line, a blank may expand the word
  // before the cursor, other characters below 32 or of 128 and more are
  // ignored.
  void CharTyped(char c);
  // Editing at a position 0..count (others change nothing); each edit makes
  // what is now on the line the typed prefix and forgets the browsing.
  bool InsertChar(char c, int position);
  void DeleteChar(int position);
  // Inserts the characters one after another from the position; those that
  // find the line full are dropped.
  void PasteString(const char* text, int position);
  // The text (at most 250 characters) becomes the line, the cursor at its
  // end; the typed prefix and the browsing stay.
  void SetLine(const char* text);

  // The editing keys.
  void Key_Backspace();
  void Key_Delete();
  void Key_Home();
  void Key_End();
  void Key_Left();
  void Key_Right();

  // Up and Down: the next older or newer history entry that begins with
  // the typed prefix (without case), wrapping round.
  void History_SelectPrv();
  void History_SelectNxt();
  // Tab: the next console symbol that begins with the typed prefix.
  void Completion_SelectNxt();
  // Keeps a non-empty line as the newest entry (a reference is taken),
  // dropping the oldest beyond 32.
  void AddHistoryEntry(SCString* line);

  const char* Text() const { return text; }
  int Count() const { return numChars; }
  int Cursor() const { return cursor; }
  int TypedPrefixLength() const { return typedPrefix; }
  int HistoryCount() const { return history.Count(); }
  // The entry's text, oldest first ("" outside the history).
  const char* HistoryEntry(int index) const;

  // Shared by every editor: 1 overwrites, 0 inserts (the start).
  static int OverwriteMode;

 protected:
  // An edit changed the text.
  void Edited();
  // The line emptied, the browsing forgotten.
  void ResetLine();
  // Whether a text begins with the typed prefix of the line, without case.
  bool MatchesPrefix(const char* candidate) const;
  void ChooseHistory(int step);

  char text[TextInputMaxChars + 1];
  int numChars;
  int cursor;
  List<SCString*> history;
  int historyPosition;   // -1 none
  int typedPrefix;
  int completionPosition;  // index into the console symbols, -1 none
  uint8_t mode;
};

// The console line: an entered line goes to the history and then to the
// interpreter; refused edits make no sound and show nothing.
class KEZTextInputState : public TextInputState {
 public:
  KEZTextInputState() : TextInputState(0, "") {}
  void ProcessLine() override;
  void TextEntryError() override;
  // An empty line, nothing browsed.
  void Clear();
  // The line as a new string (one reference, the caller's).
  SCString* LineAsString() const;
};

// The Insert key.
void TextInputState_ToggleOverwrite();
