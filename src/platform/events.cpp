/*
 * Turns window events and the polled mouse into the game's key tables, once per frame.
 * Platform_PumpEvents clears the per-frame flags, drains the event queue through HandleEvent, and
 * only then polls the mouse and the controllers, so their presses survive the clearing. Presses
 * made through Platform_PressKey are told from held keys by KeyState, which outlives the pump. The
 * input script and the network autopilot run near the end and can ask for a screenshot, which the
 * same pump then takes.
 */
#include "platform/events.h"

#include <cstdlib>

#include "frontend/console.h"
#include "frontend/menus.h"
#include "kez/gamesound.h"
#include "kez/gameflow.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/gl_setup.h"
#include "platform/input_script.h"
#include "net/net_autostart.h"
#include "platform/net_autopilot.h"
#include "platform/mainloop.h"
#include "platform/music.h"
#include "platform/screenshot.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "win95/fixed.h"
#include "win95/logfile.h"

uint8_t KeyState[256];
uint8_t KeyPressedThisFrame[256];
int AnyKeyPressedThisFrame;
uint8_t GotAnyKey;
int MouseVelocityX, MouseVelocityY;

// PrintScreen is latched: one screenshot per press, taken at the end of a pump.
static int ScreenshotRequested;
static int PrintScreenHeld;
static int TextInputOn;

int Platform_KeycodeToKey(PlatformKey keycode) {
  using K = PlatformKey;
  const int k = (int)keycode;
  auto in = [k](K first, K last) { return k >= (int)first && k <= (int)last; };
  if (keycode == K::Escape) return 0;
  // The ranges run on from one another: the digits take 1..10, so A is 11 and Z is 36, just below
  // Left at 37.
  if (in(K::Num0, K::Num9)) return 1 + k - (int)K::Num0;
  if (in(K::A, K::Z)) return 11 + k - (int)K::A;
  // Left, Right, Up, Down, then Return .. Backspace, then comma, period, space,
  // the shift, alt and ctrl pairs and the three locks run on without a gap.
  if (in(K::Left, K::ScrollLock)) return 37 + k - (int)K::Left;
  if (in(K::Keypad0, K::KeypadMultiply)) return 62 + k - (int)K::Keypad0;
  if (in(K::LeftBracket, K::Slash)) return 78 + k - (int)K::LeftBracket;
  if (in(K::Minus, K::RightGui)) return 86 + k - (int)K::Minus;
  if (in(K::F1, K::F12)) return 91 + k - (int)K::F1;
  return -1;
}

void Platform_SetTextInput(int on) {
  on = on ? 1 : 0;
  // Only a change reaches SDL, so the event handlers can ask for text input on every key.
  if (on == TextInputOn) return;
  TextInputOn = on;
  if (on)
    Sdl_StartTextInput();
  else
    Sdl_StopTextInput();
}

void Platform_PressKey(int index) {
  if (index < 0 || index > 255) return;
  // Tested before KeyState is set: the auto-repeat of a held key raises GotAnyKey again but is no
  // new press.
  if (!KeyState[index]) {
    KeyPressedThisFrame[index] = 1;
    AnyKeyPressedThisFrame = 1;
  }
  GotAnyKey = 1;
  KeyState[index] = 1;
}

static void TypeChar(unsigned char c) {
  // Only plain ASCII: the first byte of a multi-byte character is 128 or more.
  if (c < 1 || c > 127) return;
  ConsoleQueue_AddChar(c);
  Menus_AddTypedChar(c);
}

void Platform_TypeText(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) TypeChar(*p);
}

// The console's key-down code of an editing key, or 0.
static int ConsoleEditingCode(int index) {
  switch (index) {
    case 37: return 37;  // Left
    // The console orders the arrows Left, Up, Right, Down and the game Left, Right, Up, Down, so
    // Right and Up cross over.
    case 38: return 39;  // Right
    case 39: return 38;  // Up
    case 40: return 40;  // Down
    case 42: return 9;   // Tab
    case 43: return 45;  // Insert
    case 44: return 46;  // Delete
    case 45: return 35;  // End
    case 46: return 36;  // Home
    case 49: return 8;   // Backspace
    default: return 0;
  }
}

void Platform_KeyDown(int index, int unused, int down) {
  if (index < 0 || index > 255) return;
  if (!down) {
    KeyState[index] = 0;
    return;
  }
  if (int code = ConsoleEditingCode(index)) {
    ConsoleQueue_AddKeyDown(code);
  } else if (index == KEY_RETURN) {
    Platform_SetTextInput(1);
    ConsoleQueue_AddChar(13);
  } else if (index != 53 && index != 54 && index != 59) {
    // The shift keys and Caps Lock leave the text input alone.
    Platform_SetTextInput(1);
  }
  Platform_PressKey(index);
}

[[noreturn]] static void QuitNow() {
  Log_Printf("EXIT: SDL_EVENT_QUIT received - terminating");
  Kez.StateFlags &= (uint8_t)~MainLoopRunning;
  Platform_SetTextInput(0);
  // std::exit runs exit handlers and static destructors, so music and sound are shut down before
  // it.
  Music_Shutdown();
  SoundSys_Shutdown();
  std::exit(0);
}

void Platform_DisplayLost() {
  Log_Printf("EXIT: display connection lost - terminating");
  Kez.StateFlags &= (uint8_t)~MainLoopRunning;
  Music_Shutdown();
  SoundSys_Shutdown();
  // _Exit skips the exit handlers and static destructors, any of which might still reach for the
  // lost window.
  std::_Exit(1);
}

static void Resize(int width, int height) {
  if (width < 1 || height < 1) return;
  GameModeWidth = width;
  GameModeHeight = height;
  // The menus draw on a fixed 640x480 screen whatever the window's size.
  if (InGameDisplay)
    Platform_SetScreenSize(width, height, width, height);
  else
    Platform_SetScreenSize(width, height, 640, 480);
  if (GLShadersAvailable) glViewport(0, 0, width, height);
  Render_SetMSAASize(width, height);
}

static void HandleEvent(const PlatformEvent& e, bool relative) {
  switch (e.Type) {
    case PlatformEventType::Quit:
      // QuitNow does not return, so control cannot fall into the resize case.
      QuitNow();
    case PlatformEventType::WindowResized:
      Resize(e.Width, e.Height);
      break;
    case PlatformEventType::KeyDown:
      Platform_SetTextInput(1);
      if (e.Key == PlatformKey::PrintScreen) {
        if (!PrintScreenHeld) ScreenshotRequested = 1;
        PrintScreenHeld = 1;
      } else {
        Platform_KeyDown(Platform_KeycodeToKey(e.Key), 0, 1);
      }
      break;
    case PlatformEventType::KeyUp:
      Platform_SetTextInput(1);
      if (e.Key == PlatformKey::PrintScreen) {
        ScreenshotRequested = 0;
        PrintScreenHeld = 0;
      } else if (int index = Platform_KeycodeToKey(e.Key); index >= 0) {
        KeyState[index] = 0;
      }
      break;
    case PlatformEventType::TextInput:
      Platform_SetTextInput(1);
      TypeChar((unsigned char)e.Text[0]);
      break;
    case PlatformEventType::MouseWheel:
      if (!relative || e.WheelY == 0) break;
      Platform_SetTextInput(1);
      Platform_PressKey(e.WheelY < 0 ? KEY_WHEEL_DOWN : KEY_WHEEL_UP);
      break;
    case PlatformEventType::GamepadAdded:
    case PlatformEventType::GamepadRemoved:
    case PlatformEventType::JoystickAdded:
    case PlatformEventType::JoystickRemoved:
      Controller_HandleDeviceEvent(e);
      break;
    case PlatformEventType::FingerDown:
      // A touch is a new press only if nothing else has been seen down in this pump.
      if (!GotAnyKey) AnyKeyPressedThisFrame = 1;
      GotAnyKey = 1;
      break;
    case PlatformEventType::Terminating:
    case PlatformEventType::Other:
      break;
  }
}

static void ReadMouse(bool relative) {
  static const struct {
    uint32_t Bit;
    int Index;
  } buttons[] = {
      {PlatformMouseLeft, KEY_MOUSE_LEFT}, {PlatformMouseMiddle, KEY_MOUSE_MIDDLE}, {PlatformMouseRight, KEY_MOUSE_RIGHT}};
  int dx = 0, dy = 0;
  uint32_t down = Sdl_ReadMouse(&dx, &dy);
  for (const auto& b : buttons) {
    if (relative && (down & b.Bit)) {
      Platform_SetTextInput(1);
      Platform_PressKey(b.Index);
    } else {
      // Also taken when the pointer is free, so a button held as relative mode ends does not stay
      // down.
      KeyState[b.Index] = 0;
    }
  }
  // Pixels over a 16.16 frame time give pixels per second: 10 pixels in a frame of 4096, a
  // sixteenth of a second, make 160. FrameTimer_Tick keeps FrameTime at 1 or more, so it can
  // divide.
  MouseVelocityX = relative ? Fixed_Div(dx, FrameTime) : 0;
  MouseVelocityY = relative ? Fixed_Div(dy, FrameTime) : 0;
}

static void ToggleFullscreen() {
  if (!MainWindow) return;
  Sdl_SetWindowFullscreen(MainWindow, !Sdl_WindowIsFullscreen(MainWindow));
  // WantFullscreen follows the state read back after the request, not the state asked for.
  if (Sdl_WindowIsFullscreen(MainWindow)) {
    Sdl_SetRelativeMouseMode(true);
    WantFullscreen = 1;
  } else {
    WantFullscreen = 0;
  }
}

void Platform_PumpEvents() {
  GotAnyKey = 0;
  AnyKeyPressedThisFrame = 0;
  for (uint8_t& k : KeyPressedThisFrame) k = 0;
  // Sampled before the first event, so wheel, buttons and motion are all judged by the same mode,
  // although it is switched on again below.
  const bool relative = Sdl_RelativeMouseMode();
  // The wheel counts for one frame only.
  KeyState[KEY_WHEEL_UP] = 0;
  KeyState[KEY_WHEEL_DOWN] = 0;

  PlatformEvent e;
  while (Sdl_PollEvent(&e)) HandleEvent(e, relative);

  ReadMouse(relative);
  Controller_PumpGamepad();
  Controller_PumpJoystickButtons();

  // Return must be newly pressed, so holding Alt and Return toggles once.
  if ((KeyState[KEY_LEFTALT] || KeyState[KEY_RIGHTALT]) && KeyPressedThisFrame[KEY_RETURN]) ToggleFullscreen();

  // Nothing may leave the pointer free for longer than one pump.
  Sdl_SetRelativeMouseMode(true);
  int dx, dy;
  // The values are thrown away: this read uses up motion gathered since ReadMouse, which the next
  // pump would otherwise count.
  Sdl_ReadMouse(&dx, &dy);

  InputScript_Pump(&ScreenshotRequested);
  NetAutostart_Pump();
  NetAutopilot_Pump(&ScreenshotRequested);
  if (ScreenshotRequested) {
    ScreenshotRequested = 0;
    WriteScreenshotBmp();
  }
}
