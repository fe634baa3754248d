/*
 * Draws and measures text in the heads-up display font, with the advances taken from
 * FontWidthTable through GetCharWidth. RenderChar's pen moves as GetStringExtentN measures, while
 * the random-colour pen adds a pixel after each character, as GetStringExtent does between them.
 * Clip rectangles and alpha arguments are ignored here.
 */
#include "platform/fonts.h"

#include "kez/hud_draw.h"
#include "platform/render_2d.h"
#include "win95/random.h"
#include "win95/scstring.h"

// Filled when the font is loaded; zero advances until then.
signed char FontWidthTable[256];

static constexpr int HudFontHeight = 17;

IndexedFont_HUD::IndexedFont_HUD(int index) : IndexedFont(index) { SCString::UpdateFontCaches(index); }

void IndexedFont_HUD::RenderString(const ScreenPos& pos, const ScreenRect&, int, const SCString* text) {
  if (!text || pos.y < -14) return;
  if (pos.y > 0)
    Render_HUDString(text->Text(), pos.x, pos.y, 0xFFC0C0C0);
  else
    Render_HUDStringClippedTop(text->Text(), pos.x, pos.y, 0xFFC0C0C0);
}

void IndexedFont_HUD::RenderStringUnused(const ScreenPos&, const ScreenRect&, int, const SCString*) {}

int IndexedFont_HUD::RenderChar(ScreenPos& pos, const ScreenRect&, int, char c) {
  DrawHUDFontGlyph(HudGlyph{(uint8_t)c, pos.x, pos.y, 0xFFFFFFFF});
  pos.x += GetCharWidth(c);
  return pos.x;
}

int IndexedFont_HUD::RenderCharRandomColour(ScreenPos& pos, const ScreenRect&, char c) {
  uint32_t colour = 0xFF000000;
  // Three random numbers go into each glyph, one per colour byte, so drawing moves the generator
  // on.
  for (int shift = 16; shift >= 0; shift -= 8) colour |= (uint32_t)(Random_Next() & 255) << shift;
  DrawHUDFontGlyph(HudGlyph{(uint8_t)c, pos.x, pos.y, colour});
  pos.x += GetCharWidth(c) + 1;
  return pos.x;
}

FontExtent IndexedFont_HUD::GetCharExtent(char c) { return {GetCharWidth(c), HudFontHeight}; }

FontExtent IndexedFont_HUD::GetStringExtentN(const char* text, int n) {
  int width = 0;
  for (int i = 0; text && i < n && text[i]; i++) width += GetCharWidth(text[i]);
  return {width, HudFontHeight};
}

FontExtent IndexedFont_HUD::GetStringExtent(const char* text) {
  if (!text || !*text) return {0, HudFontHeight};
  // Starts at -1 because the loop adds a gap after the last character too: widths 5 and 7 give -1
  // + 6 + 8 = 13.
  int width = -1;
  for (const char* p = text; *p; ++p) width += GetCharWidth(*p) + 1;
  return {width, HudFontHeight};
}

bool IndexedFont_HUD::CanRender(char) { return true; }
int IndexedFont_HUD::GetMaxCharWidth() { return 15; }
// Without the cast, characters from 128 up would index below the table where char is signed.
int IndexedFont_HUD::GetCharWidth(char c) { return FontWidthTable[(unsigned char)c]; }
int IndexedFont_HUD::GetHeight() { return HudFontHeight; }
