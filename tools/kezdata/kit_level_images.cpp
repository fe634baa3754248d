// The temple's level images: graphics/kez/ + each texture name the temple's
// shapes list, which the level image table loads when the level starts.
#include "kezdata.h"
#include "kit_images.h"

// Level images load with transparency, where palette index 0 is the clear
// colour: the opaque texels of a picture move to indices 1 and up.
static KitPicture Opaque(KitPicture p) {
  p.Palette.insert(p.Palette.begin(), KitColour{0, 0, 0});
  for (uint8_t& i : p.Indices) ++i;
  return p;
}

// A plaster ceiling: pale grey noise with darker beams every 16 texels.
static KitPicture CeilingPicture() {
  KitPicture p;
  p.Name = "ceiling";
  p.Width = p.Height = 64;
  for (int i = 0; i < 8; ++i) p.Palette.push_back({uint8_t(170 + i * 8), uint8_t(168 + i * 8), uint8_t(160 + i * 8)});
  p.Palette.push_back({90, 70, 50});
  p.Indices.assign(64 * 64, 0);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      p.Indices[y * 64 + x] = (y % 16 < 3) ? 8 : uint8_t((x * 7 + y * 13 + (x * y) % 5) % 8);
  return p;
}

// The shrine's video screen, 128 x 128 in a folder named "FMVs" as the game
// tells its screen textures: a dark panel with a light rim, which the game
// covers with noise or a message movie.
static KitPicture ScreenPicture() {
  KitPicture p;
  p.Name = "FMVs/shrine";
  p.Width = p.Height = 128;
  p.Palette = {{16, 16, 24}, {90, 90, 110}};
  p.Indices.assign(128 * 128, 0);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x)
      if (x < 4 || y < 4 || x >= 124 || y >= 124) p.Indices[y * 128 + x] = 1;
  return p;
}

bool Kit_WriteLevelImages(const std::string& dir) {
  std::vector<KitPicture> pictures;
  for (const KitPicture& p : Kit_DemoPictures())
    if (p.Name == "floor" || p.Name == "wall") pictures.push_back(Opaque(p));
  pictures.push_back(Opaque(CeilingPicture()));
  pictures.push_back(Opaque(ScreenPicture()));
  for (const KitPicture& p : pictures) {
    std::vector<uint8_t> bmp = Kit_EncodeBmp(p, 8);
    if (!Kit_WriteFile(dir + "/graphics/kez/temple/" + p.Name + ".bmp", bmp.data(), bmp.size())) return false;
  }
  return true;
}
