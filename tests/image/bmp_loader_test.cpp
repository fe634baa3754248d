/*
 * Builds BMP files in memory from BmpLayout descriptions with MakeBmp, loads them through
 * LoadSurface and compares the outcome. Good files, over a range of depths, header sizes and row
 * widths, must give back the palette colours or pixel values they were made from. Bad headers and
 * files cut short must be refused with 7 or 8 in QelLastError. That error is global, so the
 * refusal tests set it to 0 before each try, lest an earlier case's code pass for the new one.
 */
#include <gtest/gtest.h>

#include "image_bytes.h"

using namespace image_test;

namespace {

class BmpTest : public ::testing::Test {
 protected:
  void SetUp() override { QelRegisterAll(); }
};

// Entry i is (7i + 1, 3i + 2, 255 - i), cut to bytes: entry 4 is (29, 14, 251). Blue alone differs
// across 256 entries, so a wrong index shows up in the texel.
std::vector<Rgb> Ramp(size_t n) {
  std::vector<Rgb> p;
  for (size_t i = 0; i < n; ++i) p.push_back({uint8_t(i * 7 + 1), uint8_t(i * 3 + 2), uint8_t(255 - i)});
  return p;
}

// Every depth and header with widths that need each amount of row padding
// decodes to the pixels it was made from.
TEST_F(BmpTest, DepthsWidthsAndHeaders) {
  // Rows in the file are padded to 4 bytes. At 24 bits, widths 3, 4 and 5 take 9, 12 and 15 bytes
  // and need 3, 0 and 1 of padding; at 1 bit, width 33 takes 5 bytes and needs 3.
  struct Case {
    uint32_t header;
    uint16_t bits;
    int32_t width;
  } cases[] = {
      {40, 1, 10}, {40, 1, 32}, {40, 1, 33}, {40, 2, 5}, {40, 4, 3}, {40, 4, 9}, {40, 8, 1},
      {40, 8, 6},  {40, 24, 3}, {40, 24, 4}, {40, 24, 5}, {12, 4, 7}, {12, 8, 2}, {12, 24, 3},
      {64, 8, 3},  {64, 24, 2},
  };
  for (const Case& c : cases) {
    BmpLayout s;
    s.HeaderSize = c.header;
    s.Bits = c.bits;
    s.Width = c.width;
    s.Height = 3;
    // 0 for 24 bits, which has no palette; the pixel formula below takes the remainder by it only
    // for the other depths.
    uint32_t colours = c.bits == 24 ? 0 : 1u << c.bits;
    s.Palette = Ramp(colours);
    for (int i = 0; i < c.width * 3; ++i)
      s.Pixels.push_back(c.bits == 24 ? uint32_t(i * 0x030507 + 0x102030) & 0xFFFFFF : uint32_t(i * 5 + 1) % colours);
    Image img;
    ASSERT_TRUE(LoadSurface(MakeBmp(s), img)) << c.header << "/" << c.bits << "/" << c.width << " error " << QelLastError;
    ASSERT_EQ(img.Width, uint32_t(c.width));
    ASSERT_EQ(img.Height, 3u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint32_t v = s.Pixels[y * c.width + x];
        uint32_t want = c.bits == 24 ? Opaque(v >> 16, v >> 8 & 0xFF, v & 0xFF)
                                     : Opaque(s.Palette[v].R, s.Palette[v].G, s.Palette[v].B);
        ASSERT_EQ(img.Texel(x, y), want) << c.header << "/" << c.bits << "/" << c.width << " at " << x << "," << y;
      }
  }
}

// The colour count sizes the palette (0 means 1 << bits); the rows start at
// the pixel-data offset even with extra bytes after the table; a 24-bit
// image ignores its colour count.
TEST_F(BmpTest, ColourCountAndPixelOffset) {
  // The table holds entries 0 to 4, so pixel 4 uses the last valid index and 5 the first beyond
  // it.
  BmpLayout four;
  four.Bits = 4;
  four.Width = 4;
  four.ColourCount = 5;
  four.Palette = Ramp(5);
  four.ExtraGap = 9;
  four.Pixels = {0, 4, 5, 15};  // 5 and 15 lie beyond the palette: black
  Image img;
  ASSERT_TRUE(LoadSurface(MakeBmp(four), img));
  EXPECT_EQ(img.Texel(0, 0), Opaque(1, 2, 255));
  EXPECT_EQ(img.Texel(1, 0), Opaque(29, 14, 251));
  EXPECT_EQ(img.Texel(2, 0), Opaque(0, 0, 0));
  EXPECT_EQ(img.Texel(3, 0), Opaque(0, 0, 0));

  // With count 0 the table has 1 << 4 = 16 entries, and pixel 15, black before, gets the last one.
  four.ColourCount = 0;
  four.Palette = Ramp(16);
  ASSERT_TRUE(LoadSurface(MakeBmp(four), img));
  EXPECT_EQ(img.Texel(3, 0), Opaque(15 * 7 + 1, 47, 240));

  BmpLayout rgb;
  rgb.Bits = 24;
  rgb.Width = 2;
  rgb.ColourCount = 256;
  rgb.Palette = Ramp(256);  // a table that is there but not used
  rgb.Pixels = {0x112233, 0xA0B0C0};
  ASSERT_TRUE(LoadSurface(MakeBmp(rgb), img));
  EXPECT_EQ(img.Texel(0, 0), Opaque(0x11, 0x22, 0x33));
  EXPECT_EQ(img.Texel(1, 0), Opaque(0xA0, 0xB0, 0xC0));
}

TEST_F(BmpTest, RefusedHeaders) {
  struct Case {
    const char* what;
    BmpLayout layout;
    int32_t error;
  };
  // Starts from one common 2 x 2 layout and changes only what the case names, so that the refusal
  // can be put down to that change.
  auto with = [](auto change) {
    BmpLayout s;
    s.Width = 2;
    s.Height = 2;
    s.Palette = Ramp(256);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"info header 20", with([](BmpLayout& s) { s.HeaderSize = 20; }), 7},
      {"info header 124", with([](BmpLayout& s) { s.HeaderSize = 124; }), 7},
      {"compression 1", with([](BmpLayout& s) { s.Compression = 1; }), 7},
      {"planes 2", with([](BmpLayout& s) { s.Planes = 2; }), 8},
      {"16 bits", with([](BmpLayout& s) { s.Bits = 16; }), 8},
      {"32 bits", with([](BmpLayout& s) { s.Bits = 32; }), 8},
      {"3 bits", with([](BmpLayout& s) { s.Bits = 3; }), 8},
      {"colour count 257", with([](BmpLayout& s) { s.ColourCount = 257; }), 8},
      {"colour count 2^20", with([](BmpLayout& s) { s.ColourCount = 1u << 20; }), 8},
      {"colour count 0xFFFFFFFF", with([](BmpLayout& s) { s.ColourCount = 0xFFFFFFFFu; }), 8},
      {"top-down", with([](BmpLayout& s) { s.Height = -2; }), 8},
      {"width 0", with([](BmpLayout& s) { s.Width = 0; }), 8},
      {"70000 x 70000", with([](BmpLayout& s) { s.Width = s.Height = 70000; s.Pixels.clear(); }), 8},
      {"0x7FFFFFFF wide", with([](BmpLayout& s) { s.Width = 0x7FFFFFFF; s.Height = 1; }), 8},
  };
  for (const Case& c : cases) {
    BmpLayout s = c.layout;
    Bytes file;
    if (s.Width > 64 || s.Height > 64) {  // header only: the pixels are never reached
      int32_t w = s.Width, h = s.Height;
      s.Width = s.Height = 1;
      file = MakeBmp(s);
      // The claimed size is patched into a 1 x 1 file, little-endian, at 18 (14 bytes of file
      // header and 4 of header size) and 22. 70000 is 0x11170, stored as 70 11 01 00; 70000 *
      // 70000 no longer fits in 32 bits.
      for (int i = 0; i < 4; ++i) {
        file[18 + i] = uint8_t(uint32_t(w) >> (8 * i));
        file[22 + i] = uint8_t(uint32_t(h) >> (8 * i));
      }
    } else {
      file = MakeBmp(s);
    }
    Image img;
    QelLastError = 0;
    EXPECT_FALSE(LoadSurface(file, img)) << c.what;
    EXPECT_EQ(QelLastError, c.error) << c.what;
  }
}

// A header, colour table or pixel data cut short fails the load (error 8),
// down to pixel data a single byte short; every byte there loads.
TEST_F(BmpTest, TruncatedFiles) {
  BmpLayout s;
  s.Width = 4;
  s.Height = 4;
  s.Palette = Ramp(256);
  s.ColourCount = 256;
  for (int i = 0; i < 16; ++i) s.Pixels.push_back(i + 1);
  Bytes full = MakeBmp(s);
  BmpLayout rgb;
  rgb.Bits = 24;
  rgb.Width = 3;
  rgb.Height = 2;
  rgb.Pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  Bytes full24 = MakeBmp(rgb);
  size_t pixelOffset = 14 + 40 + 256 * 4;
  // The colour table ends at 14 + 40 + 1024 = 1078. The cuts fall inside it, a byte before its
  // end, after one row of 4 bytes and before the last byte. The 24-bit file has two rows of 12
  // bytes: its cuts fall in the header, after the first row, and 4 bytes before the end, which
  // takes 3 bytes of padding and one of a pixel.
  struct Case {
    const Bytes* file;
    size_t cut;
  } cases[] = {{&full, 60},          {&full, 500},         {&full, pixelOffset - 1}, {&full, pixelOffset + 4},
               {&full, full.size() - 1}, {&full24, 30},   {&full24, 54 + 12},       {&full24, full24.size() - 4}};
  for (const Case& c : cases) {
    Image img;
    QelLastError = 0;
    EXPECT_FALSE(LoadSurface(Bytes(c.file->begin(), c.file->begin() + c.cut), img)) << c.cut;
    EXPECT_EQ(QelLastError, 8) << c.cut;
  }
  Image img;
  ASSERT_TRUE(LoadSurface(full, img));
  // Pixel 12, the first of the last row, has the value 13.
  EXPECT_EQ(img.Texel(0, 3), Opaque(s.Palette[13].R, s.Palette[13].G, s.Palette[13].B));
  // The last row's padding may be missing.
  ASSERT_TRUE(LoadSurface(Bytes(full24.begin(), full24.end() - 3), img));
  EXPECT_EQ(img.Texel(2, 1), Opaque(0x10, 0x11, 0x12));
}

}  // namespace
