#include "platform/crash.h"

void Crash_Install() {
  // stand-in
}
