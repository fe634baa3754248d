#pragma once
// The kit's image writers: the demo textures in BMP, Netpbm and IFF ILBM,
// each written by the kit's own encoder.
#include <cstdint>
#include <string>
#include <vector>

struct KitColour {
  uint8_t R, G, B;
};

// A palettised picture: one palette index per pixel, rows top first.
struct KitPicture {
  std::string Name;
  uint32_t Width = 0, Height = 0;
  std::vector<KitColour> Palette;
  std::vector<uint8_t> Indices;
};

// Encoders. Bits 1, 4 or 8 write a palettised BMP, 24 a true-colour one;
// a 12-byte core header when core is set.
std::vector<uint8_t> Kit_EncodeBmp(const KitPicture& p, int bits, bool core = false);
std::vector<uint8_t> Kit_EncodePpm(const KitPicture& p, uint32_t maxValue = 255);
std::vector<uint8_t> Kit_EncodePgm(const KitPicture& p);  // palette taken as grey levels (red channel)
std::vector<uint8_t> Kit_EncodePbm(const KitPicture& p);  // index 0 black, others white
// A FORM ILBM with BMHD, CMAP and BODY; ByteRun1 when compress is set.
std::vector<uint8_t> Kit_EncodeIlbm(const KitPicture& p, bool compress, uint8_t masking = 0,
                                    uint16_t transparentColour = 0);

// The demo textures.
std::vector<KitPicture> Kit_DemoPictures();
