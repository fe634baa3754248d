#pragma once
// The window, the GL context, the virtual screen and the presentation of
// the menus' software surface.
#include <cstdint>

// The virtual screen that all drawing and the 3D view set-up read.
struct ScreenGeometryBlock {
  int32_t Width;
  int32_t Height;
  int32_t Zero1;
  int32_t DisplayFlag;
  int32_t CentreX;
  int32_t CentreY;
  int32_t ProjectionScaleX;  // 2 * height / 3
  int32_t ProjectionScaleY;  // height / 2
  int32_t Zero2;
  int32_t ClipLeft;
  int32_t ClipRight;
  int32_t ClipTop;
  int32_t ClipBottom;
};
static_assert(sizeof(ScreenGeometryBlock) == 13 * 4);

struct PlatformWindow;
struct PlatformGLContext;
struct PlatformSurface;

extern ScreenGeometryBlock ScreenGeometry;
extern int WindowWidth, WindowHeight;
// The profile's anti-aliasing setting: 0 off, 1, 2.
extern int AntiAliasing;
extern PlatformWindow* MainWindow;
extern PlatformGLContext* MainGLContext;
// The menus' 640x480 RGB 5-6-5 drawing surface (made by InitSDL).
extern PlatformSurface* MenuSurface;
extern unsigned MenuSurfaceTexture;
extern unsigned CinemaShader;
extern int CinemaShaderTextureLocation;

// Creates the window and context on the first call; makes the virtual
// screen follow the window. Answers 0, or -1 when there is no window.
int SetOGLVideoMode();
void Platform_SetScreenSize(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight);
// 2 for anti-aliasing 1, 4 for 2, else 0.
int Platform_MultisampleCount();
// The refresh rate of the window's display in Hz, or 0 when unknown.
double Platform_DisplayRefreshRate();
double Platform_PreferredRefreshRate();
const char* Platform_BackendName();
// Draws the menu surface over the window, letterboxed to 4:3, and swaps.
void Platform_PresentMenuScreen();
void Platform_PresentSurface();
// The drawing part of Platform_PresentSurface, without the swap.
void Platform_DrawSurface();
// Resolves the multisample target, then swaps the window's buffers.
void Platform_SwapBuffers();
// The screen as 24-bit RGB rows, bottom row first (malloc'ed; the caller
// frees it): the window in a level, the menu surface in the menus. Null
// when there is nothing to read.
uint8_t* Platform_GrabScreen(int* width, int* height);
void Platform_ShutdownVideo();
// Compiles one GLSL shader (kind: a GL shader type) and answers its name.
unsigned compile_shader(unsigned kind, const char* source);
