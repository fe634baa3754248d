#pragma once
// The player's input requests and vision modes.
#include <cstdint>

// Tint of the noise overlay, packed 0xRRGGBB; set by the vision modes.
extern uint32_t VisionOverlayColour;

// Level start: the view's projection and clipping, normal vision.
void Player_ResetVisionAndView();
