#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "kezdata.h"

bool Kit_WriteFile(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "kezdata: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "kezdata: write failed on %s\n", path.c_str());
  return ok;
}

bool Kit_WriteText(const std::string& path, const std::string& text) {
  return Kit_WriteFile(path, text.data(), text.size());
}
