/*
 * Renders characters with FreeType and merges their coverage into a KitCoverage map. Each drawing
 * or measuring call goes through Load, which leaves the rendered character in the face's single
 * glyph slot, and its bitmap and advance are read from there before the next load. A font that
 * failed to open has no face, so loads fail, drawing adds nothing and widths are 0.
 */
#include "kit_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

static const char* const FontFolder = "/usr/share/fonts/truetype/dejavu/";

KitFont::KitFont(const char* fileName, int pixelHeight) {
  std::string path = std::string(FontFolder) + fileName;
  if (FT_Init_FreeType(&Library)) {
    std::fprintf(stderr, "kezdata: FreeType cannot start\n");
    Library = nullptr;
    return;
  }
  // A width of 0 tells FreeType to use the height for both.
  if (FT_New_Face(Library, path.c_str(), 0, &Face) || FT_Set_Pixel_Sizes(Face, 0, (FT_UInt)pixelHeight)) {
    std::fprintf(stderr, "kezdata: cannot open the font %s (package fonts-dejavu-core)\n", path.c_str());
    // The face may have opened and only the size been refused, so it is released before the
    // pointer is cleared.
    if (Face) FT_Done_Face(Face);
    Face = nullptr;
  }
}

KitFont::~KitFont() {
  // The face goes first, because closing the library also destroys the faces it still holds.
  if (Face) FT_Done_Face(Face);
  if (Library) FT_Done_FreeType(Library);
}

bool KitFont::Load(unsigned code) const { return Face && !FT_Load_Char(Face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL); }

// FreeType gives these metrics in 64ths of a pixel: 1216 >> 6 is 19 pixels.
int KitFont::Ascender() const { return Face ? (int)(Face->size->metrics.ascender >> 6) : 0; }

// Copies the loaded glyph's coverage with its top-left at (left, top),
// keeping what lies in the columns and rows given (inclusive); answers the
// rightmost column written, or -1.
static int PutLoadedGlyph(FT_FaceRec_* face, KitCoverage& into, int left, int top, int minX, int maxX, int minY,
                          int maxY) {
  const FT_Bitmap& b = face->glyph->bitmap;
  int rightmost = -1;
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c) {
      int px = left + (int)c, py = top + (int)r;
      // Rows are pitch bytes apart, which can differ from the width.
      uint8_t v = b.buffer[(int)r * b.pitch + (int)c];
      if (!v || px < minX || px > maxX || py < minY || py > maxY) continue;
      into.Put(px, py, v);
      if (px > rightmost) rightmost = px;
    }
  return rightmost;
}

// Ignores the glyph's own left bearing, unlike DrawText, so the bitmap starts exactly at x.
// bitmap_top counts up from the baseline: with baseline 20 and bitmap_top 14, the first row is 6.
int KitFont::DrawGlyph(KitCoverage& into, unsigned code, int x, int baseline, int minX, int maxX, int minY,
                       int maxY) const {
  if (!Load(code)) return -1;
  return PutLoadedGlyph(Face, into, x, baseline - Face->glyph->bitmap_top, minX, maxX, minY, maxY);
}

int KitFont::DrawText(KitCoverage& into, const std::string& text, int x, int baseline) const {
  // Each byte is taken as one character code from 0 to 255, so UTF-8 sequences are not decoded. A
  // character that fails to load leaves the pen where it is.
  for (unsigned char ch : text) {
    if (!Load(ch)) continue;
    PutLoadedGlyph(Face, into, x + Face->glyph->bitmap_left, baseline - Face->glyph->bitmap_top, 0, into.Width - 1, 0,
                   into.Height - 1);
    x += (int)(Face->glyph->advance.x >> 6);
  }
  return x;
}

// Adds up the same whole-pixel advances as DrawText, so DrawText from x ends at x plus this width.
int KitFont::TextWidth(const std::string& text) const {
  int width = 0;
  for (unsigned char ch : text)
    if (Load(ch)) width += (int)(Face->glyph->advance.x >> 6);
  return width;
}
