#include "kez/win95/imageload.h"

#include <cstring>
#include <string>

#include "win95/ffstdio.h"
#include "win95/gamefiles.h"

void InitialVideoMode() {
  // stand-in
}

// Copies a found path when it fits the buffer with its terminating zero.
static char* CopyPath(char* buffer, size_t length, const std::string& path) {
  if (path.size() >= length) return nullptr;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

// The graphics folder: both separators, the fast-file archives before the
// data directory.
static char* ResolveInGraphicsFolder(char* buffer, size_t length, const char* name) {
  std::string folder = GameDir_GraphicsPrefix ? GameDir_GraphicsPrefix : "graphics/";
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string tries[2] = {folder + "\\" + name, folder + "/" + name};
  for (const std::string& path : tries)
    if (ffFindFile(path.c_str(), nullptr)) return CopyPath(buffer, length, path);
  for (const std::string& path : tries) {
    unsigned bits = GameFile_GetAttributes(path.c_str(), FILELOC_DATA);
    if ((bits & FILEATTR_EXISTS) && !(bits & FILEATTR_DIRECTORY)) return CopyPath(buffer, length, path);
  }
  return nullptr;
}

// The level's bitmap catalogues.
static char* ResolveInBitmapCatalogues(char* buffer, size_t length, const char* name, int flags) {
  // stand-in
  return nullptr;
}

char* resolve_image_path(char* buffer, size_t length, const char* name, int flags) {
  if (!buffer || !length || !name) return nullptr;
  switch (flags & ImageSearch_Mask) {
    case ImageSearch_Path: return CopyPath(buffer, length, name);
    case ImageSearch_Graphics: return ResolveInGraphicsFolder(buffer, length, name);
    case ImageSearch_Catalogues: return ResolveInBitmapCatalogues(buffer, length, name, flags);
    default: return nullptr;
  }
}
