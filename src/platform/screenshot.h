#pragma once
// Screenshots: kez00.bmp .. kez99.bmp in the user directory.
#include <cstdint>

// Writes the current frame as the first unused name of kez00.bmp .. kez99.bmp.
void WriteScreenshotBmp();

// Writes a frame of 24-bit RGB rows, bottom row first, as a BMP under the
// first unused name. Answers false, writing nothing, when the frame is
// empty or too large for the format, all 100 names are taken, or the file
// cannot be written.
bool Screenshot_WriteFrame(const uint8_t* rgb, int width, int height);
