#pragma once
// Scratch folders of the benchmarks.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "win95/gamefiles.h"

namespace kez_bench {

// Removes the folder when the process ends (a copy of the path that no
// destructor of a static takes away first).
inline void RemoveAtExit(const std::filesystem::path& dir) {
  static std::filesystem::path* doomed = new std::filesystem::path(dir);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(*doomed, ec);
  });
}

// A scratch game-data directory with the start-up markers, made the
// program's and removed at exit.
inline std::filesystem::path MakeGameDataDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  fs::path d = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
  for (const char* marker : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"}) {
    fs::create_directories((d / marker).parent_path());
    std::ofstream(d / marker);
  }
  InitGameDirectories("nightspire", d.c_str());
  RemoveAtExit(d);
  return d;
}

}  // namespace kez_bench
