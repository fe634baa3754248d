#pragma once
// The console's line editor.

// The Insert key: every console line switches between inserting and
// overwriting.
void TextInputState_ToggleOverwrite();
