#pragma once
// The game's window for display tests.

// Opens the window (or keeps the open one) in a level's display, windowed
// at width x height without anti-aliasing; false unless it has that size.
bool OpenLevelWindow(int width, int height);
