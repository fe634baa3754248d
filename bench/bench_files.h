#pragma once
// Scratch folders of the benchmarks.
#include <cstdlib>
#include <filesystem>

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

}  // namespace kez_bench
