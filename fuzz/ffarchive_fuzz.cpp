// Fast-file archive images: any bytes must give a clean error or entries
// that lie inside the image.
#include <cstdint>
#include <cstring>

#include "alloc_bound.h"
#include "win95/ffstdio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The data block is copied once; each directory entry of 12 bytes or
  // more becomes one record.
  fuzz_bound::Guard bound(size, 8);
  FFHeaderI archive;
  if (archive.ReadImage(data, size)) return 0;
  unsigned sum = 0;
  for (int i = 0; i < archive.EntryCount(); ++i) {
    const FFDataI& e = archive.Entry(i);
    size_t length = 0;
    const unsigned char* bytes = (const unsigned char*)archive.Find(e.Name.c_str(), &length);
    if (!bytes) __builtin_trap();
    for (size_t i = 0; i < length; ++i) sum += bytes[i];
  }
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
