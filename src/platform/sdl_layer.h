#pragma once
// The windowing library behind the program's own names. This header and its
// source are the only code that sees the library itself; everything else
// works with the opaque handles and plain records declared here.
#include <cstdint>

struct LogBackend;

// Opaque handles of the library's objects.
struct PlatformWindow;
struct PlatformGLContext;
struct PlatformSurface;
struct PlatformGamepad;
struct PlatformJoystick;

// ------------------------------------------------------------ start-up

// Names the application for the library (shown by the system's mixer and
// window lists).
void Sdl_SetAppMetadata(const char* name, const char* version, const char* identifier);
// Starts (or stops) the video subsystem; false when it could not start.
bool Sdl_InitVideo();
void Sdl_QuitVideo();
// Stops and starts the video subsystem again, on the same driver.
bool Sdl_RestartVideo();
// Stops the whole library when the process exits.
void Sdl_QuitAtExit();
// The current video driver's name, or null before video has started.
const char* Sdl_CurrentVideoDriver();
// The library's text for the last error.
const char* Sdl_GetError();
// Milliseconds since the library started, in 64 bits.
uint64_t Sdl_GetTicks();
void Sdl_Delay(uint32_t milliseconds);

// ------------------------------------------------------------------ log

// Every log category's priority to verbose.
void Sdl_SetAllLogPrioritiesVerbose();
// The log backend that sends status lines through the library's log, with
// the log file's output chained into it.
const LogBackend* Sdl_LogBackend();

// --------------------------------------------------------------- events

// The events the program reacts to; everything else is Other.
enum class PlatformEventType {
  Other,
  Quit,
  Terminating,
  WindowResized,
  KeyDown,
  KeyUp,
  TextInput,
  MouseWheel,
  FingerDown,
  GamepadAdded,
  GamepadRemoved,
  JoystickAdded,
  JoystickRemoved,
};

struct PlatformEvent {
  PlatformEventType Type = PlatformEventType::Other;
  int32_t Key = 0;         // keycode (key events)
  int32_t Repeat = 0;      // key held down (key events)
  int32_t Modifiers = 0;   // modifier bits (key events)
  int32_t Width = 0;       // new size (resize)
  int32_t Height = 0;
  int32_t WheelY = 0;      // wheel turn (mouse wheel)
  int32_t DeviceId = 0;    // device index (added) or instance id (removed)
  char Text[32] = {};      // typed text (text input)
};

// Called for every event as it is queued, possibly from another thread.
typedef void (*PlatformEventWatch)(void* user, const PlatformEvent* event);
void Sdl_AddEventWatch(PlatformEventWatch watch, void* user);
void Sdl_RemoveEventWatch(PlatformEventWatch watch, void* user);
// Queues an event as if the system had sent it (watches see it at once).
bool Sdl_PushEvent(const PlatformEvent& event);
// Takes the next queued event; false when the queue is empty.
bool Sdl_PollEvent(PlatformEvent* event);

// ------------------------------------------------------ display modes

struct PlatformDisplayMode {
  int Width = 0;
  int Height = 0;
  float RefreshRate = 0;  // Hz, 0 when unknown
};

// Displays are numbered from 0, the primary display.
bool Sdl_DesktopMode(int display, PlatformDisplayMode* mode);
bool Sdl_CurrentMode(int display, PlatformDisplayMode* mode);
// Fullscreen modes the display offers; negative when it cannot say.
int Sdl_NumFullscreenModes(int display);
bool Sdl_FullscreenMode(int display, int index, PlatformDisplayMode* mode);
// The display's mode nearest to width x height (any refresh rate).
bool Sdl_ClosestFullscreenMode(int display, int width, int height, PlatformDisplayMode* mode);

// ------------------------------------------------------- window and GL

// Asks for a 2.1 context, 8 bits of red, green and blue, a 24-bit depth
// buffer, double buffering and no multisampling.
void Sdl_RequestGL21();
PlatformWindow* Sdl_CreateWindow(const char* title, int width, int height, bool fullscreen);
void Sdl_DestroyWindow(PlatformWindow* window);
void Sdl_GetWindowSize(PlatformWindow* window, int* width, int* height);
void Sdl_SetWindowSize(PlatformWindow* window, int width, int height);
int Sdl_WindowDisplay(PlatformWindow* window);
// The mode used while fullscreen: an exclusive mode, or null for the
// borderless desktop. The window remembers the kind for later toggles.
bool Sdl_SetWindowFullscreenMode(PlatformWindow* window, const PlatformDisplayMode* exclusive);
// Fullscreen on or off, in the kind chosen last.
bool Sdl_SetWindowFullscreen(PlatformWindow* window, bool fullscreen);
bool Sdl_WindowIsFullscreen(PlatformWindow* window);
// Waits briefly for the window system to carry out the last change.
void Sdl_SyncWindow(PlatformWindow* window);

PlatformGLContext* Sdl_GL_CreateContext(PlatformWindow* window);
bool Sdl_GL_MakeCurrent(PlatformWindow* window, PlatformGLContext* context);
void Sdl_GL_DestroyContext(PlatformGLContext* context);
// The context's real depth-buffer bits and double-buffer flag.
int Sdl_GL_DepthBits();
int Sdl_GL_DoubleBuffered();
bool Sdl_GL_SetSwapInterval(int interval);
void Sdl_GL_SwapWindow(PlatformWindow* window);
void* Sdl_GL_GetProcAddress(const char* name);

// ---------------------------------------------------- software surface

// A 16-bit RGB 5-6-5 surface.
PlatformSurface* Sdl_CreateSurfaceRGB565(int width, int height);
void Sdl_DestroySurface(PlatformSurface* surface);
int Sdl_SurfaceWidth(const PlatformSurface* surface);
int Sdl_SurfaceHeight(const PlatformSurface* surface);
int Sdl_SurfacePitch(const PlatformSurface* surface);
// Locks the surface when it needs locking and answers its pixels; pair
// every call with Sdl_UnlockSurface.
void* Sdl_LockSurface(PlatformSurface* surface);
void Sdl_UnlockSurface(PlatformSurface* surface);

// ------------------------------------------------ gamepads, joysticks

bool Sdl_InitGamepads();
bool Sdl_InitJoysticks();
// The first gamepad (or joystick) the system lists, opened; null when none.
PlatformGamepad* Sdl_OpenFirstGamepad();
PlatformJoystick* Sdl_OpenFirstJoystick();
void Sdl_CloseGamepad(PlatformGamepad* gamepad);
void Sdl_CloseJoystick(PlatformJoystick* joystick);
