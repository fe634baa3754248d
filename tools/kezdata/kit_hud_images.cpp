// The heads-up display's images: the marine's sight, tracker and digits,
// the HUD sheet's counters, reticle and slider pieces, the Vorrak's bar
// segments, and the static and burning noise. Black is empty: the display
// draws them additively.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kezdata.h"
#include "kit_images.h"

namespace {

constexpr uint8_t Empty = 0, White = 255;

// A 256-entry palette: 0..254 grey ramp, 255 white; the tracker's green at 200..239.
KitPicture Blank(const char* name, uint32_t width, uint32_t height) {
  KitPicture p;
  p.Name = name;
  p.Width = width, p.Height = height;
  for (int i = 0; i < 256; ++i) p.Palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  for (int i = 0; i < 40; ++i) p.Palette[200 + i] = {uint8_t(20 + i), uint8_t(100 + i * 3), uint8_t(30 + i)};
  p.Indices.assign(size_t(width) * height, Empty);
  return p;
}

void Put(KitPicture& p, int x, int y, uint8_t v) {
  if (x >= 0 && y >= 0 && x < int(p.Width) && y < int(p.Height)) p.Indices[size_t(y) * p.Width + x] = v;
}

void Fill(KitPicture& p, int x0, int y0, int x1, int y1, uint8_t v) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Put(p, x, y, v);
}

// Digits 0..9 of a 3 x 5 pattern, one bit a cell, rows top first.
const uint16_t DigitRows[10] = {0x7b6f, 0x2492, 0x73e7, 0x73cf, 0x5bc9, 0x79cf, 0x79ef, 0x7249, 0x7bef, 0x7bcf};

// Digit d stretched over the cell (x, y) of w x h, a pixel of margin round it.
void Digit(KitPicture& p, int d, int x, int y, int w, int h, uint8_t v) {
  const int iw = w - 2, ih = h - 2;
  for (int row = 0; row < ih; ++row)
    for (int col = 0; col < iw; ++col) {
      const int bit = (row * 5 / ih) * 3 + (col * 3 / iw);
      if (DigitRows[d] & (0x4000 >> bit)) Put(p, x + 1 + col, y + 1 + row, v);
    }
}

KitPicture MarineHud() {
  KitPicture p = Blank("MarineHUD", 256, 256);
  // The tracker disc (1, 1) 128 x 128: rings and a cross on dark green.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const double dx = x - 63.5, dy = y - 63.5, r = std::sqrt(dx * dx + dy * dy);
      if (r > 63) continue;
      const bool line = std::fmod(r, 21.0) < 1.2 || std::fabs(dx) < 0.8 || std::fabs(dy) < 0.8;
      Put(p, 1 + x, 1 + y, line ? 239 : 205);
    }
  // The sweep (1, 132) 128 x 64: the upper half of a ring at the rim.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const double dx = x - 63.5, dy = y - 63.5, r = std::sqrt(dx * dx + dy * dy);
      if (r <= 63 && r > 58) Put(p, 1 + x, 132 + y, 235);
    }
  // The panel (1, 223) 204 x 32: a frame.
  Fill(p, 1, 223, 205, 255, 202);
  Fill(p, 3, 225, 203, 253, Empty);
  // Sight cells (227, 131 + 14 kind), 13 x 13: a cross, a square, a diamond.
  for (int i = 0; i < 13; ++i) {
    Put(p, 227 + 6, 131 + i, White), Put(p, 227 + i, 131 + 6, White);
    Put(p, 227 + i, 145, White), Put(p, 227 + i, 157, White), Put(p, 227, 145 + i, White), Put(p, 239, 145 + i, White);
    const int w = 6 - std::abs(6 - i);
    for (int x = 6 - w; x <= 6 + w; ++x) Put(p, 227 + x, 159 + i, White);
  }
  // The blip (227, 187), 12 x 12: a soft dot.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const double r = std::hypot(x - 5.5, y - 5.5) / 6;
      if (r < 1) Put(p, 227 + x, 187 + y, uint8_t(std::lround(255 * (1 - r * r))));
    }
  // Tracker digits: small (232, 13 d + 1) 8 x 12, large (241, 25 d + 1) 14 x 24.
  for (int d = 0; d < 10; ++d) {
    Digit(p, d, 232, 13 * d + 1, 8, 12, 239);
    Digit(p, d, 241, 25 * d + 1, 14, 24, 239);
  }
  return p;
}

KitPicture HudSheet() {
  KitPicture p = Blank("HUDfonts", 128, 128);
  // Counters: 14 x 22 cells at u = 16 (n mod 8) + 1; rows 1 / 25 (aliens)
  // and 81 / 105 (marine) for the digits below 8 and from 8.
  for (int n = 0; n < 10; ++n)
    for (int row : {1, 81}) Digit(p, n, (n % 8) * 16 + 1, row + (n < 8 ? 0 : 24), 14, 22, White);
  // The Vorrak's reticle (1, 51), 17 x 15: a ring with a gap at each side.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 17; ++x) {
      const double r = std::hypot((x - 8) / 8.0, (y - 7) / 7.0);
      if (r > 0.75 && r <= 1.0 && std::abs(x - 8) > 1 && std::abs(y - 7) > 1) Put(p, 1 + x, 51 + y, White);
    }
  // Slider pieces: the caps, the line texel and the knob.
  Fill(p, 1, 68, 3, 79, White);
  Fill(p, 7, 68, 9, 79, White);
  Put(p, 5, 77, White);
  Fill(p, 11, 74, 20, 79, White);
  return p;
}

// The Vorrak's segments: level n fills n ninths of a 50 x 50 cell from the bottom.
KitPicture VorrNumbers() {
  KitPicture p = Blank("vorrNumbers", 256, 128);
  for (int level = 0; level < 10; ++level) {
    const int u = level < 5 ? 51 * level : 51 * level - 255, v = level < 5 ? 1 : 52;
    Fill(p, u, v, u + 50, v + 1, 128);  // a faint top edge even when empty
    Fill(p, u + 4, v + 50 - level * 50 / 9, u + 46, v + 50, White);
  }
  return p;
}

KitPicture Noise(const char* name, uint32_t seed, bool fire) {
  KitPicture p = Blank(name, 128, 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int n = (seed >> 16) & 255;
      p.Indices[size_t(y) * 128 + x] = uint8_t(fire ? std::min(255u, n * (128 - y / 2) / 128) : n / 2);
    }
  if (fire)
    for (int i = 1; i < 200; ++i) p.Palette[i] = {255, uint8_t(std::min(255, i * 2)), uint8_t(i / 3)};
  return p;
}

}  // namespace

bool Kit_WriteHudImages(const std::string& dir) {
  const struct {
    KitPicture picture;
    const char* path;
  } images[] = {
      {MarineHud(), "/graphics/Huds/Marine/MarineHUD.RIM"},
      {HudSheet(), "/graphics/Common/HUDfonts.RIM"},
      {VorrNumbers(), "/graphics/HUDs/Vorrak/vorrNumbers.RIM"},
      {Noise("static", 777, false), "/graphics/Common/static.RIM"},
      {Noise("burn", 4242, true), "/graphics/Common/burn.RIM"},
  };
  for (const auto& image : images) {
    std::vector<uint8_t> bmp = Kit_EncodeBmp(image.picture, 8);
    if (!Kit_WriteFile(dir + image.path, bmp.data(), bmp.size())) return false;
  }
  return true;
}
