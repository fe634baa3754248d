#pragma once
// Windows BMP images: core (12-byte) and info (40, 64-byte) headers,
// 1, 2, 4, 8 and 24 bits per pixel, uncompressed, bottom row first.
#include <vector>

#include "image/texlib.h"

class QelBmpLoader : public QelTl::TypicalTexFileLoader {
 public:
  static QelTl::TexFileLoader* Create();
  void ParseHeader(MediaMedium& medium) override;
  const uint8_t* GetPalette() override;
  bool RowsBottomUp() override { return true; }
  void LoadRow(void* row) override;

 private:
  void SkipGap();
  MediaMedium* Source = nullptr;
  int64_t Gap = 0;  // bytes between the end of the colour table and the pixels
  uint32_t InfoHeaderSize = 0;
  uint16_t BitsPerPixel = 0;
  uint32_t RowPadding = 0;
  uint32_t PixelMask = 0;
  bool AtPixels = false;  // the colour table and gap are behind us
  std::vector<uint8_t> Raw;
};
