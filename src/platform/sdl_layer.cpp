#include "platform/sdl_layer.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "win95/logfile.h"

static SDL_Window* ToSdl(PlatformWindow* w) { return reinterpret_cast<SDL_Window*>(w); }
static SDL_Surface* ToSdl(PlatformSurface* s) { return reinterpret_cast<SDL_Surface*>(s); }
static const SDL_Surface* ToSdl(const PlatformSurface* s) { return reinterpret_cast<const SDL_Surface*>(s); }

// ------------------------------------------------------------ start-up

static std::string AppName, AppVersion, AppIdentifier;

void Sdl_SetAppMetadata(const char* name, const char* version, const char* identifier) {
  AppName = name ? name : "";
  AppVersion = version ? version : "";
  AppIdentifier = identifier ? identifier : "";
  SDL_SetHint(SDL_HINT_APP_NAME, AppName.c_str());
  // This library version takes the identifier only from the environment,
  // as the window class on X11 and the application id on Wayland; a value
  // the user set is kept. It has no place for the version text, which the
  // layer keeps for whoever asks.
  if (!AppIdentifier.empty()) {
    setenv("SDL_VIDEO_X11_WMCLASS", AppIdentifier.c_str(), 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", AppIdentifier.c_str(), 0);
  }
}

PlatformAppMetadata Sdl_AppMetadata() { return {AppName.c_str(), AppVersion.c_str(), AppIdentifier.c_str()}; }

static void RestoreEventWatches();

bool Sdl_InitVideo() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  RestoreEventWatches();
  return true;
}
void Sdl_QuitVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

// Drivers whose connection serves every window and context the program
// makes, so a new GL window needs no fresh start of the video subsystem.
static bool DriverKeepsConnection(const char* driver) {
  static const char* const keeping[] = {"x11", "wayland"};
  for (const char* d : keeping)
    if (driver && std::strcmp(driver, d) == 0) return true;
  return false;
}

bool Sdl_RestartVideo() {
  const char* current = SDL_GetCurrentVideoDriver();
  // Quitting would drop the display connection, and a display server that
  // has no other client then resets (a fresh virtual server takes a good
  // part of the start-up to come back).
  if (DriverKeepsConnection(current)) return true;
  // Come back on the same driver: closing the last connection to a display
  // server can make it reset, and a reconnection at that moment fails and
  // would fall through to some other driver.
  char driver[64] = "";
  if (current) std::snprintf(driver, sizeof driver, "%s", current);
  Sdl_QuitVideo();
  if (!driver[0]) return Sdl_InitVideo();
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  bool ok = false;
  for (int attempt = 0; attempt < 40 && !ok; attempt++) {
    ok = Sdl_InitVideo();
    if (!ok) SDL_Delay(25);
  }
  SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  return ok || Sdl_InitVideo();
}

void Sdl_QuitAtExit() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::atexit(SDL_Quit);
}

const char* Sdl_CurrentVideoDriver() { return SDL_GetCurrentVideoDriver(); }
const char* Sdl_GetError() { return SDL_GetError(); }
uint64_t Sdl_GetTicks() { return SDL_GetTicks64(); }
void Sdl_Delay(uint32_t milliseconds) { SDL_Delay(milliseconds); }

// ------------------------------------------------------------------ log

void Sdl_SetAllLogPrioritiesVerbose() { SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE); }

static const char* BasePath() {
  // The library hands out a fresh copy each time; keep one for the process.
  static char* path = SDL_GetBasePath();
  return path;
}

// The library's output functions take its own priority type; these two
// trampolines translate between it and the plain int of the log file.
static LogOutputFunction InstalledOutput;
static SDL_LogOutputFunction PreviousSdlOutput;

static void InstalledTrampoline(void* user, int category, SDL_LogPriority priority, const char* message) {
  if (InstalledOutput) InstalledOutput(user, category, (int)priority, message);
}

static void PreviousTrampoline(void* user, int category, int priority, const char* message) {
  if (PreviousSdlOutput) PreviousSdlOutput(user, category, (SDL_LogPriority)priority, message);
}

static void ChainOutput(LogOutputFunction output, LogOutputFunction* previous, void** previousUser) {
  SDL_LogOutputFunction prev = nullptr;
  void* prevUser = nullptr;
  SDL_LogGetOutputFunction(&prev, &prevUser);
  if (prev != InstalledTrampoline) PreviousSdlOutput = prev;
  InstalledOutput = output;
  SDL_LogSetOutputFunction(InstalledTrampoline, nullptr);
  if (previous) *previous = PreviousSdlOutput ? PreviousTrampoline : nullptr;
  if (previousUser) *previousUser = prev != InstalledTrampoline ? prevUser : nullptr;
}

static void WriteLine(const char* line) { SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "%s", line); }

const LogBackend* Sdl_LogBackend() {
  static const LogBackend backend = {BasePath, ChainOutput, WriteLine};
  return &backend;
}

// --------------------------------------------------------------- events

// The library's keycode of each of our keys, in the order of PlatformKey.
static const SDL_Keycode KeyCodes[(int)PlatformKey::Count] = {
    SDLK_UNKNOWN,
    SDLK_ESCAPE,
    SDLK_0, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9,
    SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g, SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l, SDLK_m,
    SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s, SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x, SDLK_y, SDLK_z,
    SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN,
    SDLK_RETURN, SDLK_TAB, SDLK_INSERT, SDLK_DELETE, SDLK_END, SDLK_HOME, SDLK_PAGEUP, SDLK_PAGEDOWN,
    SDLK_BACKSPACE,
    SDLK_COMMA, SDLK_PERIOD, SDLK_SPACE,
    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LALT, SDLK_RALT, SDLK_LCTRL, SDLK_RCTRL,
    SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR, SDLK_SCROLLLOCK,
    SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9,
    SDLK_KP_MINUS, SDLK_KP_PLUS, SDLK_KP_PERIOD, SDLK_KP_ENTER, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY,
    SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET, SDLK_SEMICOLON, SDLK_QUOTE, SDLK_BACKQUOTE, SDLK_BACKSLASH, SDLK_SLASH,
    SDLK_MINUS, SDLK_EQUALS,
    SDLK_LGUI, SDLK_RGUI,
    SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12,
    SDLK_PRINTSCREEN,
};

static PlatformKey FromSdlKey(SDL_Keycode code) {
  for (int k = 1; k < (int)PlatformKey::Count; k++) {
    if (KeyCodes[k] == code) return (PlatformKey)k;
  }
  return PlatformKey::Unknown;
}

static SDL_Keycode ToSdlKey(PlatformKey key) {
  int k = (int)key;
  return k > 0 && k < (int)PlatformKey::Count ? KeyCodes[k] : SDLK_UNKNOWN;
}

const char* Sdl_KeyName(PlatformKey key) { return key == PlatformKey::Unknown ? "" : SDL_GetKeyName(ToSdlKey(key)); }

static void Translate(const SDL_Event& in, PlatformEvent* out) {
  *out = PlatformEvent();
  switch (in.type) {
    case SDL_QUIT:
      out->Type = PlatformEventType::Quit;
      break;
    case SDL_APP_TERMINATING:
      out->Type = PlatformEventType::Terminating;
      break;
    case SDL_WINDOWEVENT:
      // Closing the window ends the game as a quit does.
      if (in.window.event == SDL_WINDOWEVENT_CLOSE) out->Type = PlatformEventType::Quit;
      if (in.window.event == SDL_WINDOWEVENT_RESIZED) {
        out->Type = PlatformEventType::WindowResized;
        out->Width = in.window.data1;
        out->Height = in.window.data2;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->Type = in.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
      out->Key = FromSdlKey(in.key.keysym.sym);
      out->Repeat = in.key.repeat;
      out->Modifiers = in.key.keysym.mod;
      break;
    case SDL_TEXTINPUT:
      out->Type = PlatformEventType::TextInput;
      static_assert(sizeof out->Text == sizeof in.text.text);
      std::memcpy(out->Text, in.text.text, sizeof out->Text);
      out->Text[sizeof out->Text - 1] = 0;
      break;
    case SDL_MOUSEWHEEL:
      out->Type = PlatformEventType::MouseWheel;
      out->WheelY = in.wheel.y;
      break;
    case SDL_FINGERDOWN:
      out->Type = PlatformEventType::FingerDown;
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      out->Type = in.type == SDL_CONTROLLERDEVICEADDED ? PlatformEventType::GamepadAdded
                                                       : PlatformEventType::GamepadRemoved;
      out->DeviceId = in.cdevice.which;
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      out->Type = in.type == SDL_JOYDEVICEADDED ? PlatformEventType::JoystickAdded
                                                : PlatformEventType::JoystickRemoved;
      out->DeviceId = in.jdevice.which;
      break;
    default:
      break;
  }
}

static bool Untranslate(const PlatformEvent& in, SDL_Event* out) {
  std::memset(out, 0, sizeof *out);
  switch (in.Type) {
    case PlatformEventType::Quit:
      out->type = SDL_QUIT;
      return true;
    case PlatformEventType::Terminating:
      out->type = SDL_APP_TERMINATING;
      return true;
    case PlatformEventType::WindowResized:
      out->type = SDL_WINDOWEVENT;
      out->window.event = SDL_WINDOWEVENT_RESIZED;
      out->window.data1 = in.Width;
      out->window.data2 = in.Height;
      return true;
    case PlatformEventType::KeyDown:
    case PlatformEventType::KeyUp:
      out->type = in.Type == PlatformEventType::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      out->key.state = in.Type == PlatformEventType::KeyDown ? SDL_PRESSED : SDL_RELEASED;
      out->key.keysym.sym = ToSdlKey(in.Key);
      out->key.keysym.mod = (Uint16)in.Modifiers;
      out->key.repeat = (Uint8)in.Repeat;
      return true;
    case PlatformEventType::TextInput:
      out->type = SDL_TEXTINPUT;
      std::memcpy(out->text.text, in.Text, sizeof out->text.text);
      out->text.text[sizeof out->text.text - 1] = 0;
      return true;
    case PlatformEventType::MouseWheel:
      out->type = SDL_MOUSEWHEEL;
      out->wheel.y = in.WheelY;
      return true;
    case PlatformEventType::FingerDown:
      out->type = SDL_FINGERDOWN;
      return true;
    case PlatformEventType::GamepadAdded:
    case PlatformEventType::GamepadRemoved:
      out->type = in.Type == PlatformEventType::GamepadAdded ? SDL_CONTROLLERDEVICEADDED : SDL_CONTROLLERDEVICEREMOVED;
      out->cdevice.which = in.DeviceId;
      return true;
    case PlatformEventType::JoystickAdded:
    case PlatformEventType::JoystickRemoved:
      out->type = in.Type == PlatformEventType::JoystickAdded ? SDL_JOYDEVICEADDED : SDL_JOYDEVICEREMOVED;
      out->jdevice.which = in.DeviceId;
      return true;
    case PlatformEventType::Other:
      break;
  }
  return false;
}

// A watch as the program gives it, wrapped for the library's callback.
struct WatchEntry {
  PlatformEventWatch Watch;
  void* User;
};
static constexpr int MaxWatches = 8;
static WatchEntry Watches[MaxWatches];

static int WatchTrampoline(void* user, SDL_Event* event) {
  const WatchEntry* entry = static_cast<const WatchEntry*>(user);
  PlatformEvent translated;
  Translate(*event, &translated);
  entry->Watch(entry->User, &translated);
  return 1;
}

void Sdl_AddEventWatch(PlatformEventWatch watch, void* user) {
  for (WatchEntry& e : Watches) {
    if (e.Watch == watch && e.User == user) return;
  }
  for (WatchEntry& e : Watches) {
    if (!e.Watch) {
      e = {watch, user};
      SDL_AddEventWatch(WatchTrampoline, &e);
      return;
    }
  }
}

void Sdl_RemoveEventWatch(PlatformEventWatch watch, void* user) {
  for (WatchEntry& e : Watches) {
    if (e.Watch == watch && e.User == user) {
      SDL_DelEventWatch(WatchTrampoline, &e);
      e = {};
    }
  }
}

// Stopping the event subsystem (as a restart of video does) forgets every
// watch; the program's watches stay until it removes them.
static void RestoreEventWatches() {
  for (WatchEntry& e : Watches) {
    if (!e.Watch) continue;
    SDL_DelEventWatch(WatchTrampoline, &e);
    SDL_AddEventWatch(WatchTrampoline, &e);
  }
}

bool Sdl_PushEvent(const PlatformEvent& event) {
  SDL_Event e;
  if (!Untranslate(event, &e)) return false;
  return SDL_PushEvent(&e) == 1;
}

bool Sdl_PollEvent(PlatformEvent* event) {
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  Translate(e, event);
  return true;
}

void Sdl_SetHint(const char* name, const char* value) { SDL_SetHint(name, value); }

// ------------------------------------------------ text input and mouse

void Sdl_StartTextInput() { SDL_StartTextInput(); }
void Sdl_StopTextInput() { SDL_StopTextInput(); }
bool Sdl_TextInputActive() { return SDL_IsTextInputActive() == SDL_TRUE; }

bool Sdl_SetRelativeMouseMode(bool on) { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0; }
bool Sdl_RelativeMouseMode() { return SDL_GetRelativeMouseMode() == SDL_TRUE; }

static int InjectedDx, InjectedDy;
static uint32_t InjectedButtons;

uint32_t Sdl_ReadMouse(int* dx, int* dy) {
  int x = 0, y = 0;
  Uint32 sdl = SDL_GetRelativeMouseState(&x, &y);
  uint32_t buttons = InjectedButtons;
  if (sdl & SDL_BUTTON_LMASK) buttons |= PlatformMouseLeft;
  if (sdl & SDL_BUTTON_MMASK) buttons |= PlatformMouseMiddle;
  if (sdl & SDL_BUTTON_RMASK) buttons |= PlatformMouseRight;
  *dx = x + InjectedDx;
  *dy = y + InjectedDy;
  InjectedDx = InjectedDy = 0;
  return buttons;
}

void Sdl_InjectMouse(int dx, int dy, uint32_t buttons) {
  InjectedDx += dx;
  InjectedDy += dy;
  InjectedButtons = buttons;
}

// ------------------------------------------------------ display modes

static void FromSdl(const SDL_DisplayMode& in, PlatformDisplayMode* out) {
  out->Width = in.w;
  out->Height = in.h;
  out->RefreshRate = in.refresh_rate > 0 ? (float)in.refresh_rate : 0.0f;
}

bool Sdl_DesktopMode(int display, PlatformDisplayMode* mode) {
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
  FromSdl(m, mode);
  return true;
}

bool Sdl_CurrentMode(int display, PlatformDisplayMode* mode) {
  SDL_DisplayMode m;
  if (SDL_GetCurrentDisplayMode(display, &m) != 0) return false;
  FromSdl(m, mode);
  return true;
}

int Sdl_NumFullscreenModes(int display) { return SDL_GetNumDisplayModes(display); }

bool Sdl_FullscreenMode(int display, int index, PlatformDisplayMode* mode) {
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(display, index, &m) != 0) return false;
  FromSdl(m, mode);
  return true;
}

bool Sdl_ClosestFullscreenMode(int display, int width, int height, PlatformDisplayMode* mode) {
  SDL_DisplayMode want = {};
  want.w = width;
  want.h = height;
  SDL_DisplayMode got;
  if (!SDL_GetClosestDisplayMode(display, &want, &got)) return false;
  FromSdl(got, mode);
  return true;
}

// ------------------------------------------------------- window and GL

void Sdl_RequestGL21() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

// Which kind of fullscreen a window uses, kept with the window so that a
// later toggle goes back to the kind the video mode chose.
static const char* const FullscreenKindKey = "kez.fullscreen";
static char ExclusiveKind, DesktopKind;

static Uint32 FullscreenFlag(SDL_Window* w) {
  return SDL_GetWindowData(w, FullscreenKindKey) == &ExclusiveKind ? SDL_WINDOW_FULLSCREEN
                                                                   : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

PlatformWindow* Sdl_CreateWindow(const char* title, int width, int height, bool fullscreen) {
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  // Until a video mode is applied, fullscreen means the borderless desktop.
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (w) SDL_SetWindowData(w, FullscreenKindKey, &DesktopKind);
  return reinterpret_cast<PlatformWindow*>(w);
}

static void (*DisplayLost)();

static int OnDisplayIOError(Display*) {
  if (DisplayLost) DisplayLost();
  std::_Exit(1);
}

void Sdl_WatchDisplayConnection(PlatformWindow* window, void (*onLost)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(ToSdl(window), &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The X library is already loaded for the window; its handler is set
  // through it rather than by linking it a second time.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) {
    DisplayLost = onLost;
    set(OnDisplayIOError);
    // A write to the server's closed socket must fail and reach the
    // handler, not end the process by SIGPIPE first.
    signal(SIGPIPE, SIG_IGN);
  }
  dlclose(x11);
}

void Sdl_DestroyWindow(PlatformWindow* window) {
  if (window) SDL_DestroyWindow(ToSdl(window));
}

void Sdl_GetWindowSize(PlatformWindow* window, int* width, int* height) {
  SDL_GetWindowSize(ToSdl(window), width, height);
}

void Sdl_SetWindowSize(PlatformWindow* window, int width, int height) {
  SDL_SetWindowSize(ToSdl(window), width, height);
}

int Sdl_WindowDisplay(PlatformWindow* window) {
  int d = SDL_GetWindowDisplayIndex(ToSdl(window));
  return d < 0 ? 0 : d;
}

bool Sdl_SetWindowFullscreenMode(PlatformWindow* window, const PlatformDisplayMode* exclusive) {
  SDL_Window* w = ToSdl(window);
  bool ok = true;
  if (exclusive) {
    SDL_DisplayMode want = {}, got;
    want.w = exclusive->Width;
    want.h = exclusive->Height;
    int display = Sdl_WindowDisplay(window);
    if (SDL_GetClosestDisplayMode(display, &want, &got))
      ok = SDL_SetWindowDisplayMode(w, &got) == 0;
    else
      ok = false;
    SDL_SetWindowData(w, FullscreenKindKey, ok ? &ExclusiveKind : &DesktopKind);
  } else {
    SDL_SetWindowData(w, FullscreenKindKey, &DesktopKind);
  }
  // A window that is fullscreen now changes over to the new kind at once.
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(w, FullscreenFlag(w));
  return ok;
}

bool Sdl_SetWindowFullscreen(PlatformWindow* window, bool fullscreen) {
  SDL_Window* w = ToSdl(window);
  return SDL_SetWindowFullscreen(w, fullscreen ? FullscreenFlag(w) : 0) == 0;
}

bool Sdl_WindowIsFullscreen(PlatformWindow* window) {
  return (SDL_GetWindowFlags(ToSdl(window)) & SDL_WINDOW_FULLSCREEN) != 0;
}

// A round trip to the X server: when it answers, every request sent before
// (mapping, resizing, a change of mode) has been carried out. The X library
// is already loaded by the GL library the program links; nothing is found
// under another driver.
static bool SyncWithXServer(SDL_Window* w) {
  using XSyncFunction = int (*)(void*, int);
  static XSyncFunction xsync = reinterpret_cast<XSyncFunction>(dlsym(RTLD_DEFAULT, "XSync"));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!xsync || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  xsync(info.info.x11.display, 0);
  return true;
}

// Whether a fullscreen window already has the size its mode asks for.
static bool FullscreenSizeTaken(SDL_Window* w) {
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) return true;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(w);
  bool desktop = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (display < 0 || (desktop ? SDL_GetDesktopDisplayMode(display, &mode) : SDL_GetWindowDisplayMode(w, &mode)) != 0)
    return true;
  int width, height;
  SDL_GetWindowSize(w, &width, &height);
  return width == mode.w && height == mode.h;
}

void Sdl_SyncWindow(PlatformWindow* window) {
  SDL_Window* w = ToSdl(window);
  if (!SyncWithXServer(w)) {
    // No way to ask this driver: give it a few rounds.
    for (int i = 0; i < 5; i++) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
    return;
  }
  SDL_PumpEvents();
  // A window manager may take a moment over a fullscreen change: ask again
  // until the size is taken, up to a bound.
  uint64_t until = SDL_GetTicks64() + 100;
  while (!FullscreenSizeTaken(w) && SDL_GetTicks64() < until) {
    SDL_Delay(2);
    SyncWithXServer(w);
    SDL_PumpEvents();
  }
}

// The GL driver that a context loads is unloaded again when the display
// connection closes, and memory that only its globals still pointed to then
// looks leaked (and its code can no longer be named in a report). Keep the
// driver's libraries loaded until the process ends.
static int PinDriverLibrary(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libGLX_mesa") || std::strstr(name, "libLLVM")))
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

PlatformGLContext* Sdl_GL_CreateContext(PlatformWindow* window) {
  SDL_GLContext context = SDL_GL_CreateContext(ToSdl(window));
  if (context) dl_iterate_phdr(PinDriverLibrary, nullptr);
  return reinterpret_cast<PlatformGLContext*>(context);
}

bool Sdl_GL_MakeCurrent(PlatformWindow* window, PlatformGLContext* context) {
  return SDL_GL_MakeCurrent(ToSdl(window), reinterpret_cast<SDL_GLContext>(context)) == 0;
}

void Sdl_GL_DestroyContext(PlatformGLContext* context) {
  if (context) SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
}

int Sdl_GL_DepthBits() {
  int v = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &v);
  return v;
}

int Sdl_GL_DoubleBuffered() {
  int v = 0;
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &v);
  return v;
}

bool Sdl_GL_SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }
void Sdl_GL_SwapWindow(PlatformWindow* window) { SDL_GL_SwapWindow(ToSdl(window)); }
void* Sdl_GL_GetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// ---------------------------------------------------- software surface

PlatformSurface* Sdl_CreateSurfaceRGB565(int width, int height) {
  return reinterpret_cast<PlatformSurface*>(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB565));
}

void Sdl_DestroySurface(PlatformSurface* surface) {
  if (surface) SDL_FreeSurface(ToSdl(surface));
}

int Sdl_SurfaceWidth(const PlatformSurface* surface) { return ToSdl(surface)->w; }
int Sdl_SurfaceHeight(const PlatformSurface* surface) { return ToSdl(surface)->h; }
int Sdl_SurfacePitch(const PlatformSurface* surface) { return ToSdl(surface)->pitch; }

void* Sdl_LockSurface(PlatformSurface* surface) {
  SDL_Surface* s = ToSdl(surface);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return nullptr;
  return s->pixels;
}

void Sdl_UnlockSurface(PlatformSurface* surface) {
  SDL_Surface* s = ToSdl(surface);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// ---------------------------------------------------- audio streams

// The library's version in use has no audio streams with a gain of their
// own: a stream is a device opened for it alone, fed through the device's
// queue, and the gain scales the samples on their way in.
struct PlatformAudioStream {
  SDL_AudioDeviceID Device;
  PlatformAudioFormat Format;
  int FrameBytes;       // bytes of one sample frame (all channels)
  float Gain;
  uint8_t* Scratch;     // the scaled copy of the samples being queued
  size_t ScratchBytes;
};

static int SampleBytes(PlatformAudioFormat format) {
  switch (format) {
    case PlatformAudioFormat::U8: return 1;
    case PlatformAudioFormat::S16LE: return 2;
    case PlatformAudioFormat::S32LE:
    case PlatformAudioFormat::F32LE: return 4;
  }
  return 0;
}

static SDL_AudioFormat ToSdl(PlatformAudioFormat format) {
  switch (format) {
    case PlatformAudioFormat::U8: return AUDIO_U8;
    case PlatformAudioFormat::S16LE: return AUDIO_S16LSB;
    case PlatformAudioFormat::S32LE: return AUDIO_S32LSB;
    case PlatformAudioFormat::F32LE: return AUDIO_F32LSB;
  }
  return AUDIO_S16LSB;
}

PlatformAudioStream* Sdl_OpenAudioStream(int rate, int channels, PlatformAudioFormat format) {
  if (rate < 1 || channels < 1 || channels > 255 || SampleBytes(format) == 0) return nullptr;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  SDL_AudioSpec want = {};
  want.freq = rate;
  want.format = ToSdl(format);
  want.channels = (Uint8)channels;
  want.samples = 1024;
  // No changes allowed: the library converts to whatever the device plays.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  PlatformAudioStream* stream = device ? new (std::nothrow) PlatformAudioStream{} : nullptr;
  if (!stream) {
    if (device) SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  stream->Device = device;
  stream->Format = format;
  stream->FrameBytes = SampleBytes(format) * channels;
  stream->Gain = 1.0f;
  return stream;
}

void Sdl_DestroyAudioStream(PlatformAudioStream* stream) {
  if (!stream) return;
  SDL_CloseAudioDevice(stream->Device);
  std::free(stream->Scratch);
  delete stream;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

template <typename T>
static T ClampTo(double v, double lo, double hi) {
  return (T)(v < lo ? lo : v > hi ? hi : v);
}

// Maps count samples of type T from in to out through scale.
template <typename T, typename F>
static void ScaleEach(const uint8_t* in, uint8_t* out, size_t count, F scale) {
  for (size_t i = 0; i < count; i++) {
    T v;
    std::memcpy(&v, in + sizeof(T) * i, sizeof(T));
    v = scale(v);
    std::memcpy(out + sizeof(T) * i, &v, sizeof(T));
  }
}

// Scales count samples of the format from in to out.
static void ScaleSamples(PlatformAudioFormat format, const uint8_t* in, uint8_t* out, size_t count, float gain) {
  switch (format) {
    case PlatformAudioFormat::U8:
      ScaleEach<uint8_t>(in, out, count,
                         [gain](uint8_t v) { return ClampTo<uint8_t>(std::lround((v - 128) * gain) + 128, 0, 255); });
      break;
    case PlatformAudioFormat::S16LE:
      ScaleEach<int16_t>(in, out, count,
                         [gain](int16_t v) { return ClampTo<int16_t>(std::lround(v * gain), -32768, 32767); });
      break;
    case PlatformAudioFormat::S32LE:
      ScaleEach<int32_t>(in, out, count, [gain](int32_t v) {
        return ClampTo<int32_t>(std::llround((double)v * gain), -2147483648.0, 2147483647.0);
      });
      break;
    case PlatformAudioFormat::F32LE:
      ScaleEach<float>(in, out, count, [gain](float v) { return v * gain; });
      break;
  }
}

bool Sdl_PutAudioStreamData(PlatformAudioStream* stream, const void* data, int bytes) {
  if (!stream || !data || bytes <= 0) return false;
  const size_t whole = (size_t)bytes - (size_t)bytes % (size_t)stream->FrameBytes;
  if (whole == 0) return false;
  const void* queued = data;
  if (stream->Gain != 1.0f) {
    if (stream->ScratchBytes < whole) {
      uint8_t* grown = static_cast<uint8_t*>(std::realloc(stream->Scratch, whole));
      if (!grown) return false;
      stream->Scratch = grown;
      stream->ScratchBytes = whole;
    }
    ScaleSamples(stream->Format, static_cast<const uint8_t*>(data), stream->Scratch,
                 whole / (size_t)SampleBytes(stream->Format), stream->Gain);
    queued = stream->Scratch;
  }
  return SDL_QueueAudio(stream->Device, queued, (Uint32)whole) == 0;
}

int Sdl_AudioStreamQueued(PlatformAudioStream* stream) {
  return stream ? (int)SDL_GetQueuedAudioSize(stream->Device) : 0;
}

void Sdl_SetAudioStreamGain(PlatformAudioStream* stream, float gain) {
  if (stream) stream->Gain = gain < 0.0f ? 0.0f : gain;
}

void Sdl_PauseAudioStream(PlatformAudioStream* stream) {
  if (stream) SDL_PauseAudioDevice(stream->Device, 1);
}

void Sdl_ResumeAudioStream(PlatformAudioStream* stream) {
  if (stream) SDL_PauseAudioDevice(stream->Device, 0);
}

// ------------------------------------------------ gamepads, joysticks

bool Sdl_InitGamepads() { return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }
bool Sdl_InitJoysticks() { return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0; }

PlatformGamepad* Sdl_OpenFirstGamepad() {
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    if (SDL_IsGameController(i)) return reinterpret_cast<PlatformGamepad*>(SDL_GameControllerOpen(i));
  }
  return nullptr;
}

PlatformJoystick* Sdl_OpenFirstJoystick() {
  if (SDL_NumJoysticks() <= 0) return nullptr;
  return reinterpret_cast<PlatformJoystick*>(SDL_JoystickOpen(0));
}

void Sdl_CloseGamepad(PlatformGamepad* gamepad) {
  if (gamepad) SDL_GameControllerClose(reinterpret_cast<SDL_GameController*>(gamepad));
}

void Sdl_CloseJoystick(PlatformJoystick* joystick) {
  if (joystick) SDL_JoystickClose(reinterpret_cast<SDL_Joystick*>(joystick));
}

static SDL_GameController* ToSdl(PlatformGamepad* g) { return reinterpret_cast<SDL_GameController*>(g); }
static SDL_Joystick* ToSdl(PlatformJoystick* j) { return reinterpret_cast<SDL_Joystick*>(j); }

bool Sdl_IsGamepad(int deviceIndex) { return SDL_IsGameController(deviceIndex) == SDL_TRUE; }

PlatformGamepad* Sdl_OpenGamepad(int deviceIndex) {
  return reinterpret_cast<PlatformGamepad*>(SDL_GameControllerOpen(deviceIndex));
}

PlatformJoystick* Sdl_OpenJoystick(int deviceIndex) {
  return reinterpret_cast<PlatformJoystick*>(SDL_JoystickOpen(deviceIndex));
}

int Sdl_GamepadInstanceId(PlatformGamepad* gamepad) {
  return gamepad ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(ToSdl(gamepad))) : -1;
}

int Sdl_JoystickInstanceId(PlatformJoystick* joystick) { return joystick ? SDL_JoystickInstanceID(ToSdl(joystick)) : -1; }

int Sdl_AddGamepadMappings(const char* text, int length) {
  SDL_RWops* rw = SDL_RWFromConstMem(text, length);
  if (!rw) return -1;
  return SDL_GameControllerAddMappingsFromRW(rw, 1);
}

void Sdl_UpdateJoysticks() { SDL_JoystickUpdate(); }

bool Sdl_GamepadButton(PlatformGamepad* gamepad, PlatformGamepadButton button) {
  static_assert((int)PlatformGamepadButton::Count == SDL_CONTROLLER_BUTTON_MAX);
  return gamepad && SDL_GameControllerGetButton(ToSdl(gamepad), (SDL_GameControllerButton)button) != 0;
}

int Sdl_GamepadAxis(PlatformGamepad* gamepad, PlatformGamepadAxis axis) {
  static_assert((int)PlatformGamepadAxis::Count == SDL_CONTROLLER_AXIS_MAX);
  return gamepad ? SDL_GameControllerGetAxis(ToSdl(gamepad), (SDL_GameControllerAxis)axis) : 0;
}

int Sdl_JoystickNumAxes(PlatformJoystick* joystick) { return joystick ? SDL_JoystickNumAxes(ToSdl(joystick)) : 0; }
int Sdl_JoystickNumButtons(PlatformJoystick* joystick) {
  return joystick ? SDL_JoystickNumButtons(ToSdl(joystick)) : 0;
}
int Sdl_JoystickNumHats(PlatformJoystick* joystick) { return joystick ? SDL_JoystickNumHats(ToSdl(joystick)) : 0; }
int Sdl_JoystickAxis(PlatformJoystick* joystick, int axis) {
  return joystick ? SDL_JoystickGetAxis(ToSdl(joystick), axis) : 0;
}
bool Sdl_JoystickButton(PlatformJoystick* joystick, int button) {
  return joystick && SDL_JoystickGetButton(ToSdl(joystick), button) != 0;
}

uint8_t Sdl_JoystickHat(PlatformJoystick* joystick, int hat) {
  static_assert(PlatformHatUp == SDL_HAT_UP && PlatformHatRight == SDL_HAT_RIGHT && PlatformHatDown == SDL_HAT_DOWN &&
                PlatformHatLeft == SDL_HAT_LEFT);
  return joystick ? SDL_JoystickGetHat(ToSdl(joystick), hat) : 0;
}

// A virtual device: the library's own handle, opened beside whatever the
// program opens, through which the test sets its values.
struct PlatformVirtualDevice {
  SDL_Joystick* Handle;
};

static PlatformVirtualDevice* AttachVirtual(const SDL_VirtualJoystickDesc& desc) {
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return nullptr;
  SDL_Joystick* handle = SDL_JoystickOpen(index);
  if (!handle) {
    SDL_JoystickDetachVirtual(index);
    return nullptr;
  }
  return new PlatformVirtualDevice{handle};
}

PlatformVirtualDevice* Sdl_AttachVirtualGamepad() {
  SDL_VirtualJoystickDesc desc = {};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Virtual gamepad";
  return AttachVirtual(desc);
}

PlatformVirtualDevice* Sdl_AttachVirtualJoystick(int axes, int buttons, int hats) {
  SDL_VirtualJoystickDesc desc = {};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  desc.naxes = (Uint16)axes;
  desc.nbuttons = (Uint16)buttons;
  desc.nhats = (Uint16)hats;
  desc.name = "Virtual joystick";
  return AttachVirtual(desc);
}

void Sdl_DetachVirtual(PlatformVirtualDevice* device) {
  if (!device) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(device->Handle);
  SDL_JoystickClose(device->Handle);
  for (int i = 0, n = SDL_NumJoysticks(); i < n; i++) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  delete device;
}

void Sdl_VirtualButton(PlatformVirtualDevice* device, int button, bool down) {
  SDL_JoystickSetVirtualButton(device->Handle, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void Sdl_VirtualAxis(PlatformVirtualDevice* device, int axis, int value) {
  SDL_JoystickSetVirtualAxis(device->Handle, axis, (Sint16)value);
}

void Sdl_VirtualHat(PlatformVirtualDevice* device, int hat, uint8_t bits) {
  SDL_JoystickSetVirtualHat(device->Handle, hat, bits);
}

// The system's message-bus library keeps a connection cache until the
// process ends, and only the application may shut it down (the windowing
// library leaves it open on purpose); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
