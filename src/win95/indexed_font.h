#pragma once
// The indexed fonts: up to six fonts registered by index, through which text
// is measured (and, in the font implementations, drawn). This is the part of
// the interface the strings need; the font implementations derive from it
// and add their drawing operations.
#include <cstdint>

constexpr int IndexedFontSlots = 6;

struct FontExtent {
  int32_t width;
  int32_t height;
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

  virtual FontExtent GetCharExtent(char c) = 0;
  // Of the first n characters (stopping at the end of the text).
  virtual FontExtent GetStringExtentN(const char* text, int n) = 0;
  virtual FontExtent GetStringExtent(const char* text) = 0;
  virtual bool CanRender(char c) = 0;
  virtual int GetMaxCharWidth() = 0;
  virtual int GetCharWidth(char c) = 0;
  virtual int GetHeight() = 0;

  // True when every character of the text can be drawn.
  bool CanRenderFully(const char* text);

  int32_t fontIndex;
};

// The registered fonts by index; null where a slot has no font.
extern IndexedFont* IndexedFontTable[IndexedFontSlots];
