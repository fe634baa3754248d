#include "kez/win95/imageload.h"

#include <cstring>
#include <string>

#include "engine/shapelist.h"
#include "image/texlib.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

int GameModeImageSetActive;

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

// One byte a texel from an RGBA image: 0 where the texel is transparent.
static uint8_t* TexelBytes(const RenderTexture* image) {
  if (!image->Pixels || image->Width < 1 || image->Height < 1) return nullptr;
  size_t texels = size_t(image->Width) * size_t(image->Height);
  uint8_t* bytes = static_cast<uint8_t*>(AllocMem(texels));
  if (!bytes) return nullptr;
  for (size_t i = 0; i < texels; ++i) bytes[i] = image->Pixels[i * 4 + 3];
  return bytes;
}

// Makes the surface or texture from the fast-file archives or the file.
// The texture is uploaded only after its texels were copied.
static RenderTexture* LoadImageFile(const char* path, int mode, int32_t qelFlags, bool backup, uint8_t** texels) {
  size_t length = 0;
  const void* data = ffFindFile(path, &length);
  uint32_t width = 0, height = 0;
  RenderTexture* image = nullptr;
  RenderTextureUploadHook upload = RenderTexture_GetUploadHook();
  if (mode == ImageLoad_Surface) {
    if (data)
      image = QelCreateSurface(backup ? "pxfXYB" : "pxfXY", data, int32_t(length), qelFlags, &width, &height);
    else
      image = QelCreateSurface(backup ? "sfXYB" : "sfXY", path, qelFlags, &width, &height);
  } else {
    RenderTexture_SetUploadHook(nullptr);
    if (data)
      image = QelCreateTexture(backup ? "pxfWHB" : "pxfWH", data, int32_t(length), qelFlags, &width, &height);
    else
      image = QelCreateTexture(backup ? "sfWHB" : "sfWH", path, qelFlags, &width, &height);
    RenderTexture_SetUploadHook(upload);
  }
  if (!image) return nullptr;
  *texels = TexelBytes(image);
  if (mode == ImageLoad_Texture && upload) upload(image, nullptr);
  return image;
}

int load_image_to_table(const char* name, int flags) {
  // stand-in: the path rules, the table and the load; the event pump and
  // the bitmap catalogues come with the level loader.
  char path[260];
  if (!resolve_image_path(path, sizeof path, name, flags)) return -1;
  int found = FindLevelImage(path);
  if (found >= 0) return found;
  int mode = flags & ImageLoad_ModeMask;
  if (mode == ImageLoad_NoImage) {
    NewLevelImageRecord();
    return -1;
  }
  if (mode != ImageLoad_Surface && mode != ImageLoad_Texture) return -1;
  // A path the record cannot hold could never be found again; a full table
  // has no record to give.
  if (std::strlen(path) >= sizeof(LevelImageRecord::FileName) || NumLevelImages >= MaxLevelImages) return -1;

  int32_t qelFlags = (flags & ImageLoad_Flag10 ? 0x10 : 0) | (flags & ImageLoad_Flag1 ? 0x1 : 0) |
                     (flags & ImageLoad_Flag8 ? 0x8 : 0) | (mode == ImageLoad_Texture ? 0x4 : 0);
  uint8_t* texels = nullptr;
  RenderTexture* image = LoadImageFile(path, mode, qelFlags, flags & ImageLoad_Backup, &texels);
  if (!image) return -1;
  LevelImageRecord* record = NewLevelImageRecord();
  record->Width = image->Width;
  record->Height = image->Height;
  std::strcpy(record->FileName, path);
  record->PixelMemory = texels;
  if (mode == ImageLoad_Surface) {
    record->Surface = image;
  } else {
    record->Texture = image;
    record->TextureValid = 1;
  }
  return NumLevelImages - 1;
}

int load_lof_bmp_names(LofHandle* handle) {
  // stand-in
  return 0;
}

void load_lof_game_modes(LofHandle* handle) {
  // stand-in
}

void load_lof_palette(LofHandle* handle) {
  // stand-in
}

void load_lof_tlt(LofHandle* handle) {
  // stand-in
}

void load_lof_colour_lookup(LofHandle* handle) {
  // stand-in
}
