#include "platform/movie.h"

void FMV_FindScreenTextures() {
  // stand-in
}

void FMV_ReleaseScreenTextures() {
  // stand-in
}
