#pragma once
// IFF ILBM images read through the IFF reader: every BODY with both a BMHD
// and a CMAP property is a candidate; the one with the largest palette
// within the limit is decoded. Masking none or transparent colour.
#include <vector>

#include "image/iff.h"
#include "image/texlib.h"

class QelIffLoader : public QelTl::TexFileLoader {
 public:
  static QelTl::TexFileLoader* Create();
  ~QelIffLoader() override;
  uint32_t GetPaletteSize() override { return Largest; }
  uint32_t GetPaletteSizeB() override { return Smallest; }
  bool ChooseTransparency(bool requested) override;
  void CheckPaletteSize(uint32_t maximum) override;
  const uint8_t* GetPalette() override { return Palette.data(); }
  void* GetRow(uint32_t n) override;
  void ConvertRow(uint8_t* destination, uint32_t destinationWidth, const void* row, uint32_t first, uint32_t count,
                  const uint8_t* palette) override;
  uint32_t GetTransparentIndex() override { return TransparentTexel; }
  void ReleaseRows(bool ok) override { StopDecoding(); }
  void ParseHeader(MediaMedium& medium) override;
  void AllocateBuffers(bool allRows) override { CheckPaletteSize(0); }
  void EndLoad(bool ok) override { StopDecoding(); }
  QelBackupTexture* CreateBackupTexture() override;

 private:
  struct Candidate {
    IFF::IlbmBodyChunk* Body;
    IFF::IlbmBmhdChunk* Bmhd;
    IFF::IlbmCmapChunk* Cmap;
  };
  static bool CollectBody(IFF::Chunk* chunk, void* user);
  void StopDecoding();

  std::vector<Candidate> Bodies;
  uint32_t Largest = 0;
  uint32_t Smallest = 0xFFFFFFFFu;
  std::vector<uint8_t> Palette;  // a power-of-two number of entries, R, G, B
  IFF::File File;
  Candidate Chosen = {nullptr, nullptr, nullptr};
  bool Decoding = false;
  uint32_t TransparentIndex = 0;
  uint32_t TransparentTexel = 0;
  std::vector<uint32_t> BlankRow;  // handed out for a row the body cannot supply (the load then fails)
};
