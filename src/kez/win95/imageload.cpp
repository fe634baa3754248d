#include "kez/win95/imageload.h"

void InitialVideoMode() {
  // stand-in
}
