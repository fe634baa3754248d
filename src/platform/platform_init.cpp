#include "platform/platform_init.h"

int InitSDL() {
  // stand-in
  return 0;
}
