#pragma once
// The player's input requests and vision modes.
#include <cstdint>

#include "win95/fixed.h"

// Tint of the noise overlay, packed 0xRRGGBB; set by the vision modes.
extern uint32_t VisionOverlayColour;

// The player's vision mode: 0 normal, 1 Ozrak vision, 2 image intensifier,
// 3..5 the Vorrak's cycled modes.
extern int32_t VisionMode;
// 1.0 when the Vorrak's vision mode changes, running down to 0; the view
// stretches vertically with it.
extern Fixed VisionFlash;
// The Vorrak's zoom, 0..3.
extern int32_t ZoomLevel;

// Level start: the view's projection and clipping, normal vision.
void Player_ResetVisionAndView();
