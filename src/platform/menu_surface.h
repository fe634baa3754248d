#pragma once
// The menus' software drawing: the menu graphics and the two bitmap fonts
// held in memory, and the primitives that draw them (and tints, outlines
// and dimming) into the 640x480 RGB 5-6-5 menu surface. Every primitive
// clips to all four edges of the surface and to the row band it is given.
#include <cstdint>

#include "win95/fixed.h"

struct RenderTexture;

// One menu graphic: a fixed file name and the image loaded for it.
struct MenuGraphic {
  const char* FileName;
  RenderTexture* Image;  // RGBA pixels in memory, no GL texture; null when not loaded
  void* Second;          // cleared when loaded
  int32_t Width;
  int32_t Height;
};
static_assert(sizeof(void*) != 8 || sizeof(MenuGraphic) == 32);

constexpr int MenuGraphicCount = 54;

// Rows the drawing code itself names.
enum {
  MenuGfx_Fractal = 0,
  MenuGfx_LargeFont = 1,
  MenuGfx_Title = 5,
  MenuGfx_SliderBar = 6,
  MenuGfx_Slider = 7,
  MenuGfx_Starfield = 8,
  MenuGfx_GlowLeft = 13,
  MenuGfx_GlowMiddle = 14,
  MenuGfx_GlowRight = 15,
  MenuGfx_FirstSplash = 48,  // rows 48..53 are loaded on demand
};

// Alignment of the aligned primitives.
enum { MenuAlign_Left = 0, MenuAlign_Right = 1, MenuAlign_Centre = 2 };

// Glyph cells of the intro font: 30 pixels wide, 33 rows, from the space on.
constexpr int IntroFontCellWidth = 30;
constexpr int IntroFontCellHeight = 33;

extern MenuGraphic MenuGraphics[MenuGraphicCount];
extern MenuGraphic IntroFont;
extern int32_t IntroFontWidths[256];
// 128 x 128 brightness factors (0..1.0), column x 128 + row.
extern Fixed CloudTable[128 * 128];
extern Fixed GlowScale;

// A plain RGB 5-6-5 pixel buffer: Pitch bytes from one row to the next.
struct MenuCanvas {
  uint16_t* Pixels;
  int Width;
  int Height;
  int Pitch;
};

// Draws into canvas instead of MenuSurface while it is set; null goes back
// to MenuSurface. The canvas is copied; its pixels must outlive the drawing.
void MenuGfx_SetCanvas(const MenuCanvas* canvas);

// ---- RGB 5-6-5 arithmetic ----
// The 8-bit channels of a surface word.
inline int Rgb565_Red(uint16_t w) { return (w >> 11) * 8; }
inline int Rgb565_Green(uint16_t w) { return (w >> 3) & 0xFC; }
inline int Rgb565_Blue(uint16_t w) { return (w & 0x1F) * 8; }
// Packs channels after clamping each to 0..255.
uint16_t Rgb565_Pack(int red, int green, int blue);

// ---- loading ----
void InitialiseMenuGfx();
// Loads rows 0..47 and the intro font, then calibrates the cloud table,
// the glow scale and both fonts' advances.
void LoadAllKezMenuGfx();
void MenuGfx_LoadGraphic(int row);
// Ends the program (status 1) when the font is not 30 wide in cells of 33 rows.
void MenuGfx_LoadIntroFont();
void ReleaseAllKezMenuGfx();

// The calibration steps of LoadAllKezMenuGfx, from what is loaded.
void MenuGfx_BuildCloudTable();
void MenuGfx_MeasureGlow();
void MenuGfx_MeasureIntroFont();
void MenuGfx_MeasureLargeFont();

// ---- drawing ----
int MenuGfx_GetGraphicHeight(int row);
void MenuGfx_ClearScreen();
// Copies a width x height RGB 5-6-5 image (rows of width pixels) to the
// top left of the surface, as far as it reaches.
void MenuGfx_CopyImage(const uint16_t* pixels, int width, int height);
void MenuGfx_DrawGraphic(int row, int x, int y, Fixed brightness, int align);
void MenuGfx_DrawGraphicClipped(int row, int x, int y, Fixed brightness, int align, int firstRow, int lastRow);
void MenuGfx_DrawGraphicScaled(int row, int x, int y, Fixed brightness, int align);
void MenuGfx_DrawGlowBarMiddle(int x, int y, Fixed brightness, int width);
void MenuGfx_DrawGlowBarMiddleClipped(int x, int y, Fixed brightness, int width, int firstRow, int lastRow);

// Intro-font text with its glow bar and shimmer; answers the x after the text.
int MenuGfx_DrawIntroFontText(const char* text, int x, int y, Fixed brightness, int align);
int MenuGfx_DrawIntroFontTextClipped(const char* text, int x, int y, Fixed brightness, int align, int firstRow,
                                     int lastRow);
int MenuGfx_IntroFontStringWidth(const char* text);
int MenuGfx_LargeFontStringWidth(const char* text);

// Large-font text; answers the x after the text (0 for an unknown alignment).
int MenuGfx_DrawLargeFontText(const char* text, int x, int y, Fixed brightness, Fixed red, Fixed green, Fixed blue);
int MenuGfx_DrawLargeFontTextAligned(const char* text, int x, int y, Fixed brightness, int align);
int MenuGfx_DrawLargeFontTextAlignedColoured(const char* text, int x, int y, Fixed brightness, int align, Fixed red,
                                             Fixed green, Fixed blue);

struct MenuBox {
  int x0, y0, x1, y1;
};
// Word-wrapped large-font text in a box, lines 15 pixels apart; the final
// pen x and the top of the last line go to the out values when given.
void MenuGfx_DrawWrappedText(const char* text, const MenuBox* box, Fixed brightness, int* outX, int* outY);

void MenuGfx_TintRect(int x0, int y0, int x1, int y1, int red, int green, int blue);
void MenuGfx_DrawPanelBackground(Fixed level);
void MenuGfx_DimScreen(Fixed factor);
