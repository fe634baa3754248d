#pragma once
// The view descriptor block and the player's view.

// Draws the world from the player's view; once per normal frame.
void RenderPlayerView();
