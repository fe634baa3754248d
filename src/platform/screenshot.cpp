/*
 * Saves the screen as an uncompressed 24-bit BMP under the first free numbered name. A grabbed
 * frame is size-checked, given a name, then written as a 54-byte header and padded rows. The
 * grabbed buffer is freed whether or not writing succeeds.
 */
#include "platform/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/window.h"
#include "win95/gamefiles.h"

// The first of kez00.bmp .. kez99.bmp that cannot be opened; false when all can.
static bool FirstFreeName(char (&name)[16]) {
  for (int i = 0; i < 100; i++) {
    std::snprintf(name, sizeof name, "kez%02d.bmp", i);
    FILE* f = GameFile_Open(name, FILEMODE_READONLY, FILELOC_USER);
    if (!f) return true;
    GameFile_Close(f);
  }
  return false;
}

bool Screenshot_WriteFrame(const uint8_t* rgb, int width, int height) {
  if (!rgb || width <= 0 || height <= 0) return false;
  // Pads a row to a multiple of 4: width 5 gives 15 + 1 = 16, width 6 gives 18 + 2 = 20.
  const uint64_t rowBytes = 3 * (uint64_t)width + (width & 3);
  const uint64_t pixelBytes = rowBytes * (uint64_t)height;
  // The header stores the file size in 32 bits, so the 64-bit sum is checked before narrowing.
  if (54 + pixelBytes > UINT32_MAX) return false;

  char name[16];
  if (!FirstFreeName(name)) return false;
  // Through a temporary name: a half-written file never takes a kez name.
  FILE* f = GameFile_BeginReplace(name);
  if (!f) return false;

  std::fputc('B', f);
  std::fputc('M', f);
  BmpFile_PutInt32((unsigned)(54 + pixelBytes), f);
  BmpFile_PutInt16(0, f);
  BmpFile_PutInt16(0, f);
  BmpFile_PutInt32(54, f);
  BmpFile_PutInt32(40, f);
  BmpFile_PutInt32((unsigned)width, f);
  // A positive height means bottom row first, matching the order of rgb.
  BmpFile_PutInt32((unsigned)height, f);
  BmpFile_PutInt16(1, f);
  BmpFile_PutInt16(24, f);
  BmpFile_PutInt32(0, f);
  BmpFile_PutInt32((unsigned)pixelBytes, f);
  BmpFile_PutInt32((unsigned)width, f);
  BmpFile_PutInt32((unsigned)height, f);
  BmpFile_PutInt32(0, f);
  BmpFile_PutInt32(0, f);

  // Rows as taken (bottom first), blue, green, red, padded to 4 bytes.
  std::vector<uint8_t> row((size_t)rowBytes, 0);
  for (int y = 0; y < height; y++) {
    const uint8_t* from = rgb + (size_t)y * width * 3;
    // Stops before the padding, which keeps its initial zeros.
    for (size_t i = 0; i < 3 * (size_t)width; i += 3) {
      row[i] = from[i + 2];
      row[i + 1] = from[i + 1];
      row[i + 2] = from[i];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return GameFile_EndReplace(name, f);
}

void WriteScreenshotBmp() {
  int width = 0, height = 0;
  uint8_t* rgb = Platform_GrabScreen(&width, &height);
  if (!rgb) return;
  Screenshot_WriteFrame(rgb, width, height);
  std::free(rgb);
}
