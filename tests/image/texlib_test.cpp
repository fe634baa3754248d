#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "image_bytes.h"
#include "image/texlib.h"
#include "win95/gamefiles.h"
#include "test_support.h"

using namespace image_test;

namespace {

class TexlibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelRegisterAll();
    RenderTexture_SetUploadHook(nullptr);
    QelLastError = 0;
  }
  void TearDown() override { RenderTexture_SetUploadHook(nullptr); }
};

// A 2 x 2 8-bit BMP: top row red, green; bottom row blue, white.
Bytes SmallBmp() {
  BmpLayout s;
  s.Width = 2;
  s.Height = 2;
  s.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  s.ColourCount = 4;
  s.Pixels = {0, 1, 2, 3};
  return MakeBmp(s);
}

TEST_F(TexlibTest, SurfaceHoldsRgbaTopRowFirstWithGlNameZero) {
  Bytes bmp = SmallBmp();
  uint32_t w = 0, h = 0;
  RenderTexture* t = QelCreateSurface("pxfXY", bmp.data(), int32_t(bmp.size()), 0, &w, &h);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(QelLastError, 0);
  EXPECT_EQ(t->GLName, 0u);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  const uint8_t expected[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(0, memcmp(t->Pixels, expected, 16));
  RenderTexture_FreeInMemory(t);
}

// The option letters and their refusals: a refused letter, an empty format
// or no source gives error 2; a backup texture gives 3.
TEST_F(TexlibTest, OptionLetterRefusals) {
  Bytes bmp = SmallBmp();
  const void* p = bmp.data();
  int32_t n = int32_t(bmp.size());
  uint32_t a = 0, b = 0;
  int rects[4] = {0, 0, 1, 1};
  auto* backup = reinterpret_cast<QelBackupTexture*>(&a);  // never dereferenced
  struct Case {
    const char* what;
    RenderTexture* (*call)(const void*, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture*);
    int32_t error;
  };
  const Case cases[] = {
      {"empty format", [](const void*, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface("");
       }, 2},
      {"null format", [](const void*, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface(nullptr);
       }, 2},
      {"no source", [](const void*, int32_t, uint32_t* w, uint32_t* h, int*, QelBackupTexture*) {
         return QelCreateSurface("fXY", 0, w, h);
       }, 2},
      {"second s", [](const void*, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface("ss", "a.bmp", "b.bmp");
       }, 2},
      {"r after p", [](const void* p, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture* r) {
         return QelCreateSurface("pr", p, r);
       }, 2},
      {"r after x", [](const void*, int32_t n, uint32_t*, uint32_t*, int*, QelBackupTexture* r) {
         return QelCreateSurface("xr", n, r);
       }, 2},
      {"x after r", [](const void*, int32_t n, uint32_t*, uint32_t*, int*, QelBackupTexture* r) {
         return QelCreateSurface("rx", r, n);
       }, 2},
      {"W after a", [](const void* p, int32_t n, uint32_t* w, uint32_t*, int* rc, QelBackupTexture*) {
         return QelCreateSurface("pxaW", p, n, 1, rc, w);
       }, 2},
      {"a after W", [](const void* p, int32_t n, uint32_t* w, uint32_t*, int* rc, QelBackupTexture*) {
         return QelCreateSurface("pxWa", p, n, w, 1, rc);
       }, 2},
      {"second non-zero f", [](const void* p, int32_t n, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface("pxff", p, n, 1, 1);
       }, 2},
      {"unknown letter", [](const void* p, int32_t n, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface("pxq", p, n);
       }, 2},
      {"memory block without its length", [](const void* p, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture*) {
         return QelCreateSurface("pf", p, 0);
       }, 2},
      {"backup texture", [](const void*, int32_t, uint32_t*, uint32_t*, int*, QelBackupTexture* r) {
         return QelCreateSurface("r", r);
       }, 3},
      {"backup texture (texture)", [](const void*, int32_t, uint32_t* w, uint32_t* h, int*, QelBackupTexture* r) {
         return QelCreateTexture("rfWH", r, 0, w, h);
       }, 3},
  };
  for (const Case& c : cases) {
    QelLastError = 0;
    EXPECT_EQ(c.call(p, n, &a, &b, rects, backup), nullptr) << c.what;
    EXPECT_EQ(QelLastError, c.error) << c.what;
  }
}

// Letters with a zero value may come again; t, c and B take what they say.
TEST_F(TexlibTest, AcceptedLetterSequences) {
  Bytes bmp = SmallBmp();
  int32_t n = int32_t(bmp.size());
  uint32_t w = 0, h = 0, x = 0, y = 0, used = 0;
  struct Case {
    const char* what;
    RenderTexture* t;
  };
  std::vector<Case> cases;
  cases.push_back({"null s then p", QelCreateSurface("spx", nullptr, bmp.data(), n)});
  cases.push_back({"f zero twice", QelCreateSurface("pxff", bmp.data(), n, 0, 0)});
  cases.push_back({"t, c and B", QelCreateSurface("ptcxB", bmp.data(), &w, intptr_t(1), intptr_t(2), n)});
  cases.push_back({"a then t without a pointer", QelCreateSurface("pxat", bmp.data(), n, 0, nullptr)});
  cases.push_back({"all outputs", QelCreateSurface("pxNfWHXY", bmp.data(), n, &used, 0, &w, &h, &x, &y)});
  for (Case& c : cases) {
    ASSERT_NE(c.t, nullptr) << c.what << " error " << QelLastError;
    RenderTexture_FreeInMemory(c.t);
  }
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(x, 2u);
  EXPECT_EQ(y, 2u);
  EXPECT_EQ(used, uint32_t(n));
}

// s names a game file: found in the data directory by the game-file layer
// (separators and letter case as the data was written), and closed again.
TEST_F(TexlibTest, GameFileByName) {
  kez_test::TempDir dir;
  for (const char* m : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(dir / m).parent_path());
    kez_test::WriteFile(dir / m, "");
  }
  unsetenv("KEZ_DATA");
  InitGameDirectories("nightspire", dir.path().c_str());
  std::filesystem::create_directories(dir / "graphics/demo");
  Bytes bmp = SmallBmp();
  kez_test::WriteFile(dir / "graphics/demo/wall.bmp", std::string(bmp.begin(), bmp.end()));
  uint32_t w = 0, h = 0;
  RenderTexture* t = QelCreateTexture("sfWH", "Graphics\\Demo\\Wall.BMP", 0, &w, &h);
  ASSERT_NE(t, nullptr) << QelLastError;
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  RenderTexture_FreeInMemory(t);
}

TEST_F(TexlibTest, MissingFileIsErrorFourAndLeavesOutputsAlone) {
  uint32_t w = 77, h = 88;
  EXPECT_EQ(QelCreateTexture("sfWH", "no/such/image.bmp", 0, &w, &h), nullptr);
  EXPECT_EQ(QelLastError, 4);
  EXPECT_EQ(w, 77u);
  EXPECT_EQ(h, 88u);
}

TEST_F(TexlibTest, UnknownLeadingBytesAreErrorSeven) {
  const Bytes cases[] = {
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
      {'B'},
      {'P', '3', '\n', '1', ' ', '1', '\n', '1', '\n', '0', ' ', '0', ' ', '0', '\n'},
      {'F', 'O', 'R'},
  };
  for (const Bytes& b : cases) {
    QelLastError = 0;
    Image img;
    EXPECT_FALSE(LoadSurface(b, img));
    EXPECT_EQ(QelLastError, 7) << std::string(b.begin(), b.end());
  }
}

// Each of the seven registered magics reaches its loader, which then
// refuses the rest of these bytes as bad data (8), not as unknown (7).
TEST_F(TexlibTest, EveryMagicReachesALoader) {
  BmpLayout noPlanes;
  noPlanes.Planes = 0;
  std::vector<Bytes> files = {MakeBmp(noPlanes)};
  for (const char* magic : {"FORM", "LIST", "CAT ", "P4", "P5", "P6"}) {
    Bytes b(magic, magic + strlen(magic));
    b.resize(b.size() + 3, 0xFF);
    files.push_back(b);
  }
  for (const Bytes& b : files) {
    QelLastError = 0;
    Image img;
    EXPECT_FALSE(LoadSurface(b, img)) << std::string(b.begin(), b.begin() + 2);
    EXPECT_EQ(QelLastError, 8) << std::string(b.begin(), b.begin() + 2);
  }
}

// N receives exactly the bytes a BMP or PNM load consumed, even when the
// window is larger than the image.
TEST_F(TexlibTest, BytesConsumedThroughAWindow) {
  Bytes bmp = SmallBmp();
  Bytes pgm;
  Append(pgm, std::string("P5\n3 2\n255\n"));
  Append(pgm, Bytes{1, 2, 3, 4, 5, 6});
  for (const Bytes* image : {&bmp, &pgm}) {
    Bytes padded = *image;
    padded.resize(padded.size() + 100, 0xAB);
    uint32_t used = 0;
    RenderTexture* t = QelCreateSurface("pxfN", padded.data(), int32_t(padded.size()), 0, &used);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(used, image->size());
    RenderTexture_FreeInMemory(t);
  }
}

// An open file is read from its position and left just after the image.
TEST_F(TexlibTest, OpenFileStreamIsReadFromItsPosition) {
  kez_test::TempDir dir;
  Bytes bmp = SmallBmp();
  Bytes file = {'x', 'y', 'z'};
  Append(file, bmp);
  Append(file, std::string("tail"));
  kez_test::WriteFile(dir / "f.bin", std::string(file.begin(), file.end()));
  FILE* f = fopen((dir / "f.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 3, SEEK_SET);
  RenderTexture* t = QelCreateSurface("hf", f, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ftell(f), long(3 + bmp.size()));
  EXPECT_EQ(t->Width, 2);
  RenderTexture_FreeInMemory(t);
  fclose(f);
}

// Transparency (flag 1): palette index 0 of a palettised image, and black
// of a true-colour image, become texels with all four bytes zero.
TEST_F(TexlibTest, TransparencyFlag) {
  BmpLayout pal;
  pal.Width = 3;
  pal.Palette = {{10, 20, 30}, {0, 0, 0}, {40, 50, 60}};
  pal.ColourCount = 3;
  pal.Pixels = {0, 1, 2};
  BmpLayout rgb;
  rgb.Bits = 24;
  rgb.Width = 3;
  rgb.Pixels = {0x000000, 0x010000, 0x405060};
  struct Case {
    Bytes file;
    int32_t flags;
    uint32_t texels[3];
  } cases[] = {
      {MakeBmp(pal), 0, {Opaque(10, 20, 30), Opaque(0, 0, 0), Opaque(40, 50, 60)}},
      {MakeBmp(pal), 1, {0, Opaque(0, 0, 0), Opaque(40, 50, 60)}},
      {MakeBmp(rgb), 0, {Opaque(0, 0, 0), Opaque(1, 0, 0), Opaque(0x40, 0x50, 0x60)}},
      {MakeBmp(rgb), 1, {0, Opaque(1, 0, 0), Opaque(0x40, 0x50, 0x60)}},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(LoadSurface(c.file, img, c.flags));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(img.Texel(x, 0), c.texels[x]) << "flags " << c.flags << " x " << x;
  }
}

uint32_t FakeUpload(RenderTexture* texture, uint8_t* pixels) {
  RenderTexture_FreePixels(pixels ? pixels : texture->Pixels);
  texture->Pixels = nullptr;
  texture->GLName = 42;
  return 42;
}

// A texture goes to the upload hook (a GL name, no pixels); a surface keeps
// its pixels unless flag 64 asks for a texture; without a hook a texture
// request keeps its pixels.
TEST_F(TexlibTest, TexturesGoThroughTheUploadHook) {
  Bytes bmp = SmallBmp();
  int32_t n = int32_t(bmp.size());
  struct Case {
    bool hook;
    bool texture;
    int32_t flags;
    uint32_t glName;
  } cases[] = {
      {true, true, 0, 42}, {true, false, 0, 0}, {true, false, 64, 42}, {false, true, 0, 0},
  };
  for (const Case& c : cases) {
    RenderTexture_SetUploadHook(c.hook ? FakeUpload : nullptr);
    RenderTexture* t = c.texture ? QelCreateTexture("pxf", bmp.data(), n, c.flags)
                                 : QelCreateSurface("pxf", bmp.data(), n, c.flags);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GLName, c.glName);
    EXPECT_EQ(t->Pixels == nullptr, c.glName != 0);
    RenderTexture_FreeInMemory(t);
  }
}

// The transparency and flag bit of the record come from the load.
TEST_F(TexlibTest, RecordCarriesTransparencyAndFlagBit) {
  Bytes bmp = SmallBmp();
  RenderTexture* t = QelCreateSurface("pxf", bmp.data(), int32_t(bmp.size()), 1 | 8 | 4 | 16);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Transparent, 1);
  EXPECT_EQ(t->FlagBit, 8);
  RenderTexture_FreeInMemory(t);
}

// The longest registered magic that prefixes the data wins.
QelTl::TexFileLoader* NoLoader() { return nullptr; }

TEST_F(TexlibTest, LongestMagicWins) {
  QelRegisterLoader("BMX", NoLoader);  // a longer magic whose creator refuses
  Bytes bmp = SmallBmp();
  Image img;
  EXPECT_TRUE(LoadSurface(bmp, img));
  Bytes bmx = bmp;
  bmx[2] = 'X';
  EXPECT_FALSE(LoadSurface(bmx, img));
  EXPECT_EQ(QelLastError, 7);
  QelTl::FreeLoaderTrie();
  QelRegisterAll();
  EXPECT_TRUE(LoadSurface(bmx, img));  // "BM" again, and its header still reads
}

}  // namespace
