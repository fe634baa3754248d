#include "win95/ffstdio.h"

int ffInit(const char* indexPath, const char* archiveFolder) {
  // stand-in
  return 0;
}

int ffUnloadAll() {
  // stand-in
  return 0;
}
