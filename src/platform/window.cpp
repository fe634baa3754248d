/*
 * Owns the window, its GL context and the texture through which the menus' software surface
 * reaches the screen. SetOGLVideoMode creates all of these when there is no window, then copies
 * the window's size into ScreenGeometry and resets the GL state. Menu frames are uploaded and
 * drawn as one textured quad, while level frames are resolved from the multisample target and
 * swapped. InGameDisplay decides which of the two images a screen grab reads.
 * Platform_ShutdownVideo undoes the creation, so that a later SetOGLVideoMode starts afresh.
 */
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/events.h"
#include "platform/gamepad.h"
#include "platform/gl_setup.h"
#include "platform/mainloop.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "win95/logfile.h"

ScreenGeometryBlock ScreenGeometry;
int WindowWidth, WindowHeight;
int AntiAliasing = 1;
PlatformWindow* MainWindow;
PlatformGLContext* MainGLContext;
PlatformSurface* MenuSurface;
unsigned MenuSurfaceTexture;
unsigned CinemaShader;
// GL ignores a uniform set at location -1, so this start value is harmless before the program is
// built.
int CinemaShaderTextureLocation = -1;

// Set once the programs exist in the present context; Platform_ShutdownVideo clears it because
// they go with that context.
static bool CinemaShaderBuilt;

// The menu surface and the texture it is uploaded into.
constexpr int MenuWidth = 640, MenuHeight = 480;
// Powers of two that hold the 640x480 surface; the rest of the texture is not drawn.
constexpr int MenuTextureWidth = 1024, MenuTextureHeight = 512;

// Positions arrive already in clip space, so there is no matrix to set.
static const char* const CinemaVertexShader =
    "#version 100\n"
    "attribute vec2 aPos;\n"
    "attribute vec2 aUV;\n"
    "varying vec2 vUV;\n"
    "void main() {\n"
    "    vUV = aUV;\n"
    "    gl_Position = vec4(aPos, 0.0, 1.0);\n"
    "}\n";

static const char* const CinemaFragmentShader =
    "#version 100\n"
    "precision mediump float;\n"
    "varying vec2 vUV;\n"
    "uniform sampler2D uTexture;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(uTexture, vUV);\n"
    "}\n";

// Derives the centre, projection scales and clip rectangle from the virtual size; the window size
// goes to the window alone. A 1920x1080 virtual screen gives centre 960,540 and scales 720 and
// 540, in whole-number division. DisplayFlag is left as it was.
void Platform_SetScreenSize(int windowWidth, int windowHeight, int virtualWidth, int virtualHeight) {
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
  if (MainWindow) Sdl_SetWindowSize(MainWindow, windowWidth, windowHeight);
}

int Platform_MultisampleCount() {
  switch (AntiAliasing) {
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return 0;
  }
}

// A missing window, a failed query and a rate that is not positive all answer 0, so callers have
// one value to test for unknown.
double Platform_DisplayRefreshRate() {
  if (!MainWindow) return 0.0;
  PlatformDisplayMode mode;
  if (!Sdl_CurrentMode(Sdl_WindowDisplay(MainWindow), &mode)) return 0.0;
  return mode.RefreshRate > 0 ? mode.RefreshRate : 0.0;
}

double Platform_PreferredRefreshRate() { return 0.0; }

const char* Platform_BackendName() { return "SDL3"; }

// A failed compile is only logged; the caller gets whatever name GL_CompileShader left, or 0. At
// most 40 characters of the first line are logged.
unsigned compile_shader(unsigned kind, const char* source) {
  const char* kindName = kind == GL_VERTEX_SHADER ? "VERTEX" : "FRAGMENT";
  // The first line only: the source's own line feed ends the shown text.
  int firstLine = (int)std::strcspn(source, "\n");
  Log_Printf("compile_shader: type=%s, first line: %.*s", kindName, firstLine < 40 ? firstLine : 40, source);
  GLuint shader = 0;
  char log[1024];
  if (!GL_CompileShader(kind, source, &shader, log, sizeof log))
    Log_Printf("Shader compile error (%s): %s", kindName, log);
  return shader;
}

static void BuildCinemaShader() {
  GLuint vs = compile_shader(GL_VERTEX_SHADER, CinemaVertexShader);
  GLuint fs = compile_shader(GL_FRAGMENT_SHADER, CinemaFragmentShader);
  CinemaShader = GL.glCreateProgram();
  GL.glAttachShader(CinemaShader, vs);
  GL.glAttachShader(CinemaShader, fs);
  // Attribute locations take effect at the next link, so they are bound before it.
  // Platform_DrawSurface feeds positions to 0 and texture coordinates to 1.
  GL.glBindAttribLocation(CinemaShader, 0, "aPos");
  GL.glBindAttribLocation(CinemaShader, 1, "aUV");
  char log[1024];
  if (!GL_LinkProgram(CinemaShader, log, sizeof log)) Log_Printf("CinemaShader link error: %s", log);
  // GL keeps an attached shader until its program lets go of it, so deleting the names here leaves
  // the linked program intact.
  GL.glDeleteShader(vs);
  GL.glDeleteShader(fs);
  CinemaShaderTextureLocation = GL.glGetUniformLocation(CinemaShader, "uTexture");
  Log_Printf("XR: CinemaShader initialized, uTexture=%d", CinemaShaderTextureLocation);
}

// Looks for known software renderer names anywhere in the string, case-sensitively. The answer
// only picks the log line.
static bool SoftwareRenderer(const char* renderer) {
  static const char* const marks[] = {"SwiftShader", "software", "llvmpipe", "softpipe", "swrast", "lavapipe"};
  for (const char* m : marks) {
    if (std::strstr(renderer, m)) return true;
  }
  return false;
}

// glGetString can answer null; the substitute text keeps null away from strstr and the %s formats.
static const char* GLText(GLenum name) {
  const char* s = reinterpret_cast<const char*>(glGetString(name));
  return s ? s : "(null)";
}

// The window and context, made once; -1 when the window cannot be made.
static int CreateWindowAndContext() {
  GL_LoadEntryPoints(0);
  // Keys recorded before the new window must not still read as held.
  std::memset(KeyState, 0, sizeof KeyState);
  GotAnyKey = 0;
  Sdl_RestartVideo();

  // SDL applies GL attributes when a window is created, so the request has to precede it.
  Sdl_RequestGL21();
  MainWindow = Sdl_CreateWindow("Nightspire", GameModeWidth, GameModeHeight, WantFullscreen != 0);
  if (!MainWindow) {
    Log_Printf("SDL_CreateWindow failed: %s", Sdl_GetError());
    return -1;
  }
  Sdl_WatchDisplayConnection(MainWindow, Platform_DisplayLost);
  MainGLContext = Sdl_GL_CreateContext(MainWindow);
  // Unlike a missing window, which answers -1, a missing context ends the program here.
  if (!MainGLContext) {
    std::fprintf(stderr, "(OpenGL) SDL SDL_GL_CreateContext failed: %s\n", Sdl_GetError());
    std::exit(1);
  }
  // The GL queries below need a current context.
  Sdl_GL_MakeCurrent(MainWindow, MainGLContext);

  const char* renderer = GLText(GL_RENDERER);
  Log_Printf("GL_VENDOR:   %s", GLText(GL_VENDOR));
  Log_Printf("GL_RENDERER: %s", renderer);
  Log_Printf("GL_VERSION:  %s", GLText(GL_VERSION));
  Log_Printf("GL context depth buffer: %d bits, double-buffered: %d", Sdl_GL_DepthBits(), Sdl_GL_DoubleBuffered());
  AnisotropyStallsMultisample = std::strstr(renderer, "llvmpipe") != nullptr;
  if (SoftwareRenderer(renderer))
    Log_Printf(
        "WARNING: SOFTWARE rendering (%s) - no GPU driver for this build's architecture. Expect low frame rates "
        "and no vsync.",
        renderer);
  else
    Log_Printf("Hardware rendering confirmed: %s", renderer);
  if (Sdl_GL_SetSwapInterval(1))
    Log_Printf("vsync enabled (swap interval 1)");
  else
    Log_Printf("WARNING: vsync request refused (%s) - frame rate is uncapped", Sdl_GetError());

  // Set before the window size is read below, so that the viewport follows the chosen mode.
  VideoMode_Apply();
  Sdl_SyncWindow(MainWindow);
  double refresh = Platform_DisplayRefreshRate();
  if (refresh > 0)
    Log_Printf("display refresh: %.0f Hz", refresh);
  else
    Log_Printf("display refresh: unknown");

  // Loaded only now that a context is current; the shader builds and the GL calls below depend on
  // it.
  GL_LoadEntryPoints(1);
  // Without these the menus cannot be shown; stop as for a missing window.
  if (!GLShadersAvailable) {
    Log_Printf("OpenGL: the context offers no shader entry points - the menus cannot be shown");
    return -1;
  }
  if (!CinemaShaderBuilt) {
    CinemaShaderBuilt = true;
    Render_InitGameShader();
    BuildCinemaShader();
  }

  int w, h;
  Sdl_GetWindowSize(MainWindow, &w, &h);
  glViewport(0, 0, w, h);
  GL.glGenTextures(1, &MenuSurfaceTexture);
  GL.glBindTexture(GL_TEXTURE_2D, MenuSurfaceTexture);
  // The texture has a single level, and GL's default minifying filter expects mipmaps; without
  // this the texture would be incomplete.
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Null pixels reserve the storage only. Platform_DrawSurface fills the 640x480 corner for each
  // frame it draws.
  GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, MenuTextureWidth, MenuTextureHeight, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
               nullptr);
  return 0;
}

// With a window already there, creation is skipped and only the flags, sizes and GL state are set
// again.
int SetOGLVideoMode() {
  if (!MainWindow && CreateWindowAndContext() == -1) return -1;

  // From here on Platform_GrabScreen reads the window instead of the menu surface.
  InGameDisplay = 1;
  VideoModeType = 3;
  MouseInputEnabled = 1;
  int w, h;
  Sdl_GetWindowSize(MainWindow, &w, &h);
  Platform_SetScreenSize(w, h, w, h);
  Render_SetMSAASize(w, h);

  glEnable(GL_BLEND);
  // Additive blending: the source, scaled by its alpha, is added to what is there.
  GL.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  GL.glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask, so writes must be on before the clear below or the old depth
  // values would stay.
  glDepthMask(GL_TRUE);
  GL.glDepthRange(0.0, 1.0);
  GL.glDisable(GL_CULL_FACE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Render_InitDefaultState();
  return 0;
}

// Uploads the surface, clears the window and draws the quad. Depth test and blending are put back
// afterwards, and the game's program is restored; the caller chooses the framebuffer.
void Platform_DrawSurface() {
  if (!MenuSurface || !MainWindow) return;
  glViewport(0, 0, WindowWidth, WindowHeight);
  // The pixels, vertices and indices below come from program memory. With a buffer bound, GL would
  // take those pointers as offsets into it.
  GL.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
  GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  GL.glBindVertexArray(0);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  GL.glActiveTexture(GL_TEXTURE0);
  GL.glBindTexture(GL_TEXTURE_2D, MenuSurfaceTexture);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // If the lock fails, the quad still shows what the texture last held.
  if (const void* pixels = Sdl_LockSurface(MenuSurface)) {
    // GL counts row length in pixels and the pitch is in bytes, two per pixel: 1280 bytes give
    // 640. This skips any padding at the row ends. It goes back to 0 afterwards, so that other
    // uploads use their own width.
    GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, Sdl_SurfacePitch(MenuSurface) / 2);
    GL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, MenuWidth, MenuHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
    GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Sdl_UnlockSurface(MenuSurface);
  }

  // The largest 4:3 rectangle that fits, centred, in clip space.
  float W = (float)WindowWidth, H = (float)WindowHeight;
  float sx = 1.0f, sy = 1.0f;
  // A wide window gets bars at the sides: at 1920x1080 the picture is 1440 wide, so sx = 0.75. A
  // narrow one gets them above and below: at 1280x1024 it is 960 high, so sy = 0.9375.
  if (W >= H * MenuWidth / MenuHeight)
    sx = (H * MenuWidth / MenuHeight) / W;
  else
    sy = (W * MenuHeight / MenuWidth) / H;
  // The used part of the texture: 640/1024 = 0.625 across and 480/512 = 0.9375 down.
  const float u = (float)MenuWidth / MenuTextureWidth, v = (float)MenuHeight / MenuTextureHeight;
  // The surface's first row (texture row 0) goes at the top.
  const float quad[6][4] = {
      {-sx, sy, 0, 0}, {sx, sy, u, 0}, {sx, -sy, u, v}, {-sx, sy, 0, 0}, {sx, -sy, u, v}, {-sx, -sy, 0, v},
  };

  GLint depthWasOn = 0, blendWasOn = 0;
  glGetIntegerv(GL_DEPTH_TEST, &depthWasOn);
  glGetIntegerv(GL_BLEND, &blendWasOn);
  glClearColor(0, 0, 0, 1);
  // Covers the whole viewport, which is what makes the bars around the picture black.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GL.glDisable(GL_DEPTH_TEST);
  GL.glDisable(GL_BLEND);
  // Arrays left enabled by other drawing would be read by this draw call too, through pointers
  // that may no longer hold.
  for (GLuint i = 0; i < 8; i++) GL.glDisableVertexAttribArray(i);
  GL.glUseProgram(CinemaShader);
  GL.glUniform1i(CinemaShaderTextureLocation, 0);
  // Each vertex is four floats: the position in the first two, the texture coordinates in the last
  // two.
  GL.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof quad[0], &quad[0][0]);
  GL.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof quad[0], &quad[0][2]);
  GL.glEnableVertexAttribArray(0);
  GL.glEnableVertexAttribArray(1);
  static const GLushort order[6] = {0, 1, 2, 3, 4, 5};
  GL.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, order);
  GL.glDisableVertexAttribArray(0);
  GL.glDisableVertexAttribArray(1);
  Render_RestoreGameProgram();
  if (depthWasOn) glEnable(GL_DEPTH_TEST);
  if (blendWasOn) glEnable(GL_BLEND);
}

void Platform_PresentSurface() {
  if (!MenuSurface || !MainWindow) return;
  Platform_DrawSurface();
  Sdl_GL_SwapWindow(MainWindow);
}

void Platform_PresentMenuScreen() {
  // Comes first, so that the menu lands in the window and not in a render target left bound.
  Render_BindDefaultFramebuffer();
  Platform_PresentSurface();
}

void Platform_SwapBuffers() {
  Render_ResolveMSAA();
  if (MainWindow) Sdl_GL_SwapWindow(MainWindow);
}

static uint8_t* GrabWindow(int* width, int* height) {
  if (!MainWindow || WindowWidth <= 0 || WindowHeight <= 0) return nullptr;
  uint8_t* rgb = static_cast<uint8_t*>(std::malloc((size_t)WindowWidth * WindowHeight * 3));
  if (!rgb) return nullptr;
  // Rows are packed without padding. At the default alignment of 4, a 1366-pixel row of 4098 bytes
  // would be padded to 4100 and overrun the buffer.
  GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GL.glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  *width = WindowWidth;
  *height = WindowHeight;
  return rgb;
}

static uint8_t* GrabMenuSurface(int* width, int* height) {
  if (!MenuSurface) return nullptr;
  int w = Sdl_SurfaceWidth(MenuSurface), h = Sdl_SurfaceHeight(MenuSurface);
  int pitch = Sdl_SurfacePitch(MenuSurface);
  uint8_t* rgb = static_cast<uint8_t*>(std::malloc((size_t)w * h * 3));
  if (!rgb) return nullptr;
  const uint8_t* pixels = static_cast<const uint8_t*>(Sdl_LockSurface(MenuSurface));
  if (!pixels) {
    std::free(rgb);
    return nullptr;
  }
  uint8_t* out = rgb;
  // Runs from the last row up, because glReadPixels also delivers the bottom row first and callers
  // get one layout from both.
  for (int y = h - 1; y >= 0; y--) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(pixels + (size_t)y * pitch);
    for (int x = 0; x < w; x++) {
      // Splits 5-6-5 into bytes and leaves the low bits zero, so white (0xFFFF) becomes 248, 252,
      // 248.
      uint16_t c = row[x];
      *out++ = (uint8_t)((c >> 8) & 0xF8);
      *out++ = (uint8_t)((c >> 3) & 0xFC);
      *out++ = (uint8_t)((c << 3) & 0xFF);
    }
  }
  Sdl_UnlockSurface(MenuSurface);
  *width = w;
  *height = h;
  return rgb;
}

uint8_t* Platform_GrabScreen(int* width, int* height) {
  return InGameDisplay == 1 ? GrabWindow(width, height) : GrabMenuSurface(width, height);
}

void Platform_ShutdownVideo() {
  Controller_Close();
  // GL objects are deleted first, while the context and the entry points are still there.
  if (MainGLContext && MenuSurfaceTexture) GL.glDeleteTextures(1, &MenuSurfaceTexture);
  MenuSurfaceTexture = 0;
  // Its objects die with the context; a later window builds a new one.
  if (MainGLContext) Render_DeleteMSAATarget();
  GL_LoadEntryPoints(0);
  Sdl_DestroySurface(MenuSurface);
  MenuSurface = nullptr;
  Sdl_GL_DestroyContext(MainGLContext);
  MainGLContext = nullptr;
  Sdl_DestroyWindow(MainWindow);
  MainWindow = nullptr;
  // Programs belong to the destroyed context, so the next window has to build them again.
  CinemaShaderBuilt = false;
  CinemaShader = 0;
}
