// Images written by other programs (netpbm, ImageMagick) load to the same
// pixels as those programs' own decoders give.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image_bytes.h"
#include "test_support.h"

using namespace image_test;

namespace {

// True when every program of a space-separated list is on the path.
bool HaveTool(const char* names) {
  // The names are pasted unquoted into the loop so that the shell splits them at spaces; the first
  // one not found ends the script with status 1.
  return kez_test::RunProcess("/bin/sh", {"-c", std::string("for t in ") + names +
                                                    "; do command -v $t >/dev/null || exit 1; done"})
             .exitStatus == 0;
}

// For a pipeline the status is that of its last stage.
bool Shell(const std::string& command) {
  return kez_test::RunProcess("/bin/sh", {"-c", command}).exitStatus == 0;
}

// Reads a binary PPM of maximum value 255 into R, G, B triples.
bool ReadPpm(const std::string& bytes, uint32_t& w, uint32_t& h, Bytes& rgb) {
  size_t at = 0;
  // Skips white space and # comments before a token, then stops on the white space that ends it
  // without consuming it. At the end of the data it returns what it has, possibly an empty string.
  auto token = [&]() {
    std::string t;
    while (at < bytes.size()) {
      char c = bytes[at];
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  if (token() != "P6") return false;
  w = std::stoul(token());
  h = std::stoul(token());
  if (token() != "255") return false;
  // Exactly one byte separates the maximum from the pixels. Skipping white space in general would
  // eat samples, because a value of 10 is also a newline.
  ++at;
  if (bytes.size() - at < size_t(w) * h * 3) return false;
  rgb.assign(bytes.begin() + at, bytes.begin() + at + size_t(w) * h * 3);
  return true;
}

// A 23 x 7 picture of 12 colours.
std::string SourcePpm() {
  // Twelve colours fit the 16-entry palette of a 4-bit BMP, so that conversion need not lose any.
  // The width of 23 makes packed rows end in padding.
  const Rgb colours[12] = {{0, 0, 0},     {255, 255, 255}, {200, 10, 10},  {10, 200, 10},
                           {10, 10, 200}, {128, 128, 0},   {0, 128, 128},  {128, 0, 128},
                           {90, 90, 90},  {250, 180, 20},  {20, 180, 250}, {60, 30, 10}};
  std::string s = "P6\n23 7\n255\n";
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 23; ++x) {
      // Horizontal neighbours lie 5 or 6 entries apart and vertical ones 3, so adjacent pixels
      // always differ and a shift by one pixel shows. For x = 4, y = 1 the sum is 20 + 3 + 1 = 24,
      // which gives entry 0.
      const Rgb& c = colours[(x * 5 + y * 3 + x / 4) % 12];
      s += char(c.R);
      s += char(c.G);
      s += char(c.B);
    }
  return s;
}

TEST(Interop, ImagesFromOtherProgramsMatchTheirDecoders) {
  if (!HaveTool("ppmtobmp ppmtoilbm bmptopnm ilbmtoppm pnmdepth pgmtopbm"))
    GTEST_SKIP() << "netpbm is not installed";
  QelRegisterAll();
  kez_test::TempDir dir;
  std::string src = dir / "src.ppm";
  kez_test::WriteFile(src, SourcePpm());
  const std::string out = dir / "out";
  const std::string ref = dir / "ref.ppm";
  struct Case {
    const char* tool;  // needed besides netpbm (ImageMagick's convert), or null
    std::string make;  // writes out
    std::string reference;  // writes ref.ppm from out
  };
  // The make commands write to standard output and the reference commands read standard input; the
  // test adds the redirections, so neither names the out file.
  const Case cases[] = {
      {nullptr, "ppmtobmp -bpp 4 " + src, "bmptopnm"},
      {nullptr, "ppmtobmp -bpp 8 " + src, "bmptopnm"},
      {nullptr, "ppmtobmp -bpp 24 " + src, "bmptopnm"},
      {nullptr, "ppmtobmp -os2 -bpp 8 " + src, "bmptopnm"},
      {nullptr, "ppmtopgm " + src + " | pgmtopbm -threshold | ppmtoppm | ppmtobmp -bpp 1", "bmptopnm"},
      {nullptr, "ppmtoilbm " + src, "ilbmtoppm"},
      {nullptr, "ppmtoilbm -nocompress " + src, "ilbmtoppm"},
      {nullptr, "ppmtoilbm -fixplanes 8 " + src, "ilbmtoppm"},
      {nullptr, "ppmtopgm " + src, "ppmtoppm"},
      {nullptr, "ppmtopgm " + src + " | pgmtopbm -threshold", "ppmtoppm"},
      {nullptr, "pnmdepth 15 " + src, "pnmdepth 255"},
      {nullptr, "pnmdepth 127 " + src, "pnmdepth 255"},
      {"convert", "convert " + src + " BMP3:-", "bmptopnm"},
      {"convert", "convert " + src + " -type Palette BMP3:-", "bmptopnm"},
      {"convert", "convert " + src + " -type Palette BMP2:-", "bmptopnm"},
      {"convert", "convert " + src + " -colorspace Gray -depth 8 PGM:-", "ppmtoppm"},
  };
  bool haveConvert = HaveTool("convert");
  for (const Case& c : cases) {
    // Without convert these cases are passed over and the netpbm ones still run.
    if (c.tool && !haveConvert) continue;
    // The parentheses make a whole pipeline write to one file. The final ppmtoppm turns grey or
    // bitmap output into the P6 form that ReadPpm requires.
    ASSERT_TRUE(Shell("(" + c.make + ") > " + out + " 2>/dev/null && (" + c.reference + ") < " + out +
                      " 2>/dev/null | ppmtoppm > " + ref + " 2>/dev/null"))
        << c.make;
    uint32_t w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(ReadPpm(kez_test::ReadFile(ref), w, h, rgb)) << c.reference;
    std::string file = kez_test::ReadFile(out);
    Image img;
    ASSERT_TRUE(LoadSurface(Bytes(file.begin(), file.end()), img)) << c.make << " error " << QelLastError;
    ASSERT_EQ(img.Width, w) << c.make;
    // The prefix test picks out the pnmdepth cases. At maximum 127 a sample of 200 is stored as
    // 100, and 100 * 255 / 127 is 200.79: 201 rounded but 200 truncated. At maximum 15 the factor
    // is exactly 17, so no rounding arises there.
    ASSERT_EQ(img.Height, h) << c.make;
    // pnmdepth rounds where the loader truncates: allow one step.
    int slack = c.make.rfind("pnmdepth", 0) == 0 ? 1 : 0;
    // Steps four bytes per texel in the surface and three in the reference; alpha is not compared,
    // since a PPM has none.
    for (size_t i = 0; i < size_t(w) * h; ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_LE(std::abs(int(img.Pixels[i * 4 + k]) - int(rgb[i * 3 + k])), slack)
            << c.make << " texel " << i << " channel " << k;
  }
}

}  // namespace
