// Every truncation and every byte set to 0x00, 0x80 or 0xFF of a good file
// of each format loads or is refused cleanly (the sanitizers watch), and
// allocates no more than its bytes can justify; running out of memory at
// any allocation is a refusal too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "alloc_watch.h"
#include "image_bytes.h"

using namespace image_test;

namespace {

// The most a load may allocate for a file: the densest format holds a
// pixel in a bit (PBM), and a ByteRun1 run of 2 bytes fills 128 bytes of a
// 1-plane ILBM, so a byte of file can justify 1024 pixels of 4 bytes.
size_t AllocationAllowed(size_t fileBytes) { return 4096 * fileBytes + (64 << 10); }

// Loads file (as LoadSurface does) and checks what it allocated.
bool LoadWatched(const Bytes& file, Image& img, int32_t flags, const std::string& what) {
  kez_test::AllocationWatch watch;
  bool loaded = LoadSurface(file, img, flags);
  if (kez_test::AllocationWatch::Available()) {
    EXPECT_LE(watch.Largest(), AllocationAllowed(file.size())) << what;
  }
  return loaded;
}

void Sweep(const Bytes& good, const char* what) {
  Image img;
  ASSERT_TRUE(LoadSurface(good, img)) << what;
  for (size_t n = 0; n < good.size(); ++n) {
    LoadWatched(Bytes(good.begin(), good.begin() + n), img, 1, std::string(what) + " cut at " + std::to_string(n));
    for (uint8_t v : {0x00, 0x80, 0xFF}) {
      Bytes bad = good;
      bad[n] = v;
      if (LoadWatched(bad, img, 0, std::string(what) + " byte " + std::to_string(n))) {
        ASSERT_GE(img.Width, 1u) << what << " byte " << n;
        ASSERT_EQ(img.Pixels.size(), size_t(img.Width) * img.Height * 4) << what << " byte " << n;
      } else {
        ASSERT_TRUE(QelLastError == 7 || QelLastError == 8 || QelLastError == 9)
            << what << " byte " << n << " error " << QelLastError;
      }
    }
  }
}

// A small good file of each format and layout the loaders take.
std::vector<std::pair<std::string, Bytes>> GoodFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  BmpLayout bmp;
  bmp.Bits = 4;
  bmp.Width = 5;
  bmp.Height = 3;
  bmp.ColourCount = 6;
  bmp.Palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
  for (int i = 0; i < 15; ++i) bmp.Pixels.push_back(i % 6);
  files.push_back({"bmp", MakeBmp(bmp)});
  BmpLayout core = bmp;
  core.HeaderSize = 12;
  core.Bits = 24;
  core.Palette.clear();
  for (uint32_t& p : core.Pixels) p = p * 0x112233;
  files.push_back({"bmp core 24", MakeBmp(core)});

  Bytes pgm;
  Append(pgm, std::string("P5\n# c\n3 2\n200\n"));
  Append(pgm, Bytes{0, 50, 100, 150, 200, 250});
  files.push_back({"pgm", pgm});
  Bytes ppm;
  Append(ppm, std::string("P6\n2 2\n127\n"));
  Append(ppm, Bytes(12, 99));
  files.push_back({"ppm", ppm});
  Bytes pbm;
  Append(pbm, std::string("P4\n9 2\n"));
  Append(pbm, Bytes{0xAA, 0x80, 0x55, 0x00});
  files.push_back({"pbm", pbm});

  std::vector<uint32_t> idx;
  for (int i = 0; i < 20 * 3; ++i) idx.push_back(i % 8);
  Bytes body = PlanarRows(idx, 20, 3, 3);
  std::vector<Rgb> colours(8, Rgb{1, 2, 3});
  files.push_back({"ilbm list", Container("LIST", "ILBM",
                                          {Container("PROP", "ILBM", {Bmhd(20, 3, 3, 2, 1, 4), Cmap(colours)}),
                                           Container("FORM", "ILBM", {Chunk("BODY", ByteRun1Rows(body, 20, 3))})})});
  files.push_back({"ilbm", Container("FORM", "ILBM", {Bmhd(20, 3, 3), Cmap(colours, 1), Chunk("BODY", body)})});
  return files;
}

TEST(Corruption, EveryFormatSurvivesTruncationAndBadBytes) {
  QelRegisterAll();
  for (const auto& [name, file] : GoodFiles()) Sweep(file, name.c_str());
}

// Headers that claim far more pixels than the file holds are refused
// (error 8) before the picture is made: a 54-byte BMP, a 13-byte PBM or a
// 17-byte PPM of 8192 x 2048, and an ILBM of that size with a 16-byte body.
TEST(Corruption, ClaimsBeyondTheDataAreRefusedBeforeThePictureIsMade) {
  QelRegisterAll();
  BmpLayout bmp;
  bmp.Bits = 24;
  bmp.Width = 8192;
  Bytes bmpHeader = MakeBmp(bmp);
  bmpHeader.resize(54);
  bmpHeader[22] = 0x00;  // height 2048
  bmpHeader[23] = 0x08;
  Bytes ppmShort;
  Append(ppmShort, std::string("P6\n4 4\n255\n"));
  Append(ppmShort, Bytes(47, 7));
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"BMP header alone", bmpHeader},
      {"PBM header alone", Bytes{'P', '4', '\n', '8', '1', '9', '2', ' ', '2', '0', '4', '8', '\n'}},
      {"PPM header alone", Bytes{'P', '6', '\n', '8', '1', '9', '2', ' ', '2', '0', '4', '8', '\n', '2', '5', '5', '\n'}},
      {"PPM a byte short", ppmShort},
      {"ILBM plain body", Container("FORM", "ILBM", {Bmhd(8192, 2048, 1), Cmap({{1, 2, 3}, {4, 5, 6}}),
                                                     Chunk("BODY", Bytes(16, 0xFF))})},
      {"ILBM ByteRun1 body", Container("FORM", "ILBM", {Bmhd(8192, 2048, 1, 0, 1), Cmap({{1, 2, 3}, {4, 5, 6}}),
                                                        Chunk("BODY", Bytes(16, 0x81))})},
  };
  for (const Case& c : cases) {
    Image img;
    QelLastError = 0;
    kez_test::AllocationWatch watch;
    EXPECT_FALSE(LoadSurface(c.file, img)) << c.what;
    EXPECT_EQ(QelLastError, 8) << c.what;
    if (kez_test::AllocationWatch::Available()) {
      EXPECT_LT(watch.Largest(), size_t(64) << 10) << c.what;
    }
  }
}

// A failed allocation at any point of a load is a refusal (error 8) and
// leaves nothing behind; a load that gets its memory makes the picture.
TEST(Corruption, RunningOutOfMemoryIsARefusal) {
  QelRegisterAll();
  for (const auto& good : GoodFiles()) {
    const auto& name = good.first;
    const auto& file = good.second;
    Image want;
    ASSERT_TRUE(LoadSurface(file, want)) << name;
    int wrong = 0;  // loads that neither made the picture nor failed with 8
    long failures = kez_test::RunWithEachAllocationFailing([&] {
      QelLastError = 0;
      RenderTexture* t = QelCreateSurface("pxf", file.data(), int32_t(file.size()), 0);
      if (!t) {
        wrong += QelLastError != 8;
        return;
      }
      wrong += !(t->Width == int32_t(want.Width) && t->Height == int32_t(want.Height) &&
                 std::equal(want.Pixels.begin(), want.Pixels.end(), t->Pixels));
      RenderTexture_FreeInMemory(t);
    });
    EXPECT_GT(failures, 0) << name;
    EXPECT_EQ(wrong, 0) << name;
  }
}

}  // namespace
