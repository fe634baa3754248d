#pragma once
// Heads-up display drawing and its images.
#include <cstdint>

#include "win95/fixed.h"

struct ScreenQuadCorner;

// Level images of the heads-up display, set when a level starts; -1 while
// none is loaded (drawing with -1 binds no texture).
extern int32_t MarineHudImage;    // crosshair, tracker, blips, digits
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

// One rectangle of a level image on screen; U, V, Width and Height in the
// image's design pixels, screen size = design size x Scale.
struct HudSprite {
  int32_t Image;
  int32_t X, Y;
  int32_t U, V;
  int32_t Width, Height;
  Fixed Scale;
  uint32_t Colour;  // 0xAARRGGBB
};

// One of the Vorrak's bar cells, Level 0..9.
struct HudBarSegment {
  int8_t Level;
  int32_t X;
  int32_t Y;
  uint32_t Colour;  // 0xAARRGGBB
};

// One character of the heads-up display font at (X, Y).
struct HudGlyph {
  uint8_t Char;
  int32_t X;
  int32_t Y;
  uint32_t Colour;  // 0xAARRGGBB
};

// The tracker's layout, set by LoadMarineHUDGraphics for the level.
struct TrackerLayoutState {
  HudSprite Panel;
  Fixed Scale;
  int32_t RadiusFigure;
  int32_t DiscTextureSize;
  int32_t BlipWidth, BlipHeight;
  int32_t CentreX, CentreY;
};
extern TrackerLayoutState TrackerLayout;

void DrawHUDSprite(const HudSprite& sprite);
// The 13 x 13 sight cell of kind 0..2 centred on (x, y).
void DrawHUDCrosshair(int x, int y, int kind);
// The tracker's disc, sweep ring (radius 0..1.0), panel and digits.
void DrawMotionTracker(Fixed sweepRadius);
// A blip at (side, forward) of the tracker's range, 1.0 = the rim.
void DrawMotionTrackerBlip(Fixed side, Fixed forward, Fixed intensity);
// The same, drawing nothing before the game's video mode is set.
void DrawHUDCrosshairIfReady(int x, int y, int kind);
void DrawMotionTrackerIfReady(Fixed sweepRadius);
void DrawMotionTrackerBlipIfReady(Fixed side, Fixed forward, Fixed intensity);
void DrawHUDBarSegment(const HudBarSegment& segment, Fixed scale);
// The marine's health and armour counters, or the Ozrak's health bars.
void DrawHUDNumberPanel(unsigned health, unsigned armour);
// One ammunition block: the name, the magazines and the rounds; a secondary
// block stands left of the primary one.
void DrawHUDTextLines(int nameText, int magazinesText, int magazines, int roundsText, int rounds, int primary);
// Draws one glyph: nothing for a space or a character outside 32..127, else
// the character's 17 x 17 cell with its top-left one pixel up and left of (X, Y).
void DrawHUDFontGlyph(const HudGlyph& glyph);
// Clips the edge a-b of the tracker disc at the centre line y = 0, moving
// the corner below the line onto it; the corners are changed in place.
void ClipTrackerEdge(ScreenQuadCorner& a, ScreenQuadCorner& b);

void LoadMarineHUDGraphics();
void LoadCommonHUDGraphics();
void PlatformSpecificInitMarineHUD();
void PlatformSpecificInitVorrakHUD();
void PlatformSpecificInitOzrakHUD();
void PlatformSpecificKillMarineHUD();
void PlatformSpecificKillVorrakHUD();
void PlatformSpecificKillOzrakHUD();
