#include "kez/win95/imageload.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/shapelist.h"
#include "image/texlib.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "platform/events.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

int GameModeImageSetActive;
const char* GameModeName;
uint8_t LevelPalette[768];
uint8_t* LevelTextureLightingTable;
const uint8_t* LevelColourLookup;
int ScreenDescriptionFlags;

std::string TextureRootGeneral = "textures\\";
std::string TextureRootFixed = "textures\\fixed\\";
std::string TextureRootGame = "textures\\game\\";
std::string TextureRootTools = "textures\\tools\\";

void ResetTextureRoots() {
  TextureRootGeneral = "textures\\";
  TextureRootFixed = "textures\\fixed\\";
  TextureRootGame = "textures\\game\\";
  TextureRootTools = "textures\\tools\\";
}

void InitialVideoMode() { ScreenDescriptionFlags = 6; }

const char* StripPathToFileName(const char* path) {
  if (!path) return nullptr;
  for (char separator : {':', '/', '\\'})
    if (const char* at = std::strrchr(path, separator)) path = at + 1;
  return path;
}

// A name's file part without its extension.
static std::string BaseName(const char* name) {
  std::string base = StripPathToFileName(name ? name : "");
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

std::string GetLofBaseName(const Chunk_With_Children* container) {
  auto* name = container ? dynamic_cast<LOF_Name_Chunk*>(container->FindChild("LOFFNAME")) : nullptr;
  return name ? BaseName(name->name.c_str()) : std::string("empty");
}

char* build_texture_path(char* buffer, size_t length, const ImageDescriptor& descriptor,
                         const Chunk_With_Children* container, bool pg) {
  if (!buffer) return nullptr;
  const int32_t flags = descriptor.flags;
  std::string base = BaseName(descriptor.names[0].c_str());
  std::string file = GetLofBaseName(container);
  const std::string& folder = (flags & 2) ? descriptor.names[1] : file;
  std::string path;
  if (!pg) {
    const char* sub = (flags & 1) ? "Sprites\\" : (flags & 8) ? "SubShps\\All\\" : "";
    path = TextureRootGeneral + sub + folder + "\\" + base + ".BM0";
  } else if (flags & 4) {
    path = TextureRootFixed;
    if (!descriptor.names[2].empty()) path += descriptor.names[2] + "\\";
    if (flags & 1) path += "Sprites\\";
    path += folder + "\\" + base + ".PG0";
  } else {
    bool mode = GameModeName != nullptr;
    path = (mode ? TextureRootGame : TextureRootTools) + file + "\\";
    if (mode) path += std::string(GameModeName) + "\\";
    if (flags & 1) path += "Sprites\\";
    if (flags & 2) path += descriptor.names[1] + "\\";
    path += base + ".PG0";
  }
  if (path.size() + 1 > length) return nullptr;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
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

// ---- the level's bitmap catalogues --------------------------------------------------------

namespace {

template <class T>
T* ChildOf(const Chunk_With_Children* parent, const char* id) {
  return parent ? dynamic_cast<T*>(parent->FindChild(id)) : nullptr;
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// One catalogue search: the name's base and folder prefix, the matching
// tables and where the path goes.
struct CatalogueSearch {
  char* buffer;
  size_t length;
  bool pg;
  std::string base;
  bool hasPrefix;
  std::string prefix;
  const Chunk_With_Children* environment;

  // A container named name takes part.
  bool Selects(const std::string& name) const { return !hasPrefix || (prefix.empty() ? name.empty() : SameText(name, prefix)); }
  bool Matches(const std::string& entryName) const { return SameText(BaseName(entryName.c_str()), base); }
  char* Try(ImageDescriptor descriptor, const Matching_Images_Chunk* table) const {
    if (table) descriptor = table->GetMatch(descriptor);
    return build_texture_path(buffer, length, descriptor, environment, pg);
  }
};

// 1 (sprites) when the list's extra data has bit 1, else 8. Looked up
// without GetExtraData, which would add a chunk to the file.
int32_t ListFlags(Chunk_With_BMPs* list) {
  const BMP_Names_ExtraData* extra = dynamic_cast<External_Shape_BMPs_Store_Chunk*>(list);
  for (Chunk* c = list->GetParent() ? list->GetParent()->children : nullptr; c && !extra; c = c->next)
    extra = dynamic_cast<BMP_Names_ExtraData_Chunk*>(c);
  return (extra && (extra->flags & 2)) ? 1 : 8;
}

char* SearchGameMode(const CatalogueSearch& s, const Chunk_With_Children* mode) {
  auto* table = ChildOf<Matching_Images_Chunk>(mode, "MATCHIMG");
  for (Chunk* c = mode->children; c; c = c->next) {
    auto* child = c->HasId("LOFCHILD") ? dynamic_cast<LOF_Child_Chunk*>(c) : nullptr;
    if (!child || !s.Selects(child->file_name)) continue;
    bool named = !child->file_name.empty();
    for (int i = 0; i < child->bmps.Count(); ++i) {
      const BMP_Flags& entry = child->bmps.At(i);
      if (!s.Matches(entry.name)) continue;
      ImageDescriptor d(named ? ((entry.flags & 0x40) ? 6 : 2) : 0, entry.name.c_str(),
                        named ? child->file_name.c_str() : nullptr);
      if (char* found = s.Try(d, table)) return found;
    }
  }
  for (Chunk* c = mode->children; c; c = c->next) {
    auto* list = c->HasId("SHBMPNAM") ? dynamic_cast<External_Shape_BMPs_Store_Chunk*>(c) : nullptr;
    if (!list || !s.Selects(list->text2)) continue;
    for (const BMP_Name& entry : list->bmps) {
      if (!s.Matches(entry.filename)) continue;
      bool special = entry.flags & 0x40;
      ImageDescriptor d((special ? 6 : 2) | ListFlags(list), entry.filename.c_str(), list->text2.c_str(),
                        special ? list->text1.c_str() : nullptr);
      if (char* found = s.Try(d, table)) return found;
    }
  }
  return nullptr;
}

// The bitmap list of an external-file shape or a sprite header.
char* SearchContainer(const CatalogueSearch& s, const Chunk_With_Children* container,
                      const Matching_Images_Chunk* const tables[2]) {
  std::string name = GetLofBaseName(container);
  auto* list = ChildOf<Bitmap_List_Store_Chunk>(container, "BMPLSTST");
  if (!list || (s.hasPrefix && !SameText(name, s.prefix))) return nullptr;
  for (const BMP_Name& entry : list->bmps) {
    if (!s.Matches(entry.filename)) continue;
    bool special = entry.flags & 0x40;
    std::string envName = special ? GetLofBaseName(s.environment) : std::string();
    ImageDescriptor d((special ? 6 : 2) | ListFlags(list), entry.filename.c_str(), name.c_str(),
                      special ? envName.c_str() : nullptr);
    if (char* found = s.Try(d, tables[special ? 1 : 0])) return found;
  }
  return nullptr;
}

}  // namespace

static char* ResolveInBitmapCatalogues(char* buffer, size_t length, const char* name, int flags) {
  auto* environment = ChildOf<Chunk_With_Children>(EnvironmentFileChunk, "ULVENVDT");
  if (!environment) return nullptr;
  CatalogueSearch s{buffer, length, (flags & ImageLoad_ModeMask) != ImageLoad_Texture, BaseName(name), false, {},
                    environment};
  const char* separator = std::strchr(name, '\\');
  if (!separator) separator = std::strchr(name, '/');
  if (separator) {
    s.hasPrefix = true;
    s.prefix.assign(name, size_t(separator - name));
  }

  if (GameModeName && *GameModeName)
    for (Chunk* c = environment->children; c; c = c->next) {
      auto* mode = c->HasId("GAMEMODE") ? dynamic_cast<Environment_Game_Mode_Chunk*>(c) : nullptr;
      auto* header = mode ? mode->GetHeader() : nullptr;
      if (!header || strcasecmp(header->mode_name.c_str(), GameModeName) != 0) continue;
      if (char* found = SearchGameMode(s, mode)) return found;
      break;
    }

  const Matching_Images_Chunk* tables[2] = {nullptr, nullptr};
  for (Chunk* c = environment->children; c; c = c->next)
    if (auto* t = c->HasId("MATCHIMG") ? dynamic_cast<Matching_Images_Chunk*>(c) : nullptr)
      tables[(t->values[0] & 1) ? 1 : 0] = t;

  const Chunk_With_Children* file = EnvironmentFileChunk;
  for (Chunk* c = file->children; c; c = c->next) {
    auto* shape = c->HasId("ULVSHAPE") ? dynamic_cast<Chunk_With_Children*>(c) : nullptr;
    auto* external = ChildOf<Chunk_With_Children>(shape, "SHPEXTFL");
    if (external)
      if (char* found = SearchContainer(s, external, tables)) return found;
  }
  if (auto* sprites = ChildOf<Chunk_With_Children>(file, "RSPRITES"))
    for (Chunk* c = sprites->children; c; c = c->next) {
      auto* header = c->HasId("SPRIHEAD") ? dynamic_cast<Chunk_With_Children*>(c) : nullptr;
      if (header)
        if (char* found = SearchContainer(s, header, tables)) return found;
    }

  if (!s.hasPrefix)
    if (auto* names = ChildOf<Global_BMP_Name_Chunk>(environment, "BMPNAMES"))
      for (const BMP_Name& entry : names->bmps) {
        if (!s.Matches(entry.filename)) continue;
        bool special = entry.flags & 0x40;
        if (char* found = s.Try(ImageDescriptor(special ? 4 : 0, entry.filename.c_str()), tables[special ? 1 : 0]))
          return found;
      }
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
  Platform_PumpEvents();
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

// Bitmap numbers above this are not taken from a file.
constexpr int32_t MaxBitmapNumber = 0xFFFF;

int load_lof_bmp_names(LofHandle* handle) {
  if (!handle) return 0;
  auto* names = ChildOf<Global_BMP_Name_Chunk>(handle->EnvironmentData, "BMPNAMES");
  if (!names) {
    handle->MaxBitmapIndex = 0;
    return 0;
  }
  int32_t highest = 0;
  for (const BMP_Name& b : names->bmps)
    if (b.index >= 0 && b.index <= MaxBitmapNumber) highest = std::max(highest, b.index);
  delete[] handle->ImageIndexTable;
  handle->ImageIndexTable = new (std::nothrow) int32_t[size_t(highest) + 1];
  if (!handle->ImageIndexTable) {
    handle->MaxBitmapIndex = 0;
    return 0;
  }
  handle->MaxBitmapIndex = highest;
  for (int32_t i = 0; i <= highest; ++i) handle->ImageIndexTable[i] = -1;
  if (!EnvironmentFileChunk) EnvironmentFileChunk = handle->FileChunk;
  for (const BMP_Name& b : names->bmps) {
    if ((b.flags & 0x800) || b.index < 0 || b.index > MaxBitmapNumber) continue;
    int slot = LoadLofImageByFlags(b.filename.c_str(), uint32_t(b.flags));
    if (slot != -1) handle->ImageIndexTable[b.index] = slot;
  }
  return 1;
}

int load_lof_game_modes(LofHandle* handle) {
  if (!handle) return 0;
  handle->GameModeChunk = handle->EnvironmentData;
  GameModeImageSetActive = 0;
  if (!handle->EnvironmentData) return 0;
  if (GameModeName)
    for (Chunk* c = handle->EnvironmentData->children; c; c = c->next) {
      auto* mode = c->HasId("GAMEMODE") ? dynamic_cast<Environment_Game_Mode_Chunk*>(c) : nullptr;
      auto* header = mode ? mode->GetHeader() : nullptr;
      if (header && strcasecmp(header->mode_name.c_str(), GameModeName) == 0) {
        handle->GameModeChunk = mode;
        GameModeImageSetActive = 1;
        break;
      }
    }
  return 1;
}

int load_lof_palette(LofHandle* handle) {
  Chunk_With_Children* mode = handle ? handle->GameModeChunk : nullptr;
  for (Chunk* c = mode ? mode->children : nullptr; c; c = c->next) {
    auto* palette = c->HasId("ENVPALET") ? dynamic_cast<Environment_Palette_Chunk*>(c) : nullptr;
    if (!palette || (palette->flags & 8)) continue;
    int64_t colours = int64_t(palette->width) * palette->height;
    if (colours < 0 || colours > 256) continue;
    // A palette whose data falls short of its size is passed over.
    if (palette->pixel_data.size() < size_t(colours) * 3) continue;
    for (int64_t i = 0; i < colours * 3; ++i) LevelPalette[i] = uint8_t(palette->pixel_data[size_t(i)]) >> 2;
    return 1;
  }
  return 0;
}

int load_lof_tlt(LofHandle* handle) {
  FreeMem(LevelTextureLightingTable);
  LevelTextureLightingTable = nullptr;
  Chunk_With_Children* mode = handle ? handle->GameModeChunk : nullptr;
  bool second = ScreenDescriptionFlags & 0x20;
  for (Chunk* c = mode ? mode->children : nullptr; c; c = c->next) {
    auto* tlt = c->HasId("ENVTXLIT") ? dynamic_cast<Environment_TLT_Chunk*>(c) : nullptr;
    if (!tlt || tlt->table.empty() || bool(tlt->flags & 4) != second) continue;
    int64_t bytes = int64_t(tlt->width) * tlt->height;
    // A table shorter than its size is passed over.
    if (bytes <= 0 || tlt->table.size() < size_t(bytes)) continue;
    LevelTextureLightingTable = static_cast<uint8_t*>(AllocMem(size_t(bytes)));
    if (!LevelTextureLightingTable) return 0;
    std::memcpy(LevelTextureLightingTable, tlt->table.data(), size_t(bytes));
    return 1;
  }
  return 0;
}

int load_lof_colour_lookup(LofHandle* handle) {
  Chunk_With_Children* mode = handle ? handle->GameModeChunk : nullptr;
  auto* lookup = ChildOf<Coloured_Polygons_Lookup_Chunk>(mode, "CLRLOOKP");
  LevelColourLookup = lookup && !lookup->table.empty() ? reinterpret_cast<const uint8_t*>(lookup->table.data()) : nullptr;
  return LevelColourLookup ? 1 : 0;
}
