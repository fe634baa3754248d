// kezdata make writes every demo texture in three formats that load to the
// same pixels; image-dump shows them.
#include <gtest/gtest.h>

#include <cstdio>

#include "image/texlib.h"
#include "test_support.h"

namespace {

using kez_test::RunProcess;

// Loads a file through the image API: "WxH" and the RGBA bytes, or "".
std::string Load(const std::string& path, std::string& pixels) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  // The surface is built while the file is still open, and the file is closed before the null
  // check so that a failed load leaks no handle.
  RenderTexture* t = QelCreateSurface("hf", f, 0);
  std::fclose(f);
  if (!t) return "";
  // The pixels are copied out, four bytes each, before the texture that owns them is freed; a
  // 20x12 image gives 960 bytes.
  pixels.assign(reinterpret_cast<char*>(t->Pixels), size_t(t->Width) * t->Height * 4);
  std::string size = std::to_string(t->Width) + "x" + std::to_string(t->Height);
  RenderTexture_FreeInMemory(t);
  return size;
}

TEST(KitImages, EveryTextureLoadsToTheSamePixelsInEachFormat) {
  QelRegisterAll();
  kez_test::TempDir dir;
  ASSERT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  struct Texture {
    const char* name;
    const char* size;
    const char* formats[3];
  } textures[] = {
      {"wall", "64x64", {".bmp", ".ppm", ".lbm"}},  {"floor", "64x64", {".bmp", ".ppm", ".lbm"}},
      {"crate", "32x32", {".bmp", ".ppm", ".lbm"}}, {"grille", "32x32", {".bmp", ".ppm", ".lbm"}},
      {"smoke", "32x32", {".bmp", ".pgm", ".lbm"}}, {"mesh", "20x12", {".bmp", ".pbm", ".lbm"}},
  };
  for (const Texture& t : textures) {
    std::string first;
    for (const char* ext : t.formats) {
      std::string file = dir.path() + "/graphics/demo/" + t.name + ext, pixels;
      // A failed load returns an empty string, which matches no size, so it fails here with the
      // library's error number.
      EXPECT_EQ(Load(file, pixels), t.size) << file << " error " << QelLastError;
      // The first format to load becomes the reference for the later ones.
      if (first.empty())
        first = pixels;
      else
        EXPECT_TRUE(pixels == first) << file << " differs from the BMP";
    }
  }
}

// image-dump writes a PAM of the pixels, top row first, and prints the size.
TEST(KitImages, ImageDumpWritesPam) {
  QelRegisterAll();
  kez_test::TempDir dir;
  ASSERT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  // The mesh is not square, so swapped sides would show, and its 20 pixels fill two and a half
  // bytes of a PBM row, so the row padding is tested too.
  for (const char* name : {"wall.lbm", "mesh.pbm"}) {
    std::string file = dir.path() + "/graphics/demo/" + name, pixels;
    std::string size = Load(file, pixels);
    auto r = RunProcess(KEZ_KEZDATA_EXE, {"image-dump", file, dir / "out.pam"});
    ASSERT_EQ(r.exitStatus, 0) << file << r.err;
    EXPECT_EQ(r.out, size + "\n");
    // "20x12" splits at the x into "20" and "12".
    std::string w = size.substr(0, size.find('x')), h = size.substr(size.find('x') + 1);
    EXPECT_EQ(kez_test::ReadFile(dir / "out.pam"),
              "P7\nWIDTH " + w + "\nHEIGHT " + h + "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + pixels);
  }
}

TEST(KitImages, DumpOfAFileThatIsNoImageReportsTheError) {
  kez_test::TempDir dir;
  kez_test::WriteFile(dir / "x.gif", "GIF89a\x01\x00\x01\x00");
  // Two bytes are right for a 2 by 1 image; the fault is the maximum value of 0, which PGM does
  // not allow.
  kez_test::WriteFile(dir / "bad.pgm", "P5\n2 1\n0\nxx");
  struct Case {
    std::string file;
    std::string out;
  } cases[] = {{dir / "x.gif", "error 7\n"}, {dir / "bad.pgm", "error 7\n"}};
  for (const Case& c : cases) {
    auto r = RunProcess(KEZ_KEZDATA_EXE, {"image-dump", c.file, dir / "out.pam"});
    EXPECT_EQ(r.exitStatus, 1) << c.file;
    // The error number is expected on standard output, not on the error stream.
    EXPECT_EQ(r.out, c.out) << c.file;
  }
  // For a file that cannot be opened only the exit status is checked.
  EXPECT_EQ(RunProcess(KEZ_KEZDATA_EXE, {"image-dump", dir / "missing.bmp", dir / "out.pam"}).exitStatus, 1);
}

}  // namespace
