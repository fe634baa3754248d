#include "win95/indexed_font.h"

#include "win95/scstring.h"

IndexedFont* IndexedFontTable[IndexedFontSlots];

IndexedFont::IndexedFont(int index) : fontIndex(index) {
  if (index >= 0 && index < IndexedFontSlots) IndexedFontTable[index] = this;
}

IndexedFont::~IndexedFont() {
  // The slot is cleared before the strings are refreshed: this font can no
  // longer measure once its derived part is gone.
  if (fontIndex >= 0 && fontIndex < IndexedFontSlots && IndexedFontTable[fontIndex] == this) {
    IndexedFontTable[fontIndex] = nullptr;
    SCString::UpdateFontCaches(fontIndex);
  }
}

bool IndexedFont::CanRenderFully(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; ++p)
    if (!CanRender(*p)) return false;
  return true;
}
