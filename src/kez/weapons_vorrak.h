#pragma once
// The Vorrak's weapon functions.
#include <cstdint>

// Strikes in the wrist blade's current combination (saved in block 18).
extern int32_t BladeComboCount;
