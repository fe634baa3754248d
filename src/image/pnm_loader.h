#pragma once
// Raw Netpbm images: PBM (P4), PGM (P5) and PPM (P6) with 8-bit samples.
#include <vector>

#include "image/texlib.h"

class QelPnmLoader : public QelTl::TypicalTexFileLoader {
 protected:
  // Reads the magic and `count` header numbers (width, height and, for
  // PGM and PPM, the maximum value); false with error 8 on a bad header.
  bool ReadHeader(MediaMedium& medium, int count);
  // Checks the size and that the data holds Height rows of rowBytes; false
  // with error 8.
  bool CheckPixelData(MediaMedium& medium, uint64_t rowBytes);
  // Reads one stored row; a short one sets PixelDataShort.
  void ReadRow(void* out, size_t bytes);

  MediaMedium* Source = nullptr;
  uint32_t MaxValue = 0;
  std::vector<uint8_t> Raw;  // one row as stored
};

class QelPbmLoader : public QelPnmLoader {
 public:
  static QelTl::TexFileLoader* Create();
  void ParseHeader(MediaMedium& medium) override;
  const uint8_t* GetPalette() override;
  void LoadRow(void* row) override;
};

class QelPgmLoader : public QelPnmLoader {
 public:
  static QelTl::TexFileLoader* Create();
  void ParseHeader(MediaMedium& medium) override;
  const uint8_t* GetPalette() override;
  void LoadRow(void* row) override;
};

class QelPpmLoader : public QelPnmLoader {
 public:
  static QelTl::TexFileLoader* Create();
  void ParseHeader(MediaMedium& medium) override;
  void LoadRow(void* row) override;
};
