#pragma once
// Game texts by text id.

// Loads the language texts into the string table; once at start-up.
void InitTextStrings();
// The text of an id; the empty string for an id without one.
const char* Text_Get(int id);
