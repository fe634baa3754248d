#pragma once
// Special primitives: sky, stars, sprites, flares.

// Makes the 500 stars at level start.
void StarField_Init();
// The background of a sky room: the star field, or the sky layers.
void RenderStarField();
void RenderSkyLayers();
