#include "kez/input_requests.h"

uint32_t VisionOverlayColour;
int32_t VisionMode;
Fixed VisionFlash;
int32_t ZoomLevel;

void Player_ResetVisionAndView() {
  // stand-in
}
