#pragma once
// Movie playback: full-screen movies, the menu background, in-level screens.

void FMV_FindScreenTextures();
void FMV_ReleaseScreenTextures();
