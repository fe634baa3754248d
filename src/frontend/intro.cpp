#include "frontend/intro.h"

void PlayIntroSequence() {
  // stand-in
}

int Credits_DrawPage(Fixed position, const char* text) {
  // stand-in
  return 0;
}

void SelectMenuDisplayMode() {
  // stand-in
}

void SuggestProfileName(char* name, int capacity) {
  // stand-in
}
