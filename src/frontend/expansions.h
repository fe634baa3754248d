#pragma once
// Text expansions: a short word typed in the console line becomes a long one.

// The text after "EXP+ ": defines an expansion.
void TextExpansion_Define(const char* argument);
// The text after "EXP- ": removes the expansions it names.
void TextExpansion_RemoveAll(const char* argument);
// Console command LISTEXP.
void Cmd_ListExpansions();
