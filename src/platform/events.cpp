#include "platform/events.h"

uint8_t KeyState[256];
uint8_t KeyPressedThisFrame[256];
int AnyKeyPressedThisFrame;
uint8_t GotAnyKey;

void Platform_PumpEvents() {
  // stand-in
}
