#pragma once
// Images, palettes and image paths.
#include <cstddef>

// Search rules of the image load flags (bits 5-6).
enum {
  ImageSearch_Mask = 0x60,
  ImageSearch_Path = 0x00,        // the name is the path
  ImageSearch_Graphics = 0x20,    // the graphics folder
  ImageSearch_Catalogues = 0x40,  // the level's bitmap catalogues
  ImageSearch_None = 0x60,        // no path
};

// Sets the default view proportions and flags before the menus.
void InitialVideoMode();

// Writes the path of an image file into buffer (length bytes with the
// terminating zero) by the search rule of the load flags; answers buffer,
// or null when the image is not found or its path does not fit.
char* resolve_image_path(char* buffer, size_t length, const char* name, int flags);
