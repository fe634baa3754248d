#include "platform/window.h"

#include "platform/gl_setup.h"

ScreenGeometryBlock ScreenGeometry;
int WindowWidth, WindowHeight;

int SetOGLVideoMode() {
  // stand-in: no window yet; the virtual screen keeps its size.
  return 0;
}

void Platform_SetScreenSize(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight) {
  // stand-in: the geometry only; there is no window to resize yet.
  WindowWidth = windowWidth;
  WindowHeight = windowHeight;
  ScreenGeometryBlock& g = ScreenGeometry;
  g.Width = virtualWidth;
  g.Height = virtualHeight;
  g.Zero1 = 0;
  g.CentreX = virtualWidth / 2;
  g.CentreY = virtualHeight / 2;
  g.ProjectionScaleX = 2 * virtualHeight / 3;
  g.ProjectionScaleY = virtualHeight / 2;
  g.Zero2 = 0;
  g.ClipLeft = 0;
  g.ClipRight = virtualWidth;
  g.ClipTop = 0;
  g.ClipBottom = virtualHeight;
}

void Platform_SwapBuffers() {
  // stand-in: nothing to swap without a window.
  Render_ResolveMSAA();
}

void Platform_ShutdownVideo() {
  // stand-in
}
