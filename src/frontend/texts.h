#pragma once
// Game texts by text id.

// Loads the language texts into the string table; once at start-up.
void InitTextStrings();
