#include "image/bmp_loader.h"

QelTl::TexFileLoader* QelBmpLoader::Create() { return new QelBmpLoader; }

void QelBmpLoader::SkipGap() {
  // A gap beyond any real file only moves past the end of the data.
  int64_t gap = Gap < -0x40000000 ? -0x40000000 : Gap > 0x40000000 ? 0x40000000 : Gap;
  Source->Skip(static_cast<int>(gap));
  AtPixels = true;
}

void QelBmpLoader::ParseHeader(MediaMedium& medium) {
  Source = &medium;
  uint32_t pixelOffset = 0;
  medium.Skip(10);
  medium.ReadUint32LE(&pixelOffset);
  medium.ReadUint32LE(&InfoHeaderSize);
  if (InfoHeaderSize != 12 && InfoHeaderSize != 40 && InfoHeaderSize != 64) {
    QelLastError = QelErrorUnknownFormat;
    return;
  }
  if (InfoHeaderSize == 12) {
    uint16_t w = 0, h = 0;
    medium.ReadUint16LE(&w);
    medium.ReadUint16LE(&h);
    Width = w;
    Height = h;
  } else {
    // Signed in the file; a negative (top-down) height becomes too large
    // and is refused by the size check.
    medium.ReadUint32LE(&Width);
    medium.ReadUint32LE(&Height);
  }
  uint16_t planes = 0;
  medium.ReadUint16LE(&planes);
  if (planes != 1) {
    QelLastError = QelErrorBadData;
    return;
  }
  medium.ReadUint16LE(&BitsPerPixel);
  if (BitsPerPixel != 1 && BitsPerPixel != 2 && BitsPerPixel != 4 && BitsPerPixel != 8 && BitsPerPixel != 24) {
    QelLastError = QelErrorBadData;
    return;
  }
  uint32_t colourCount = 0;
  if (InfoHeaderSize != 12) {
    uint32_t compression = 0;
    medium.ReadUint32LE(&compression);
    if (compression != 0) {
      QelLastError = QelErrorUnknownFormat;
      return;
    }
    medium.Skip(12);
    medium.ReadUint32LE(&colourCount);
    medium.Skip(static_cast<int>(InfoHeaderSize) - 36);
  }
  if (BitsPerPixel <= 8) {
    // No palettised image can use more than 256 colours; a larger count
    // would only size a palette that is never read.
    if (colourCount > 256) {
      QelLastError = QelErrorBadData;
      return;
    }
    PaletteSize = colourCount ? colourCount : 1u << BitsPerPixel;
  } else {
    PaletteSize = 0;
  }
  int64_t entryBytes = InfoHeaderSize == 12 ? 3 : 4;
  Gap = static_cast<int64_t>(pixelOffset) - InfoHeaderSize - 14 - PaletteSize * entryBytes;
  uint64_t dataBytes = (static_cast<uint64_t>(BitsPerPixel) * Width + 7) / 8;
  RowPadding = static_cast<uint32_t>((4 - dataBytes % 4) % 4);
  PixelMask = (1u << BitsPerPixel) - 1;
  if (!QelTl::CheckImageSize(Width, Height)) return;
  // The rows start at the pixel-data offset, and the data must hold them
  // all (the last row's padding may be missing) before the picture is made.
  int64_t ahead = static_cast<int64_t>(pixelOffset) - 14 - static_cast<int64_t>(InfoHeaderSize);
  uint64_t pixelBytes = (dataBytes + RowPadding) * (Height - 1) + dataBytes;
  if (!QelTl::CheckBytesAhead(medium, (ahead > 0 ? static_cast<uint64_t>(ahead) : 0) + pixelBytes)) return;
  Raw.assign(dataBytes, 0);
}

const uint8_t* QelBmpLoader::GetPalette() {
  if (!PaletteBuffer || PaletteSize > 256) {
    QelLastError = QelErrorBadData;
    return nullptr;
  }
  for (uint32_t i = 0; i < PaletteSize; ++i) {
    uint8_t bgr[4] = {};
    Source->ReadBlock(bgr, InfoHeaderSize == 12 ? 3 : 4);
    if (Source->errorFlags & QelTl::MediumReadFailed) {  // a header or table cut short
      QelLastError = QelErrorBadData;
      return nullptr;
    }
    PaletteBuffer[3 * i] = bgr[2];
    PaletteBuffer[3 * i + 1] = bgr[1];
    PaletteBuffer[3 * i + 2] = bgr[0];
  }
  SkipGap();
  return PaletteBuffer;
}

void QelBmpLoader::LoadRow(void* row) {
  if (!AtPixels) SkipGap();
  uint8_t* out = static_cast<uint8_t*>(row);
  Source->ReadBlock(Raw.data(), static_cast<unsigned>(Raw.size()));
  if (Source->errorFlags & QelTl::MediumReadFailed) {
    PixelDataShort = true;
    return;
  }
  if (BitsPerPixel == 24) {
    for (uint32_t x = 0; x < Width; ++x) {
      out[3 * x] = Raw[3 * x + 2];
      out[3 * x + 1] = Raw[3 * x + 1];
      out[3 * x + 2] = Raw[3 * x];
    }
  } else {
    for (uint32_t x = 0; x < Width; ++x) {
      uint64_t bit = static_cast<uint64_t>(x) * BitsPerPixel;
      uint32_t shift = 8 - BitsPerPixel - static_cast<uint32_t>(bit % 8);
      out[x] = static_cast<uint8_t>((Raw[bit / 8] >> shift) & PixelMask);
    }
  }
  Source->Skip(static_cast<int>(RowPadding));
}
