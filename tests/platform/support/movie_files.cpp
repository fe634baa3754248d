/*
 * Makes test movies by running the kit's program, and reads frame numbers back from pixels.
 */
#include "movie_files.h"

bool MakeMovie(const kez_test::TempDir& dir, const std::string& name, const std::string& size, int frames,
               const std::vector<std::string>& words) {
  std::vector<std::string> args = {"movie", dir / name, size, std::to_string(frames)};
  args.insert(args.end(), words.begin(), words.end());
  return kez_test::RunProcess(KEZ_KEZDATA_EXE, args).exitStatus == 0;
}

int KitFrameNumber(const uint8_t* rgba, int width, int height, int strideBytes) {
  const uint8_t* row = rgba + (size_t)(height - 1) * strideBytes;
  // The first near-white pixel from the left decides: x = 14 or 15 gives frame 7.
  for (int x = 0; x < width; x++)
    if (row[4 * x] > 200 && row[4 * x + 1] > 200 && row[4 * x + 2] > 200) return x / 2;
  return -1;
}
