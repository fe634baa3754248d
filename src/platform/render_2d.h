#pragma once
// Heads-up display and 2D drawing: image quads and rectangles in screen
// pixels, the heads-up display font, digit counters, the menu frame and
// slider pieces, full-screen effects, and the brightness table and ramp.
// Everything goes through the batch as quads; colours are 0xAARRGGBB.
#include <cstdint>

#include "win95/fixed.h"

struct RenderTexture;

// One corner of a ScreenQuad: screen pixels and texels of the image.
struct ScreenQuadCorner {
  int32_t x, y;
  int32_t u, v;
};
// Corners in the order top-left, top-right, bottom-right, bottom-left.
struct ScreenQuad {
  ScreenQuadCorner Corners[4];
};

// The display scale of 2D drawing: a point (x, y) is drawn at
// ((x - CentreX) Scale + CentreX, (y - CentreY) Scale + CentreY).
struct HudScreenScaleState {
  float Scale;
  float CentreX, CentreY;
};
extern HudScreenScaleState HudScreenScale;

// Set by the crosshair drawing around its own quads: image quads then use
// the configured filter.
extern int32_t ImageQuadSmooth;

// The brightness setting (128 leaves colours unchanged) and the channel map
// built from it, through which lit world colours pass.
extern int BrightnessLevel;
extern uint8_t BrightnessTable[256];

// The texture of a level image; null outside the table or without one.
RenderTexture* LevelImageTexture(int image);

// ------------------------------------------------------ quads, rectangles

// One quad of a level image, additive. An image without a texture (or
// outside the table) draws untextured.
void Render_ImageQuad(int image, const ScreenQuad& quad, uint32_t colour);
// Untextured additive rectangle, x1 and y1 exclusive; nothing when y0 >= y1.
void Render_TranslucentRect(int x0, int y0, int x1, int y1, int red, int green, int blue, int alpha);
void Render_MenuRect(int x0, int y0, int x1, int y1, int red, int green, int blue);
void Render_SetScreenScale(float scale, float centreX, float centreY);
// Flushes and starts additive drawing with the depth test LEQUAL.
void Render_BeginAdditiveHUD();

// ------------------------------------------------------------- HUD text

// One 17 x 17 cell of the font drawn with its top-left at (x - 1, y - 1).
void Render_HUDFontGlyph(unsigned char c, int x, int y, uint32_t colour);
// Text advancing by the width table; a null text draws nothing.
void Render_HUDString(const char* text, int x, int y, uint32_t colour);
void Render_HUDTextLeft(const char* text, int x, int y, uint32_t colour);
void Render_HUDTextCentred(const char* text, int x, int y, uint32_t colour);
// Reads upwards from (x, y).
void Render_HUDTextVertical(const char* text, int x, int y, uint32_t colour);
// Centred on x and scaled by HudTextScale.
void Render_HUDStringCentredScaled(const char* text, int x, int y, uint32_t colour);
// For y <= 0: the rows above the screen's top edge are cut away.
void Render_HUDStringClippedTop(const char* text, int x, int y, uint32_t colour);
// The units, tens and hundreds digits of value, right to left from
// x + 1.5 digit widths; a negative value shows 000.
void Render_HUDDigits3(int value, int x, int y, uint32_t colour);

// Menu text in the heads-up display font; format 0 left at x, 1 right
// ending at x, 2 centred on x (any other ends the program). alpha and the
// colour factors are Fixed 0..1.0. Answers the x the text starts at.
int Hardware_RenderSmallMenuText(const char* text, int x, int y, int alpha, int format);
int Hardware_RenderSmallMenuText_Coloured(const char* text, int x, int y, int alpha, int format, Fixed red,
                                          Fixed green, Fixed blue);

// ----------------------------------------------------------- menu pieces

// alpha: Fixed, 1.0 opaque.
void Render_MenuFrame(int x, int y, int width, int height, int alpha);
void Render_MenuPanelFrame(int alpha);
void Render_MenuSliderBar(int x, int y, int alpha);
void Render_MenuSliderKnob(int x, int y, int alpha);

// -------------------------------------------------- full-screen effects

// One alpha-blended quad of the colour, its alpha raised by
// 255 - fade / 256 while fade is below 1.0 (at most 255 in all).
void Render_ScreenOverlay(Fixed fade, uint32_t colour);
void Render_ColourFlashOverlay(int strength);
void Render_NoiseOverlay();
void Render_InvertScreen();
void Render_InvertMultiplyOverlay();
void Render_StaticOverlay(int alpha);
void Render_PulseOverlay(float amount);

// ------------------------------------------------------------ brightness

// Stores the level and rebuilds the brightness table.
void SetGammaLevel(int level);
// Rebuilds the table when BrightnessLevel differs from the level it was built for.
void UpdateGammaTable();
// 256 bars across the screen between rows top and bottom, bar i coloured
// with BrightnessTable[i] times each Fixed factor.
void Render_GammaRamp(int top, int bottom, Fixed red, Fixed green, Fixed blue);
