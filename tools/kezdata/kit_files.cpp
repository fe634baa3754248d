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

bool Kit_WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string temp = path + ".tmp";
  if (!Kit_WriteFile(temp, data, size)) {
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "kezdata: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool Kit_ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "kezdata: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  out->clear();
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "kezdata: read error on %s\n", path.c_str());
  return ok;
}
