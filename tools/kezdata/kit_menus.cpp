// The menu graphics of the demo data: the fractal cloud, the large menu
// font (which is also the heads-up display font, with the menu-frame
// pieces below its glyphs), the intro font, the glow bar, the slider, the
// star field, the title and the species pictures. Written as 8-bit BMPs
// under graphics/ with the names the menus load. Palette index 0 is always
// black: the loader makes it transparent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "kezdata.h"
#include "kit_multiplayer.h"
#include "kit_glyphs.h"
#include "kit_images.h"

namespace {

using PaletteFunction = std::function<KitColour(int index)>;

KitPicture Picture(const std::string& name, int w, int h, const PaletteFunction& palette) {
  KitPicture p;
  p.Name = name;
  p.Width = (uint32_t)w;
  p.Height = (uint32_t)h;
  p.Indices.assign((size_t)w * h, 0);
  for (int i = 0; i < 256; ++i) p.Palette.push_back(i ? palette(i) : KitColour{0, 0, 0});
  return p;
}

KitPicture FromCoverage(const std::string& name, const KitCoverage& c, const PaletteFunction& palette) {
  KitPicture p = Picture(name, c.Width, c.Height, palette);
  p.Indices = c.Value;
  return p;
}

uint8_t Byte(double v) { return (uint8_t)std::clamp((int)std::lround(v), 0, 255); }

KitColour Grey(int i) { return {(uint8_t)i, (uint8_t)i, (uint8_t)i}; }

// A repeatable hash of a lattice point, 0..1.
double Hash(int x, int y, int seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Smooth value noise on a lattice of the given period, wrapping at 128.
double Noise(double x, double y, int period, int seed) {
  int cells = 128 / period;
  int x0 = (int)std::floor(x / period), y0 = (int)std::floor(y / period);
  double fx = x / period - x0, fy = y / period - y0;
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  auto h = [&](int i, int j) { return Hash((i % cells + cells) % cells, (j % cells + cells) % cells, seed); };
  double top = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * s(fx);
  double bottom = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * s(fx);
  return top + (bottom - top) * s(fy);
}

// A tiling cloud of five octaves; its mean stays near 0.5.
KitPicture Fractal() {
  KitPicture p = Picture("menus/fractal", 128, 128, [](int i) { return KitColour{(uint8_t)i, (uint8_t)i, Byte(i * 1.15)}; });
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      double v = 0, weight = 0, w = 1;
      for (int period = 64; period >= 4; period /= 2, w *= 0.55) {
        v += w * Noise(x, y, period, period);
        weight += w;
      }
      p.Indices[(size_t)y * 128 + x] = (uint8_t)std::clamp((int)std::lround(20 + 220 * v / weight), 1, 255);
    }
  return p;
}

// The large menu font: character c in the 16x16 cell at column c mod 16,
// row c div 16 - 2, its ink from cell column 2 and within rows 1..15 (the
// advances are measured from the ink). Rows 238..254 hold the menu frame
// of the heads-up display: four 7x7 corners, a horizontal and a vertical
// edge slice, each a bright line with a faint halo.
bool LargeFont(KitPicture* out) {
  KitFont font("DejaVuSans.ttf", 13);
  if (!font.Ok()) return false;
  KitCoverage c(256, 256);
  constexpr int Baseline = 12;
  for (unsigned code = 33; code <= 255; ++code) {
    if (code >= 127 && code <= 160) continue;
    int left = (int)(code % 16) * 16, top = (int)(code / 16 - 2) * 16;
    font.DrawGlyph(c, code, left + 2, top + Baseline, left + 2, left + 15, top + 1, top + 15);
  }
  Kit_DrawMultiplayerGlyphs(c);
  // The frame line runs through the middle (offset 3) of every piece.
  auto line = [&](int x0, int y0, int w, int h, bool horizontal, bool vertical) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int dx = std::abs(x - 3), dy = std::abs(y - 3);
        int d = std::min(horizontal ? dy : 99, vertical ? dx : 99);
        if (d <= 2) c.Put(x0 + x, y0 + y, (uint8_t)(d == 0 ? 230 : d == 1 ? 110 : 40));
      }
  };
  auto corner = [&](int x0, int y0, bool right, bool bottom) {
    // A corner joins a horizontal and a vertical line, each from the middle outwards.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        bool alongH = right ? x <= 3 : x >= 3, alongV = bottom ? y <= 3 : y >= 3;
        int dh = alongH ? std::abs(y - 3) : 99, dv = alongV ? std::abs(x - 3) : 99;
        int d = std::min(dh, dv);
        if (d <= 2) c.Put(x0 + x, y0 + y, (uint8_t)(d == 0 ? 230 : d == 1 ? 110 : 40));
      }
  };
  corner(1, 238, false, false);
  corner(11, 238, true, false);
  corner(1, 248, false, true);
  corner(11, 248, true, true);
  line(9, 238, 1, 7, true, false);  // the top and bottom edges, stretched across
  line(1, 246, 7, 1, false, true);  // the left and right edges, stretched down
  *out = FromCoverage("common/aa_font", c, Grey);
  return true;
}

// The intro font: 30 wide, one 33-row cell per character from the space
// to '~', the ink from column 1 within rows 1..30, golden with a blue
// channel that is never 0 where there is ink.
bool IntroFontPicture(KitPicture* out) {
  KitFont font("DejaVuSans-Bold.ttf", 26);
  if (!font.Ok()) return false;
  constexpr int Cell = 33, Baseline = 25;
  KitCoverage c(30, Cell * 95);
  for (unsigned code = 33; code <= 126; ++code) {
    int top = (int)(code - 32) * Cell;
    font.DrawGlyph(c, code, 1, top + Baseline, 1, 29, top + 1, top + 30);
  }
  *out = FromCoverage("menus/introfont", c, [](int i) {
    return KitColour{(uint8_t)i, Byte(i * 0.84), (uint8_t)std::max(1, (int)std::lround(i * 0.47))};
  });
  return true;
}

// The glow bar behind intro text: 48 rows of a soft band, peak 86 (the
// brightness the glow scale is tuned for).
constexpr int GlowHeight = 48, GlowEnd = 40;
PaletteFunction GlowColour = [](int i) { return KitColour{Byte(i * 0.35), Byte(i * 0.7), (uint8_t)i}; };

double GlowBand(int y) {
  double d = (y - (GlowHeight - 1) / 2.0) / 11.0;
  return std::exp(-d * d);
}

KitPicture GlowPiece(const std::string& name, int width, const std::function<double(int)>& along) {
  KitPicture p = Picture(name, width, GlowHeight, GlowColour);
  for (int y = 0; y < GlowHeight; ++y)
    for (int x = 0; x < width; ++x) p.Indices[(size_t)y * width + x] = Byte(86 * GlowBand(y) * along(x));
  return p;
}

std::vector<KitPicture> GlowPieces() {
  auto rise = [](int x) { return std::sin(M_PI / 2 * (x + 1) / GlowEnd); };
  return {GlowPiece("menus/glowy_left", GlowEnd, rise), GlowPiece("menus/glowy_middle", 4, [](int) { return 1.0; }),
          GlowPiece("menus/glowy_right", GlowEnd, [&](int x) { return rise(GlowEnd - 1 - x); })};
}

KitPicture SliderBar() {
  KitPicture p = Picture("menus/sliderbar", 256, 16, [](int i) { return KitColour{Byte(i * 0.5), Byte(i * 0.7), (uint8_t)i}; });
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) {
      bool edge = y == 4 || y == 11 || x == 0 || x == 255;
      bool inside = y > 4 && y < 11;
      p.Indices[(size_t)y * 256 + x] = edge && y >= 4 && y <= 11 ? 200 : inside ? (uint8_t)(40 + x / 8) : 0;
    }
  return p;
}

KitPicture Slider() {
  KitPicture p = Picture("menus/slider", 12, 20, [](int i) { return KitColour{(uint8_t)i, Byte(i * 0.9), Byte(i * 0.6)}; });
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 12; ++x) {
      double d = std::hypot((x - 5.5) / 6.0, (y - 9.5) / 10.0);
      p.Indices[(size_t)y * 12 + x] = d < 1 ? Byte(255 - 150 * d) : 0;
    }
  return p;
}

KitPicture Starfield() {
  KitPicture p = Picture("menus/starfield", 640, 480, [](int i) { return KitColour{Byte(i * 0.9), Byte(i * 0.92), (uint8_t)i}; });
  for (int n = 0; n < 900; ++n) {
    int x = (int)(Hash(n, 1, 7) * 639), y = (int)(Hash(n, 2, 7) * 479);
    int bright = 60 + (int)(Hash(n, 3, 7) * 195);
    p.Indices[(size_t)y * 640 + x] = (uint8_t)bright;
    if (bright > 220)  // the brightest stars get a small cross
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        if (x + dx >= 0 && x + dx < 640 && y + dy >= 0 && y + dy < 480)
          p.Indices[(size_t)(y + dy) * 640 + x + dx] = (uint8_t)(bright / 3);
  }
  return p;
}

// Text on its own, trimmed to its size with a margin; shade 0..15 of a
// 16-step palette (coverage x shade) picks the row's colour.
bool TextPicture(const std::string& name, const char* face, int size, const std::string& text,
                 const std::function<KitColour(int shade)>& shadeColour, KitPicture* out) {
  KitFont font(face, size);
  if (!font.Ok()) return false;
  int width = font.TextWidth(text) + 8, height = size * 5 / 4 + 8;
  KitCoverage c(width, height);
  font.DrawText(c, text, 4, 4 + font.Ascender());
  KitPicture p = Picture(name, width, height, [&](int i) {
    KitColour k = shadeColour(i / 16);
    double a = (i % 16) / 15.0;
    return KitColour{Byte(k.R * a), Byte(k.G * a), Byte(k.B * a)};
  });
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int coverage = c.At(x, y) * 15 / 255;
      p.Indices[(size_t)y * width + x] = coverage ? (uint8_t)(std::min(15, y * 16 / height) * 16 + coverage) : 0;
    }
  *out = p;
  return true;
}

// A species emblem: a ring and the species' initial, 84 pixels square so
// that the species page's three rows end above the help text.
bool Emblem(const std::string& name, const std::string& letters, KitColour tint, KitPicture* out) {
  constexpr int Size = 84;
  KitFont font("DejaVuSans-Bold.ttf", 38);
  if (!font.Ok()) return false;
  KitCoverage c(Size, Size);
  const double centre = (Size - 1) / 2.0, radius = Size / 2.0 - 4;
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      double d = std::abs(std::hypot(x - centre, y - centre) - radius);
      if (d < 3) c.Put(x, y, Byte(255 * (1 - d / 3)));
    }
  font.DrawText(c, letters, Size / 2 - font.TextWidth(letters) / 2, Size / 2 + font.Ascender() * 2 / 5);
  *out = FromCoverage(name, c, [tint](int i) { return KitColour{Byte(tint.R * i / 255.0), Byte(tint.G * i / 255.0), Byte(tint.B * i / 255.0)}; });
  return true;
}

// An episode's picture: a framed band of the species' colour, darker to the
// right, with the episode's number ("B" for the bonus levels).
bool EpisodePicture(const std::string& name, const std::string& label, KitColour tint, KitPicture* out) {
  constexpr int W = 130, H = 90;
  KitFont font("DejaVuSans-Bold.ttf", 40);
  if (!font.Ok()) return false;
  KitCoverage c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool frame = x < 3 || y < 3 || x >= W - 3 || y >= H - 3;
      c.Put(x, y, frame ? 255 : Byte(150 - 100.0 * x / W + 20 * Noise(x, y, 16, 3)));
    }
  KitCoverage ink(W, H);
  font.DrawText(ink, label, W / 2 - font.TextWidth(label) / 2, H / 2 + font.Ascender() * 2 / 5);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (ink.At(x, y) > 128) c.Put(x, y, 255);
  *out = FromCoverage(name, c, [tint](int i) { return KitColour{Byte(tint.R * i / 255.0), Byte(tint.G * i / 255.0), Byte(tint.B * i / 255.0)}; });
  return true;
}

}  // namespace

bool Kit_WriteMenuGraphics(const std::string& dir) {
  std::vector<KitPicture> pictures = {Fractal(), SliderBar(), Slider(), Starfield()};
  for (KitPicture& g : GlowPieces()) pictures.push_back(g);
  KitPicture p;
  auto add = [&](bool ok) {
    if (ok) pictures.push_back(p);
    return ok;
  };
  auto titleShade = [](int s) { return KitColour{Byte(120 + s * 8), Byte(150 + s * 6), 255}; };
  auto plainShade = [](int) { return KitColour{200, 200, 210}; };
  if (!add(LargeFont(&p)) || !add(IntroFontPicture(&p)) ||
      !add(TextPicture("menus/nightspire", "DejaVuSans-Bold.ttf", 72, "NIGHTSPIRE", titleShade, &p)) ||
      !add(TextPicture("menus/presents", "DejaVuSans.ttf", 24, "presents", plainShade, &p)) ||
      !add(TextPicture("menus/copyright", "DejaVuSans.ttf", 16, "Demo data made for testing", plainShade, &p)) ||
      !add(Emblem("menus/marine", "M", {120, 200, 120}, &p)) || !add(Emblem("menus/vorrak", "V", {230, 170, 90}, &p)) ||
      !add(Emblem("menus/ozrak", "O", {150, 150, 240}, &p)) || !add(Emblem("menus/ozraks", "OO", {150, 150, 240}, &p)) ||
      !add(TextPicture("menus/tovespa", "DejaVuSans.ttf", 24, "A Nightspire demo", plainShade, &p)) ||
      !add(EpisodePicture("menus/bonus", "B", {200, 200, 120}, &p)))
    return false;
  // The episode pictures of the three species.
  const struct {
    const char* species;
    int count;
    KitColour tint;
  } episodes[] = {{"marine", 6, {120, 200, 120}}, {"vorrak", 5, {230, 170, 90}}, {"ozrak", 5, {150, 150, 240}}};
  for (const auto& e : episodes)
    for (int i = 1; i <= e.count; ++i)
      if (!add(EpisodePicture(std::string("menus/") + e.species + "episode" + std::to_string(i), std::to_string(i),
                              e.tint, &p)))
        return false;
  // The loading bar's empty and filled pictures, one plain colour each.
  for (auto [name, colour] : {std::pair{"menus/loadingbar_empty", KitColour{40, 40, 64}},
                              std::pair{"menus/loadingbar_full", KitColour{60, 180, 90}}}) {
    KitPicture bar;
    bar.Name = name;
    bar.Width = 640;
    bar.Height = 40;
    bar.Palette = {colour};
    bar.Indices.assign(size_t(bar.Width) * bar.Height, 0);
    pictures.push_back(bar);
  }
  for (const KitPicture& g : pictures) {
    std::vector<uint8_t> bmp = Kit_EncodeBmp(g, 8);
    if (!Kit_WriteFile(dir + "/graphics/" + g.Name + ".rim", bmp.data(), bmp.size())) return false;
  }
  return true;
}
