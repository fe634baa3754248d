/*
 * Draws the loading screen, from the first empty bar to the wait for a key once loading is over.
 * LoadingBar_Start loads the pictures and resets the progress, LoadingBar_SetPosition widens the
 * full picture as loading goes on, and LoadingBar_WaitForContinue shrinks it away, shows the
 * prompt and releases both pictures. They pass their state to LoadingBar_Draw through the shared
 * rectangles and BarShowEmpty, so these must be set before each draw. Network messages are also
 * handled during loading and waiting.
 */
#include "kez/win95/loadingbar.h"

#include "frontend/menu_draw.h"
#include "frontend/texts.h"
#include "image/rendertexture.h"
#include "image/texlib.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/hud.h"
#include "kez/win95/imageload.h"
#include "kez/win95/level_services.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/ffstdio.h"
#include "win95/logfile.h"

int32_t HudFontImage = -1;
RenderTexture* BarEmptyImage;
RenderTexture* BarFullImage;
Fixed BarProgress;
int BarShowEmpty;
BarRect BarEmptyTarget, BarEmptySource, BarFullTarget, BarFullSource;
uint64_t LastNetworkPumpTime;
int LoadingBar_FramesDrawn;

namespace {

constexpr int BarPositions = 5000;
// Rectangles here include their last pixel, so these corners span a picture of 640 by 40.
constexpr int PictureRight = 639, PictureBottom = 39;
constexpr int PromptText = 1014;

int Width() { return ScreenGeometry.Width; }
int Height() { return ScreenGeometry.Height; }
int BarTop() { return Height() * 11 / 12; }

// A picture from the fast-file archives or the graphics folder, uploaded.
RenderTexture* LoadBarPicture(const char* name) {
  char path[100];
  if (!resolve_image_path(path, sizeof path, name, ImageSearch_Graphics)) return nullptr;
  size_t length = 0;
  const void* data = ffFindFile(path, &length);
  RenderTexture* picture =
      data ? QelCreateSurface("pxf", data, int32_t(length), 0) : QelCreateSurface("sf", path, int32_t(0));
  if (picture) CreateOGLTexture(picture, nullptr);
  return picture;
}

void DrawPicture(RenderTexture* picture, const BarRect& target, const BarRect& source) {
  // A rectangle that ends before it starts is skipped, which is how the wait loop hides the bar.
  // The added 1 turns the inclusive corners into the exclusive ones of the quad.
  if (!picture || target.x1 < target.x0 || target.y1 < target.y0) return;
  Render_ScreenImageQuad({target.x0, target.y0, target.x1 + 1, target.y1 + 1}, picture,
                         {source.x0, source.y0, source.x1 + 1, source.y1 + 1});
}

void PumpNetwork() {
  LEVEL(Multiplayer_PumpIncoming)();
  LEVEL(Multiplayer_FlushOutgoing)();
}

}  // namespace

void LoadingBar_Start() {
  BarEmptyImage = BarFullImage = nullptr;
  // 290 is 0x100 + 0x20 + 0x2: a texture from the graphics folder, with a backup.
  HudFontImage = load_image_to_table("Common\\aa_font.RIM", 290);
  BarEmptyImage = LoadBarPicture("Menus\\Loadingbar_empty.rim");
  BarFullImage = LoadBarPicture("Menus\\Loadingbar_full.rim");
  BarEmptyTarget = {0, BarTop(), Width() - 1, Height() - 1};
  BarEmptySource = {0, 0, PictureRight, PictureBottom};
  BarFullTarget = {0, BarTop(), 0, Height() - 1};
  BarFullSource = {0, 0, 0, PictureBottom};
  BarProgress = 0;
  BarShowEmpty = 1;
  LoadingBar_Draw();
}

void LoadingBar_SetPosition(int position) {
  // Position 2500 of 5000 gives 32768, half in 16.16 fixed point; on a screen 640 wide both right
  // edges become 319. The bar does not move backwards, and a position that brings no progress is
  // not redrawn.
  Fixed f = Fixed_Div(position * ONE_FIXED, BarPositions * ONE_FIXED);
  if (f <= BarProgress) return;
  BarProgress = f;
  BarFullSource = {0, 0, int32_t((int64_t(f) * PictureRight) >> 16), PictureBottom};
  BarFullTarget = {0, BarTop(), int32_t((int64_t(Width() - 1) * f) >> 16), Height() - 1};
  LoadingBar_Draw();
  if (Kez.NetworkMode) {
    uint64_t now = LEVEL(Sdl_GetTicks)();
    // Pumps at most about once a second however often the position changes; the second test covers
    // a clock that reads lower than before.
    if (now - LastNetworkPumpTime > 1000 || now < LastNetworkPumpTime) {
      LastNetworkPumpTime = now;
      PumpNetwork();
    }
  }
}

void LoadingBar_Draw() {
  ++LoadingBar_FramesDrawn;
  Render_BeginFrame();
  Render_ClearColour(0xFF000000);
  if (BarShowEmpty) DrawPicture(BarEmptyImage, BarEmptyTarget, BarEmptySource);
  DrawPicture(BarFullImage, BarFullTarget, BarFullSource);
  Render_ClearDepth();
  Menus_DrawEpisodeDescription(Height() / 2, ONE_FIXED);
  if (!BarShowEmpty)
    if (const char* prompt = Text_Get(PromptText))
      Render_HUDTextCentred(prompt, Width() / 2, Height() * 23 / 24 - 9, 0xFFFFFFFF);
  Render_EndFrame();
  Platform_SwapBuffers();
}

// Shrinks the bar towards its centre as a falls from ONE_FIXED to 0. At 640 by 480 and a = 32768,
// d is 159 and e is 10, giving columns 159 to 478 and rows 450 to 469.
BarRect LoadingBar_WaitTarget(Fixed a) {
  int64_t rest = ONE_FIXED - a;
  int32_t d = int32_t((int64_t(Width() - 1) * (rest / 2)) >> 16);
  int32_t e = int32_t((int64_t(Height() / 24) * rest) >> 16);
  return {d, BarTop() + e, d + int32_t((int64_t(Width() - 1) * a) >> 16), Height() - e - 1};
}

void LoadingBar_WaitForContinue() {
  GameSound_HaltAll();
  GameSound_FrameUpdate();
  // Besides hiding the empty picture, this makes LoadingBar_Draw show the prompt.
  BarShowEmpty = 0;
  FrameTimer_Reset();
  Log_Printf("LOADING: waiting for a key");
  Fixed a = ONE_FIXED;
  // Cleared so that a key pressed during loading does not end the wait at once.
  AnyKeyPressedThisFrame = 0;
  // A level loop that was told to stop ends the wait as well as a key.
  while (Kez.StateFlags & MainLoopRunning) {
    Platform_PumpEvents();
    if (AnyKeyPressedThisFrame) break;
    Input_PollAnalogFrame();
    if (a > 0) {
      BarFullSource = {0, 0, PictureRight, PictureBottom};
      BarFullTarget = LoadingBar_WaitTarget(a);
      // Stops at 0 instead of going negative; from the next frame on, the bar is hidden by the
      // empty rectangles.
      a = a > FrameTime ? a - FrameTime : 0;
    } else {
      BarFullTarget = BarEmptyTarget = {0, 0, -1, -1};
    }
    LoadingBar_Draw();
    FrameTimer_Tick();
    if (Kez.NetworkMode) PumpNetwork();
  }
  EpisodeDescriptionFade = ONE_FIXED;
  if (BarFullImage) Texture_Release(BarFullImage);
  if (BarEmptyImage) Texture_Release(BarEmptyImage);
  // Cleared after the release so that a later draw skips the pictures rather than using freed
  // textures. The font image stays in the image table.
  BarFullImage = BarEmptyImage = nullptr;
}
