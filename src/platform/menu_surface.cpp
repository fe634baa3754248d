/*
 * Keeps the menus' pictures and two bitmap fonts as RGBA images in memory and composes them in
 * software into 16-bit RGB 5-6-5 pixels. Loading fills the tables and then calibrates from the
 * loaded pixels: the cloud table, the glow scale and the advances of both fonts, which the text
 * drawing later reads. A drawing call picks a blend style and an alignment, opens a SurfaceLock
 * for its length, and passes through clipping code that trims to the surface, the image and an
 * inclusive row band. Text is measured with the same advances it is drawn with, so alignment and
 * wrapping agree with the result.
 */
#include "platform/menu_surface.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "image/texlib.h"
#include "kez/win95/imageload.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "platform/render_batch.h"
#include "platform/sdl_layer.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/logfile.h"

// A row starts with its file name and nothing loaded: null image and zero size, which the drawing
// code treats as nothing to draw.
#define MENU_ROW(name) {name, nullptr, nullptr, 0, 0}

// The position in this table is the row number callers pass, and the MenuGfx_ constants index it,
// so reordering or inserting a row shifts the meaning of later numbers. File names may repeat;
// each row still loads and releases its own image pointer.
MenuGraphic MenuGraphics[MenuGraphicCount] = {
    MENU_ROW("menus\\fractal.rim"),
    MENU_ROW("common\\aa_font.rim"),
    MENU_ROW("menus\\copyright.rim"),
    MENU_ROW("menus\\tovespa.rim"),
    MENU_ROW("menus\\presents.rim"),
    MENU_ROW("menus\\nightspire.rim"),
    MENU_ROW("menus\\sliderbar.rim"),
    MENU_ROW("menus\\slider.rim"),
    MENU_ROW("menus\\starfield.rim"),
    MENU_ROW("menus\\ozraks.rim"),
    MENU_ROW("menus\\ozrak.rim"),
    MENU_ROW("menus\\marine.rim"),
    MENU_ROW("menus\\vorrak.rim"),
    MENU_ROW("menus\\glowy_left.rim"),
    MENU_ROW("menus\\glowy_middle.rim"),
    MENU_ROW("menus\\glowy_right.rim"),
    MENU_ROW("menus\\marineepisode1.rim"),
    MENU_ROW("menus\\marineepisode2.rim"),
    MENU_ROW("menus\\marineepisode3.rim"),
    MENU_ROW("menus\\marineepisode4.rim"),
    MENU_ROW("menus\\marineepisode5.rim"),
    MENU_ROW("menus\\marineepisode6.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\vorrakepisode1.rim"),
    MENU_ROW("menus\\vorrakepisode2.rim"),
    MENU_ROW("menus\\vorrakepisode3.rim"),
    MENU_ROW("menus\\vorrakepisode4.rim"),
    MENU_ROW("menus\\vorrakepisode5.rim"),
    MENU_ROW("menus\\vorrakepisode5.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\ozrakepisode2.rim"),
    MENU_ROW("menus\\ozrakepisode4.rim"),
    MENU_ROW("menus\\ozrakepisode1.rim"),
    MENU_ROW("menus\\ozrakepisode3.rim"),
    MENU_ROW("menus\\ozrakepisode5.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("menus\\bonus.rim"),
    MENU_ROW("vorraksplash\\splash00.rim"),
    MENU_ROW("vorraksplash\\splash01.rim"),
    MENU_ROW("vorraksplash\\splash02.rim"),
    MENU_ROW("vorraksplash\\splash03.rim"),
    MENU_ROW("vorraksplash\\splash04.rim"),
    MENU_ROW("vorraksplash\\splash05.rim"),
};

MenuGraphic IntroFont = MENU_ROW("menus\\introfont.rim");
#undef MENU_ROW

// Advance in pixels by character code, filled by MenuGfx_MeasureIntroFont; zero means the
// character has no measured glyph.
int32_t IntroFontWidths[256];
Fixed CloudTable[128 * 128];
Fixed GlowScale = ONE_FIXED;

// Rows loaded by LoadAllKezMenuGfx; the splash rows come later, on demand.
constexpr int MenuGraphicsLoadedAtStart = 48;
// Distance between the tops of wrapped lines, and also the room one line needs to fit in the box.
constexpr int WrappedLineHeight = 15;
constexpr int LargeGlyphSize = 15;
// A large-font cell is 16 pixels; its glyph starts one pixel inside.
constexpr int LargeCellSize = 16;
// Intro text lights its glow bar only above a quarter of full brightness.
constexpr Fixed GlowThreshold = ONE_FIXED / 4;
// Pixels by which each glow end reaches in over the text; the middle bar starts after this much
// and stops as far before the end.
constexpr int GlowOverlap = 18;
constexpr int GlowRaise = 8;

// ---------------------------------------------------------------- surface

static MenuCanvas CanvasOverride;
// Kept apart from the canvas itself, so a canvas with null pixels still replaces the menu surface
// and simply makes drawing do nothing.
static bool CanvasOverridden;

void MenuGfx_SetCanvas(const MenuCanvas* canvas) {
  CanvasOverridden = canvas != nullptr;
  CanvasOverride = canvas ? *canvas : MenuCanvas{};
}

// Keeps the top 5, 6 and 5 bits of the channels. For example (255, 128, 7) gives 0xF800 | 0x0400 |
// 0, which is 0xFC00: a blue of 7 is lost because its low three bits are dropped.
uint16_t Rgb565_Pack(int red, int green, int blue) {
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  return (uint16_t)((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

namespace {

// The surface for the length of one primitive: the canvas in place of the
// menu surface, or the menu surface locked when it needs locking.
class SurfaceLock {
 public:
  // The override wins over the menu surface and is not locked. With neither available, or when the
  // lock fails, C stays empty and Ok() is false.
  SurfaceLock() {
    if (CanvasOverridden) {
      C = CanvasOverride;
    } else if (MenuSurface) {
      if (void* pixels = Sdl_LockSurface(MenuSurface)) {
        Locked = true;
        C = {(uint16_t*)pixels, Sdl_SurfaceWidth(MenuSurface), Sdl_SurfaceHeight(MenuSurface),
             Sdl_SurfacePitch(MenuSurface)};
      }
    }
    // An unusable size is turned into the empty canvas, so Ok() is the one test callers need.
    // Locked is left as it is, so a surface that was locked is still unlocked at the end.
    if (!C.Pixels || C.Width <= 0 || C.Height <= 0) C = MenuCanvas{};
  }
  ~SurfaceLock() {
    if (Locked) Sdl_UnlockSurface(MenuSurface);
  }
  // A copy would unlock the same surface a second time when it is destroyed.
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

  bool Ok() const { return C.Pixels != nullptr; }
  int Width() const { return C.Width; }
  int Height() const { return C.Height; }
  // Pitch counts bytes, not pixels, so the step is taken on a byte pointer before going back to
  // 16-bit words.
  uint16_t* Row(int y) const { return (uint16_t*)((uint8_t*)C.Pixels + (ptrdiff_t)y * C.Pitch); }

 private:
  MenuCanvas C{};
  bool Locked = false;
};

// An inclusive band of surface rows.
struct RowBand {
  int First, Last;
};

// The limits are the extremes of int, which is why Blit does its band arithmetic in 64 bits:
// INT_MAX - y + 1 could overflow an int.
constexpr RowBand AllRows = {INT_MIN, INT_MAX};

// A loaded image with pixels to read, or null.
const RenderTexture* ImageOf(const MenuGraphic& g) {
  const RenderTexture* t = g.Image;
  return t && t->Pixels && t->Width > 0 && t->Height > 0 ? t : nullptr;
}

// Four bytes per texel, rows packed without padding. There is no bounds check here; callers clip x
// and y first.
const uint8_t* TexelAt(const RenderTexture* t, int x, int y) {
  return t->Pixels + ((size_t)y * (size_t)t->Width + (size_t)x) * 4;
}

// Black stands for transparent in the add and replace modes and in intro glyphs. The alpha byte is
// not looked at.
bool IsBlack(const uint8_t* t) { return (t[0] | t[1] | t[2]) == 0; }

// A channel plus a texel channel scaled by a Fixed factor.
int AddScaled(int surface, int texel, int64_t factor) {
  // The product is taken in 64 bits and shifted back from 16.16. Surface 200 plus texel 100 at
  // factor 0.5 gives 250; at factor 1.0 the sum 300 is held at 255.
  int64_t v = surface + (((int64_t)texel * factor) >> 16);
  return (int)std::clamp<int64_t>(v, 0, 255);
}

uint16_t AddTexel(uint16_t word, const uint8_t* t, int64_t red, int64_t green, int64_t blue) {
  return Rgb565_Pack(AddScaled(Rgb565_Red(word), t[0], red), AddScaled(Rgb565_Green(word), t[1], green),
                     AddScaled(Rgb565_Blue(word), t[2], blue));
}

// Add brightens what is there and skips black texels, Copy writes each texel unscaled, black
// included, and Replace writes scaled texels but skips black.
enum BlitMode { Blit_Add, Blit_Copy, Blit_Replace };

// How a texel meets the surface.
struct BlitStyle {
  BlitMode Mode;
  int64_t Red, Green, Blue;  // Fixed factors of the texel's channels
};

BlitStyle AddOrCopy(Fixed brightness) {
  // Brightness above 1.0 is the signal for an opaque copy, not for a stronger add. Exactly 1.0
  // still adds.
  return brightness > ONE_FIXED ? BlitStyle{Blit_Copy, 0, 0, 0} : BlitStyle{Blit_Add, brightness, brightness, brightness};
}

// Draws the w x h texels from (sx, sy) of an image at (x, y), limited to
// the surface, the image and the row band.
void Blit(const SurfaceLock& s, const RenderTexture* t, int sx, int sy, int w, int h, int x, int y, BlitStyle style,
          RowBand band) {
  if (!s.Ok() || !t) return;
  // i and j count texels from the start of the requested piece, so one range trims source and
  // target together. A 100-wide image at x = -10 on a 640-wide surface gives i0 = 10 and i1 =
  // min(100, 100, 650) = 100. If nothing overlaps, the end is not past the start and the loops do
  // not run.
  int64_t i0 = std::max<int64_t>({0, -(int64_t)sx, -(int64_t)x});
  int64_t i1 = std::min<int64_t>({(int64_t)w, (int64_t)t->Width - sx, (int64_t)s.Width() - x});
  int64_t j0 = std::max<int64_t>({0, -(int64_t)sy, -(int64_t)y, (int64_t)band.First - y});
  // The band's last row is inclusive while j1 is exclusive, hence the + 1.
  int64_t j1 = std::min<int64_t>({(int64_t)h, (int64_t)t->Height - sy, (int64_t)s.Height() - y, (int64_t)band.Last - y + 1});
  for (int64_t j = j0; j < j1; ++j) {
    uint16_t* row = s.Row((int)(y + j));
    for (int64_t i = i0; i < i1; ++i) {
      const uint8_t* texel = TexelAt(t, (int)(sx + i), (int)(sy + j));
      uint16_t& word = row[x + i];
      switch (style.Mode) {
        case Blit_Copy: word = Rgb565_Pack(texel[0], texel[1], texel[2]); break;
        case Blit_Add:
          if (!IsBlack(texel)) word = AddTexel(word, texel, style.Red, style.Green, style.Blue);
          break;
        case Blit_Replace:
          // The channels are capped at 255 here, before the narrowing to int; Rgb565_Pack takes
          // care of values below zero.
          if (!IsBlack(texel))
            word = Rgb565_Pack((int)(std::min<int64_t>((texel[0] * style.Red) >> 16, 255)),
                               (int)(std::min<int64_t>((texel[1] * style.Green) >> 16, 255)),
                               (int)(std::min<int64_t>((texel[2] * style.Blue) >> 16, 255)));
          break;
      }
    }
  }
}

// The left edge for an alignment; false for an unknown alignment.
bool AlignLeft(int align, int x, int width, int* left) {
  switch (align) {
    case MenuAlign_Left: *left = x; return true;
    case MenuAlign_Right: *left = x - width; return true;
    case MenuAlign_Centre: *left = x - width / 2; return true;
    default: return false;
  }
}

// Row numbers come from callers, so the table is indexed only after this test.
bool ValidRow(int row) { return row >= 0 && row < MenuGraphicCount; }

void DrawGraphic(int row, int x, int y, BlitStyle style, int align, RowBand band) {
  if (!ValidRow(row)) return;
  const MenuGraphic& g = MenuGraphics[row];
  const RenderTexture* t = ImageOf(g);
  int left;
  // A missing image or unknown alignment returns before the surface is locked.
  if (!t || !AlignLeft(align, x, g.Width, &left)) return;
  SurfaceLock s;
  Blit(s, t, 0, 0, t->Width, t->Height, left, y, style, band);
}

void DrawGlowMiddle(const SurfaceLock& s, int x, int y, Fixed brightness, int width, RowBand band) {
  // The image may be null; the height then becomes 0 and Blit returns at once. The loop begins at
  // -x when the bar starts left of the surface, so off-screen columns cost nothing.
  const RenderTexture* t = ImageOf(MenuGraphics[MenuGfx_GlowMiddle]);
  // One texel column repeated: each column of the bar is a one-wide blit.
  for (int i = std::max(0, -x); i < width && x + i < s.Width(); ++i)
    Blit(s, t, 0, 0, 1, t ? t->Height : 0, x + i, y, AddOrCopy(brightness), band);
}

// ---------------------------------------------------------------- fonts

bool HasIntroGlyph(unsigned c) {
  // The number of characters follows from the image height: 96 cells of 33 rows cover codes 32 to
  // 127. Testing c >= 32 first keeps the unsigned subtraction from wrapping.
  const RenderTexture* t = ImageOf(IntroFont);
  return t && c >= 32 && c - 32 < (unsigned)(t->Height / IntroFontCellHeight);
}

// Characters without a glyph have no width, matching DrawIntroText, which skips them.
int IntroAdvance(unsigned c) { return HasIntroGlyph(c) ? IntroFontWidths[c] : 0; }

// Large-font characters: 32..127; a byte above is skipped without advance.
bool IsLargeFontChar(unsigned c) { return c >= 32 && c < 128; }

void DrawLargeGlyph(const SurfaceLock& s, unsigned c, int x, int y, Fixed brightness, Fixed red, Fixed green,
                    Fixed blue) {
  const RenderTexture* t = ImageOf(MenuGraphics[MenuGfx_LargeFont]);
  // The colour factor and the overall brightness are multiplied into one 16.16 factor per channel.
  auto factor = [&](Fixed f) { return ((int64_t)f * brightness) >> 16; };
  // The font image has 16 cells to a row, starting at the space. 'A' is 65: column 65 % 16 = 1 and
  // row (65 - 32) / 16 = 2, so its texels start at (17, 33). The caller must have checked that c
  // is at least 32.
  Blit(s, t, (int)(c % 16) * LargeCellSize + 1, (int)((c - 32) / 16) * LargeCellSize + 1, LargeGlyphSize,
       LargeGlyphSize, x, y, BlitStyle{Blit_Add, factor(red), factor(green), factor(blue)}, AllRows);
}

void DrawIntroGlyph(const SurfaceLock& s, unsigned c, int pen, int y, Fixed brightness, RowBand band) {
  const RenderTexture* t = ImageOf(IntroFont);
  if (!s.Ok() || !t) return;
  // A measured advance can be 31, one more than the cell is wide, so the drawn columns are capped
  // at the cell width.
  int columns = std::min(IntroFontWidths[c], IntroFontCellWidth);
  // Skips the first row of the cell, as the measuring does. The row test in the loop stops the
  // last cell from reading past the image.
  int firstTexelRow = IntroFontCellHeight * (int)(c - 32) + 1;
  int64_t time = ElapsedTimeUnits;
  for (int j = 0; j < IntroFontCellHeight; ++j) {
    int row = y + j;
    int texelRow = firstTexelRow + j;
    if (texelRow >= t->Height || row < 0 || row >= s.Height() || row < band.First || row > band.Last) continue;
    uint16_t* line = s.Row(row);
    for (int i = 0; i < columns && i < t->Width; ++i) {
      int col = pen + i;
      if (col < 0 || col >= s.Width()) continue;
      const uint8_t* texel = TexelAt(t, i, texelRow);
      if (IsBlack(texel)) continue;
      // Counts down from the glyph's width to 1 as the columns go right, so the cloud is sampled
      // in reverse within a glyph.
      int64_t k = columns - i;
      // The cloud drifts with time, twice as fast along its columns as along its rows, and the
      // masks wrap both indexes to 0..127, also for a negative pen. With time 1280, row 200, k 20
      // and pen 100 the parts are 210 & 127 = 82 and 140 & 127 = 12, giving entry 82 + 12 * 128 =
      // 1618.
      Fixed cloud = CloudTable[((time / 128 + row) & 127) + ((k + time / 64 + pen) & 127) * 128];
      int64_t b = ((int64_t)brightness * cloud) >> 16;
      line[col] = AddTexel(line[col], texel, b, b, b);
    }
  }
}

int DrawIntroText(const char* text, int x, int y, Fixed brightness, int align, RowBand band) {
  if (!text) return 0;
  int width = MenuGfx_IntroFontStringWidth(text);
  // x becomes the left edge from here on. The width is measured beforehand because right and
  // centre alignment depend on it.
  if (!AlignLeft(align, x, width, &x)) return 0;
  SurfaceLock s;
  // The bar goes down before the glyphs: they add their light on top of it, and a bar in copy mode
  // would overwrite text drawn earlier.
  if (brightness > GlowThreshold) {
    Fixed glow = (Fixed)(((int64_t)GlowScale * brightness) >> 16);
    BlitStyle style = AddOrCopy(glow);
    if (const RenderTexture* left = ImageOf(MenuGraphics[MenuGfx_GlowLeft]))
      Blit(s, left, 0, 0, left->Width, left->Height, x - MenuGraphics[MenuGfx_GlowLeft].Width + GlowOverlap,
           y - GlowRaise, style, band);
    // For a width of 100 the middle is 64 wide from x + 18, and the right end starts at x + 82,
    // exactly where the middle stops. Below 36 there is no middle and the right end starts at x +
    // 18.
    int middle = width >= 2 * GlowOverlap ? width - 2 * GlowOverlap : 0;
    DrawGlowMiddle(s, x + GlowOverlap, y - GlowRaise, glow, middle, band);
    int rightX = width >= 2 * GlowOverlap ? x + width - GlowOverlap : x + GlowOverlap;
    if (const RenderTexture* right = ImageOf(MenuGraphics[MenuGfx_GlowRight]))
      Blit(s, right, 0, 0, right->Width, right->Height, rightX, y - GlowRaise, style, band);
  }
  int pen = x;
  // Read as unsigned, so bytes above 127 index the width table with a positive number.
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    if (!HasIntroGlyph(*p)) continue;
    DrawIntroGlyph(s, *p, pen, y, brightness, band);
    pen += IntroFontWidths[*p];
  }
  return pen;
}

int LargeAdvance(unsigned c) { return IsLargeFontChar(c) ? FontWidthTable[c] : 0; }

}  // namespace

// ---------------------------------------------------------------- loading

void InitialiseMenuGfx() {
  // Clears the pointers without releasing anything, so it belongs before the first load; images
  // held at this point would be lost to ReleaseGraphic.
  for (MenuGraphic& g : MenuGraphics) g.Image = nullptr;
}

// Leaves the row as if it had not been loaded, so a second release does nothing and drawing skips
// it.
static void ReleaseGraphic(MenuGraphic& g) {
  if (g.Image) Texture_Release(g.Image);
  g.Image = nullptr;
  g.Second = nullptr;
  g.Width = g.Height = 0;
}

static void LoadGraphic(MenuGraphic& g) {
  // The old image goes first, so a load that fails leaves an empty row and not the previous
  // picture.
  ReleaseGraphic(g);
  char path[100];
  if (!resolve_image_path(path, sizeof path, g.FileName, ImageSearch_Graphics)) return;
  size_t size = 0;
  const void* block = ffFindFile(path, &size);
  uint32_t width = 0, height = 0;
  RenderTexture* t = nullptr;
  // A file found by ffFindFile is decoded from its memory block, otherwise by path. A block too
  // large for the 32-bit size argument is not loaded either way, and the row stays empty.
  if (block && size <= (size_t)INT32_MAX)
    t = QelCreateSurface("pxfXY", block, (int32_t)size, QelFlagTransparent | QelFlagChroma, &width, &height);
  else if (!block)
    t = QelCreateSurface("sfXY", path, QelFlagTransparent | QelFlagChroma, &width, &height);
  if (!t) return;
  g.Image = t;
  g.Second = nullptr;
  g.Width = t->Width;
  g.Height = t->Height;
}

void MenuGfx_LoadGraphic(int row) {
  if (ValidRow(row)) LoadGraphic(MenuGraphics[row]);
}

void MenuGfx_LoadIntroFont() {
  LoadGraphic(IntroFont);
  // A font that failed to load has width 0, so it ends the program here too; the height test alone
  // would let it through, since 0 % 33 is 0.
  if (IntroFont.Width != IntroFontCellWidth || IntroFont.Height % IntroFontCellHeight != 0) {
    std::fprintf(stderr, "ERROR: I am going to give up now, because I don't like your font!\n");
    std::fprintf(stderr, "Font Size: %d x %d\n", IntroFont.Width, IntroFont.Height);
    std::exit(1);
  }
  MenuGfx_MeasureIntroFont();
}

void LoadAllKezMenuGfx() {
  // Loading comes before the calibration steps because they read the loaded pixels. The intro font
  // is measured inside its own loader.
  for (int row = 0; row < MenuGraphicsLoadedAtStart; ++row) MenuGfx_LoadGraphic(row);
  MenuGfx_LoadIntroFont();
  MenuGfx_BuildCloudTable();
  MenuGfx_MeasureGlow();
  MenuGfx_MeasureLargeFont();
}

void ReleaseAllKezMenuGfx() {
  // Covers all rows, including splash rows loaded on demand; rows without an image are just reset.
  for (MenuGraphic& g : MenuGraphics) ReleaseGraphic(g);
  ReleaseGraphic(IntroFont);
}

// ---------------------------------------------------------------- calibration

static const char* Untouched(Fixed scale) { return scale == ONE_FIXED ? " (untouched)" : ""; }

void MenuGfx_BuildCloudTable() {
  // The shimmer is tuned for a fractal of this mean (35810 / 65536).
  constexpr int StockMean = 35810;
  // On the same 0 to 256 scale as the mean computed below.
  constexpr int ScaleFromMean = 149;  // 149 / 256 and brighter are scaled down
  const RenderTexture* t = ImageOf(MenuGraphics[MenuGfx_Fractal]);
  int usedWidth = t ? std::min(t->Width, 128) : 0;
  int usedHeight = t ? std::min(t->Height, 128) : 0;
  // A missing fractal, or one smaller than 128 x 128, leaves zeros in the uncovered entries. They
  // count in the mean, which is divided by the full table size.
  std::fill(std::begin(CloudTable), std::end(CloudTable), 0);
  for (int x = 0; x < usedWidth; ++x)
    for (int y = 0; y < usedHeight; ++y) CloudTable[x * 128 + y] = TexelAt(t, x, y)[0] * ONE_FIXED / 255;
  int64_t sum = 0;
  // Dropping eight bits turns an entry of 1.0 into 256, so the mean runs from 0 to 256.
  for (Fixed e : CloudTable) sum += e >> 8;
  int mean = (int)(sum / (128 * 128));
  Fixed scale = ONE_FIXED;
  if (mean >= ScaleFromMean) {
    // Brings the mean back to StockMean. A mean of 200 gives 35810 * 65536 / 51200 = 45836, about
    // 0.70, and 200 / 256 * 0.70 is about 0.546. Darker tables are left alone, so the shimmer is
    // dimmed but not brightened.
    scale = (Fixed)((int64_t)StockMean * ONE_FIXED / ((int64_t)mean * 256));
    for (Fixed& e : CloudTable) e = Fixed_Mul(e, scale);
  }
  Log_Printf("MENU: fractal %dx%d -> CloudTable mean %.3f (stock %.3f) -> scale %.3f%s", usedWidth, usedHeight,
             mean / 256.0, 0.546, scale / 65536.0, Untouched(scale));
}

void MenuGfx_MeasureGlow() {
  constexpr int StockPeak = 86;
  const MenuGraphic& g = MenuGraphics[MenuGfx_GlowMiddle];
  const RenderTexture* t = ImageOf(g);
  // Reset first, so an absent image or a dim one gives 1.0 whatever an earlier measurement left.
  GlowScale = ONE_FIXED;
  if (!t) {
    Log_Printf("MENU: glowy_middle absent -> glow scale 1.000 (untouched)");
    return;
  }
  int peak = 0;
  for (size_t i = 0; i < (size_t)t->Width * (size_t)t->Height; ++i)
    peak = std::max({peak, (int)t->Pixels[4 * i], (int)t->Pixels[4 * i + 1], (int)t->Pixels[4 * i + 2]});
  // The brightest colour channel decides; alpha is ignored. A peak of 172 gives 86 / 172 = 0.5,
  // while a peak of 86 or less keeps 1.0.
  if (peak > StockPeak) GlowScale = StockPeak * ONE_FIXED / peak;
  Log_Printf("MENU: glowy_middle %dx%d peak %d (stock %d) -> glow scale %.3f%s", t->Width, t->Height, peak, StockPeak,
             GlowScale / 65536.0, Untouched(GlowScale));
}

void MenuGfx_MeasureIntroFont() {
  std::fill(std::begin(IntroFontWidths), std::end(IntroFontWidths), 0);
  // The space has a fixed advance, as the scan below starts at '!' and an empty cell would give 2.
  IntroFontWidths[' '] = 5;
  const RenderTexture* t = ImageOf(IntroFont);
  if (!t) return;
  int glyphs = t->Height / IntroFontCellHeight;
  // The cells hold codes 32 to 31 + glyphs; the second limit keeps a taller image inside the
  // 256-entry table.
  for (int c = 33; c <= 31 + glyphs && c < 256; ++c) {
    int top = IntroFontCellHeight * (c - 32) + 1;
    // Columns are searched from the right for a non-zero blue byte, and 0 means none found yet.
    // Ink ending at column 20 gives an advance of 22; a blank cell gives 2.
    int rightmost = 0;
    for (int col = std::min(29, t->Width - 1); col >= 1 && !rightmost; --col)
      for (int row = top; row < top + 30 && row < t->Height; ++row)
        if (TexelAt(t, col, row)[2] != 0) {
          rightmost = col;
          break;
        }
    IntroFontWidths[c] = 2 + rightmost;
  }
}

void MenuGfx_MeasureLargeFont() {
  const RenderTexture* t = ImageOf(MenuGraphics[MenuGfx_LargeFont]);
  // Without the image FontWidthTable keeps the values it had.
  if (!t) return;
  auto columnHasInk = [t](int col, int top) {
    // Columns and rows outside the image count as empty, so a smaller image is not read past its
    // end.
    if (col >= t->Width) return false;
    for (int row = top; row < top + LargeGlyphSize && row < t->Height; ++row)
      if (TexelAt(t, col, row)[2] >= 128) return true;
    return false;
  };
  FontWidthTable[' '] = 3;
  for (int c = 33; c <= 254; ++c) {
    int left = (c % 16) * LargeCellSize;
    int top = (c / 16 - 2) * LargeCellSize + 1;
    // Starts at 17 and loses one for each empty column from the right. For 'A' the cell starts at
    // column 16; if its last ink is in column 26, columns 32 to 27 are empty and the width is 11.
    // A blank cell ends at 2.
    int width = 17;
    for (int col = left + 16; col >= left + 2 && !columnHasInk(col, top); --col) --width;
    FontWidthTable[c] = (signed char)width;
  }
}

// ---------------------------------------------------------------- drawing

int MenuGfx_GetGraphicHeight(int row) { return ValidRow(row) ? MenuGraphics[row].Height : 0; }

void MenuGfx_ClearScreen() {
  SurfaceLock s;
  if (!s.Ok()) return;
  // Cleared row by row, because the pitch may be larger than the visible width.
  for (int y = 0; y < s.Height(); ++y) std::fill(s.Row(y), s.Row(y) + s.Width(), 0);
}

void MenuGfx_CopyImage(const uint16_t* pixels, int width, int height) {
  SurfaceLock s;
  if (!s.Ok() || !pixels || width <= 0 || height <= 0) return;
  // The copy is cut to the surface's width, while the source still steps by its full width from
  // row to row.
  const int w = std::min(width, s.Width());
  for (int y = 0; y < std::min(height, s.Height()); ++y)
    std::copy(pixels + (size_t)y * width, pixels + (size_t)y * width + w, s.Row(y));
}

void MenuGfx_DrawGraphic(int row, int x, int y, Fixed brightness, int align) {
  // Brightness above 1.0 draws an opaque copy, black included; see AddOrCopy.
  DrawGraphic(row, x, y, AddOrCopy(brightness), align, AllRows);
}

void MenuGfx_DrawGraphicClipped(int row, int x, int y, Fixed brightness, int align, int firstRow, int lastRow) {
  DrawGraphic(row, x, y, AddOrCopy(brightness), align, RowBand{firstRow, lastRow});
}

void MenuGfx_DrawGraphicScaled(int row, int x, int y, Fixed brightness, int align) {
  // Brightness above 1.0 really brightens here: at 1.5 a channel of 100 becomes 150 and one of 200
  // stops at 255. The result replaces the surface, but black texels leave it as it was.
  DrawGraphic(row, x, y, BlitStyle{Blit_Replace, brightness, brightness, brightness}, align, AllRows);
}

void MenuGfx_DrawGlowBarMiddle(int x, int y, Fixed brightness, int width) {
  SurfaceLock s;
  // The brightness is used as given; GlowScale is applied in DrawIntroText, not here.
  DrawGlowMiddle(s, x, y, brightness, width, AllRows);
}

void MenuGfx_DrawGlowBarMiddleClipped(int x, int y, Fixed brightness, int width, int firstRow, int lastRow) {
  SurfaceLock s;
  DrawGlowMiddle(s, x, y, brightness, width, RowBand{firstRow, lastRow});
}

int MenuGfx_DrawIntroFontText(const char* text, int x, int y, Fixed brightness, int align) {
  return DrawIntroText(text, x, y, brightness, align, AllRows);
}

int MenuGfx_DrawIntroFontTextClipped(const char* text, int x, int y, Fixed brightness, int align, int firstRow,
                                     int lastRow) {
  // The band cuts the glow bar as well as the glyphs. The returned x is the same as without a
  // band.
  return DrawIntroText(text, x, y, brightness, align, RowBand{firstRow, lastRow});
}

int MenuGfx_IntroFontStringWidth(const char* text) {
  int width = 0;
  // A null text has width 0, and skipped characters add nothing, so the sum equals the pen's
  // movement when drawing.
  for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p) width += IntroAdvance(*p);
  return width;
}

int MenuGfx_LargeFontStringWidth(const char* text) {
  int width = 0;
  for (const unsigned char* p = (const unsigned char*)text; p && *p; ++p) width += LargeAdvance(*p);
  return width;
}

int MenuGfx_DrawLargeFontText(const char* text, int x, int y, Fixed brightness, Fixed red, Fixed green, Fixed blue) {
  // With null text the pen has not moved, so x itself is the answer.
  if (!text) return x;
  SurfaceLock s;
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    // Skips the same characters to which LargeAdvance gives no width, which keeps aligned text in
    // place.
    if (!IsLargeFontChar(*p)) continue;
    DrawLargeGlyph(s, *p, x, y, brightness, red, green, blue);
    x += FontWidthTable[*p];
  }
  return x;
}

int MenuGfx_DrawLargeFontTextAligned(const char* text, int x, int y, Fixed brightness, int align) {
  return MenuGfx_DrawLargeFontTextAlignedColoured(text, x, y, brightness, align, ONE_FIXED, ONE_FIXED, ONE_FIXED);
}

int MenuGfx_DrawLargeFontTextAlignedColoured(const char* text, int x, int y, Fixed brightness, int align, Fixed red,
                                             Fixed green, Fixed blue) {
  int left;
  if (!text || !AlignLeft(align, x, MenuGfx_LargeFontStringWidth(text), &left)) return 0;
  return MenuGfx_DrawLargeFontText(text, left, y, brightness, red, green, blue);
}

// ---------------------------------------------------------------- wrapped text

namespace {

// Characters the wrapped text draws and advances: ' ' to 'z'.
int WrapAdvance(unsigned c) { return c >= 32 && c <= 'z' ? FontWidthTable[c] : 0; }

// The range is half-open: the character at to is not counted.
int WrapWidth(const char* from, const char* to) {
  int width = 0;
  for (const char* p = from; p < to; ++p) width += WrapAdvance((unsigned char)*p);
  return width;
}

// One pass of the word placement, drawing when a surface is given.
class WrapPass {
 public:
  // A null surface gives a measuring pass, which moves the pen exactly as drawing would. The box
  // is held by reference and must outlive the pass.
  WrapPass(const MenuBox& box, int x, int y, const SurfaceLock* surface, Fixed brightness)
      : X(x), Y(y), Box(box), Surface(surface), Brightness(brightness) {}

  void Run(const char* text) {
    if (!LineFits(Y)) return;
    const char* p = text;
    while (*p) {
      // Each turn takes a run of spaces and the word after it, so the two can be placed or
      // separated together.
      const char* spaces = p;
      while (*p == ' ') ++p;
      const char* word = p;
      while (*p && *p != ' ') ++p;
      if (word == p) {  // trailing spaces
        // Trailing spaces move the pen only when they fit; they do not open a new line.
        if (X + WrapWidth(spaces, p) <= Box.x1) Put(spaces, p);
        return;
      }
      int wordWidth = WrapWidth(word, p);
      // With a box from 0 to 100, the pen at 80, spaces of 3 and a word of 30, the end would be
      // 113. The word fits a line by itself, so it moves to the next line and its leading spaces
      // are dropped.
      if (X + WrapWidth(spaces, word) + wordWidth <= Box.x1) {
        Put(spaces, p);
      } else if (wordWidth <= Box.x1 - Box.x0) {
        // On a line with nothing placed yet the word goes here without a new line, which avoids a
        // blank first line.
        if (LineUsed && !NewLine()) return;
        Put(word, p);
      } else if (!BreakWord(word, p)) {
        return;
      }
    }
  }

  // Public because the caller reads the final pen position after Run.
  int X, Y;

 private:
  bool LineFits(int top) const { return top + WrappedLineHeight <= Box.y1; }

  bool NewLine() {
    // Refuses before changing anything, so when the box is full X and Y still give the end of the
    // last line.
    if (!LineFits(Y + WrappedLineHeight)) return false;
    Y += WrappedLineHeight;
    // Back to the box's edge, not to the x the pass began with, so a centring indent affects the
    // first line alone.
    X = Box.x0;
    LineUsed = false;
    return true;
  }

  void PutChar(unsigned char c) {
    if (Surface && c >= 32 && c <= 'z') DrawLargeGlyph(*Surface, c, X, Y, Brightness, ONE_FIXED, ONE_FIXED, ONE_FIXED);
    // The pen moves whether or not anything is drawn; the measuring pass depends on it.
    X += WrapAdvance(c);
  }

  void Put(const char* from, const char* to) {
    for (const char* q = from; q < to; ++q) PutChar((unsigned char)*q);
    LineUsed = true;
  }

  // A word wider than the line, broken at the right edge; false when the
  // box is full.
  bool BreakWord(const char* from, const char* to) {
    // A word to be broken starts on a fresh line unless the current one is still empty.
    if (LineUsed && !NewLine()) return false;
    for (const char* q = from; q < to; ++q) {
      // At least one character per line, so a character wider than the box still moves on.
      if (LineUsed && X + WrapAdvance((unsigned char)*q) > Box.x1 && !NewLine()) return false;
      PutChar((unsigned char)*q);
      LineUsed = true;
    }
    return true;
  }

  const MenuBox& Box;
  const SurfaceLock* Surface;
  Fixed Brightness;
  bool LineUsed = false;
};

}  // namespace

void MenuGfx_DrawWrappedText(const char* text, const MenuBox* box, Fixed brightness, int* outX, int* outY) {
  if (!text || !box) return;
  // The first pass measures without a surface; its final X and Y then decide where the drawing
  // pass starts.
  WrapPass layout(*box, box->x0, box->y0, nullptr, brightness);
  layout.Run(text);
  int x = box->x0;
  // Text that stayed on one line is centred across the box: in a box 200 wide, text of 80 starts
  // 60 in. Text of several lines starts at the left edge.
  if (layout.Y == box->y0) x += (box->x1 - layout.X) / 2;
  // The space left below the last line is halved to centre the text vertically. Two lines in a box
  // 100 high leave 100 - 30 = 70, so the text starts 35 down.
  int down = box->y1 - (layout.Y + WrappedLineHeight);
  int y = box->y0 + (down > 0 ? down / 2 : 0);
  SurfaceLock s;
  WrapPass draw(*box, x, y, &s, brightness);
  draw.Run(text);
  if (outX) *outX = draw.X;
  if (outY) *outY = draw.Y;
}

// ---------------------------------------------------------------- tints

namespace {

// Both corners are inclusive. OR can set bits but not clear them, so 0x0010 tinted with 0xF800
// becomes 0xF810 and white stays white. A rectangle wholly off the surface ends up with its limits
// crossed and draws nothing.
void OrRect(const SurfaceLock& s, int x0, int y0, int x1, int y1, uint16_t colour) {
  if (!s.Ok()) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, s.Width() - 1);
  y1 = std::min(y1, s.Height() - 1);
  for (int y = y0; y <= y1; ++y) {
    uint16_t* row = s.Row(y);
    for (int x = x0; x <= x1; ++x) row[x] |= colour;
  }
}

}  // namespace

void MenuGfx_TintRect(int x0, int y0, int x1, int y1, int red, int green, int blue) {
  // Returns before the surface is locked; crossed y values simply give no rows in OrRect.
  if (x1 < x0) return;
  SurfaceLock s;
  OrRect(s, x0, y0, x1, y1, Rgb565_Pack(red, green, blue));
}

void MenuGfx_DrawPanelBackground(Fixed level) {
  SurfaceLock s;
  if (!s.Ok()) return;
  int v = (int)(((int64_t)level * 255) >> 16);
  uint16_t grey = Rgb565_Pack(v, v, v);
  int w = s.Width(), h = s.Height();
  // Four one-pixel lines make the frame. On a 640x480 surface they are rows 150 and 400 and
  // columns 10 and 630; the sides run from 151 to 399, between the two rows.
  OrRect(s, 10, h / 2 - 90, w - 10, h / 2 - 90, grey);
  OrRect(s, 10, h / 2 + 160, w - 10, h / 2 + 160, grey);
  OrRect(s, 10, h / 2 - 89, 10, h / 2 + 159, grey);
  OrRect(s, w - 10, h / 2 - 89, w - 10, h / 2 + 159, grey);
}

void MenuGfx_DimScreen(Fixed factor) {
  SurfaceLock s;
  // The top and bottom 60 rows are left alone, so a surface of 120 rows or fewer has nothing to
  // dim. At 480 high, rows 60 to 419 change.
  if (!s.Ok() || s.Height() <= 120) return;
  auto scale = [factor](int field, int most) {
    // Each field is scaled in its own 5- or 6-bit units: 31 at half becomes 15. The upper limit
    // keeps a factor above 1.0 from spilling into the neighbouring field.
    return (int)std::clamp<int64_t>(((int64_t)field * factor) >> 16, 0, most);
  };
  for (int y = 60; y <= s.Height() - 61; ++y) {
    uint16_t* row = s.Row(y);
    for (int x = 0; x < s.Width(); ++x) {
      uint16_t w = row[x];
      row[x] = (uint16_t)(scale(w >> 11, 31) << 11 | scale((w >> 5) & 63, 63) << 5 | scale(w & 31, 31));
    }
  }
}
