#pragma once
// The texture library: images from game files, open files or memory blocks
// become RGBA pixel buffers inside a RenderTexture. The file format is
// chosen by the leading bytes through a registry of loaders.
#include <cstdint>
#include <cstdio>

#include "win95/media.h"
#include "win95/refcount.h"
#include "image/rendertexture.h"

// Error codes left in QelLastError.
enum : int32_t {
  QelErrorNone = 0,
  QelErrorBadParameters = 2,
  QelErrorTextureNotAllowed = 3,
  QelErrorFileNotFound = 4,
  QelErrorUnknownFormat = 7,
  QelErrorBadData = 8,
  QelErrorPaletteTooLarge = 9,
};

// Flags word (option letter f).
enum : int32_t {
  QelFlagTransparent = 1,
  QelFlagBackupTransparency = 2,
  QelFlagChroma = 8,
  QelFlagBackupFlags = 32,
  QelFlagMakeTexture = 64,
};

// Largest image the library makes: each side and the texel count are
// bounded so that the output buffer size never overflows and a forged
// header cannot ask for gigabytes.
constexpr uint32_t QelMaxImageSide = 8192;
constexpr uint64_t QelMaxImageTexels = 16u << 20;

extern int32_t QelLastError;

struct QelOutputFormatRecord {
  int32_t BitsPerPixel;
  int32_t RedShift, GreenShift, BlueShift;
  int32_t RedDrop, GreenDrop, BlueDrop;  // low bits dropped from each channel
  uint32_t AlphaMask;
  bool Palettised;
  bool TextureOutput;
};
extern QelOutputFormatRecord QelOutputFormat;

namespace QelTl {
// One reference at construction; releasing the last one deletes the object.
using RefCntObj = RefCountObject;
}  // namespace QelTl

class QelBackupTexture;

struct QelCreateParams {
  bool TextureRequest = false;
  const char* FileName = nullptr;
  FILE* FileHandle = nullptr;
  const void* MemoryBlock = nullptr;
  QelBackupTexture* Backup = nullptr;
  int32_t ByteCount = -1;
  uint32_t* BytesConsumed = nullptr;
  int32_t Flags = 0;
  uint32_t* WidthOut = nullptr;
  uint32_t* HeightOut = nullptr;
  uint32_t* XOut = nullptr;
  uint32_t* YOut = nullptr;
  void* TPointer = nullptr;
  bool TAfterA = false;
  intptr_t C[2] = {0, 0};
  int32_t RectangleCount = 0;
  void* RectangleList = nullptr;
};

// Build a RenderTexture from the source the option letters name, or answer
// null with QelLastError set. A surface keeps its pixels (GL name 0); a
// texture is handed to the upload hook (see rendertexture.h) at once.
// Letters and their arguments, in order:
//   s const char* game file name      h FILE* open stream
//   p const void* memory block         r QelBackupTexture* (refused: 3)
//   x int32 byte count                 N uint32_t* bytes consumed
//   f int32 flags                      W, H, X, Y uint32_t* width/height
//   t void* (none after a)             a int32 count, void* rectangles
//   c two intptr_t                     B nothing
// A memory block needs its length: p without x is refused (2).
RenderTexture* QelCreateSurface(const char* format, ...);
RenderTexture* QelCreateTexture(const char* format, ...);

// An image in memory (or arriving from a file) converted row by row.
class QelBackupTexture : public QelTl::RefCntObj {
 public:
  virtual uint32_t GetPaletteSize() { return 0; }
  virtual uint32_t GetPaletteSizeB() { return 0; }
  virtual bool ChooseTransparency(bool requested) { return requested; }
  virtual void CheckPaletteSize(uint32_t maximum);
  // The palette, 3 bytes (R, G, B) an entry, or null when it cannot be had.
  virtual const uint8_t* GetPalette() { return nullptr; }
  virtual bool RowsBottomUp() { return false; }
  // Palette indices (one byte a pixel) or R, G, B triples.
  virtual void* GetRow(uint32_t n) { return nullptr; }
  virtual void LoadRow(void* row) {}
  virtual void ConvertRow(uint8_t* destination, uint32_t destinationWidth, const void* row, uint32_t first,
                          uint32_t count, const uint8_t* palette);
  virtual uint32_t GetTransparentIndex() { return 0; }
  virtual void ReleaseRows(bool ok) {}

  void PrepareConversion(const QelCreateParams& params);
  RenderTexture* CreateTexture(const QelCreateParams& params);

  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t PaletteSize = 0;  // 0 = true colour
  int32_t Flags = 0;
  bool Transparent = false;
  // Set by a loader whose pixel data ended before the last row: the load
  // fails (error 8) rather than make a picture of invented pixels.
  bool PixelDataShort = false;
};

namespace QelTl {

// The error bits of a read that could not be satisfied.
constexpr int MediumReadFailed = MediaError_Beyond | MediaError_EndOfFile | MediaError_Unsupported | MediaError_IO;

// Raises error 8 and answers false unless 1 <= width, height and the image
// fits the library's limits.
bool CheckImageSize(uint32_t width, uint32_t height);

// Raises error 8 and answers false unless the medium holds at least bytes
// more bytes: a format that knows its pixel data's size checks it before
// the picture is allocated.
bool CheckBytesAhead(MediaMedium& medium, uint64_t bytes);

// The packed texel of an opaque colour, stored as bytes R, G, B, A.
uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b);
void StoreTexel(uint8_t* destination, uint32_t texel);

void ConvertRow_Palette(uint8_t* destination, const uint8_t* row, uint32_t first, uint32_t count,
                        const uint8_t* palette, uint32_t paletteSize);
void ConvertRow_PaletteTransparent(uint8_t* destination, const uint8_t* row, uint32_t first, uint32_t count,
                                   const uint8_t* palette, uint32_t paletteSize);
void ConvertRow_Rgb(uint8_t* destination, const uint8_t* row, uint32_t first, uint32_t count);
void ConvertRow_RgbTransparent(uint8_t* destination, const uint8_t* row, uint32_t first, uint32_t count);

// An image held whole in memory: one block of rows and the palette.
class TypicalBackupTexture : public QelBackupTexture {
 public:
  TypicalBackupTexture(uint8_t* palette, uint8_t** rows, uint8_t* pixels);
  ~TypicalBackupTexture() override;
  uint32_t GetPaletteSize() override { return PaletteSize; }
  uint32_t GetPaletteSizeB() override { return PaletteSize; }
  const uint8_t* GetPalette() override { return Palette; }
  void* GetRow(uint32_t n) override { return n < Height && Rows ? Rows[n] : nullptr; }

 private:
  uint8_t* Palette;
  uint8_t** Rows;
  uint8_t* Pixels;
};

// A loader: a backup texture whose rows come from a medium.
class TexFileLoader : public QelBackupTexture {
 public:
  virtual void ParseHeader(MediaMedium& medium) = 0;
  virtual void AllocateBuffers(bool allRows) = 0;
  virtual void EndLoad(bool ok) {}
  virtual QelBackupTexture* CreateBackupTexture() = 0;
};

typedef TexFileLoader* (*LoaderCreator)();

// The common loader: a palette and either all rows or one row buffer.
class TypicalTexFileLoader : public TexFileLoader {
 public:
  ~TypicalTexFileLoader() override;
  uint32_t GetPaletteSize() override { return PaletteSize; }
  uint32_t GetPaletteSizeB() override { return PaletteSize; }
  void AllocateBuffers(bool allRows) override;
  void* GetRow(uint32_t n) override;
  QelBackupTexture* CreateBackupTexture() override;

 protected:
  uint32_t BytesPerPixel() const { return PaletteSize ? 1 : 3; }
  uint8_t* PaletteBuffer = nullptr;
  uint8_t** RowTable = nullptr;
  uint8_t* RowBlock = nullptr;  // all rows, or the single row buffer
};

// Steps of one load, named so the loaders can rely on their order.
RenderTexture* LoadTexture(QelCreateParams& params);
RenderTexture* LoadFromMedium(MediaMedium& medium, QelCreateParams& params);
RenderTexture* LoadWithLoader(MediaMedium& medium, QelCreateParams& params);
TexFileLoader* FindLoader(MediaMedium& medium);

// Frees the registry's nodes below the root.
void FreeLoaderTrie();

}  // namespace QelTl

// Registers a creator under a NUL-terminated magic; answers 0.
int QelRegisterLoader(const char* magic, QelTl::LoaderCreator creator);

// The start-up registrations of the five loaders (seven magics).
void QelRegisterAll();

// Resets QelOutputFormat to 32-bit RGBA (R at bits 0-7 ... A at 24-31).
void QelResetOutputFormat(bool textureOutput);
