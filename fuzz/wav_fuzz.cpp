// RIFF WAVE images: any bytes must parse to sample data inside the image or
// be refused.
#include <cstdint>

#include "alloc_bound.h"
#include "platform/sound_openal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The samples are found in place: nothing is allocated for them.
  fuzz_bound::Guard bound(size, 1);
  WavFormat format;
  const uint8_t* samples = nullptr;
  uint32_t length = 0;
  if (!SoundBackend_ParseWav(data, size, &format, &samples, &length)) return 0;
  if (samples < data || samples + length > data + size) __builtin_trap();
  unsigned sum = format.Channels + format.BitsPerSample;
  for (uint32_t i = 0; i < length; ++i) sum += samples[i];
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
