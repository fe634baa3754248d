#pragma once
// Heads-up display and 2D drawing, the brightness table.

// The brightness setting (128 leaves colours unchanged).
extern int BrightnessLevel;

// Stores the level and rebuilds the brightness table.
void SetGammaLevel(int level);
