/*
 * Turns HUD text, menu pieces, flat rectangles, screen-wide effects and the gamma ramp into
 * vertices of the shared render batch. Text and menu pieces become textured quads through
 * Render_ImageQuad, whose corners, like those of rectangles and the ramp, pass through
 * HudScreenScale into clip space; screen-wide effects write clip coordinates directly and ignore
 * that scale. Each primitive first calls DrawTriangles_T2F_C4UB_V4F, which may flush the batch,
 * then takes the write position, fills the vertices and last raises the counts. Changes of GL
 * state made outside that call need a flush before them, or waiting geometry would be drawn under
 * the new state.
 */
#include "platform/render_2d.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/shapelist.h"
#include "kez/gameflow.h"
#include "kez/hud.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "kez/win95/loadingbar.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/indexed_font.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

// At scale 1.0 the centre cancels out, so its value matters only once another scale is set.
HudScreenScaleState HudScreenScale = {1.0f, 0.0f, 0.0f};
int32_t ImageQuadSmooth;
// Level 128 is neutral: BuildBrightnessTable then gives exponent 1 and maps each entry to itself.
int BrightnessLevel = 128;
uint8_t BrightnessTable[256];

// ImageQuadSmooth as it was at the previous image quad: the quad after the
// last smooth one goes back to nearest filtering.
static int32_t PreviousImageQuadSmooth;
// The level the brightness table was built for (none yet).
static int BrightnessTableLevel = INT_MIN;

// ---------------------------------------------------------------- helpers

RenderTexture* LevelImageTexture(int image) {
  // An index must lie below both the level's count and the array's limit. A null result is a
  // normal outcome that the drawing functions here pass on as "no texture".
  if (image < 0 || image >= NumLevelImages || image >= MaxLevelImages) return nullptr;
  const LevelImageRecord* record = LevelImages[image];
  return record ? record->Texture : nullptr;
}

// A screen point through the display scale into clip space.
static void ScreenToClip(float px, float py, float* x, float* y) {
  // A centre of zero, as before the screen has a size, is replaced by 1 so that the divisions
  // below stay finite. With centre 320 and scale 1.0, x 0 becomes -1, 320 becomes 0 and 640
  // becomes 1; y is negated because screen rows count downward and clip space upward.
  const float cx = ScreenGeometry.CentreX > 0 ? (float)ScreenGeometry.CentreX : 1.0f;
  const float cy = ScreenGeometry.CentreY > 0 ? (float)ScreenGeometry.CentreY : 1.0f;
  const HudScreenScaleState& s = HudScreenScale;
  *x = ((px - s.CentreX) * s.Scale + s.CentreX - cx) / cx;
  *y = -((py - s.CentreY) * s.Scale + s.CentreY - cy) / cy;
}

// Unpacks 0xAARRGGBB into bytes in the order red, green, blue, alpha: 0x80FF0000 becomes 255, 0,
// 0, 128.
static void SetColour(BatchVertex& v, uint32_t argb) {
  v.Colour[0] = (uint8_t)(argb >> 16);
  v.Colour[1] = (uint8_t)(argb >> 8);
  v.Colour[2] = (uint8_t)argb;
  v.Colour[3] = (uint8_t)(argb >> 24);
  for (uint8_t& s : v.Specular) s = 0;
}

static void Put2DVertex(BatchVertex& v, float px, float py, float u, float tv, uint32_t argb) {
  ScreenToClip(px, py, &v.x, &v.y);
  // With w at 1, z -1 is the near plane.
  v.z = -1.0f;
  v.w = 1.0f;
  v.u = u;
  v.v = tv;
  SetColour(v, argb);
}

// Each channel is cut to its low byte, so 256 would turn into 0; values that may leave 0..255 have
// to go through ClampByte first.
static uint32_t Argb(int red, int green, int blue, int alpha) {
  return (uint32_t)(uint8_t)alpha << 24 | (uint32_t)(uint8_t)red << 16 | (uint32_t)(uint8_t)green << 8 |
         (uint32_t)(uint8_t)blue;
}

// Takes 64 bits so that a Fixed product is limited before it is narrowed to int.
static int ClampByte(int64_t value) { return value < 0 ? 0 : value > 255 ? 255 : (int)value; }

// The alpha byte of a Fixed opacity: 255 from 1.0 up.
static int AlphaByte(int alpha) { return alpha >= ONE_FIXED ? 255 : alpha <= 0 ? 0 : alpha >> 8; }

static uint32_t WhiteWithAlpha(int alpha) { return (uint32_t)AlphaByte(alpha) << 24 | 0xFFFFFF; }

// The quad of a screen rectangle showing a texel rectangle.
static ScreenQuad RectQuad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
  // Corners run top-left, top-right, bottom-right, bottom-left, with texels in the same order.
  return ScreenQuad{{{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}}};
}

static int HudTextWidth(const char* text) {
  int width = 0;
  // Read as unsigned, so that characters above 127 index the width table forward and not with a
  // negative number. The text must not be null; callers check that.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) width += FontWidthTable[*p];
  return width;
}

// The texel column and row of a character's font cell.
static int GlyphColumn(unsigned char c) { return (c & 15) * 16; }
// Sixteen cells of 16 texels make a row, and the first row begins at the space. Clearing the low
// four bits gives the row number times 16 in one step: 'A' (65) has column 16 and row 33 & ~15 =
// 32.
static int GlyphRow(unsigned char c) { return (c - 32) & ~15; }

// ------------------------------------------------------ quads, rectangles

void Render_ImageQuad(int image, const ScreenQuad& quad, uint32_t colour) {
  int filter = KEEP_FILTER;
  if (Render_GetImageScale(image) != ONE_FIXED || ImageQuadSmooth)
    filter = FILTER_CONFIGURED;
  else if (PreviousImageQuadSmooth)
    filter = FILTER_NEAREST;
  // Stored only after the filter is chosen, since the choice compares this quad with the one
  // before it.
  PreviousImageQuadSmooth = ImageQuadSmooth;

  RenderTexture* texture = LevelImageTexture(image);
  DrawTriangles_T2F_C4UB_V4F(4, 0, 0, 1, texture, TRANSLUCENCY_ADDITIVE, filter);
  // The scales turn texel positions into texture coordinates; without a texture they are 0 and
  // every corner gets coordinate 0.
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  BatchVertex* v = Render_VertexWritePosition();
  for (int i = 0; i < 4; i++) {
    const ScreenQuadCorner& c = quad.Corners[i];
    Put2DVertex(v[i], (float)c.x, (float)c.y, (float)c.u * us, (float)c.v * vs, colour);
  }
  RenderBatch.VertexCount += 4;
}

// The alpha here is a byte from 0 to 255, not a Fixed opacity as in the menu functions. The far
// edges are drawn one pixel in: y0 10 and y1 20 give edges at 10 and 19. A height of zero or less
// draws nothing.
void Render_TranslucentRect(int x0, int y0, int x1, int y1, int red, int green, int blue, int alpha) {
  if (y0 >= y1) return;
  DrawTriangles_T2F_C4UB_V4F(4, 0, 0, 1, nullptr, TRANSLUCENCY_ADDITIVE, KEEP_FILTER);
  const uint32_t colour = Argb(red, green, blue, alpha);
  const float left = (float)x0, top = (float)y0, right = (float)x1 - 1.0f, bottom = (float)y1 - 1.0f;
  BatchVertex* v = Render_VertexWritePosition();
  Put2DVertex(v[0], left, top, 0, 0, colour);
  Put2DVertex(v[1], right, top, 0, 0, colour);
  Put2DVertex(v[2], right, bottom, 0, 0, colour);
  Put2DVertex(v[3], left, bottom, 0, 0, colour);
  RenderBatch.VertexCount += 4;
}

void Render_MenuRect(int x0, int y0, int x1, int y1, int red, int green, int blue) {
  Render_TranslucentRect(x0, y0, x1, y1, red, green, blue, 255);
}

void ScreenRect::FillTranslucent(const ScreenRect& rect, int red, int green, int blue, int alpha) {
  Render_TranslucentRect(rect.x0, rect.y0, rect.x1, rect.y1, red, green, blue, alpha);
}

// The scale is applied as each vertex is written, so quads already in the batch keep the old one
// and later 2D vertices use the new one until it is set again.
void Render_SetScreenScale(float scale, float centreX, float centreY) { HudScreenScale = {scale, centreX, centreY}; }

void Render_BeginAdditiveHUD() {
  // Geometry still waiting must be drawn before the mode and depth test change. CurrentMode is
  // then set by hand, because SetTranslucencyMode is called here directly and the batch's record
  // must agree with it.
  Render_FlushBatch();
  SetTranslucencyMode(TRANSLUCENCY_ADDITIVE);
  RenderBatch.CurrentMode = TRANSLUCENCY_ADDITIVE;
  GL.glDepthFunc(GL_LEQUAL);
}

// ------------------------------------------------------------- HUD text

void Render_HUDFontGlyph(unsigned char c, int x, int y, uint32_t colour) {
  const int u = GlyphColumn(c), v = GlyphRow(c);
  // The cell is drawn with its border: 17 texels over 17 pixels, so the size stays one to one, and
  // the cell's first texel lands at x - 1, y - 1.
  Render_ImageQuad(HudFontImage, RectQuad(x - 1, y - 1, x + 16, y + 16, u, v, u + 17, v + 17), colour);
}

void Render_HUDString(const char* text, int x, int y, uint32_t colour) {
  if (!text) return;
  // Set once for the whole string, because Render_ImageQuad passes KEEP_FILTER for an unscaled
  // image while smoothing is off.
  GL_SetFilterMode(FILTER_CONFIGURED);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    Render_HUDFontGlyph(*p, x, y, colour);
    x += FontWidthTable[*p];
  }
}

void Render_HUDTextLeft(const char* text, int x, int y, uint32_t colour) { Render_HUDString(text, x, y, colour); }

void Render_HUDTextCentred(const char* text, int x, int y, uint32_t colour) {
  if (!text) return;
  Render_HUDString(text, x - HudTextWidth(text) / 2, y, colour);
}

// The text reads upward: each character's advance is taken from y, so y is the lower end of the
// string.
void Render_HUDTextVertical(const char* text, int x, int y, uint32_t colour) {
  if (!text) return;
  GL_SetFilterMode(FILTER_NEAREST);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const int u = GlyphColumn(*p), v = GlyphRow(*p);
    // A quarter turn: the glyph's top edge lies along the left of the column.
    const ScreenQuad quad{{{x - 8, y, u, v}, {x - 8, y - 16, u + 16, v}, {x + 9, y - 16, u + 16, v + 17},
                           {x + 9, y, u, v + 17}}};
    Render_ImageQuad(HudFontImage, quad, colour);
    y -= FontWidthTable[*p];
  }
}

void Render_HUDStringCentredScaled(const char* text, int x, int y, uint32_t colour) {
  if (!text) return;
  const Fixed s = HudTextScale;
  GL_SetFilterMode(FILTER_CONFIGURED);
  // The product is taken in 64 bits before the shift. A width of 100 at scale 1.5 becomes 150, and
  // the text starts 75 pixels left of x.
  x -= (int)(((int64_t)s * HudTextWidth(text)) >> 16) / 2;
  // The border and cell size follow the scale: 1.0 gives 1 and 16, the same as
  // Render_HUDFontGlyph, and 1.5 gives 1 and 24. Below 1.0 the margin is 0.
  const int margin = s >> 16, size = s >> 12;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const int u = GlyphColumn(*p), v = GlyphRow(*p);
    Render_ImageQuad(HudFontImage, RectQuad(x - margin, y - margin, x + size, y + size, u, v, u + 17, v + 17),
                     colour);
    x += (int)(((int64_t)s * FontWidthTable[*p]) >> 16);
  }
}

void Render_HUDStringClippedTop(const char* text, int x, int y, uint32_t colour) {
  if (!text) return;
  GL_SetFilterMode(FILTER_CONFIGURED);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // cellTop lies 32 above GlyphRow's result, which the texel offsets below make up for. For 'A'
    // at y -5 it is 64: texel rows 38 to 49 fill screen rows 0 to 11, still one to one. The sums
    // fit y from -16, where nothing of the glyph is left, to 1, where the whole cell shows.
    const int u = GlyphColumn(*p), cellTop = (*p >> 4) * 16;
    // Texel rows as far down the cell as the screen rows above 0 cut off.
    Render_ImageQuad(HudFontImage, RectQuad(x - 1, 0, x + 16, y + 16, u, cellTop - 31 - y, u + 17, cellTop - 15),
                     colour);
    x += FontWidthTable[*p];
  }
}

// Shows exactly three digits, filled from the right with the lowest first: 47 reads 047, and 1234
// reads 234.
void Render_HUDDigits3(int value, int x, int y, uint32_t colour) {
  GL_SetFilterMode(FILTER_NEAREST);
  const Fixed s = HudTextScale;
  const int w = (int)(((int64_t)s * 14) >> 16), h = (int)(((int64_t)s * 22) >> 16);
  // The group is centred on x, ignoring the one-pixel gaps. With x 100 and a digit width of 14,
  // right is 121 and the digits cover 106 to 120, 91 to 105 and 76 to 90.
  const int right = x + (3 * w) / 2;
  const bool marine = Kez.PlayerSpecies == 0;
  // No cell shows a sign: below zero reads as zero, so every digit is 0..9.
  int rest = value < 0 ? 0 : value;
  for (int k = 0; k < 3; k++, rest /= 10) {
    const int n = rest % 10;
    // The sheet holds eight digits to a row, 16 texels apart after a border of one, with 8 and 9
    // on the row below: 9 has u 17 and v 105 or 25.
    const int u = (n % 8) * 16 + 1;
    const int v = marine ? (n < 8 ? 81 : 105) : (n < 8 ? 1 : 25);
    const int x0 = right - (k + 1) * w - (k + 1), x1 = right - k * w - (k + 1);
    Render_ImageQuad(HudSheetImage, RectQuad(x0, y, x1, y + h, u, v, u + 14, v + 22), colour);
  }
}

// Where menu text of the format starts; an unknown format ends the program.
static int SmallMenuTextStart(const char* text, int x, int format, const char* message) {
  const int width = text ? HudTextWidth(text) : 0;
  // Format 0 starts at x, 1 ends at x and 2 is centred on it: for a width of 50 and x 320 the
  // start is 320, 270 or 295. Null text counts as width 0.
  switch (format) {
    case 0:
      return x;
    case 1:
      return x - width;
    case 2:
      return x - width / 2;
    default:
      std::fputs(message, stderr);
      std::exit(1);
  }
}

int Hardware_RenderSmallMenuText(const char* text, int x, int y, int alpha, int format) {
  x = SmallMenuTextStart(text, x, format, "Hardware_RenderSmallMenuText: UNKNOWN TEXT FORMAT\n");
  Render_HUDString(text, x, y, WhiteWithAlpha(alpha));
  // The caller gets the x where the text really starts, after alignment.
  return x;
}

int Hardware_RenderSmallMenuText_Coloured(const char* text, int x, int y, int alpha, int format, Fixed red,
                                          Fixed green, Fixed blue) {
  x = SmallMenuTextStart(text, x, format, "Hardware_RenderSmallMenuText_Coloured: UNKNOWN TEXT FORMAT\n");
  // Factors above 1.0 stop at full: they must not spill into the next channel.
  const uint32_t colour = Argb(ClampByte(((int64_t)red * 255) >> 16), ClampByte(((int64_t)green * 255) >> 16),
                               ClampByte(((int64_t)blue * 255) >> 16), AlphaByte(alpha));
  Render_HUDString(text, x, y, colour);
  return x;
}

// ----------------------------------------------------------- menu pieces

void Render_MenuFrame(int x, int y, int w, int h, int alpha) {
  GL_SetFilterMode(FILTER_NEAREST);
  const uint32_t colour = WhiteWithAlpha(alpha);
  // Corners are 6 by 6 pixels and unscaled. The edges between them use texel ranges of zero width
  // or height, so one line of texels is stretched to any length. Width and height need to be at
  // least 12, or the edges would run backward.
  const ScreenQuad pieces[8] = {
      RectQuad(x, y, x + 6, y + 6, 1, 238, 7, 244),                       // top-left
      RectQuad(x + 6, y, x + w - 6, y + 6, 9, 238, 9, 244),               // top
      RectQuad(x + w - 6, y, x + w, y + 6, 11, 238, 17, 244),             // top-right
      RectQuad(x + w - 6, y + 6, x + w, y + h - 6, 1, 246, 7, 246),       // right
      RectQuad(x, y + 6, x + 6, y + h - 6, 1, 246, 7, 246),               // left
      RectQuad(x, y + h - 6, x + 6, y + h, 1, 248, 7, 254),               // bottom-left
      RectQuad(x + 6, y + h - 6, x + w - 6, y + h, 9, 238, 9, 244),       // bottom
      RectQuad(x + w - 6, y + h - 6, x + w, y + h, 11, 248, 17, 254),     // bottom-right
  };
  for (const ScreenQuad& piece : pieces) Render_ImageQuad(HudFontImage, piece, colour);
}

void Render_MenuPanelFrame(int alpha) {
  // On a 640 by 480 screen this is a frame at 10, 150 that is 620 wide and 250 high.
  Render_MenuFrame(10, ScreenGeometry.Height / 2 - 90, ScreenGeometry.Width - 20, 250, alpha);
}

void Render_MenuSliderBar(int x, int y, int alpha) {
  GL_SetFilterMode(FILTER_NEAREST);
  const uint32_t colour = WhiteWithAlpha(alpha);
  // The bar is always 217 by 11 pixels; both lines stretch the single texel position 5, 77 across
  // the 213 pixels between the caps.
  const ScreenQuad pieces[4] = {
      RectQuad(x, y, x + 2, y + 11, 1, 68, 3, 79),              // left cap
      RectQuad(x + 215, y, x + 217, y + 11, 7, 68, 9, 79),      // right cap
      RectQuad(x + 2, y, x + 215, y + 2, 5, 77, 5, 77),         // top line
      RectQuad(x + 2, y + 9, x + 215, y + 11, 5, 77, 5, 77),    // bottom line
  };
  for (const ScreenQuad& piece : pieces) Render_ImageQuad(HudSheetImage, piece, colour);
}

void Render_MenuSliderKnob(int x, int y, int alpha) {
  GL_SetFilterMode(FILTER_NEAREST);
  Render_ImageQuad(HudSheetImage, RectQuad(x, y, x + 9, y + 5, 11, 74, 20, 79), WhiteWithAlpha(alpha));
}

// -------------------------------------------------- full-screen effects

// Texture coordinates of the corners (-1, -1), (1, -1), (1, 1), (-1, 1).
struct CornerUV {
  float uv[4][2];
};

// Corners are given in clip space, so the quad covers the screen at any resolution and HUD scale.
// A null texture leaves the plain colour and the current filter.
static void FullScreenQuad(RenderTexture* texture, int mode, uint32_t colour, const CornerUV& corners, float z) {
  static const float clip[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  DrawTriangles_T2F_C4UB_V4F(4, 0, 0, 1, texture, mode, texture ? FILTER_CONFIGURED : KEEP_FILTER);
  BatchVertex* v = Render_VertexWritePosition();
  for (int i = 0; i < 4; i++) {
    v[i].x = clip[i][0];
    v[i].y = clip[i][1];
    v[i].z = z;
    v[i].w = 1.0f;
    v[i].u = corners.uv[i][0];
    v[i].v = corners.uv[i][1];
    SetColour(v[i], colour);
  }
  RenderBatch.VertexCount += 4;
}

// A quad in front of everything: the depth test is off for it alone.
static void FullScreenQuadOnTop(RenderTexture* texture, int mode, uint32_t colour, const CornerUV& corners) {
  // The first flush draws waiting geometry under the old depth test; the second draws this quad
  // before the test is put back. Without either, the batch would mix the two states.
  Render_FlushBatch();
  GL.glDepthFunc(GL_ALWAYS);
  // z 1.0 is the far plane, which still passes because the test is GL_ALWAYS.
  FullScreenQuad(texture, mode, colour, corners, 1.0f);
  Render_FlushBatch();
  GL.glDepthFunc(GL_LEQUAL);
}

// A square of half-size 1/16 around (cu, cv), turned by the angle.
static CornerUV TurnedSquare(float cu, float cv, int angle) {
  static const int corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // The tables hold 4096 steps a turn in 16.16 fixed point, so the first division gives -1 to 1
  // and the second the half-size. The mask wraps any angle, negative ones included.
  const float c = (float)CosineTable[angle & 4095] / 65536.0f / 16.0f;
  const float s = (float)SineTable[angle & 4095] / 65536.0f / 16.0f;
  CornerUV t;
  for (int i = 0; i < 4; i++) {
    const float x = (float)corner[i][0], y = (float)corner[i][1];
    t.uv[i][0] = cu + x * c - y * s;
    t.uv[i][1] = cv + x * s + y * c;
  }
  return t;
}

// One full turn takes 4096 * 8 = 32768 time units.
static int FirstTurn() { return (ElapsedTimeUnits / 8) & 4095; }
// Counts down as time goes on, so a layer using it turns against one using FirstTurn. At 8000
// units it is -200, which the mask wraps to 3896.
static int SecondTurn() { return (800 - ElapsedTimeUnits / 8) & 4095; }

// The whole texture from a random offset: top-left (r1, r2).
static CornerUV RandomWindow() {
  // Offsets go in steps of 1/256 from 0 to 255/256. Coordinates therefore run past 1 and rely on
  // the texture repeating.
  const float r1 = (float)(Random_Next() & 255) / 256.0f;
  const float r2 = (float)(Random_Next() & 255) / 256.0f;
  return CornerUV{{{r1, r2 + 1}, {r1 + 1, r2 + 1}, {r1 + 1, r2}, {r1, r2}}};
}

static const CornerUV NoTexture = {};

void Render_ScreenOverlay(Fixed fade, uint32_t colour) {
  int alpha = (int)(colour >> 24);
  // From 1.0 up the colour keeps its own alpha; below, the missing fade is added to it. A fade of
  // 0.5 adds 255 - 128 = 127, so alpha 64 becomes 191, and a fade of 0 covers the screen fully.
  if (fade < ONE_FIXED) {
    const int raise = 255 - fade / 256;
    if (raise > 0) alpha += raise;
  }
  // More fade never makes the screen less covered.
  if (alpha > 255) alpha = 255;
  FullScreenQuad(nullptr, TRANSLUCENCY_ALPHA_BLEND, (colour & 0xFFFFFF) | (uint32_t)alpha << 24, NoTexture, -1.0f);
}

// The alpha byte is left zero for the caller to fill in.
static uint32_t SpeciesColour() {
  switch (Kez.PlayerSpecies) {
    case 1:
      return 0x00FF00;
    case 2:
      return 0xFFFF00;
    default:
      return 0xFF0000;
  }
}

void Render_ColourFlashOverlay(int strength) {
  RenderTexture* texture = LevelImageTexture(ParticleFxImage);
  const uint32_t alpha = (uint32_t)ClampByte(strength) << 24, species = SpeciesColour();
  // The first layer darkens with the complement of the species colour, the second adds the colour
  // itself, turning the other way. The mask keeps the inverted top byte out of the alpha. A turned
  // corner reaches about 0.088 from the centre, so the square stays within u 0.75 to 1.0 and v
  // 0.25 to 0.5 at any angle.
  FullScreenQuad(texture, TRANSLUCENCY_DARKEN, alpha | (~species & 0xFFFFFF), TurnedSquare(0.875f, 0.375f, FirstTurn()),
                 -1.0f);
  FullScreenQuad(texture, TRANSLUCENCY_ADDITIVE, alpha | species, TurnedSquare(0.875f, 0.375f, SecondTurn()), -1.0f);
}

void Render_InvertMultiplyOverlay() {
  RenderTexture* texture = LevelImageTexture(ParticleFxImage);
  // Uses the same two opposite turns as the colour flash, but around another part of the image.
  FullScreenQuad(texture, TRANSLUCENCY_INVERT, 0xFFFFFFFF, TurnedSquare(0.375f, 0.375f, FirstTurn()), -1.0f);
  FullScreenQuad(texture, TRANSLUCENCY_MULTIPLY, 0xFFFFFFFF, TurnedSquare(0.375f, 0.375f, SecondTurn()), -1.0f);
}

void Render_NoiseOverlay() {
  // The alpha is fixed at 128; the top byte of VisionOverlayColour is dropped.
  FullScreenQuad(LevelImageTexture(BurnImage), TRANSLUCENCY_ADDITIVE, 0x80000000 | (VisionOverlayColour & 0xFFFFFF),
                 RandomWindow(), -1.0f);
}

void Render_StaticOverlay(int alpha) {
  FullScreenQuadOnTop(LevelImageTexture(StaticImage), TRANSLUCENCY_ADDITIVE,
                      (uint32_t)ClampByte(alpha) << 24 | 0xFFFFFF, RandomWindow());
}

void Render_PulseOverlay(float amount) {
  // An amount of 0 gives alpha 64 and the full u range 0 to 1; an amount of 1 gives alpha 128 and
  // only 0.4 to 0.6, which magnifies the middle of the texture.
  const float a = amount * 64.0f + 64.0f;
  const int alpha = a >= 255.0f ? 255 : a > 0.0f ? (int)a : 0;
  const float b = (1.0f - 0.8f * amount) * 128.0f;
  const float top = (128.0f - b) / 256.0f, bottom = (128.0f + b) / 256.0f;
  // u changes only down the screen and v is constant, so each screen row has a single colour.
  FullScreenQuadOnTop(LevelImageTexture(VorrNumbersImage), TRANSLUCENCY_ALPHA_BLEND, (uint32_t)alpha << 24 | 0xFFFFFF,
                      CornerUV{{{bottom, 1}, {bottom, 1}, {top, 1}, {top, 1}}});
}

void Render_InvertScreen() { FullScreenQuadOnTop(nullptr, TRANSLUCENCY_INVERT, 0xFFFFFFFF, NoTexture); }

// ------------------------------------------------------------ brightness

static void BuildBrightnessTable(int level) {
  // Levels above 128 give an exponent below 1 and brighten, levels below 128 darken: 224 gives 0.5
  // and 32 gives 2.
  const double p = std::pow(2.0, (128.0 - (double)level) / 96.0);
  for (int i = 0; i < 256; i++) {
    const double b = i / 255.0;
    // The change is weighted by (1 - b) squared, so it fades out toward white, and both 0 and 255
    // stay fixed. At level 224, entry 64 becomes 100. Adding 0.5 makes the later cut to a byte
    // round to nearest.
    double e = ((std::pow(b, p) - b) * (1.0 - b) * (1.0 - b) + b) * 255.0 + 0.5;
    e = e < 0.0 ? 0.0 : e > 255.0 ? 255.0 : e;
    BrightnessTable[i] = (uint8_t)e;
  }
  BrightnessTableLevel = level;
}

void SetGammaLevel(int level) {
  BrightnessLevel = level;
  BuildBrightnessTable(level);
}

void UpdateGammaTable() {
  // Catches a BrightnessLevel that was stored without SetGammaLevel, and builds the first table,
  // since no table's level is INT_MIN at the start.
  if (BrightnessLevel != BrightnessTableLevel) BuildBrightnessTable(BrightnessLevel);
}

void Render_GammaRamp(int top, int bottom, Fixed red, Fixed green, Fixed blue) {
  // 256 vertical vertex pairs enclose 255 strips of two triangles each, 510 in all.
  constexpr int Pairs = 256, Triangles = 2 * (Pairs - 1);
  // The batch flushes first when the ramp would not fit.
  DrawTriangles_T2F_C4UB_V4F(2 * Pairs, 0, Triangles, 1, nullptr, TRANSLUCENCY_OPAQUE, KEEP_FILTER);
  // Read only after the call above, because a flush there would change the count that the triangle
  // indices are based on.
  const int base = RenderBatch.VertexCount;
  BatchVertex* v = Render_VertexWritePosition();
  for (int i = 0; i < Pairs; i++) {
    const int t = BrightnessTable[i];
    const uint32_t colour = Argb(ClampByte(((int64_t)red * t) >> 16), ClampByte(((int64_t)green * t) >> 16),
                                 ClampByte(((int64_t)blue * t) >> 16), 255);
    // Dividing by 255 puts the last pair exactly on the right edge; on a 640 pixel screen, pair 1
    // is at 2 and pair 255 at 640.
    const float x = (float)((int64_t)i * ScreenGeometry.Width / 255);
    Put2DVertex(v[2 * i], x, (float)top, 0, 0, colour);
    Put2DVertex(v[2 * i + 1], x, (float)bottom, 0, 0, colour);
  }
  uint16_t(*tri)[3] = &RenderBatch.Triangles[RenderBatch.TriangleCount];
  for (int i = 0; i < Pairs - 1; i++) {
    // Indices count from the start of the batch, not of the ramp. With base 0, the first strip is
    // the triangles 0, 1, 2 and 1, 2, 3.
    const int a = base + 2 * i;
    tri[2 * i][0] = (uint16_t)a;
    tri[2 * i][1] = (uint16_t)(a + 1);
    tri[2 * i][2] = (uint16_t)(a + 2);
    tri[2 * i + 1][0] = (uint16_t)(a + 1);
    tri[2 * i + 1][1] = (uint16_t)(a + 2);
    tri[2 * i + 1][2] = (uint16_t)(a + 3);
  }
  // Raised only now, since the triangle write position above is taken from the old count.
  RenderBatch.TriangleCount += Triangles;
  RenderBatch.VertexCount += 2 * Pairs;
}
