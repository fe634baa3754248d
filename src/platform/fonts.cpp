#include "platform/fonts.h"

// Filled when the font is loaded; zero advances until then.
signed char FontWidthTable[256];
