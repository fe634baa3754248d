// The language reader on arbitrary bytes, plain or packed: it loads them or
// refuses, never reads outside its buffer, and every text id then answers
// a terminated text.
#include <cstdint>
#include <cstring>

#include "alloc_bound.h"
#include "frontend/texts.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  // The unpacker's codes take at least one bit a byte.
  fuzz_bound::Guard bound(size, 16);
  if (Texts_LoadLanguageBytes(data, size)) {
    if (StringTable_Count() > LanguageTextCount + 1) __builtin_trap();
    // The file's ids and the built-in ones beside them (the relay status
    // at 1629 is left out: it would start a probe).
    size_t total = 0;
    for (int id = -1; id <= 1628; ++id) total += std::strlen(Text_Get(id));
    if (total > size * 2 + 100000) __builtin_trap();
  }
  Texts_Reset();
  return 0;
}
