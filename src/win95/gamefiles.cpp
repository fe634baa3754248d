#include "win95/gamefiles.h"

void InitGameDirectories(const char* argv0, const char* dataPathOption) {
  // stand-in
}
