#pragma once
// The event pump and the keyboard and mouse state.
#include <cstdint>

extern uint8_t KeyState[256];
extern uint8_t KeyPressedThisFrame[256];
extern int AnyKeyPressedThisFrame;
extern uint8_t GotAnyKey;

// Once per frame: input state, text input, quit and resize.
void Platform_PumpEvents();
