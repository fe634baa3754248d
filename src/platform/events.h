#pragma once
// The event pump and the keyboard and mouse state.
//
// Every key and button has a game key index 0..255: the keyboard keys
// 0..102, joystick buttons 103..118, the mouse buttons 119..121 and the
// wheel turned up and down 123 and 124.
#include <cstdint>

#include "platform/sdl_layer.h"

extern uint8_t KeyState[256];
extern uint8_t KeyPressedThisFrame[256];
extern int AnyKeyPressedThisFrame;
extern uint8_t GotAnyKey;
// This pump's relative mouse motion in pixels per second.
extern int MouseVelocityX, MouseVelocityY;

// Game key indices the pump itself gives meaning to.
enum : int {
  KEY_ESCAPE = 0,
  KEY_LEFT = 37,
  KEY_RIGHT = 38,
  KEY_UP = 39,
  KEY_DOWN = 40,
  KEY_RETURN = 41,
  KEY_LEFTALT = 55,
  KEY_RIGHTALT = 56,
  KEY_JOYSTICK_BUTTON0 = 103,
  KEY_MOUSE_LEFT = 119,
  KEY_MOUSE_MIDDLE = 120,
  KEY_MOUSE_RIGHT = 121,
  KEY_WHEEL_UP = 123,
  KEY_WHEEL_DOWN = 124,
};

// Once per frame: input state, text input, quit and resize.
void Platform_PumpEvents();
// The connection to the display is gone: "EXIT: " line, sound and music shut
// down, and the program ends at once with status 1 (nothing may touch the
// window any more). Never returns.
[[noreturn]] void Platform_DisplayLost();
// The game key index of a key, or -1 for keys the game does not use.
int Platform_KeycodeToKey(PlatformKey keycode);
// Records a key going down (down 1) or up (down 0); index -1 is ignored.
void Platform_KeyDown(int index, int unused, int down);
// Starts or stops the system's text input when that changes its state.
void Platform_SetTextInput(int on);
// The press rule: a key that was up counts as pressed this frame.
void Platform_PressKey(int index);
// Text typed, a character at a time as the system's text input gives it:
// plain ASCII (1..127) goes to the console's queue and the menus.
void Platform_TypeText(const char* text);
