#pragma once
// The intro sequence, the credits, the menus' display mode and the profile
// name suggestion.
#include "win95/fixed.h"

// Plays the intro once per run; later calls only restart the intro sound.
void PlayIntroSequence();
// Draws one frame of the credits scrolled to position; 0 once past the end.
int Credits_DrawPage(Fixed position, const char* text);
// The front end's display mode: 640x480, level textures released.
void SelectMenuDisplayMode();
// Fills an empty name buffer (capacity characters) with a suggested name.
void SuggestProfileName(char* name, int capacity);
