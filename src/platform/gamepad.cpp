#include "platform/gamepad.h"

void Input_PollAnalogFrame() {
  // stand-in
}
