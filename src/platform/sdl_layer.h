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

// The application's name, version text and reverse-domain identifier as
// given to the library (empty until set).
struct PlatformAppMetadata {
  const char* Name;
  const char* Version;
  const char* Identifier;
};
// Names the application for the library: the name for the system's mixer
// and window lists, the identifier as the window class the desktop groups
// windows by; the layer keeps all three (null is taken as empty).
void Sdl_SetAppMetadata(const char* name, const char* version, const char* identifier);
PlatformAppMetadata Sdl_AppMetadata();
// Starts (or stops) the video subsystem; false when it could not start.
bool Sdl_InitVideo();
void Sdl_QuitVideo();
// Stops and starts the video subsystem again, on the same driver, where the
// driver needs it for a new GL window; a driver whose connection serves
// every window (X11, Wayland) keeps running on its one connection.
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

// Keys by the library's keycodes, under names of our own; Unknown stands
// for every key the program does not name.
enum class PlatformKey : int32_t {
  Unknown,
  Escape,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Left, Right, Up, Down,
  Return, Tab, Insert, Delete, End, Home, PageUp, PageDown, Backspace,
  Comma, Period, Space,
  LeftShift, RightShift, LeftAlt, RightAlt, LeftCtrl, RightCtrl,
  CapsLock, NumLock, ScrollLock,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadMinus, KeypadPlus, KeypadPeriod, KeypadEnter, KeypadDivide, KeypadMultiply,
  LeftBracket, RightBracket, Semicolon, Apostrophe, Backquote, Backslash, Slash, Minus, Equals,
  LeftGui, RightGui,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen,
  Count
};

// The library's own name of a key ("Keypad 1", "Left Shift" ...), or "".
const char* Sdl_KeyName(PlatformKey key);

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
  PlatformKey Key = PlatformKey::Unknown;  // key events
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
// Sets one of the library's configuration hints by its name.
void Sdl_SetHint(const char* name, const char* value);

// ------------------------------------------------ text input and mouse

void Sdl_StartTextInput();
void Sdl_StopTextInput();
bool Sdl_TextInputActive();

// Relative mouse mode: the pointer is hidden and held, only motion counts.
bool Sdl_SetRelativeMouseMode(bool on);
bool Sdl_RelativeMouseMode();

// Mouse button bits of Sdl_ReadMouse.
enum : uint32_t {
  PlatformMouseLeft = 1u << 0,
  PlatformMouseMiddle = 1u << 1,
  PlatformMouseRight = 1u << 2,
};
// The buttons down now and the relative motion accumulated since the last
// read (which it consumes).
uint32_t Sdl_ReadMouse(int* dx, int* dy);
// For tests: motion to add to the next read, and the buttons every read
// reports as down besides the real ones.
void Sdl_InjectMouse(int dx, int dy, uint32_t buttons);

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
// When the window is on an X display, onLost (which must not return) runs
// once the connection to that display breaks, in place of the X library's
// own exit, whose clean-up would wait on the dead connection for ever.
void Sdl_WatchDisplayConnection(PlatformWindow* window, void (*onLost)());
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
// Waits until the window system has carried out the last change (a round
// trip to the display server where the driver allows one, else briefly).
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

// ---------------------------------------------------- audio streams

// Sample formats of an audio stream, interleaved, little-endian.
enum class PlatformAudioFormat { U8, S16LE, S32LE, F32LE };

// A stream of sound that the program fills and the library's audio thread
// drains. Each stream has a device of its own on the default playback
// device, so streams never wait for one another.
struct PlatformAudioStream;

// Starts the audio subsystem when needed and opens a paused stream; null
// when there is no audio device or the format cannot be played. Every
// stream opened must be destroyed.
PlatformAudioStream* Sdl_OpenAudioStream(int rate, int channels, PlatformAudioFormat format);
// Closes the stream and drops what it still holds; null is ignored.
void Sdl_DestroyAudioStream(PlatformAudioStream* stream);
// Queues whole sample frames (a trailing part of a frame is dropped); the
// gain is applied as the samples are queued. False when nothing was queued.
bool Sdl_PutAudioStreamData(PlatformAudioStream* stream, const void* data, int bytes);
// Bytes queued and not yet played.
int Sdl_AudioStreamQueued(PlatformAudioStream* stream);
// The factor for samples queued from now on (1.0 leaves them unchanged).
void Sdl_SetAudioStreamGain(PlatformAudioStream* stream, float gain);
void Sdl_PauseAudioStream(PlatformAudioStream* stream);
void Sdl_ResumeAudioStream(PlatformAudioStream* stream);

// ------------------------------------------------ gamepads, joysticks

bool Sdl_InitGamepads();
bool Sdl_InitJoysticks();
// The first gamepad (or joystick) the system lists, opened; null when none.
PlatformGamepad* Sdl_OpenFirstGamepad();
PlatformJoystick* Sdl_OpenFirstJoystick();
void Sdl_CloseGamepad(PlatformGamepad* gamepad);
void Sdl_CloseJoystick(PlatformJoystick* joystick);
// Devices by the index of an "added" event; null when they cannot be opened.
bool Sdl_IsGamepad(int deviceIndex);
PlatformGamepad* Sdl_OpenGamepad(int deviceIndex);
PlatformJoystick* Sdl_OpenJoystick(int deviceIndex);
// The instance ids that "removed" events carry; -1 for null.
int Sdl_GamepadInstanceId(PlatformGamepad* gamepad);
int Sdl_JoystickInstanceId(PlatformJoystick* joystick);
// Adds gamepad mappings in the library's text form, one per line; answers
// how many were taken, or -1 when the text could not be read.
int Sdl_AddGamepadMappings(const char* text, int length);
// Brings every open device's state up to date.
void Sdl_UpdateJoysticks();

// Gamepad buttons and axes by position (South is the bottom face button).
enum class PlatformGamepadButton : int {
  South, East, West, North, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
  DpadUp, DpadDown, DpadLeft, DpadRight, Misc1, Paddle1, Paddle2, Paddle3, Paddle4, Touchpad,
  Count
};
enum class PlatformGamepadAxis : int { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
bool Sdl_GamepadButton(PlatformGamepad* gamepad, PlatformGamepadButton button);
// -32768..32767 for the sticks (down and right positive), 0..32767 for the triggers.
int Sdl_GamepadAxis(PlatformGamepad* gamepad, PlatformGamepadAxis axis);

int Sdl_JoystickNumAxes(PlatformJoystick* joystick);
int Sdl_JoystickNumButtons(PlatformJoystick* joystick);
int Sdl_JoystickNumHats(PlatformJoystick* joystick);
int Sdl_JoystickAxis(PlatformJoystick* joystick, int axis);  // -32768..32767
bool Sdl_JoystickButton(PlatformJoystick* joystick, int button);
// Hat bits: a centred hat reads 0.
enum : uint8_t { PlatformHatUp = 1, PlatformHatRight = 2, PlatformHatDown = 4, PlatformHatLeft = 8 };
uint8_t Sdl_JoystickHat(PlatformJoystick* joystick, int hat);

// Virtual devices for tests: a gamepad (every button and axis above) or a
// plain joystick with the given counts. They appear to the program as
// hot-plugged devices; null when the library cannot make one.
struct PlatformVirtualDevice;
PlatformVirtualDevice* Sdl_AttachVirtualGamepad();
PlatformVirtualDevice* Sdl_AttachVirtualJoystick(int axes, int buttons, int hats);
void Sdl_DetachVirtual(PlatformVirtualDevice* device);
// Values take effect at the next update of the devices.
void Sdl_VirtualButton(PlatformVirtualDevice* device, int button, bool down);
void Sdl_VirtualAxis(PlatformVirtualDevice* device, int axis, int value);
void Sdl_VirtualHat(PlatformVirtualDevice* device, int hat, uint8_t bits);
