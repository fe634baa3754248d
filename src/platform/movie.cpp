#include "platform/movie.h"

void FMV_FindScreenTextures() {
  // stand-in
}

void FMV_ReleaseScreenTextures() {
  // stand-in
}

void FMV_StopScreenVideos() {
  // stand-in
}

void FMV_GetScreenMessageState(int* number, int* spare) {
  // stand-in: no screens play yet.
  if (number) *number = 0;
  if (spare) *spare = 0;
}
