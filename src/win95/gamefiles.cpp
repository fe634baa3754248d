#include "win95/gamefiles.h"

#include <cstdio>

void InitGameDirectories(const char* argv0, const char* dataPathOption) {
  // stand-in
}

FILE* GameFile_Open(const char* name, int mode, int location) {
  // stand-in: reads the name as given, relative to the working directory.
  if (!name || mode != 1) return nullptr;
  return std::fopen(name, "rb");
}
