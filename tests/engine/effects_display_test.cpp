// The effects probe under the display: its picture shows the blood burst
// on the left and the explosion on the right, where they were made, and the
// bullet holes on the wall panel and the shots on the marine's chest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The probe's 24-bit picture; rows are stored bottom first.
struct Picture {
  const std::string& bmp;
  size_t pixels = 0, stride = 0;
  int w = 0, h = 0;

  explicit Picture(const std::string& b) : bmp(b) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0 || kez_test::LittleEndian(bmp, 28, 2) != 24) return;
    pixels = kez_test::LittleEndian(bmp, 10, 4);
    w = int(kez_test::LittleEndian(bmp, 18, 4)), h = int(kez_test::LittleEndian(bmp, 22, 4));
    stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || pixels + stride * h > bmp.size()) w = h = 0;
  }
  // The three channels of the pixel at x, y (rows from the top).
  const uint8_t* At(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(bmp.data()) + pixels + size_t(h - 1 - y) * stride + size_t(x) * 3;
  }
};

// Pixels brighter than black in the columns x0..x1 (percent of the width)
// of the band of rows 20%..58% from the top, where the effects were made;
// the disc trail runs lower.
int LitPixels(const Picture& p, int x0, int x1) {
  int lit = 0;
  for (int y = p.h * 20 / 100; y < p.h * 58 / 100; ++y)
    for (int x = x0 * p.w / 100; x < x1 * p.w / 100; ++x) {
      const uint8_t* c = p.At(x, y);
      lit += (c[0] | c[1] | c[2]) > 24;
    }
  return lit;
}

// Pixels of the rectangle (percent of the picture, rows from the top)
// darker than 85% of its median brightness: a darkening decal on a flat-lit
// surface that fills the rectangle.
int DarkSpots(const Picture& p, int x0, int x1, int y0, int y1) {
  std::vector<int> levels;
  for (int y = p.h * y0 / 100; y < p.h * y1 / 100; ++y)
    for (int x = x0 * p.w / 100; x < x1 * p.w / 100; ++x) {
      const uint8_t* c = p.At(x, y);
      levels.push_back(c[0] + c[1] + c[2]);
    }
  if (levels.empty()) return -1;
  std::vector<int> sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const int median = sorted[sorted.size() / 2];
  return int(std::count_if(levels.begin(), levels.end(), [median](int v) { return v * 100 < median * 85; }));
}

// Runs the probe on a fresh kit: its output, and its picture in *bmp.
std::string RunProbe(std::string* bmp) {
  kez_test::TempDir dir;
  if (!kez_test::PutKitInto(dir.path()).empty()) return "no kit";
  const kez_test::ProcessResult r = kez_test::RunProcess(KEZ_EFFECTS_PROBE_EXE, {dir.path()});
  if (r.exitStatus != 0) return r.err;
  *bmp = kez_test::ReadFile(dir / "kez00.bmp");
  return r.out;
}

TEST(EffectsOnScreen, EachEffectShowsWhereItWasMade) {
  std::string bmp;
  const std::string out = RunProbe(&bmp);
  ASSERT_NE(out.find("explosions 1"), std::string::npos) << out;
  EXPECT_NE(out.find("bullet holes 5, chest shots 3"), std::string::npos) << out;
  const Picture picture(bmp);
  ASSERT_GT(picture.w, 0);
  // The blood sits left of centre, the explosion right of it; the middle
  // tenth of the picture is left out.
  EXPECT_GT(LitPixels(picture, 5, 45), 100) << "blood";
  EXPECT_GT(LitPixels(picture, 55, 95), 500) << "explosion";
  // The panel high in the middle, and the marine's chest below the middle;
  // without decals neither rectangle has a darker pixel.
  EXPECT_GE(DarkSpots(picture, 36, 64, 9, 19), 6) << "bullet holes on the panel";
  EXPECT_GE(DarkSpots(picture, 46, 55, 69, 78), 5) << "decals on the chest";
}

}  // namespace
