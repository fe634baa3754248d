#pragma once
// The built-in texts of the added options, ids 1356..1635.

// The text of an id in 1356..1635; the empty string for any other id.
const char* OptionText_Get(int id);
