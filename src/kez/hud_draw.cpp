#include "kez/hud_draw.h"

#include "platform/render_2d.h"

int32_t ParticleFxImage = -1;
int32_t HudSheetImage = -1;
int32_t StaticImage = -1;
int32_t BurnImage = -1;
int32_t VorrNumbersImage = -1;
int32_t CloudyImage = -1;
int32_t TongueImage = -1;
int32_t LevelWaterImage = -1;
int32_t LevelWaterImage2 = -1;

void DrawHUDFontGlyph(const HudGlyph& glyph) {
  // stand-in: the font cell straight through the renderer's glyph quad.
  if (glyph.Char == ' ') return;
  Render_HUDFontGlyph(glyph.Char, glyph.X, glyph.Y, glyph.Colour);
}
