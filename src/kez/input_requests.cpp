#include "kez/input_requests.h"

uint32_t VisionOverlayColour;

void Player_ResetVisionAndView() {
  // stand-in
}
