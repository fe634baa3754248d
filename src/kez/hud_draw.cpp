/*
 * Turns health percentages, ammunition counts and tracker readings into textured screen quads, and
 * loads the images they are cut from. The init functions must run first: they fill the image
 * handles, and the marine loader also sets TrackerLayout and HudScale for the drawing code. Cells
 * given in design pixels go through DrawHUDSprite, while the tracker disc and the Ozrak's bars
 * build their own quads. DrawMotionTracker refreshes the centre held in TrackerLayout and blips
 * are placed around it, so the tracker belongs before its blips in a frame.
 */
#include "kez/hud_draw.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "frontend/texts.h"
#include "kez/gameflow.h"
#include "kez/hud.h"
#include "kez/tracker.h"
#include "kez/win95/imageload.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/loadingbar.h"
#include "platform/mainloop.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/trig_tables.h"

int32_t MarineHudImage = -1;
int32_t ParticleFxImage = -1;
int32_t HudSheetImage = -1;
int32_t StaticImage = -1;
int32_t BurnImage = -1;
int32_t VorrNumbersImage = -1;
int32_t CloudyImage = -1;
int32_t TongueImage = -1;
int32_t LevelWaterImage = -1;
int32_t LevelWaterImage2 = -1;
TrackerLayoutState TrackerLayout;

namespace {

constexpr uint32_t White = 0xffffffff;
// Disc, sweep, panel and digits of the tracker: white at opacity 64.
constexpr uint32_t TrackerColour = 0x40ffffff;
constexpr uint32_t MarineCounterColour = 0xff5fb327;
constexpr uint32_t AmmoCounterColour = 0xffff0000;
constexpr uint32_t OzrakBarColour = 0xffff3f00;

// The product is formed in 64 bits so it cannot overflow before the shift. Results round down,
// also below zero: 13 times 1.5 gives 19 and -1 times 0.5 gives -1, whereas the divisions by 65536
// elsewhere round towards zero.
int32_t Mul(int64_t a, int64_t b) { return (int32_t)((a * b) >> 16); }

bool VideoModeReady() { return VideoModeType != 0; }

// A level image from the graphics folder, registered at its design width.
int32_t LoadHudImage(const char* name, int flags, int designWidth) {
  const int32_t image = load_image_to_table(name, flags);
  if (designWidth > 0) Render_SetImageScale(image, designWidth);
  return image;
}

void DrawTrackerDigit(int digit, bool large, int x, int y, Fixed scale) {
  // Digits stand in a column with one pixel between cells: large digit 9 starts at row 25 * 9 + 1
  // = 226 and ends at 250.
  const int u = large ? 241 : 232, w = large ? 14 : 8, h = large ? 24 : 12;
  DrawHUDSprite({MarineHudImage, x, y, u, (h + 1) * digit + 1, w, h, scale, TrackerColour});
}

// One of the Ozrak's health bars of length l across a screen w x h.
void DrawOzrakBar(int l, int w, int h, uint32_t colour) {
  // The bar shrinks towards its own middle in both directions. On a 640 x 480 screen the full
  // length 640 covers rows 460 to 480, and length 320 starts at x 160 and covers rows 465 to 475.
  const int x0 = (w - l) / 2, y0 = h + ((w - l) / 2) / 32 - w / 32, t = l / 32;
  const ScreenQuad quad{{{x0, y0, 8, 5}, {x0 + l, y0, 57, 5}, {x0 + l, y0 + t, 57, 55}, {x0, y0 + t, 8, 55}}};
  Render_ImageQuad(ParticleFxImage, quad, colour);
}

}  // namespace

void DrawHUDSprite(const HudSprite& s) {
  const Fixed k = Render_GetImageScale(s.Image);
  const int x1 = s.X + Mul(s.Width, s.Scale), y1 = s.Y + Mul(s.Height, s.Scale);
  // Design coordinates become image pixels through k, so with k at 2.0 a U of 227 reads from 454.
  // The far edges scale the sum rather than adding a scaled width, so cells that touch in the
  // design share the same edge after rounding.
  const int u0 = Mul(s.U, k), v0 = Mul(s.V, k), u1 = Mul(s.U + s.Width, k), v1 = Mul(s.V + s.Height, k);
  const ScreenQuad quad{{{s.X, s.Y, u0, v0}, {x1, s.Y, u1, v0}, {x1, y1, u1, v1}, {s.X, y1, u0, v1}}};
  Render_ImageQuad(s.Image, quad, s.Colour);
}

void DrawHUDCrosshair(int x, int y, int kind) {
  Fixed scale = ONE_FIXED;
  // Kind 0 stays at its design size; the other kinds follow HudScale, with 1.0 standing in while
  // that is not positive.
  if (kind != 0) scale = HudScale > 0 ? HudScale : ONE_FIXED;
  const int d = Mul(13, scale);
  // The smoothing switch is shared by other image quads, so its earlier value is put back after
  // the draw.
  const int32_t smooth = ImageQuadSmooth;
  if (kind != 0) ImageQuadSmooth = 1;
  DrawHUDSprite({MarineHudImage, x - d / 2, y - d / 2, 227, 131 + 14 * kind, 13, 13, scale, 0x80ffffff});
  ImageQuadSmooth = smooth;
}

void DrawMotionTrackerBlip(Fixed side, Fixed forward, Fixed intensity) {
  const TrackerLayoutState& t = TrackerLayout;
  // Range 1.0 in pixels: 3 * 31 = 93 at layout scale 1.0, the same figure as the disc's half-size
  // in DrawMotionTracker.
  const int64_t r = (int64_t)3 * t.Scale * (63 / 2) / 65536;
  // Blips grow with intensity: at layout scale 1.0, intensity 0 gives 0.75 (9 pixels) and
  // intensity 1.0 gives 1.5 (18 pixels).
  const Fixed g = (Fixed)((int64_t)3 * t.Scale * ((intensity + 65536) / 4) / 65536);
  const int half = Mul(6, g);
  HudSprite blip{MarineHudImage, t.CentreX + (int32_t)(side * r / 65536) - half,
                 t.CentreY - half - (int32_t)(forward * r / 65536), 227, 187, 12, 12, g, 0};
  // Intensity 1.0 gives opacity 128; the clamp keeps larger or negative values from spilling out
  // of the alpha byte.
  const uint32_t alpha = (uint32_t)std::clamp<int64_t>((int64_t)intensity * 2 * 64 / 65536, 0, 255);
  blip.Colour = alpha << 24 | 0xffffff;
  if (blip.X < 0) {
    // Cut at the left screen edge; a blip wholly beyond it draws nothing.
    blip.Width = 12 + blip.X;
    blip.U = 227 - blip.X;
    blip.X = 0;
    if (blip.Width <= 0) return;
  }
  DrawHUDSprite(blip);
}

void ClipTrackerEdge(ScreenQuadCorner& a, ScreenQuadCorner& b) {
  auto moveOnto = [](const ScreenQuadCorner& from, ScreenQuadCorner& to) {
    // The two ends lie on different sides of the line, so the divisor is above zero and t runs
    // from -1 to just under 0; subtracting therefore interpolates forwards. With from.y -30 and
    // to.y 10, t is -0.75 and the corner lands three quarters of the way along. A corner already
    // at y = 0 stays put.
    const Fixed t = Fixed_Div(from.y, to.y - from.y);
    to.x = from.x - Mul(to.x - from.x, t);
    to.u = from.u - Mul(to.u - from.u, t);
    to.v = from.v - Mul(to.v - from.v, t);
    to.y = 0;
  };
  if (a.y < 0 && b.y >= 0)
    moveOnto(a, b);
  else if (b.y < 0 && a.y >= 0)
    moveOnto(b, a);
}

void DrawMotionTracker(Fixed sweep) {
  TrackerLayoutState& t = TrackerLayout;
  const Fixed s = t.Scale;
  t.Panel.Y = t.CentreY = ScreenGeometry.Height - Mul(40, s);
  t.CentreX = Mul(204 / 2, s) + t.Panel.X;
  t.Panel.Scale = s;
  const int cx = t.CentreX, cy = t.CentreY;

  const Angle yaw = PlayerDisplayBlock ? PlayerDisplayBlock->Angles.y : 0;
  // Turns the disc against the player's yaw; the mask keeps the index within the 4096-step tables
  // for any yaw.
  const Angle a = (4095 - yaw) & 4095;
  const int h = (int)((int64_t)(63 / 2) * 3 * s / 65536);
  const int p = Mul(h, SineTable[a]), q = Mul(h, CosineTable[a]);
  const int tex = (int)((int64_t)128 * Render_GetImageScale(MarineHudImage) / 65536);
  // The -1 in each y makes opposite corners add up to -2, so at least one of each pair lies above
  // the centre line. At most two corners, and then neighbours, are left for the clipping to move.
  ScreenQuad disc{{{p - q, -p - q - 1, 1, 1},
                   {p + q, p - q - 1, tex + 1, 1},
                   {q - p, p + q - 1, tex + 1, tex + 1},
                   {-p - q, q - p - 1, 1, tex + 1}}};
  // Corners are still relative to the centre here, as the clip line is y = 0; the screen position
  // may only be added afterwards. Each edge sees corners already moved by the one before.
  for (int i = 0; i < 4; i++) ClipTrackerEdge(disc.Corners[i], disc.Corners[(i + 1) % 4]);
  for (ScreenQuadCorner& c : disc.Corners) {
    c.x += cx;
    c.y += cy;
    if (c.x == -1) c.x = 0;
    c.u = std::max(c.u, 0);
    c.v = std::max(c.v, 0);
  }
  Render_BeginAdditiveHUD();
  Render_ImageQuad(MarineHudImage, disc, TrackerColour);

  const int reach = (int)((int64_t)sweep * 93 / 65536);
  DrawHUDSprite({MarineHudImage, cx - reach, cy - reach, 1, 132, 128, 64,
                 (Fixed)((int64_t)(sweep / 2) * 3 * s / 65536), TrackerColour});

  // A copy is tinted, so the stored panel keeps its own colour.
  HudSprite panel = t.Panel;
  panel.Colour = TrackerColour;
  DrawHUDSprite(panel);

  const uint8_t* d = MotionTracker.TrackerDigits;
  const int y = cy - Mul(4, s);
  // The digits run from right to left: d[3] and d[2] are the large pair, d[1] and d[0] the small
  // pair after them.
  DrawTrackerDigit(d[0], false, cx + Mul(17, s), y, s);
  DrawTrackerDigit(d[1], false, cx + Mul(9, s), y, s);
  DrawTrackerDigit(d[2], true, cx - Mul(9, s), y, s);
  DrawTrackerDigit(d[3], true, cx - Mul(25, s), y, s);
}

void DrawHUDCrosshairIfReady(int x, int y, int kind) {
  if (VideoModeReady()) DrawHUDCrosshair(x, y, kind);
}
void DrawMotionTrackerIfReady(Fixed sweepRadius) {
  if (VideoModeReady()) DrawMotionTracker(sweepRadius);
}
void DrawMotionTrackerBlipIfReady(Fixed side, Fixed forward, Fixed intensity) {
  if (VideoModeReady()) DrawMotionTrackerBlip(side, forward, intensity);
}

void DrawHUDBarSegment(const HudBarSegment& seg, Fixed scale) {
  const int level = seg.Level;
  // Two rows of five cells at a pitch of 51: level 7 reads from u = 357 - 255 = 102 in the second
  // row.
  const int u = level < 5 ? 51 * level : 51 * level - 255, v = level < 5 ? 1 : 52;
  DrawHUDSprite({VorrNumbersImage, seg.X, seg.Y, u, v, 50, 50, scale, seg.Colour});
}

void DrawHUDNumberPanel(unsigned health, unsigned armour) {
  const int w = ScreenGeometry.Width, h = ScreenGeometry.Height;
  if (Kez.PlayerSpecies == 0) {
    const Fixed s = HudScale;
    const int x = w - Mul(40, s);
    Render_HUDStringCentredScaled(Text_Get(1038), x, Mul(10, s), White);
    Render_HUDDigits3((int)health, x, Mul(26, s), MarineCounterColour);
    Render_HUDStringCentredScaled(Text_Get(1039), x, Mul(60, s), White);
    Render_HUDDigits3((int)armour, x, Mul(76, s), MarineCounterColour);
    return;
  }
  // The first bar is full from 100 percent and the second, drawn over it, from 200. At 150 percent
  // on a 640-pixel screen they are 640 and 480 long.
  const int first = health < 100 ? (int)((int64_t)w * health / 100) : w;
  const int second = health / 2 < 100 ? (int)((int64_t)w * (health / 2) / 100) : w;
  DrawOzrakBar(first, w, h, OzrakBarColour);
  DrawOzrakBar(second, w, h, White);
}

void DrawHUDTextLines(int nameText, int magazinesText, int magazines, int roundsText, int rounds, int primary) {
  const Fixed s = HudScale;
  const int h = ScreenGeometry.Height;
  int x = ScreenGeometry.Width - Mul(40, s);
  if (!primary) x -= Mul(80, s);
  Render_HUDStringCentredScaled(Text_Get(nameText), x, h - Mul(115, s), White);
  Render_HUDStringCentredScaled(Text_Get(magazinesText), x, h - Mul(90, s), White);
  Render_HUDDigits3(magazines, x, h - Mul(74, s), AmmoCounterColour);
  Render_HUDStringCentredScaled(Text_Get(roundsText), x, h - Mul(40, s), White);
  Render_HUDDigits3(rounds, x, h - Mul(24, s), AmmoCounterColour);
}

void DrawHUDFontGlyph(const HudGlyph& glyph) {
  const int c = glyph.Char;
  // The sheet starts at character 32 with 16 cells to a row: 'A' (65) is column 1, row 2, so it
  // reads from (16, 32).
  if (c == ' ' || c < 32 || c > 127) return;
  DrawHUDSprite({HudFontImage, glyph.X - 1, glyph.Y - 1, 16 * (c % 16), 16 * ((c - 32) / 16), 17, 17, ONE_FIXED,
                 glyph.Colour});
}

void LoadMarineHUDGraphics() {
  GameModeName = Kez.NetworkMode != 0 ? "multip" : "marine";
  MarineHudImage = LoadHudImage("Huds\\Marine\\MarineHUD.RIM", 290, 256);
  TrackerLayoutState& t = TrackerLayout;
  t.RadiusFigure = 63;
  // Needs the image scale that LoadHudImage has just registered.
  t.DiscTextureSize = (int)((int64_t)128 * Render_GetImageScale(MarineHudImage) / 65536);
  t.Panel = {MarineHudImage, 0, ScreenGeometry.Height - 40, 1, 223, 204, 32, ONE_FIXED, White};
  t.BlipWidth = t.BlipHeight = 12;
  ParticleFxImage = LoadHudImage("Common\\partclfx.RIM", 290, 256);
  t.Scale = ONE_FIXED;
  t.CentreX = Mul(204, t.Scale) / 2 + t.Panel.X;
  t.CentreY = t.Panel.Y;
  // A 1080-line screen gives 2.0. The height is read once here, so the screen size must be set
  // before loading.
  HudScale = Fixed_Div(ScreenGeometry.Height, 540);
}

void LoadCommonHUDGraphics() {
  const bool network = Kez.NetworkMode != 0;
  const int species = Kez.PlayerSpecies;
  // A network game loads the images of all species, whichever one the player has.
  if (network || species == 1) VorrNumbersImage = LoadHudImage("HUDs\\Vorrak\\vorrNumbers.RIM", 290, 256);
  if (network || species == 0 || species == 1) StaticImage = LoadHudImage("Common\\static.RIM", 298, 128);
  if (network || species == 2) TongueImage = LoadHudImage("HUDs\\Ozrak\\OzrakTongue.RIM", 290, 128);
  HudSheetImage = LoadHudImage("Common\\HUDfonts.RIM", 290, 128);
  ParticleFxImage = LoadHudImage("Common\\partclfx.RIM", 290, 256);
  CloudyImage = LoadHudImage("Common\\cloudy.RIM", 290, 128);
  BurnImage = LoadHudImage("Common\\burn.RIM", 290, 128);

  // The copy into a string makes the comparisons below compare text.
  const std::string level = CurrentLevelName;
  if (level == "invasion_a") {
    LevelWaterImage = load_image_to_table("Envrnmts\\Invasion\\water2.RIM", 298);
    LevelWaterImage2 = load_image_to_table("Envrnmts\\Invasion\\water-shaft.RIM", 298);
  } else if (level == "genshd1") {
    LevelWaterImage2 = load_image_to_table("Envrnmts\\GenShd1\\colonywater.RIM", 298);
  } else if (level == "fall" || level == "fall_m") {
    LevelWaterImage = load_image_to_table("Envrnmts\\fall\\stream_water.RIM", 298);
  } else if (level == "derelict") {
    LevelWaterImage = load_image_to_table("Envrnmts\\derelict\\water.RIM", 298);
  }
}

void PlatformSpecificInitMarineHUD() {
  LoadMarineHUDGraphics();
  LoadCommonHUDGraphics();
}

namespace {
void InitAlienHUD(const char* mode) {
  // Outside a network game the marine loader is not called, so MarineHudImage, TrackerLayout and
  // HudScale keep the values they had.
  if (Kez.NetworkMode != 0) {
    GameModeName = "multip";
    LoadCommonHUDGraphics();
    LoadMarineHUDGraphics();
  } else {
    GameModeName = mode;
    LoadCommonHUDGraphics();
  }
}
}  // namespace

void PlatformSpecificInitVorrakHUD() { InitAlienHUD("vorrak"); }
void PlatformSpecificInitOzrakHUD() { InitAlienHUD("ozrak"); }

// Every HUD image is a level image and goes with the level's image table.
void PlatformSpecificKillMarineHUD() {}
void PlatformSpecificKillVorrakHUD() {}
void PlatformSpecificKillOzrakHUD() {}
