#include "platform/gamepad.h"

#include "platform/sdl_layer.h"

static PlatformGamepad* OpenGamepad;
static PlatformJoystick* OpenJoystick;

void Input_PollAnalogFrame() {
  // stand-in
}

void Controller_OpenedAtStartup(PlatformGamepad* gamepad, PlatformJoystick* joystick) {
  // stand-in: keeps the handles so that they are closed at shut-down.
  OpenGamepad = gamepad;
  OpenJoystick = joystick;
}

void Controller_Close() {
  // stand-in
  Sdl_CloseGamepad(OpenGamepad);
  Sdl_CloseJoystick(OpenJoystick);
  OpenGamepad = nullptr;
  OpenJoystick = nullptr;
}
