// The preload list fastfile/common.ffl: any bytes must load the entries that
// lie inside them and stop cleanly at the end mark or a truncated entry. The
// samples go to OpenAL Soft's null device, so the whole load path runs.
#include <cstdint>
#include <cstdlib>

#include "alloc_bound.h"
#include "kez/gamesound.h"
#include "kez/psndproj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SoundSys_Start();
    return SoundSys_IsStarted() != 0;
  }();
  (void)started;
  // Each sound's samples are handed to OpenAL once, perhaps widened to
  // 32-bit floats.
  fuzz_bound::Guard bound(size, 8);
  LoadSounds_FromImage(data, size);
  GameSound_UnloadAll();
  return 0;
}
