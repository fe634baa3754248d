#pragma once
// Game texts by text id.
#include <cstddef>

// The language file's texts: ids 1..LanguageTextCount.
constexpr int LanguageTextCount = 1353;

// Loads the language texts into the text table and the string table; once
// at start-up. A missing, unreadable or empty file ends the program.
void InitTextStrings();
// Reads "language.txt" from the data directory into the tables: 0 (nothing
// changed) when the file cannot be had or unpacked, else 1.
int Texts_LoadLanguageFile();
// The same for a language file's bytes held in memory (fuzzing).
int Texts_LoadLanguageBytes(const void* bytes, size_t size);
// Every language text unset and the language buffer released (tests).
void Texts_Reset();
// The text of an id, never null; the empty string for an id without one.
const char* Text_Get(int id);
