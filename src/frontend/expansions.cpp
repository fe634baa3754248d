#include "frontend/expansions.h"

void TextExpansion_Define(const char* argument) {
  // stand-in
  (void)argument;
}

void TextExpansion_RemoveAll(const char* argument) {
  // stand-in
  (void)argument;
}

void Cmd_ListExpansions() {
  // stand-in
}
