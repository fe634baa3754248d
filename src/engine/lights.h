#pragma once
// Lights and light elements.
#include "win95/fixed.h"

// Scales the brightness of every dynamic light (65536 normally).
extern Fixed LightScale;

// Removes every transient light (flag 8) from the display blocks; at the
// end of every drawn frame.
void Lights_RemoveTransient();
