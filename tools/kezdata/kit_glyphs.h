#pragma once
// Text rasterised from the system's DejaVu fonts (fonts-dejavu-core)
// through FreeType, as coverage maps the menu pictures are made from.
#include <cstdint>
#include <string>
#include <vector>

// A grey map: 0 empty, 255 fully covered.
struct KitCoverage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Value;
  KitCoverage(int w, int h) : Width(w), Height(h), Value((size_t)w * h, 0) {}
  uint8_t At(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height ? Value[(size_t)y * Width + x] : 0; }
  // Keeps the larger value; positions outside are ignored.
  void Put(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < Width && y < Height) {
      uint8_t& d = Value[(size_t)y * Width + x];
      if (v > d) d = v;
    }
  }
};

struct FT_LibraryRec_;
struct FT_FaceRec_;

class KitFont {
 public:
  // A face of the DejaVu folder (e.g. "DejaVuSans.ttf") at a pixel height;
  // Ok() is false, after a message, when it cannot be opened.
  KitFont(const char* fileName, int pixelHeight);
  ~KitFont();
  KitFont(const KitFont&) = delete;
  KitFont& operator=(const KitFont&) = delete;
  bool Ok() const { return Face != nullptr; }

  // One character's coverage drawn with its ink's left edge at x and its
  // baseline at baseline, clipped to the columns and rows given
  // (inclusive); answers the rightmost column drawn, or -1.
  int DrawGlyph(KitCoverage& into, unsigned code, int x, int baseline, int minX, int maxX, int minY, int maxY) const;
  // A line of text with its pen starting at x; answers the pen after it.
  int DrawText(KitCoverage& into, const std::string& text, int x, int baseline) const;
  int TextWidth(const std::string& text) const;
  int Ascender() const;

 private:
  bool Load(unsigned code) const;
  FT_LibraryRec_* Library = nullptr;
  FT_FaceRec_* Face = nullptr;
};
