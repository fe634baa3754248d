#pragma once
// Joysticks, gamepads and gamepad bindings.

// Reads the analogue controls once per frame.
void Input_PollAnalogFrame();
