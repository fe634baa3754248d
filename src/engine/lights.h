#pragma once
// Lights and light elements.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;

// Scales the brightness of every dynamic light (65536 normally).
extern Fixed LightScale;

// Removes every transient light (flag 8) from the display blocks; at the
// end of every drawn frame.
void Lights_RemoveTransient();

// Hangs a light of an object effect kind on a display block (nothing when
// the pool or the block's slots are full).
void Light_AddObjectEffect(DisplayBlock* block, int effectKind);
// Adds a light element of the kind at the point (at most 500).
void LightElement_New(const Vector* point, int kind);
// Level start and restart: no light elements.
void LightElements_Clear();
// Save block 16.
void LightElements_Save();
void LightElements_Load(const uint8_t* block);
