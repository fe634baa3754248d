// The preload list fastfile/common.ffl: any bytes must load the entries that
// lie inside them and stop cleanly at the end mark or a truncated entry. The
// samples go to OpenAL Soft's null device, so the whole load path runs.
#include <cstdint>
#include <cstdlib>

#include <AL/al.h>

#include "alloc_bound.h"
#include "kez/gamesound.h"
#include "kez/psndproj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    SoundSys_Start();
    // OpenAL keeps its buffer table at the largest size it has reached, in
    // blocks of its own choosing. Growing it now to the most buffers a load
    // holds at once (one per index byte, and a new one for an index loaded
    // again before its old one goes) leaves those blocks out of the bound,
    // which is for our reader's allocations.
    ALuint warm[257];
    alGenBuffers(257, warm);
    alDeleteBuffers(257, warm);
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
