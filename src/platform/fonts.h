#pragma once
// Indexed fonts.

// Character advances of the heads-up display font, shared with the large
// menu font.
extern signed char FontWidthTable[256];
