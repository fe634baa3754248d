// The common effect images that the heads-up display loaders load at level
// start: the particle and decal atlas, the cloud noise of explosions, the
// sky and the mirror, and the Ozrak's tongue strip for its overlay box.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/decals.h"
#include "engine/particles.h"
#include "kezdata.h"
#include "kit_images.h"

namespace {

KitPicture GreyPicture(const char* name, uint32_t width, uint32_t height) {
  KitPicture p;
  p.Name = name;
  p.Width = width, p.Height = height;
  for (int i = 0; i < 256; ++i) p.Palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  p.Indices.assign(size_t(width) * height, 0);
  return p;
}

// A soft round blob filling the texel rectangle (both ends included),
// bright in the middle and fading to black at its edge.
void SoftShape(KitPicture& p, int u0, int v0, int u1, int v1) {
  if (u1 < u0) std::swap(u0, u1);
  if (v1 < v0) std::swap(v0, v1);
  const double cu = (u0 + u1) / 2.0, cv = (v0 + v1) / 2.0;
  const double ru = std::max(1.0, (u1 - u0 + 1) / 2.0), rv = std::max(1.0, (v1 - v0 + 1) / 2.0);
  for (int v = std::max(v0, 0); v <= std::min<int>(v1, int(p.Height) - 1); ++v)
    for (int u = std::max(u0, 0); u <= std::min<int>(u1, int(p.Width) - 1); ++u) {
      const double du = (u + 0.5 - cu) / ru, dv = (v + 0.5 - cv) / rv;
      const double d = std::sqrt(du * du + dv * dv);
      const int level = int(std::lround(255.0 * std::max(0.0, 1.0 - d) * std::max(0.0, 1.0 - d)));
      uint8_t& texel = p.Indices[size_t(v) * p.Width + u];
      texel = uint8_t(std::max<int>(texel, level));
    }
}

// 256 wide: every particle kind's rectangle and every decal variant's, and
// the flare and star rectangle (u 192..255, v 0..63).
KitPicture EffectsAtlas() {
  KitPicture p = GreyPicture("partclfx", 256, 256);
  for (const ParticleDesc& d : ParticleDescTable) SoftShape(p, d.U0 >> 16, d.V0 >> 16, d.U1 >> 16, d.V1 >> 16);
  for (const DecalDesc& d : DecalDescTable)
    for (int n = 0; n <= std::max(0, d.NumVariants - 1); ++n) {
      const int shift = (d.VariantWidth >> 16) * n;
      SoftShape(p, (d.U0 >> 16) + shift, d.V0 >> 16, (d.U1 >> 16) + shift, d.V1 >> 16);
    }
  SoftShape(p, 192, 0, 255, 63);
  // The Ozrak's health bars: the cell (8, 5)-(57, 55) white.
  for (int v = 5; v <= 55; ++v)
    for (int u = 8; u <= 57; ++u) p.Indices[size_t(v) * p.Width + u] = 255;
  return p;
}

// Value noise of three octaves that wraps at the image's edges, so the sky
// tiles and the explosion's texture repeat without a seam.
KitPicture CloudNoise() {
  const uint32_t size = 128;
  KitPicture p = GreyPicture("cloudy", size, size);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 255;
  };
  std::vector<double> sum(size_t(size) * size, 0.0);
  for (int octave = 0; octave < 3; ++octave) {
    const int cells = 4 << octave, step = int(size) / cells;
    std::vector<double> grid(size_t(cells) * cells);
    for (double& g : grid) g = next() / 255.0;
    const double weight = 1.0 / (1 << octave);
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        const int gx = int(x) / step, gy = int(y) / step;
        const double fx = double(x % step) / step, fy = double(y % step) / step;
        auto at = [&](int i, int j) { return grid[size_t((j % cells) * cells + (i % cells))]; };
        const double top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
        const double bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
        sum[size_t(y) * size + x] += weight * (top * (1 - fy) + bottom * fy);
      }
  }
  for (size_t i = 0; i < sum.size(); ++i) p.Indices[i] = uint8_t(std::lround(std::min(1.0, sum[i] / 1.75) * 200) + 40);
  return p;
}

// 128 x 256: the lower half (v 128..255) is the strip the overlay box
// draws, pink flesh with ridges across it.
KitPicture TongueStrip() {
  KitPicture p;
  p.Name = "OzrakTongue";
  p.Width = 128, p.Height = 256;
  for (int i = 0; i < 16; ++i) p.Palette.push_back({uint8_t(120 + i * 8), uint8_t(40 + i * 4), uint8_t(60 + i * 5)});
  p.Indices.assign(size_t(p.Width) * p.Height, 0);
  for (uint32_t y = 0; y < p.Height; ++y)
    for (uint32_t x = 0; x < p.Width; ++x) {
      const double ridge = 0.5 + 0.5 * std::sin(y * 0.4 + std::sin(x * 0.1));
      const double edge = std::sin(M_PI * (x + 0.5) / p.Width);
      p.Indices[size_t(y) * p.Width + x] = uint8_t(std::lround(15 * ridge * edge));
    }
  return p;
}

}  // namespace

bool Kit_WriteEffectImages(const std::string& dir) {
  const struct {
    KitPicture picture;
    const char* path;
  } images[] = {
      {EffectsAtlas(), "/graphics/Common/partclfx.RIM"},
      {CloudNoise(), "/graphics/Common/cloudy.RIM"},
      {TongueStrip(), "/graphics/HUDs/Ozrak/OzrakTongue.RIM"},
  };
  for (const auto& image : images) {
    std::vector<uint8_t> bmp = Kit_EncodeBmp(image.picture, 8);
    if (!Kit_WriteFile(dir + image.path, bmp.data(), bmp.size())) return false;
  }
  return true;
}
