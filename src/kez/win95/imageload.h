#pragma once
// Images, palettes and image paths.

// Sets the default view proportions and flags before the menus.
void InitialVideoMode();
