#pragma once
// The loading bar: an empty and a filled bar across the bottom of the
// screen that the loaders advance while a level loads, and the screen that
// then waits for the player.
#include <cstdint>

#include "win95/fixed.h"

struct RenderTexture;

// Level image of the heads-up display font (16 x 16 cells of 16 x 16
// texels from character 32, menu frame pieces in texel rows 238..254);
// -1 while none is loaded.
extern int32_t HudFontImage;

// Rectangles in pixels or texels, both corners inside.
struct BarRect {
  int32_t x0, y0, x1, y1;
};

extern RenderTexture* BarEmptyImage;
extern RenderTexture* BarFullImage;
// The bar position as a fraction 0..1.0; it only grows.
extern Fixed BarProgress;
// 1 while the level loads, 0 while waiting for the player.
extern int BarShowEmpty;
extern BarRect BarEmptyTarget, BarEmptySource, BarFullTarget, BarFullSource;
extern uint64_t LastNetworkPumpTime;
// Frames the bar screen has drawn.
extern int LoadingBar_FramesDrawn;

// Loads the pictures and resets the bar.
void LoadingBar_Start();
// Advances the bar to position (0..5000); a position at or below the last
// one changes and draws nothing.
void LoadingBar_SetPosition(int position);
// One frame of the bar screen.
void LoadingBar_Draw();
// The filled bar's target while the wait screen shrinks it (a from 1.0 to 0).
BarRect LoadingBar_WaitTarget(Fixed a);
// Animates the bar until the player continues or the program is told to
// quit, then frees its pictures.
void LoadingBar_WaitForContinue();
