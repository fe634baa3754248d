// Every truncation and every byte set to 0x00, 0x80 or 0xFF of a good file
// of each format loads or is refused cleanly (the sanitizers watch).
#include <gtest/gtest.h>

#include "image_bytes.h"

using namespace image_test;

namespace {

void Sweep(const Bytes& good, const char* what) {
  Image img;
  ASSERT_TRUE(LoadSurface(good, img)) << what;
  for (size_t n = 0; n < good.size(); ++n) {
    LoadSurface(Bytes(good.begin(), good.begin() + n), img, 1);
    for (uint8_t v : {0x00, 0x80, 0xFF}) {
      Bytes bad = good;
      bad[n] = v;
      if (LoadSurface(bad, img)) {
        ASSERT_GE(img.Width, 1u) << what << " byte " << n;
        ASSERT_EQ(img.Pixels.size(), size_t(img.Width) * img.Height * 4) << what << " byte " << n;
      } else {
        ASSERT_TRUE(QelLastError == 7 || QelLastError == 8 || QelLastError == 9)
            << what << " byte " << n << " error " << QelLastError;
      }
    }
  }
}

TEST(Corruption, EveryFormatSurvivesTruncationAndBadBytes) {
  QelRegisterAll();
  BmpLayout bmp;
  bmp.Bits = 4;
  bmp.Width = 5;
  bmp.Height = 3;
  bmp.ColourCount = 6;
  bmp.Palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
  for (int i = 0; i < 15; ++i) bmp.Pixels.push_back(i % 6);
  Sweep(MakeBmp(bmp), "bmp");
  BmpLayout core = bmp;
  core.HeaderSize = 12;
  core.Bits = 24;
  core.Palette.clear();
  for (uint32_t& p : core.Pixels) p = p * 0x112233;
  Sweep(MakeBmp(core), "bmp core 24");

  Bytes pgm;
  Append(pgm, std::string("P5\n# c\n3 2\n200\n"));
  Append(pgm, Bytes{0, 50, 100, 150, 200, 250});
  Sweep(pgm, "pgm");
  Bytes ppm;
  Append(ppm, std::string("P6\n2 2\n127\n"));
  Append(ppm, Bytes(12, 99));
  Sweep(ppm, "ppm");
  Bytes pbm;
  Append(pbm, std::string("P4\n9 2\n"));
  Append(pbm, Bytes{0xAA, 0x80, 0x55, 0x00});
  Sweep(pbm, "pbm");

  std::vector<uint32_t> idx;
  for (int i = 0; i < 20 * 3; ++i) idx.push_back(i % 8);
  Bytes body = PlanarRows(idx, 20, 3, 3);
  std::vector<Rgb> colours(8, Rgb{1, 2, 3});
  Sweep(Container("LIST", "ILBM", {Container("PROP", "ILBM", {Bmhd(20, 3, 3, 2, 1, 4), Cmap(colours)}),
                                   Container("FORM", "ILBM", {Chunk("BODY", ByteRun1Rows(body, 20, 3))})}),
        "ilbm list");
  Sweep(Container("FORM", "ILBM", {Bmhd(20, 3, 3), Cmap(colours, 1), Chunk("BODY", body)}), "ilbm");
}

}  // namespace
