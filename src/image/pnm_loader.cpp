#include "image/pnm_loader.h"

static bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal number from the leading digits of a token (an optional sign
// first); a token that does not start with a digit gives 0. Saturates
// rather than overflowing; a negative number reads as 0.
static uint32_t TokenValue(const char* token, size_t length) {
  size_t i = 0;
  bool negative = false;
  if (i < length && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  uint64_t v = 0;
  for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(token[i] - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return negative ? 0 : static_cast<uint32_t>(v);
}

bool QelPnmLoader::ReadHeader(MediaMedium& medium, int count) {
  Source = &medium;
  medium.Skip(2);
  uint32_t numbers[3] = {0, 0, 0};
  uint8_t ending = 0;
  for (int n = 0; n < count; ++n) {
    uint8_t c = 0;
    bool inComment = false;
    for (;;) {
      if (!medium.ReadUint8(&c)) {
        QelLastError = QelErrorBadData;
        return false;
      }
      if (inComment) {
        if (c == '\n') inComment = false;
        continue;
      }
      if (c == '#') {
        inComment = true;
        continue;
      }
      if (!IsSpace(c)) break;
    }
    char token[512];
    size_t length = 0;
    token[length++] = static_cast<char>(c);
    for (;;) {
      if (!medium.ReadUint8(&c)) {
        QelLastError = QelErrorBadData;
        return false;
      }
      if (IsSpace(c)) break;
      if (length >= sizeof token - 1) {  // longer than 511 characters
        QelLastError = QelErrorBadData;
        return false;
      }
      token[length++] = static_cast<char>(c);
    }
    ending = c;
    numbers[n] = TokenValue(token, length);
  }
  if (ending != '\n') {
    QelLastError = QelErrorBadData;
    return false;
  }
  Width = numbers[0];
  Height = numbers[1];
  MaxValue = numbers[2];
  return true;
}

QelTl::TexFileLoader* QelPbmLoader::Create() { return new QelPbmLoader; }

// The pixel data of a binary PNM has a size known from its header; it
// must all be there before the picture is made.
bool QelPnmLoader::CheckPixelData(MediaMedium& medium, uint64_t rowBytes) {
  return QelTl::CheckImageSize(Width, Height) && QelTl::CheckBytesAhead(medium, rowBytes * Height);
}

// A row the data cannot fill fails the load.
void QelPnmLoader::ReadRow(void* out, size_t bytes) {
  Source->ReadBlock(out, static_cast<unsigned>(bytes));
  if (Source->errorFlags & QelTl::MediumReadFailed) PixelDataShort = true;
}

void QelPbmLoader::ParseHeader(MediaMedium& medium) {
  if (!ReadHeader(medium, 2)) return;
  PaletteSize = 2;
  CheckPixelData(medium, (uint64_t(Width) + 7) / 8);
}

const uint8_t* QelPbmLoader::GetPalette() {
  if (!PaletteBuffer) return nullptr;
  static const uint8_t blackWhite[6] = {0, 0, 0, 255, 255, 255};
  for (int i = 0; i < 6; ++i) PaletteBuffer[i] = blackWhite[i];
  return PaletteBuffer;
}

void QelPbmLoader::LoadRow(void* row) {
  uint8_t* out = static_cast<uint8_t*>(row);
  Raw.resize((Width + 7) / 8);
  ReadRow(Raw.data(), Raw.size());
  if (PixelDataShort) return;
  // A set bit is black (index 0), a clear bit white (index 1).
  for (uint32_t x = 0; x < Width; ++x) out[x] = (Raw[x / 8] >> (7 - x % 8)) & 1 ? 0 : 1;
}

QelTl::TexFileLoader* QelPgmLoader::Create() { return new QelPgmLoader; }

void QelPgmLoader::ParseHeader(MediaMedium& medium) {
  if (!ReadHeader(medium, 3)) return;
  // The grey ramp divides by the maximum value; 16-bit samples are not read.
  if (MaxValue == 0 || MaxValue >= 256) {
    QelLastError = QelErrorUnknownFormat;
    return;
  }
  PaletteSize = MaxValue + 1;
  CheckPixelData(medium, Width);
}

const uint8_t* QelPgmLoader::GetPalette() {
  if (!PaletteBuffer) return nullptr;
  uint32_t step = 65280 / MaxValue;
  for (uint32_t i = 0; i < PaletteSize; ++i) {
    uint8_t grey = static_cast<uint8_t>((127 + i * step) / 256);
    PaletteBuffer[3 * i] = PaletteBuffer[3 * i + 1] = PaletteBuffer[3 * i + 2] = grey;
  }
  return PaletteBuffer;
}

void QelPgmLoader::LoadRow(void* row) { ReadRow(row, Width); }

QelTl::TexFileLoader* QelPpmLoader::Create() { return new QelPpmLoader; }

void QelPpmLoader::ParseHeader(MediaMedium& medium) {
  if (!ReadHeader(medium, 3)) return;
  // The scaling divides by the maximum value; 16-bit samples are not read.
  if (MaxValue == 0 || MaxValue > 255) {
    QelLastError = QelErrorUnknownFormat;
    return;
  }
  PaletteSize = 0;
  CheckPixelData(medium, uint64_t(Width) * 3);
}

void QelPpmLoader::LoadRow(void* row) {
  uint8_t* out = static_cast<uint8_t*>(row);
  Raw.resize(static_cast<size_t>(Width) * 3);
  ReadRow(Raw.data(), Raw.size());
  if (PixelDataShort) return;
  // A sample above the maximum saturates at full intensity.
  for (size_t i = 0; i < Raw.size(); ++i) {
    uint32_t v = Raw[i] * 255u / MaxValue;
    out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}
