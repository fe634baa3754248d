// The kit's marine drawn by the model probe under the display: at timers 0
// and 0x4000 of its running sequence both pictures show it, and its legs
// (the rows below the pelvis) differ between them.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct Shot {
  int width = 0, height = 0;
  std::string bytes;
  size_t pixels = 0;  // offset of the bottom row
  uint32_t At(int x, int y) const {  // y from the top
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t at = pixels + size_t(height - 1 - y) * stride + size_t(x) * 3;
    return kez_test::LittleEndian(bytes, at, 3);
  }
};

bool ReadBmp(const std::string& path, Shot& out) {
  out.bytes = kez_test::ReadFile(path);
  if (out.bytes.size() < 54 || out.bytes.compare(0, 2, "BM") != 0) return false;
  out.pixels = kez_test::LittleEndian(out.bytes, 10, 4);
  out.width = int(kez_test::LittleEndian(out.bytes, 18, 4));
  out.height = int(kez_test::LittleEndian(out.bytes, 22, 4));
  return kez_test::LittleEndian(out.bytes, 28, 2) == 24 && out.width > 0 && out.height > 0 &&
         out.pixels + size_t(out.height) * ((size_t(out.width) * 3 + 3) & ~size_t(3)) <= out.bytes.size();
}

// Pixels of the rows that differ from the background (the top-left pixel).
int ModelPixels(const Shot& p, int fromRow, int toRow) {
  const uint32_t background = p.At(0, 0);
  int n = 0;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < p.width; ++x) n += p.At(x, y) != background;
  return n;
}

TEST(MarineOnScreen, BothTimersShowTheModelAndTheLegsMove) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_MODEL_PROBE_EXE, {dir.path()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  Shot first, second;
  ASSERT_TRUE(ReadBmp(dir / "kez00.bmp", first));
  ASSERT_TRUE(ReadBmp(dir / "kez01.bmp", second));
  ASSERT_EQ(first.width, second.width);
  ASSERT_EQ(first.height, second.height);
  const int h = first.height;
  EXPECT_GT(ModelPixels(first, 0, h), 500);
  EXPECT_GT(ModelPixels(second, 0, h), 500);
  int legsDiffer = 0;
  for (int y = h / 2 + 8; y < h; ++y)
    for (int x = 0; x < first.width; ++x) legsDiffer += first.At(x, y) != second.At(x, y);
  EXPECT_GT(legsDiffer, 100);
  // The probe's ray from the camera at the chest meets the marine's chest first.
  EXPECT_NE(r.out.find("LosHit: object marine, section chest"), std::string::npos) << r.out;
}

}  // namespace
