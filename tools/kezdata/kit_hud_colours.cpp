// The images of the weapons held in view: one small picture per colour a
// weapon file's sections use, under graphics/kez/huds, named by the colour,
// which the file's image catalogue lists from the graphics folder. Untextured
// polygons drop a colour's blue, so the weapons are textured to show theirs.
#include <cstdio>
#include <string>
#include <vector>

#include "kezdata.h"
#include "kit_images.h"
#include "kit_models.h"

namespace {

// Catalogue entries taken from the graphics folder, not the texture stores.
constexpr int32_t ImageFromGraphicsFolder = 0x1000000;

std::string ColourName(uint32_t colour) {
  char name[16];
  std::snprintf(name, sizeof name, "c%06x", unsigned(colour & 0xFFFFFF));
  return name;
}

// The colour over the face, a darker rim so the box's edges read. Index 0
// is the clear colour of level images: the texels use 1 and 2.
KitPicture ColourPicture(uint32_t colour) {
  KitPicture p;
  p.Name = ColourName(colour);
  p.Width = p.Height = KitHudImageTexels;
  const uint8_t r = uint8_t(colour >> 16), g = uint8_t(colour >> 8), b = uint8_t(colour);
  p.Palette = {{0, 0, 0}, {r, g, b}, {uint8_t(r * 3 / 4), uint8_t(g * 3 / 4), uint8_t(b * 3 / 4)}};
  p.Indices.assign(size_t(p.Width) * p.Height, 1);
  for (uint32_t y = 0; y < p.Height; ++y)
    for (uint32_t x = 0; x < p.Width; ++x)
      if (x == 0 || y == 0 || x + 1 == p.Width || y + 1 == p.Height) p.Indices[y * p.Width + x] = 2;
  return p;
}

}  // namespace

int KitHudColourImages::Number(uint32_t colour) {
  colour &= 0xFFFFFF;
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i] == colour) return int(i) + 1;
  colours.push_back(colour);
  return int(colours.size());
}

std::vector<std::string> KitHudColourImages::Names() const {
  std::vector<std::string> names;
  for (uint32_t c : colours) names.push_back("kez\\huds\\" + ColourName(c) + ".bmp");
  return names;
}

std::vector<int32_t> KitHudColourImages::Flags() const {
  return std::vector<int32_t>(colours.size(), ImageFromGraphicsFolder);
}

bool KitHudColourImages::Write(const std::string& dir) const {
  for (uint32_t c : colours) {
    const std::vector<uint8_t> bmp = Kit_EncodeBmp(ColourPicture(c), 8);
    if (!Kit_WriteFile(dir + "/graphics/kez/huds/" + ColourName(c) + ".bmp", bmp.data(), bmp.size())) return false;
  }
  return true;
}
