#pragma once
// Indexed fonts: the heads-up display font and the width table it shares
// with the large menu font.
#include "win95/indexed_font.h"

// Character advances of the heads-up display font, shared with the large
// menu font.
extern signed char FontWidthTable[256];

// The heads-up display font: 16 x 16 texel cells from character 32,
// advances from FontWidthTable, 17 pixels high. The console makes it under
// font index 3.
class IndexedFont_HUD : public IndexedFont {
 public:
  explicit IndexedFont_HUD(int index);

  // Light grey; nothing when the position is more than 14 pixels above the
  // screen, and cut at the screen's top edge when it is above it.
  void RenderString(const ScreenPos& pos, const ScreenRect& clip, int alpha, const SCString* text) override;
  void RenderStringUnused(const ScreenPos& pos, const ScreenRect& clip, int alpha, const SCString* text) override;
  // Opaque white; the pen advances by the character's width.
  int RenderChar(ScreenPos& pos, const ScreenRect& clip, int alpha, char c) override;
  // A random opaque colour; the pen advances by the width and one.
  int RenderCharRandomColour(ScreenPos& pos, const ScreenRect& clip, char c) override;

  FontExtent GetCharExtent(char c) override;
  // The first n advances added, without gaps.
  FontExtent GetStringExtentN(const char* text, int n) override;
  // The advances with one pixel between characters.
  FontExtent GetStringExtent(const char* text) override;
  bool CanRender(char c) override;
  int GetMaxCharWidth() override;
  int GetCharWidth(char c) override;
  int GetHeight() override;
};
