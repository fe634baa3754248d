#pragma once
// Screenshots.

// Writes the current frame as the first unused name of kez00.bmp .. kez99.bmp.
void WriteScreenshotBmp();
// How many screenshots were asked for (until the writer exists, tests count them here).
extern int ScreenshotRequests;
