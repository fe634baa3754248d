/*
 * Edits one line of text in a fixed buffer and hands it on when Enter arrives. Each change to the
 * text ends in Edited, which records the line's length as the typed prefix and drops any browsing.
 * History and completion search for entries beginning with that prefix and put them in place
 * through SetLine, which leaves the prefix alone, so repeated keys step through the matches for
 * what was typed. Entered lines are counted strings, and the history holds one reference to each.
 */
#include "frontend/lineeditor.h"

#include <strings.h>

#include <cstring>

#include "frontend/console_symbols.h"
#include "frontend/expansions.h"
#include "platform/debugtext.h"
#include "win95/scstring.h"

int TextInputState::OverwriteMode = 0;

void TextInputState_ToggleOverwrite() { TextInputState::OverwriteMode = !TextInputState::OverwriteMode; }

namespace {

constexpr char Enter = 13;

int CappedLength(const char* s) { return static_cast<int>(strnlen(s, TextInputMaxChars)); }

}  // namespace

// The cursor starts at 0 even when there is initial text, and the typed prefix is empty, so until
// the first edit browsing matches every entry.
TextInputState::TextInputState(int modeByte, const char* initial)
    : numChars(0),
      cursor(0),
      historyPosition(-1),
      typedPrefix(0),
      completionPosition(-1),
      mode(static_cast<uint8_t>(modeByte)) {
  text[0] = '\0';
  if (initial) {
    numChars = CappedLength(initial);
    std::memcpy(text, initial, static_cast<size_t>(numChars));
    text[numChars] = '\0';
  }
}

// Gives back the reference AddHistoryEntry took for each entry.
TextInputState::~TextInputState() {
  for (int i = 0; i < history.Count(); ++i) history.At(i)->Release();
  history.Empty();
}

const char* TextInputState::HistoryEntry(int index) const {
  if (index < 0 || index >= history.Count()) return "";
  return history.At(index)->Text();
}

void TextInputState::Edited() {
  typedPrefix = numChars;
  historyPosition = -1;
  completionPosition = -1;
}

void TextInputState::ResetLine() {
  text[0] = '\0';
  numChars = cursor = typedPrefix = 0;
  historyPosition = completionPosition = -1;
}

// ----------------------------------------------------------------- typing

void TextInputState::CharTyped(char c) {
  if (c == Enter) {
    ProcessLine();
    return;
  }
  // Plain char may be signed; without the cast, bytes of 128 and more could turn up as negative
  // numbers.
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 128) return;
  // Runs before the blank goes in, so the expansion sees the line as it stood when the word was
  // finished.
  if (c == ' ') TextExpansion_ExpandLastWord(this);
  if (!OverwriteMode) {
    if (!InsertChar(c, cursor)) TextEntryError();
    return;
  }
  if (cursor == numChars) {
    if (numChars == TextInputMaxChars) {
      TextEntryError();
      return;
    }
    // At the end of the line the terminator moves on first and the character then fills its old
    // place: with "ab", text[3] becomes zero and text[2] the new character.
    text[++numChars] = '\0';
  }
  text[cursor++] = c;
  Edited();
}

bool TextInputState::InsertChar(char c, int position) {
  if (numChars >= TextInputMaxChars || position < 0 || position > numChars) return false;
  // The extra byte moves the terminator along; 250 characters and the terminator just fill the
  // buffer.
  std::memmove(text + position + 1, text + position, static_cast<size_t>(numChars - position + 1));
  text[position] = c;
  ++numChars;
  // A cursor standing at the insertion point moves too, so typed characters follow one another.
  if (cursor >= position) ++cursor;
  Edited();
  return true;
}

void TextInputState::DeleteChar(int position) {
  if (position < 0 || position >= numChars) return;
  std::memmove(text + position, text + position + 1, static_cast<size_t>(numChars - position));
  --numChars;
  if (cursor > position) --cursor;
  Edited();
}

void TextInputState::PasteString(const char* s, int position) {
  if (!s || position < 0 || position > numChars) return;
  for (; *s && position < TextInputMaxChars; ++s) {
    // A character that finds the line full is dropped, and so are the rest.
    if (!InsertChar(*s, position)) break;
    ++position;
  }
}

// Does not call Edited: the prefix length must survive, or the next Up, Down or Tab would search
// for the whole entry just shown.
void TextInputState::SetLine(const char* s) {
  if (!s) s = "";
  numChars = CappedLength(s);
  std::memcpy(text, s, static_cast<size_t>(numChars));
  text[numChars] = '\0';
  cursor = numChars;
}

// ------------------------------------------------------------------- keys

void TextInputState::Key_Backspace() {
  if (cursor == 0) {
    TextEntryError();
    return;
  }
  // The cursor steps back first, so it equals the deleted position and DeleteChar does not move it
  // a second time.
  DeleteChar(--cursor);
}

void TextInputState::Key_Delete() {
  if (numChars == 0 || cursor >= numChars) {
    TextEntryError();
    return;
  }
  DeleteChar(cursor);
}

void TextInputState::Key_Home() { cursor = 0; }
void TextInputState::Key_End() {
  if (numChars > 0) cursor = numChars;
}
void TextInputState::Key_Left() {
  if (cursor > 0) --cursor;
}
void TextInputState::Key_Right() {
  if (cursor < numChars) ++cursor;
}

// ------------------------------------------------- history and completion

bool TextInputState::MatchesPrefix(const char* candidate) const {
  // Compared up to the prefix length, so an entry shorter than the prefix
  // matches only when the line ends where it does.
  return strncasecmp(candidate, text, static_cast<size_t>(typedPrefix)) == 0;
}

// step -1 goes toward older entries (Up), +1 toward newer ones (Down).
void TextInputState::ChooseHistory(int step) {
  const int count = history.Count();
  if (count == 0) {
    TextEntryError();
    return;
  }
  int found = -1;
  // With nothing chosen yet, Up scans from the newest entry and Down from the oldest.
  if (historyPosition < 0 || historyPosition >= count) {
    for (int k = 0; k < count && found < 0; ++k) {
      const int i = step < 0 ? count - 1 - k : k;
      if (MatchesPrefix(history.At(i)->Text())) found = i;
    }
  } else {
    // Back at the chosen entry: nothing else matches.
    for (int k = 1; k < count && found < 0; ++k) {
      // The second modulo keeps the index positive: with 5 entries, position 1, step -1 and k 3,
      // -2 becomes 3.
      const int i = ((historyPosition + step * k) % count + count) % count;
      if (MatchesPrefix(history.At(i)->Text())) found = i;
    }
  }
  if (found < 0) {
    TextEntryError();
    return;
  }
  historyPosition = found;
  SetLine(history.At(found)->Text());
}

void TextInputState::History_SelectPrv() { ChooseHistory(-1); }
void TextInputState::History_SelectNxt() { ChooseHistory(+1); }

void TextInputState::Completion_SelectNxt() {
  auto& symbols = ConsoleSymbols();
  const int count = symbols.Count();
  int found = -1;
  if (completionPosition < 0 || completionPosition >= count) {
    for (int i = 0; i < count && found < 0; ++i)
      if (MatchesPrefix(symbols.At(i)->Name->Text())) found = i;
  } else {
    for (int k = 1; k < count && found < 0; ++k) {
      const int i = (completionPosition + k) % count;
      if (MatchesPrefix(symbols.At(i)->Name->Text())) found = i;
    }
  }
  if (found < 0) {
    TextEntryError();
    return;
  }
  completionPosition = found;
  SetLine(symbols.At(found)->Name->Text());
}

void TextInputState::AddHistoryEntry(SCString* line) {
  if (!line || line->Length() == 0) return;
  line->AddRef();
  history.AddTail(line);
  if (history.Count() > TextInputHistoryMax) {
    SCString* oldest = history.First();
    history.Remove(oldest);
    oldest->Release();
  }
  // Dropping the oldest entry shifts the indexes, so a remembered position would name another
  // line.
  historyPosition = -1;
}

// ------------------------------------------------------- the console line

void KEZTextInputState::Clear() { ResetLine(); }

SCString* KEZTextInputState::LineAsString() const { return new SCString(text); }

void KEZTextInputState::ProcessLine() {
  // The text is copied before Clear empties the buffer, and this reference keeps the string alive
  // while it runs, even if the history drops it.
  SCString* line = LineAsString();
  Clear();
  AddHistoryEntry(line);
  // Last: the line may do anything, this editor's end included.
  line->ProcessCommandLine();
  line->Release();
}

void KEZTextInputState::TextEntryError() { TracePrint("TextEntryError()\n"); }
