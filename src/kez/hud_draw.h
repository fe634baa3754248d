#pragma once
// Heads-up display drawing and its images.
#include <cstdint>

// Level images of the heads-up display, set when a level starts; -1 while
// none is loaded (drawing with -1 binds no texture).
extern int32_t ParticleFxImage;   // particle effects, overlays
extern int32_t HudSheetImage;     // digit cells and menu slider pieces
extern int32_t StaticImage;       // the image intensifier's static
extern int32_t BurnImage;         // burning overlay, explosions
extern int32_t VorrNumbersImage;  // the Vorrak's numbers and zoom pulse
extern int32_t CloudyImage;       // explosions, sky and the mirror panes
extern int32_t TongueImage;       // the Ozrak's overlay box
// The water textures of the levels with water scenes.
extern int32_t LevelWaterImage;
extern int32_t LevelWaterImage2;

// One character of the heads-up display font at (X, Y).
struct HudGlyph {
  uint8_t Char;
  int32_t X;
  int32_t Y;
  uint32_t Colour;  // 0xAARRGGBB
};

// Draws one glyph: nothing for a space, else the character's 17 x 17 cell
// with its top-left corner one pixel up and left of (X, Y).
void DrawHUDFontGlyph(const HudGlyph& glyph);
