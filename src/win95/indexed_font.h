#pragma once
// The indexed fonts: up to six fonts registered by index, through which
// text is measured and drawn. The strings measure through this interface;
// the font implementations (the renderer's) derive from it.
#include <cstdint>

class SCString;

constexpr int IndexedFontSlots = 6;

struct FontExtent {
  int32_t width;
  int32_t height;
};

// A pen position and a clip rectangle in screen pixels (x1, y1 exclusive).
struct ScreenPos {
  int32_t x;
  int32_t y;
};
struct ScreenRect {
  int32_t x0, y0, x1, y1;
  // Fills the rectangle additively with the colour (components 0..255);
  // drawn by the renderer.
  static void FillTranslucent(const ScreenRect& rect, int red, int green, int blue, int alpha);
};

class IndexedFont {
 public:
  // Registers the font under its index (a later font of the same index
  // replaces it). The derived font's constructor must end with
  // SCString::UpdateFontCaches(fontIndex), once it can measure.
  explicit IndexedFont(int index);
  // Clears the slot (when it still holds this font) and refreshes the
  // strings' cached sizes for it.
  virtual ~IndexedFont();
  IndexedFont(const IndexedFont&) = delete;
  IndexedFont& operator=(const IndexedFont&) = delete;

  // Drawing. alpha is Fixed (1.0 opaque); a font may ignore it or the clip.
  virtual void RenderString(const ScreenPos& pos, const ScreenRect& clip, int alpha, const SCString* text) = 0;
  // A second string form that no font here draws anything with.
  virtual void RenderStringUnused(const ScreenPos& pos, const ScreenRect& clip, int alpha, const SCString* text) = 0;
  // One character at the pen; the pen advances. Answers the new pen x.
  virtual int RenderChar(ScreenPos& pos, const ScreenRect& clip, int alpha, char c) = 0;
  virtual int RenderCharRandomColour(ScreenPos& pos, const ScreenRect& clip, char c) = 0;

  virtual FontExtent GetCharExtent(char c) = 0;
  // Of the first n characters (stopping at the end of the text).
  virtual FontExtent GetStringExtentN(const char* text, int n) = 0;
  virtual FontExtent GetStringExtent(const char* text) = 0;
  virtual bool CanRender(char c) = 0;
  virtual int GetMaxCharWidth() = 0;
  virtual int GetCharWidth(char c) = 0;
  virtual int GetHeight() = 0;

  // True when every character of the text can be drawn (an absent text too).
  bool CanRenderFully(const char* text);

  int32_t fontIndex;
};

// The registered fonts by index; null where a slot has no font.
extern IndexedFont* IndexedFontTable[IndexedFontSlots];
