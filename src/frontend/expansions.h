#pragma once
// Text expansions: a short word typed in the console line becomes a long
// one when a blank follows it.

class SCString;
class TextInputState;

// A pair of words and its display text "\"SHORT\" -> \"LONG\"", each text
// held by one reference. It lives in the console's expansion list.
class TextExpansion {
 public:
  TextExpansion(const char* shortText, const char* longText);
  ~TextExpansion();
  TextExpansion(const TextExpansion&) = delete;
  TextExpansion& operator=(const TextExpansion&) = delete;

  SCString* Short;
  SCString* Long;
  SCString* Display;
};

// The text after "EXP+ ": exactly two words define an expansion.
void TextExpansion_Define(const char* argument);
// The text after "EXP- ": each word removes one expansion.
void TextExpansion_RemoveAll(const char* argument);
// Removes the first expansion whose short or long text is the word (case
// counts); nothing when none is.
void TextExpansion_RemoveOne(const char* word);
// Console command LISTEXP.
void Cmd_ListExpansions();
// Before a typed blank goes into the line: the word before the cursor, when
// it is a short text, is replaced by its long text.
void TextExpansion_ExpandLastWord(TextInputState* editor);
// Removes every expansion silently (program end, tests).
void TextExpansion_DestroyAll();
