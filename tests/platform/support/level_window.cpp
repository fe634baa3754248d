/*
 * Writes the wanted size and mode to the globals before calling SetOGLVideoMode, then compares the
 * size the window really got.
 */
#include "level_window.h"

#include "platform/mainloop.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"

bool OpenLevelWindow(int width, int height) {
  WantFullscreen = 0;
  GameModeWidth = width;
  GameModeHeight = height;
  AntiAliasing = 0;
  if (SetOGLVideoMode() != 0) return false;
  int w = 0, h = 0;
  Sdl_GetWindowSize(MainWindow, &w, &h);
  return w == width && h == height;
}
