/*
 * Keeps pairs of a short and a long word and swaps the short one for the long one in the line
 * being typed. Define adds pairs at the tail of the list from ConsoleExpansions, the removers take
 * them off and delete them, and ExpandLastWord searches from the front, so the older pair wins
 * when two share a short word. The list owns its pairs, and each is unlinked before it is deleted.
 */
#include "frontend/expansions.h"

#include <cstring>
#include <string>
#include <vector>

#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "frontend/gadgets.h"
#include "frontend/lineeditor.h"
#include "win95/scstring.h"

namespace {

// The blank-separated words of the text, in order.
std::vector<std::string> Words(const char* text) {
  // The split list and one reference on each word are ours to give up, so the texts are copied out
  // first. A null text counts as empty.
  List<SCString*>* split = SCString::SplitWords(text ? text : "");
  std::vector<std::string> words;
  for (int i = 0; i < split->Count(); ++i) {
    words.emplace_back(split->At(i)->Text());
    split->At(i)->Release();
  }
  delete split;
  return words;
}

// Short words compared in line: every blank typed looks through every expansion.
bool SameChars(const char* a, const char* b, int n) {
  int k = 0;
  while (k < n && a[k] == b[k]) ++k;
  return k == n;
}

void PrintWithDisplay(const char* heading, const TextExpansion* e) {
  Console_PrintText((std::string(heading) + e->Display->Text()).c_str());
}

}  // namespace

TextExpansion::TextExpansion(const char* shortText, const char* longText)
    : Short(new SCString(shortText)),
      Long(new SCString(longText)),
      Display(new SCString((std::string("\"") + shortText + "\" -> \"" + longText + "\"").c_str())) {}

TextExpansion::~TextExpansion() {
  Short->Release();
  Long->Release();
  Display->Release();
}

void TextExpansion_Define(const char* argument) {
  const std::vector<std::string> words = Words(argument);
  if (words.size() != 2) {
    Console_PrintText("EXPECTING TWO ARGUMENTS");
    return;
  }
  auto* e = new TextExpansion(words[0].c_str(), words[1].c_str());
  ConsoleExpansions().AddTail(e);
  PrintWithDisplay("EXPANSION DEFINED: ", e);
}

void TextExpansion_RemoveOne(const char* word) {
  auto& list = ConsoleExpansions();
  for (int i = 0; i < list.Count(); ++i) {
    TextExpansion* e = list.At(i);
    if (std::strcmp(e->Short->Text(), word) != 0 && std::strcmp(e->Long->Text(), word) != 0) continue;
    // Printed before the delete, because the display text goes with the pair.
    PrintWithDisplay("EXPANSION REMOVED: ", e);
    list.Remove(e);
    delete e;
    return;
  }
}

void TextExpansion_RemoveAll(const char* argument) {
  // Each word takes off at most one pair, so naming a word twice removes two that match it.
  for (const std::string& word : Words(argument)) TextExpansion_RemoveOne(word.c_str());
}

void TextExpansion_DestroyAll() {
  auto& list = ConsoleExpansions();
  while (list.Count() > 0) {
    TextExpansion* e = list.First();
    list.Remove(e);
    delete e;
  }
}

void Cmd_ListExpansions() {
  auto& list = ConsoleExpansions();
  for (int i = 0; i < list.Count(); ++i) Console_PrintText(list.At(i)->Display->Text());
}

void TextExpansion_ExpandLastWord(TextInputState* editor) {
  const int cursor = editor->Cursor();
  if (cursor <= 0) return;
  const char* text = editor->Text();
  // For "SAY BRB" with the cursor at 7, start becomes 4 and length 3; a cursor just after a blank
  // gives length 0 and no search.
  int start = cursor;
  while (start > 0 && text[start - 1] != ' ') --start;
  const int length = cursor - start;
  if (length == 0) return;
  auto& list = ConsoleExpansions();
  for (int i = 0; i < list.Count(); ++i) {
    TextExpansion* e = list.At(i);
    if (e->Short->Length() != length || !SameChars(e->Short->Text(), text + start, length)) continue;
    if (ExpansionsVerbose) Console_PrintText((std::string("EXPANDING: ") + e->Long->Text()).c_str());
    // A reference of our own: a print may not, but the long text must outlive the edit.
    SCString* replacement = e->Long;
    replacement->AddRef();
    // Each deletion moves the rest left, so the same index is deleted length times.
    for (int k = 0; k < length; ++k) editor->DeleteChar(start);
    editor->PasteString(replacement->Text(), start);
    replacement->Release();
    return;
  }
}
