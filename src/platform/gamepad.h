#pragma once
// Joysticks, gamepads and gamepad bindings.

struct PlatformGamepad;
struct PlatformJoystick;

// Reads the analogue controls once per frame.
void Input_PollAnalogFrame();
// Takes over the gamepad (or joystick) opened at start-up, marks the
// controller present and puts its input state at rest.
void Controller_OpenedAtStartup(PlatformGamepad* gamepad, PlatformJoystick* joystick);
// Closes the open gamepad or joystick.
void Controller_Close();
