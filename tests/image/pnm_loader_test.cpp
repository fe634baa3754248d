#include <gtest/gtest.h>

#include "image_bytes.h"

using namespace image_test;

namespace {

class PnmTest : public ::testing::Test {
 protected:
  void SetUp() override { QelRegisterAll(); }
};

Bytes Pnm(const std::string& header, const Bytes& data) {
  Bytes b;
  Append(b, header);
  Append(b, data);
  return b;
}

uint8_t Grey(const Image& img, uint32_t x) { return img.Pixels[x * 4]; }

// The grey ramp: entry i = (127 + i * (65280 / max)) / 256.
TEST_F(PnmTest, PgmGreyRamp) {
  struct Case {
    uint32_t max;
    uint8_t sample;
    uint8_t grey;
  } cases[] = {
      {255, 0, 0}, {255, 1, 1}, {255, 128, 128}, {255, 255, 255}, {15, 0, 0}, {15, 1, 17},
      {15, 15, 255}, {1, 1, 255}, {100, 50, 127}, {100, 101, 0},  // beyond the maximum: black
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(LoadSurface(Pnm("P5\n1 1\n" + std::to_string(c.max) + "\n", {c.sample}), img)) << c.max;
    EXPECT_EQ(Grey(img, 0), c.grey) << "max " << c.max << " sample " << int(c.sample);
    EXPECT_EQ(img.Pixels[3], 255);
  }
}

// Samples are scaled b * 255 / max; a sample above the maximum saturates.
TEST_F(PnmTest, PpmScaling) {
  struct Case {
    uint32_t max;
    Bytes samples;
    Bytes want;
  } cases[] = {
      {255, {1, 2, 3}, {1, 2, 3}},
      {127, {127, 64, 0}, {255, 128, 0}},
      {127, {255, 200, 128}, {255, 255, 255}},
      {1, {1, 0, 1}, {255, 0, 255}},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(LoadSurface(Pnm("P6\n1 1\n" + std::to_string(c.max) + "\n", c.samples), img));
    EXPECT_EQ(Bytes(img.Pixels.begin(), img.Pixels.begin() + 3), c.want) << c.max;
  }
}

// A PBM row starts on a new byte; set bits are black.
TEST_F(PnmTest, PbmWidthNine) {
  Image img;
  ASSERT_TRUE(LoadSurface(Pnm("P4\n9 2\n", {0xA5, 0x80, 0x00, 0x7F}), img));
  const int bits[2][9] = {{1, 0, 1, 0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(img.Texel(x, y), bits[y][x] ? Opaque(0, 0, 0) : Opaque(255, 255, 255)) << x << "," << y;
}

// Headers that read the same numbers: comments and spacing.
TEST_F(PnmTest, HeaderSpellings) {
  const char* headers[] = {
      "P5\n2 1\n255\n",     "P5\n# a comment\n2 1\n255\n", "P5 2\t1 # trailing\n255\n",
      "P5\n2\n#x\n#y\n1\n255\n", "P5\n+2 1\n255\n", "P5\n2 1\n255abc\n",
  };
  for (const char* h : headers) {
    Image img;
    ASSERT_TRUE(LoadSurface(Pnm(h, {10, 20}), img)) << h << " error " << QelLastError;
    EXPECT_EQ(img.Width, 2u) << h;
    EXPECT_EQ(img.Height, 1u) << h;
    EXPECT_EQ(Grey(img, 1), 20) << h;
  }
}

TEST_F(PnmTest, RefusedHeaders) {
  struct Case {
    std::string file;
    int32_t error;
  } cases[] = {
      {"P5\n2 1\n255 ", 8},                      // last number ended by a space
      {"P5\n2 1\n255", 8},                       // data ends inside the header
      {"P6\n2 1", 8},                            //
      {"P4\n# only a comment", 8},               //
      {"P5\n2 1\n256\n", 7},                     // 16-bit samples
      {"P5\n2 1\n0\n", 7},                       // nothing to divide by
      {"P6\n2 1\n0\n", 7},                       //
      {"P6\n2 1\n65535\n", 7},                   //
      {"P5\n" + std::string(600, '1') + " 1\n255\n", 8},  // a number of 600 digits
      {"P5\n0 1\n255\n", 8},                     // no pixels
      {"P5\nx 1\n255\n", 8},                     // a token that is not a number reads 0
      {"P5\n-3 1\n255\n", 8},                    //
      {"P6\n70000 70000\n255\n", 8},             // too large
      {"P4\n4294967295 1\n", 8},                 //
  };
  for (const Case& c : cases) {
    Image img;
    QelLastError = 0;
    EXPECT_FALSE(LoadSurface(Pnm(c.file, {1, 2, 3, 4, 5, 6}), img)) << c.file.substr(0, 40);
    EXPECT_EQ(QelLastError, c.error) << c.file.substr(0, 40);
  }
}

// A token of exactly 511 characters is still read.
TEST_F(PnmTest, LongestToken) {
  Image img;
  ASSERT_TRUE(LoadSurface(Pnm("P5\n" + std::string(510, '0') + "1 1\n255\n", {9}), img));
  EXPECT_EQ(img.Width, 1u);
}

}  // namespace
