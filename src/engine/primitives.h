#pragma once
// Special primitives: sky, stars, sprites, flares.

// Makes the 500 stars at level start.
void StarField_Init();
