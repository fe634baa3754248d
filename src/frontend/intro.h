#pragma once
// The intro sequence, the credits, the menus' display mode and the profile
// name suggestion.
#include <cstddef>

#include "win95/fixed.h"

// Plays the intro once per run; later calls only restart the intro sound.
void PlayIntroSequence();
// Set once the intro has played.
extern int IntroPlayed;
// One frame of the menu background video, or the still background.
void Menus_IntroBackdrop();
// Draws one frame of the credits file (length bytes; the text starts at its
// fifth byte) scrolled to position; 0 once the end has passed above the
// visible band, else 1. The end is a line starting with "#", or the end of
// the bytes.
int Credits_DrawPage(Fixed position, const char* file, size_t length);
// The front end's display mode: 640x480, level textures released.
void SelectMenuDisplayMode();
// Fills an empty name buffer (capacity bytes with the terminating zero)
// with a suggested name.
void SuggestProfileName(char* name, int capacity);
// With the player trace on (KEZ_TRACE_PLAYER), "INTRO: <stage>" in the log
// as a stage of the intro, a movie or the credits starts, so that a test
// driving the game by real keys knows what a key will end.
void Intro_TraceStage(const char* stage);
