#pragma once
// The built-in texts of the options added to the game, ids 1356..1635.

// The text of an id in 1356..1635 (1629 is the live relay status, in a
// buffer the next call may rewrite); the empty string for any other id.
const char* OptionText_Get(int id);
