#pragma once
// Polygon emission.
#include <cstdint>

// The vertex alpha of textured polygons in cheat mode 9 (64..192), set by every game frame.
extern int32_t CheatModeAlpha;
