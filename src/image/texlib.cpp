/*
 * Turns a named file, an open stream or a memory block into a RenderTexture. The option letters
 * fill a QelCreateParams, LoadTexture wraps the source in a medium, and a trie keyed on the first
 * bytes picks the loader. The loader then parses its header, fixes the output format, allocates a
 * row and converts the picture row by row. Failures travel through the global QelLastError, and
 * QelOutputFormat is global too, so loads must run one at a time. Loaders have to be registered
 * before the first load.
 */
#include "image/texlib.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "image/bmp_loader.h"
#include "image/iff.h"
#include "image/ilbm_loader.h"
#include "image/pnm_loader.h"
#include "win95/gamefiles.h"

int32_t QelLastError = 0;
QelOutputFormatRecord QelOutputFormat = {32, 0, 8, 16, 0, 0, 0, 0xFF000000u, false, false};

void QelResetOutputFormat(bool textureOutput) {
  // The same values as the initial record, except that the last member follows the argument.
  QelOutputFormat = {32, 0, 8, 16, 0, 0, 0, 0xFF000000u, false, textureOutput};
}

// ---- option letters --------------------------------------------------------

static bool SourceGiven(const QelCreateParams& p) {
  // A source letter whose argument was null counts as not given, so another may still follow it.
  return p.FileName || p.FileHandle || p.MemoryBlock || p.Backup;
}

// Takes the letters of the format in order with their arguments; false when
// a letter is refused (parsing stops there).
static bool ParseOptions(QelCreateParams& p, const char* format, va_list args) {
  // Set by 'a'; it changes what a later 't' means.
  bool aSeen = false;
  for (const char* c = format; *c; ++c) {
    switch (*c) {
      case 's':
        if (SourceGiven(p)) return false;
        p.FileName = va_arg(args, const char*);
        break;
      case 'h':
        if (SourceGiven(p)) return false;
        p.FileHandle = va_arg(args, FILE*);
        break;
      case 'p':
        if (SourceGiven(p)) return false;
        p.MemoryBlock = va_arg(args, const void*);
        break;
      case 'r':
        // A backup goes with neither a byte count nor a consumed count; 'x' and 'N' make the same
        // test for the opposite order.
        if (SourceGiven(p) || p.ByteCount != -1 || p.BytesConsumed) return false;
        p.Backup = va_arg(args, QelBackupTexture*);
        break;
      case 'x':
        // -1 stands for not given, so a repeated 'x' is refused only after some other value.
        if (p.ByteCount != -1 || p.Backup) return false;
        p.ByteCount = va_arg(args, int32_t);
        break;
      case 'N':
        if (p.BytesConsumed || p.Backup) return false;
        p.BytesConsumed = va_arg(args, uint32_t*);
        break;
      case 'f':
        if (p.Flags) return false;
        p.Flags = va_arg(args, int32_t);
        break;
      case 'W':
        // Size outputs and a rectangle list exclude each other, whichever comes first.
        if (p.WidthOut || p.RectangleList) return false;
        p.WidthOut = va_arg(args, uint32_t*);
        break;
      case 'H':
        if (p.HeightOut || p.RectangleList) return false;
        p.HeightOut = va_arg(args, uint32_t*);
        break;
      case 'X':
        if (p.XOut) return false;
        p.XOut = va_arg(args, uint32_t*);
        break;
      case 'Y':
        if (p.YOut) return false;
        p.YOut = va_arg(args, uint32_t*);
        break;
      case 't':
        if (p.TPointer || p.TAfterA) return false;
        // After 'a' the letter takes no argument and only sets a flag; otherwise it consumes a
        // pointer. Reading one in both cases would shift every argument that follows.
        if (aSeen)
          p.TAfterA = true;
        else
          p.TPointer = va_arg(args, void*);
        break;
      case 'a':
        // Refused after 't', so the two can only be combined as 'a' and then 't'. It consumes two
        // arguments, the count before the list.
        if (p.TPointer || p.TAfterA || p.RectangleList || p.WidthOut || p.HeightOut) return false;
        p.RectangleCount = va_arg(args, int32_t);
        p.RectangleList = va_arg(args, void*);
        aSeen = true;
        break;
      case 'c':
        if (p.C[0]) return false;
        p.C[0] = va_arg(args, intptr_t);
        p.C[1] = va_arg(args, intptr_t);
        break;
      case 'B':
        // Takes no argument and changes nothing, but is refused after 'r'.
        if (p.Backup) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

static RenderTexture* CreateFromOptions(bool texture, const char* format, va_list args) {
  // A surface starts from the plain format here; a texture request gets its reset in
  // PrepareConversion.
  if (!texture) QelResetOutputFormat(false);
  QelCreateParams params;
  params.TextureRequest = texture;
  bool parsed = format && *format && ParseOptions(params, format, args);
  // A memory block without its length cannot be read safely.
  bool unboundedBlock = params.MemoryBlock && params.ByteCount < 0;
  if (!parsed || !SourceGiven(params) || unboundedBlock) {
    QelLastError = QelErrorBadParameters;
    return nullptr;
  }
  if (params.FileName) {
    FILE* file = GameFile_Open(params.FileName, FILEMODE_READONLY, FILELOC_DATA);
    if (!file) {
      QelLastError = QelErrorFileNotFound;
      return nullptr;
    }
    // The opened file goes on as a stream source. LoadTexture leaves the stream it is given open,
    // so it is closed here whatever the result.
    params.FileHandle = file;
    RenderTexture* result = QelTl::LoadTexture(params);
    std::fclose(file);
    return result;
  }
  return QelTl::LoadTexture(params);
}

RenderTexture* QelCreateSurface(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RenderTexture* t = CreateFromOptions(false, format, args);
  va_end(args);
  return t;
}

RenderTexture* QelCreateTexture(const char* format, ...) {
  va_list args;
  va_start(args, format);
  RenderTexture* t = CreateFromOptions(true, format, args);
  va_end(args);
  return t;
}

// ---- pixel conversion --------------------------------------------------------

namespace QelTl {

bool CheckImageSize(uint32_t width, uint32_t height) {
  // The product is taken in 64 bits because it could wrap in 32: 65536 by 65536 would come out as
  // 0.
  if (width == 0 || height == 0 || width > QelMaxImageSide || height > QelMaxImageSide ||
      static_cast<uint64_t>(width) * height > QelMaxImageTexels) {
    QelLastError = QelErrorBadData;
    return false;
  }
  return true;
}

bool CheckBytesAhead(MediaMedium& medium, uint64_t bytes) {
  // Only a medium of unknown length answers all ones; it is not refused here.
  if (bytes > medium.RemainingBytes()) {
    QelLastError = QelErrorBadData;
    return false;
  }
  return true;
}

uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b) {
  const QelOutputFormatRecord& f = QelOutputFormat;
  // Each channel loses its low bits and moves into place, and the alpha bits are all set. In the
  // default format red 0x12, green 0x34 and blue 0x56 give 0xFF563412.
  return static_cast<uint32_t>(r >> f.RedDrop) << f.RedShift | static_cast<uint32_t>(g >> f.GreenDrop) << f.GreenShift |
         static_cast<uint32_t>(b >> f.BlueDrop) << f.BlueShift | f.AlphaMask;
}

void StoreTexel(uint8_t* d, uint32_t texel) {
  // Written low byte first whatever the byte order of the machine, so 0xFF563412 is stored as 12
  // 34 56 FF.
  d[0] = static_cast<uint8_t>(texel);
  d[1] = static_cast<uint8_t>(texel >> 8);
  d[2] = static_cast<uint8_t>(texel >> 16);
  d[3] = static_cast<uint8_t>(texel >> 24);
}

// An index outside the palette has no colour: it shows black.
static uint32_t PaletteTexel(const uint8_t* palette, uint32_t paletteSize, uint32_t index) {
  if (index >= paletteSize || !palette) return PackColour(0, 0, 0);
  const uint8_t* e = palette + 3 * index;
  return PackColour(e[0], e[1], e[2]);
}

void ConvertRow_Palette(uint8_t* d, const uint8_t* row, uint32_t first, uint32_t count, const uint8_t* palette,
                        uint32_t paletteSize) {
  for (uint32_t i = 0; i < count; ++i, d += 4) StoreTexel(d, PaletteTexel(palette, paletteSize, row[first + i]));
}

void ConvertRow_PaletteTransparent(uint8_t* d, const uint8_t* row, uint32_t first, uint32_t count,
                                   const uint8_t* palette, uint32_t paletteSize) {
  for (uint32_t i = 0; i < count; ++i, d += 4) {
    uint8_t index = row[first + i];
    // Index 0 is the transparent one here, whatever colour the palette gives it, and becomes an
    // all-zero texel.
    StoreTexel(d, index ? PaletteTexel(palette, paletteSize, index) : 0);
  }
}

void ConvertRow_Rgb(uint8_t* d, const uint8_t* row, uint32_t first, uint32_t count) {
  // The first column is counted in pixels, three bytes each.
  const uint8_t* s = row + 3 * first;
  for (uint32_t i = 0; i < count; ++i, d += 4, s += 3) StoreTexel(d, PackColour(s[0], s[1], s[2]));
}

void ConvertRow_RgbTransparent(uint8_t* d, const uint8_t* row, uint32_t first, uint32_t count) {
  // With no index to go by, pure black is the transparent colour; a pixel with any channel above
  // zero stays opaque.
  const uint8_t* s = row + 3 * first;
  for (uint32_t i = 0; i < count; ++i, d += 4, s += 3)
    StoreTexel(d, (s[0] | s[1] | s[2]) ? PackColour(s[0], s[1], s[2]) : 0);
}

}  // namespace QelTl

// ---- backup textures -------------------------------------------------------

void QelBackupTexture::CheckPaletteSize(uint32_t maximum) {
  // A maximum of 0 means no limit. Any other limit also refuses an image without a palette, since
  // that cannot be reduced to indices here.
  if (maximum && (PaletteSize == 0 || PaletteSize > maximum)) QelLastError = QelErrorPaletteTooLarge;
}

void QelBackupTexture::ConvertRow(uint8_t* destination, uint32_t destinationWidth, const void* row, uint32_t first,
                                  uint32_t count, const uint8_t* palette) {
  // Never writes more texels than the destination row holds.
  if (count > destinationWidth) count = destinationWidth;
  const uint8_t* src = static_cast<const uint8_t*>(row);
  if (PaletteSize) {
    if (Transparent)
      QelTl::ConvertRow_PaletteTransparent(destination, src, first, count, palette, PaletteSize);
    else
      QelTl::ConvertRow_Palette(destination, src, first, count, palette, PaletteSize);
  } else if (Transparent) {
    QelTl::ConvertRow_RgbTransparent(destination, src, first, count);
  } else {
    QelTl::ConvertRow_Rgb(destination, src, first, count);
  }
}

void QelBackupTexture::PrepareConversion(const QelCreateParams& params) {
  // Cleared first, so a texture load before this one leaves no trace when a surface is wanted.
  QelOutputFormat.TextureOutput = false;
  Flags = params.Flags;
  Transparent = ChooseTransparency((Flags & QelFlagTransparent) != 0);
  // The load flag can turn a surface request into a texture. This must come before any colour is
  // packed, because PackColour reads the record.
  if (params.TextureRequest || (Flags & QelFlagMakeTexture)) QelResetOutputFormat(true);
}

RenderTexture* QelBackupTexture::CreateTexture(const QelCreateParams& params) {
  // Bounds both sides before they are multiplied into a buffer size.
  if (!QelTl::CheckImageSize(Width, Height)) return nullptr;
  // The sizes are written before any pixel is read, so the caller has them even if a later step
  // fails.
  if (params.XOut) *params.XOut = Width;
  if (params.WidthOut) *params.WidthOut = Width;
  if (params.YOut) *params.YOut = Height;
  if (params.HeightOut) *params.HeightOut = Height;
  if (params.RectangleList) std::fprintf(stderr, "QelBackupTexture::CreateTexture - rectangle cutouts?\n");
  if (QelOutputFormat.TextureOutput && Transparent && (Flags & QelFlagChroma))
    std::fprintf(stderr, "QelBackupTexture::CreateTexture - chroma\n");

  size_t rowBytes = static_cast<size_t>(Width) * 4;
  // The picture is freed on every way out but success, a failed allocation
  // among them.
  struct Pixels {
    uint8_t* block;
    ~Pixels() { RenderTexture_FreePixels(block); }
  } pixels{RenderTexture_AllocatePixels(rowBytes * Height)};
  uint8_t* buffer = pixels.block;
  if (!buffer) {
    QelLastError = QelErrorBadData;
    return nullptr;
  }
  const uint8_t* palette = nullptr;
  if (PaletteSize) {
    // An image whose palette cannot be read is a failure, not an image of
    // undefined colours.
    palette = GetPalette();
    if (!palette) {
      // Keeps a more exact error that GetPalette may have set.
      if (!QelLastError) QelLastError = QelErrorBadData;
      return nullptr;
    }
  }
  bool bottomUp = RowsBottomUp();
  for (uint32_t i = 0; i < Height; ++i) {
    // Rows are asked for in stored order but written at their place from the top. With a height of
    // 3, a bottom-up image is read as rows 2, 1, 0.
    uint32_t r = bottomUp ? Height - 1 - i : i;
    void* row = GetRow(r);
    // The buffer starts zeroed, so a row left out stays transparent black.
    if (!row) continue;
    LoadRow(row);
    // Checked after both calls, since either GetRow or LoadRow can find the data short.
    if (PixelDataShort) {
      QelLastError = QelErrorBadData;
      return nullptr;
    }
    ConvertRow(buffer + rowBytes * r, Width, row, 0, Width, palette);
  }

  // This allocation can throw, so the guard gives up the pixels only after it has succeeded.
  RenderTexture* texture = RenderTexture_Allocate();
  pixels.block = nullptr;  // the texture's from here on
  texture->Width = static_cast<int32_t>(Width);
  texture->Height = static_cast<int32_t>(Height);
  texture->Transparent = Transparent ? 1 : 0;
  texture->FlagBit = Flags & QelFlagChroma;
  RenderTextureUploadHook upload = RenderTexture_GetUploadHook();
  if (QelOutputFormat.TextureOutput && upload)
    upload(texture, buffer);
  else
    Texture_AttachPixels(texture, buffer);
  return texture;
}

namespace QelTl {

// Takes over all three blocks; they must come from malloc or calloc, because the destructor uses
// free.
TypicalBackupTexture::TypicalBackupTexture(uint8_t* palette, uint8_t** rows, uint8_t* pixels)
    : Palette(palette), Rows(rows), Pixels(pixels) {}

TypicalBackupTexture::~TypicalBackupTexture() {
  std::free(Palette);
  std::free(Rows);
  std::free(Pixels);
}

// ---- the typical loader --------------------------------------------------------

TypicalTexFileLoader::~TypicalTexFileLoader() {
  std::free(PaletteBuffer);
  std::free(RowTable);
  std::free(RowBlock);
}

void TypicalTexFileLoader::AllocateBuffers(bool allRows) {
  // A refused size returns before anything is freed, so earlier buffers stay as they were.
  if (!CheckImageSize(Width, Height)) return;
  std::free(PaletteBuffer);
  std::free(RowTable);
  std::free(RowBlock);
  // Cleared at once, so that a failed allocation below cannot leave an old pointer to be freed
  // twice.
  PaletteBuffer = nullptr;
  RowTable = nullptr;
  RowBlock = nullptr;
  // Three zeroed bytes an entry; GetPalette in a derived loader may fill them.
  if (PaletteSize) PaletteBuffer = static_cast<uint8_t*>(std::calloc(PaletteSize, 3));
  size_t rowBytes = static_cast<size_t>(Width) * BytesPerPixel();
  if (allRows) {
    // With all rows wanted, the table points into one block; otherwise the block is a single row
    // and the table stays null, which is how GetRow tells the two apart.
    RowTable = static_cast<uint8_t**>(std::calloc(Height, sizeof(uint8_t*)));
    RowBlock = static_cast<uint8_t*>(std::calloc(Height, rowBytes));
    if (RowTable && RowBlock)
      for (uint32_t r = 0; r < Height; ++r) RowTable[r] = RowBlock + rowBytes * r;
  } else {
    RowBlock = static_cast<uint8_t*>(std::calloc(1, rowBytes));
  }
  if ((PaletteSize && !PaletteBuffer) || !RowBlock || (allRows && !RowTable)) QelLastError = QelErrorBadData;
}

void* TypicalTexFileLoader::GetRow(uint32_t n) {
  if (RowTable) return n < Height ? RowTable[n] : nullptr;
  // The same buffer for every row number, so a row has to be converted before the next one is
  // loaded.
  return RowBlock;
}

QelBackupTexture* TypicalTexFileLoader::CreateBackupTexture() {
  // Hands the buffers over instead of copying them. A single-row block holds no whole picture, so
  // it is freed here and not passed on.
  auto* backup = new TypicalBackupTexture(PaletteBuffer, RowTable, RowTable ? RowBlock : nullptr);
  if (!RowTable) std::free(RowBlock);
  // The backup owns these now; left set, they would be freed again by the loader's destructor.
  PaletteBuffer = nullptr;
  RowTable = nullptr;
  RowBlock = nullptr;
  backup->Width = Width;
  backup->Height = Height;
  backup->PaletteSize = PaletteSize;
  backup->Flags = Flags;
  backup->Transparent = Transparent;
  return backup;
}

// ---- the loader registry ------------------------------------------------------

struct LoaderNode {
  // Indexed by the next byte of the magic; null where no registered magic goes on that way.
  LoaderNode* Child[256];
  // Set only on a node where a registered magic ends.
  LoaderCreator Creator;
};

static LoaderNode LoaderRoot;

static void FreeNode(LoaderNode* node) {
  for (LoaderNode*& c : node->Child) {
    if (!c) continue;
    // Frees the subtree before its node. The node passed in is not deleted, which lets the static
    // root be cleared the same way.
    FreeNode(c);
    delete c;
    c = nullptr;
  }
}

void FreeLoaderTrie() {
  FreeNode(&LoaderRoot);
  LoaderRoot.Creator = nullptr;
}

TexFileLoader* FindLoader(MediaMedium& medium) {
  LoaderNode* node = &LoaderRoot;
  LoaderCreator creator = nullptr;
  int read = 0;
  for (;;) {
    // A deeper match replaces a shorter one, so the longest registered magic wins.
    if (node->Creator) creator = node->Creator;
    uint8_t b;
    if (!medium.ReadUint8(&b)) break;
    ++read;
    if (!node->Child[b]) break;
    node = node->Child[b];
  }
  // Puts the medium back where it was, as the loader reads the magic again. For a file starting
  // with BM, the two matched bytes and the third that ended the search make 3 to step back.
  medium.Skip(-read);
  return creator ? creator() : nullptr;
}

// ---- the load pipeline -------------------------------------------------------

RenderTexture* LoadTexture(QelCreateParams& params) {
  if (params.FileHandle) {
    // The caller's stream stays open: read through a second stream on the
    // same file, then leave the caller's just after the bytes consumed.
    FILE* caller = params.FileHandle;
    long start = std::ftell(caller);
    // The duplicate descriptor has its own buffer but shares the file offset with the caller's,
    // which is why both streams are positioned explicitly.
    int fd = start >= 0 ? dup(fileno(caller)) : -1;
    FILE* own = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    auto* medium = own && std::fseek(own, start, SEEK_SET) == 0 ? new (std::nothrow) MediaStdFileMedium(own) : nullptr;
    if (!medium) {
      // Closing the stream closes its descriptor too, so the descriptor is closed directly only
      // when no stream was made on it.
      if (own)
        std::fclose(own);
      else if (fd >= 0)
        close(fd);
      QelLastError = QelErrorFileNotFound;
      return nullptr;
    }
    RenderTexture* texture = LoadFromMedium(*medium, params);
    medium->CommitBuffers();
    // Taken before the release, which ends the medium's life here.
    unsigned end = medium->Tell();
    medium->Release();  // closes the second stream
    std::fseek(caller, static_cast<long>(end), SEEK_SET);
    return texture;
  }
  if (params.MemoryBlock) {
    // CreateFromOptions has already refused a negative count for a memory block, so the cast keeps
    // the value.
    auto* medium = new (std::nothrow) MediaMemoryReadMedium(params.MemoryBlock, static_cast<unsigned>(params.ByteCount));
    if (!medium) {
      QelLastError = QelErrorBadData;
      return nullptr;
    }
    RenderTexture* texture = LoadFromMedium(*medium, params);
    medium->Release();
    return texture;
  }
  // Remaking an image from a backup texture is not offered.
  QelLastError = QelErrorTextureNotAllowed;
  return nullptr;
}

RenderTexture* LoadFromMedium(MediaMedium& medium, QelCreateParams& params) {
  // A window is needed only to limit the reading or to count the bytes used.
  if (params.ByteCount == -1 && !params.BytesConsumed) return LoadWithLoader(medium, params);
  // A negative count other than -1 is unbounded too.
  auto* section = new (std::nothrow) MediaSection(&medium, params.ByteCount < 0 ? 0xFFFFFFFFu : unsigned(params.ByteCount));
  if (!section) {
    QelLastError = QelErrorBadData;
    return nullptr;
  }
  RenderTexture* texture = LoadWithLoader(*section, params);
  section->CommitBuffers();
  // Written whether or not the load worked, and read before the section is released.
  if (params.BytesConsumed) *params.BytesConsumed = section->UsedBytes();
  section->Release();
  return texture;
}

// The load proper; a failed allocation anywhere in it throws.
static RenderTexture* LoadThroughLoader(MediaMedium& medium, QelCreateParams& params, TexFileLoader*& loader) {
  // Handed back through the reference, so the caller can release the loader even when a later step
  // throws.
  loader = FindLoader(medium);
  if (!loader) {
    QelLastError = QelErrorUnknownFormat;
    return nullptr;
  }
  loader->Flags = params.Flags;
  // Drops an error left by an earlier load; the checks below would otherwise take it for a new
  // one.
  QelLastError = QelErrorNone;
  loader->ParseHeader(medium);
  // The steps return nothing, so this variable is the only sign of failure.
  if (QelLastError) return nullptr;
  // Has to come before AllocateBuffers, where the ILBM loader already packs its transparent colour
  // in the output format.
  loader->PrepareConversion(params);
  loader->AllocateBuffers(false);
  if (QelLastError) return nullptr;
  RenderTexture* texture = loader->CreateTexture(params);
  // Reached only once the buffers are ready; after an earlier return the loader's destructor does
  // the cleaning up.
  loader->EndLoad(QelLastError == QelErrorNone);
  return texture;
}

RenderTexture* LoadWithLoader(MediaMedium& medium, QelCreateParams& params) {
  TexFileLoader* loader = nullptr;
  RenderTexture* texture = nullptr;
  try {
    texture = LoadThroughLoader(medium, params, loader);
  } catch (const std::bad_alloc&) {
    // Memory ran out: a refusal like any other bad image.
    QelLastError = QelErrorBadData;
  }
  // Released on success as well, since the finished texture has its own pixels.
  if (loader) loader->Release();
  return texture;
}

}  // namespace QelTl

int QelRegisterLoader(const char* magic, QelTl::LoaderCreator creator) {
  QelTl::LoaderNode* node = &QelTl::LoaderRoot;
  // Bytes are taken as unsigned, so those above 127 index the upper half of the table. The magic
  // ends at its first zero byte and so cannot contain one.
  for (const unsigned char* m = reinterpret_cast<const unsigned char*>(magic); *m; ++m) {
    if (!node->Child[*m]) node->Child[*m] = new QelTl::LoaderNode{};
    node = node->Child[*m];
  }
  // Registering the same magic again replaces its creator. An empty magic would land on the root
  // and serve as the fallback for data nothing else matches.
  node->Creator = creator;
  return 0;
}

void QelRegisterAll() {
  IFF::RegisterAll();
  QelRegisterLoader("BM", QelBmpLoader::Create);
  QelRegisterLoader("FORM", QelIffLoader::Create);
  QelRegisterLoader("LIST", QelIffLoader::Create);
  // The trailing space is part of the four-byte magic.
  QelRegisterLoader("CAT ", QelIffLoader::Create);
  QelRegisterLoader("P4", QelPbmLoader::Create);
  QelRegisterLoader("P5", QelPgmLoader::Create);
  QelRegisterLoader("P6", QelPpmLoader::Create);
  QelResetOutputFormat(false);
}
