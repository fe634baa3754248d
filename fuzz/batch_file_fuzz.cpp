// A batch file's bytes run as console lines: whatever the lines say, every
// binding made names a key 0..255 and keeps at most 300 characters, the
// bindings can all be removed again, and every variable stays within its
// range.
#include <cstdint>
#include <cstring>

#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "kez/bindings.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

// The console's own symbols, and a Fixed and an integer variable like the game's.
Fixed TimeScaleValue = ONE_FIXED;
int32_t SkyRedValue = 200;
bool RegisterSymbols() {
  Console_RegisterCore();
  CreateConsoleVariable_FixP(&TimeScaleValue, "TIMESCALE", "1.0 IS NORMAL", 655, 4 * ONE_FIXED, 1);
  CreateConsoleVariable_Int(&SkyRedValue, "SKY_RED", "SET RED COMPONENT OF SKY COLOUR", 0, 255, 1);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  static const bool registered = RegisterSymbols();
  (void)registered;
  BatchFile_Run("fuzz.cfg", reinterpret_cast<const char*>(data), size);
  if (TimeScaleValue < 655 || TimeScaleValue > 4 * ONE_FIXED || SkyRedValue < 0 || SkyRedValue > 255) __builtin_trap();
  if (ExpansionsVerbose < 0 || ExpansionsVerbose > 1) __builtin_trap();
  for (int i = 0; i < KeyBinding_Count(); ++i) {
    const KeyBinding* b = KeyBinding_At(i);
    if (b->Key < 0 || b->Key > 255 || std::strlen(b->Command->Text()) > 300) __builtin_trap();
  }
  KeyBinding::UnbindAll();
  if (KeyBinding_Count() != 0) __builtin_trap();
  return 0;
}
