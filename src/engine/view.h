#pragma once
// The view descriptor block and the player's view.
#include "win95/fixed.h"

// Draws the world from the player's view; once per normal frame.
void RenderPlayerView();

// The sideways tilt of the view (the LEANSCALE console variable).
extern Fixed LeanScale;
// Puts the view position of the block at Global_VDB_Ptr at a point.
void Vdb_SetViewPosition(const Vector* position);
