#pragma once
// The window, the GL context and the virtual screen.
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

extern ScreenGeometryBlock ScreenGeometry;
extern int WindowWidth, WindowHeight;

// Creates the window and context on the first call; makes the virtual
// screen follow the window. Answers 0, or -1 when there is no window.
int SetOGLVideoMode();
void Platform_SetScreenSize(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight);
// Resolves the multisample target, then swaps the window's buffers.
void Platform_SwapBuffers();
void Platform_ShutdownVideo();
