#pragma once
// The loading bar.
#include <cstdint>

// Level image of the heads-up display font (16 x 16 cells of 16 x 16
// texels from character 32, menu frame pieces in texel rows 238..254);
// -1 while none is loaded.
extern int32_t HudFontImage;

// Animates the bar until the player continues, then frees its images.
void LoadingBar_WaitForContinue();
