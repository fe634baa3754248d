// A batch file's bytes run as console lines: whatever the lines say, every
// binding made names a key 0..255 and keeps at most 300 characters, and the
// bindings can all be removed again.
#include <cstdint>
#include <cstring>

#include "kez/bindings.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  BatchFile_Run("fuzz.cfg", reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < KeyBinding_Count(); ++i) {
    const KeyBinding* b = KeyBinding_At(i);
    if (b->Key < 0 || b->Key > 255 || std::strlen(b->Command->Text()) > 300) __builtin_trap();
  }
  KeyBinding::UnbindAll();
  if (KeyBinding_Count() != 0) __builtin_trap();
  return 0;
}
