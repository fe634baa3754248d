#include "kez/input_requests.h"

#include "engine/view.h"

uint32_t VisionOverlayColour;
int32_t VisionMode;
Fixed VisionFlash;
int32_t ZoomLevel;

void Player_ResetVisionAndView() {
  // stand-in: the view is reset; the vision modes arrive with the player.
  View_ResetForLevel();
}
