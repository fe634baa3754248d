#pragma once
// A data directory of the fuzz run's own under the temporary folder, made
// once, where the multiplayer file readers find the files a target writes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "win95/gamefiles.h"

namespace fuzz_mp {

inline void Put(const std::string& path, const void* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// The folder, with the start-up markers and the game's folders for the
// files, chosen as the data and user directory.
inline const std::string& Stage() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/kez_mpfuzz_XXXXXX";
    std::string d = mkdtemp(pattern) ? pattern : "/tmp";
    std::error_code ec;
    for (const char* folder : {"kez_huds", "kez_lofs/custom", "fastfile", "mpconfig", "ip_address"})
      std::filesystem::create_directories(d + "/" + folder, ec);
    for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"})
      Put(d + "/" + marker, "", 0);
    InitGameDirectories("nightspire", d.c_str());
    return d;
  }();
  return dir;
}

}  // namespace fuzz_mp
