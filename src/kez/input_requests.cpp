#include "kez/input_requests.h"

uint32_t VisionOverlayColour;
