#pragma once
// Movie playback: full-screen movies, the menu background, in-level screens.

void FMV_FindScreenTextures();
void FMV_ReleaseScreenTextures();
// Stops every in-level video screen (level start and restart).
void FMV_StopScreenVideos();
// The message number of the last in-use screen and 0, or 0 and 0 (for the save game).
void FMV_GetScreenMessageState(int* number, int* spare);
