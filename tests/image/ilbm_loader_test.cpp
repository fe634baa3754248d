/*
 * Builds ILBM files in memory from lists of palette indices, loads them through LoadSurface and
 * compares the texels, or the code left in QelLastError, with what the palette and header imply.
 * Colours supplies the palette and Packed turns its entries into the form Texel returns, so
 * expected values never come from the loader itself. The fixture registers the library's loaders
 * before a test body runs, which the load calls rely on. Later tests cover the choice between
 * several pictures, refused files, truncated bodies and the consumed byte count.
 */
#include <gtest/gtest.h>

#include "image_bytes.h"

using namespace image_test;

namespace {

class IlbmTest : public ::testing::Test {
 protected:
  void SetUp() override { QelRegisterAll(); }
};

// Blue falls by one per entry, so up to 256 entries stay distinct although red and green wrap.
// Entry 5 is (6, 13, 250); entry 200 is (201, 147, 55), its green being 403 mod 256.
std::vector<Rgb> Colours(size_t n) {
  std::vector<Rgb> c;
  for (size_t i = 0; i < n; ++i) c.push_back({uint8_t(i + 1), uint8_t(2 * i + 3), uint8_t(255 - i)});
  return c;
}

// Red goes in the lowest byte, as in Image::Texel: entry 0, (1, 3, 255), becomes 0xFFFF0301.
uint32_t Packed(const Rgb& c) { return Opaque(c.R, c.G, c.B); }

// The one compress flag sets both the header byte and the body encoding, so the two cannot
// disagree. The palette size is separate from the plane count, which lets a test store indices
// that have no palette entry.
Bytes Ilbm(uint16_t w, uint16_t h, uint8_t planes, const std::vector<uint32_t>& indices, size_t colours,
           uint8_t masking = 0, uint16_t transparent = 0, bool compress = false) {
  Bytes body = PlanarRows(indices, w, h, planes);
  return Container("FORM", "ILBM", {Bmhd(w, h, planes, masking, compress ? 1 : 0, transparent), Cmap(Colours(colours)),
                                    Chunk("BODY", compress ? ByteRun1Rows(body, w, planes) : body)});
}

// Plain and ByteRun1 bodies of several depths give the palette colours.
TEST_F(IlbmTest, DecodesToPaletteColours) {
  // Widths 9, 21 and 3 leave padding bits, since a plane row fills whole 16-bit words: 21 pixels
  // take 4 bytes per plane.
  struct Case {
    uint16_t w, h;
    uint8_t planes;
    bool compress;
  } cases[] = {{8, 2, 1, false}, {9, 3, 2, true}, {16, 2, 4, false}, {21, 4, 8, true}, {3, 1, 5, false}};
  for (const Case& c : cases) {
    size_t colours = size_t(1) << c.planes;
    std::vector<uint32_t> idx;
    // The modulus keeps indices inside the full palette, and the i / 5 term shifts the pattern
    // every five pixels.
    for (uint32_t i = 0; i < uint32_t(c.w) * c.h; ++i) idx.push_back((i * 7 + i / 5) % colours);
    Image img;
    ASSERT_TRUE(LoadSurface(Ilbm(c.w, c.h, c.planes, idx, colours, 0, 0, c.compress), img)) << QelLastError;
    ASSERT_EQ(img.Width, c.w);
    ASSERT_EQ(img.Height, c.h);
    auto pal = Colours(colours);
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) ASSERT_EQ(img.Texel(x, y), Packed(pal[idx[y * c.w + x]])) << x << "," << y;
  }
}

// Masking 2: the transparent colour's texels are R, G, B, 0 whatever the
// flags; a transparent colour beyond the palette is black and clear.
TEST_F(IlbmTest, TransparentColour) {
  std::vector<uint32_t> idx = {5, 1, 5, 7, 0, 5, 2, 3};
  auto pal = Colours(8);
  for (int32_t flags : {0, 1}) {
    Image img;
    ASSERT_TRUE(LoadSurface(Ilbm(8, 1, 3, idx, 8, 2, 5), img, flags));
    for (uint32_t x = 0; x < 8; ++x) {
      // Clearing the top byte keeps the colour and drops alpha: entry 5 goes from 0xFFFA0D06 to
      // 0x00FA0D06.
      uint32_t want = idx[x] == 5 ? Packed(pal[5]) & 0x00FFFFFF : Packed(pal[idx[x]]);
      EXPECT_EQ(img.Texel(x, 0), want) << x;
    }
  }
  Image img;
  ASSERT_TRUE(LoadSurface(Ilbm(8, 1, 8, {200, 1, 1, 1, 1, 1, 1, 1}, 8, 2, 200), img));
  EXPECT_EQ(img.Texel(0, 0), 0u);
  // No 8-bit index can equal 999, so nothing is transparent here and index 200 gives opaque black
  // instead of 0.
  ASSERT_TRUE(LoadSurface(Ilbm(8, 1, 8, {200, 1, 1, 1, 1, 1, 1, 1}, 8, 2, 999), img));
  EXPECT_EQ(img.Texel(0, 0), Opaque(0, 0, 0));  // an index with no colour
}

// Of several bodies the largest palette wins (the first of equals).
TEST_F(IlbmTest, LargestPaletteIsChosen) {
  // A form repeats one index across its row, so texel (0, 0) alone tells which form was loaded.
  auto form = [](size_t colours, uint32_t index) {
    std::vector<uint32_t> idx(8, index);
    return Container("FORM", "ILBM", {Bmhd(8, 1, 8), Cmap(Colours(colours)), Chunk("BODY", PlanarRows(idx, 8, 1, 8))});
  };
  Image img;
  ASSERT_TRUE(LoadSurface(Container("LIST", "ILBM", {form(16, 3), form(256, 200), form(256, 100)}), img));
  EXPECT_EQ(img.Texel(0, 0), Packed(Colours(256)[200]));
  // With the larger palette first, a loader that simply took the last form would fail here.
  ASSERT_TRUE(LoadSurface(Container("CAT ", "ILBM", {form(256, 9), form(16, 3)}), img));
  EXPECT_EQ(img.Texel(0, 0), Packed(Colours(256)[9]));
}

TEST_F(IlbmTest, Refusals) {
  std::vector<uint32_t> idx(8, 1);
  Bytes body = Chunk("BODY", PlanarRows(idx, 8, 1, 1));
  struct Case {
    const char* what;
    Bytes file;
    int32_t error;
  };
  const Case cases[] = {
      {"no CMAP", Container("FORM", "ILBM", {Bmhd(8, 1, 1), body}), 8},
      {"no BMHD", Container("FORM", "ILBM", {Cmap(Colours(2)), body}), 8},
      {"no body", Container("FORM", "ILBM", {Bmhd(8, 1, 1), Cmap(Colours(2))}), 8},
      {"a MIPM form", Container("FORM", "MIPM", {Chunk("FLAG", {0, 0, 0, 1})}), 8},
      {"empty CMAP", Container("FORM", "ILBM", {Bmhd(8, 1, 1), Chunk("CMAP", {}), body}), 9},
      {"mask plane", Container("FORM", "ILBM", {Bmhd(8, 1, 1, 1), Cmap(Colours(2)), body}), 8},
      {"lasso", Container("FORM", "ILBM", {Bmhd(8, 1, 1, 3), Cmap(Colours(2)), body}), 8},
      {"nine planes", Container("FORM", "ILBM", {Bmhd(8, 1, 9), Cmap(Colours(2)), body}), 8},
      {"width 0", Container("FORM", "ILBM", {Bmhd(0, 1, 1), Cmap(Colours(2)), body}), 8},
      {"65535 x 65535", Container("FORM", "ILBM", {Bmhd(65535, 65535, 1), Cmap(Colours(2)), body}), 8},
      {"broken IFF", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 99, 'I', 'L', 'B', 'M'}, 8},
  };
  for (const Case& c : cases) {
    Image img;
    // Clearing the code first stops a value left by the previous case from satisfying the check.
    QelLastError = 0;
    EXPECT_FALSE(LoadSurface(c.file, img)) << c.what;
    EXPECT_EQ(QelLastError, c.error) << c.what;
  }
}

// A body that ends before the last row fails the load (error 8), plain or
// ByteRun1, whether that shows before decoding or only on the way.
TEST_F(IlbmTest, ShortBodyFails) {
  std::vector<uint32_t> idx(8 * 3, 3);
  Bytes rows = PlanarRows(idx, 8, 3, 2);
  Bytes packed = ByteRun1Rows(rows, 8, 2);
  // The byte is dropped after packing, so packed still encodes all three rows. A row is FF 00 FF
  // 00, which packs to 03 FF 00 FF 00.
  rows.pop_back();
  struct Case {
    const char* what;
    uint8_t compression;
    Bytes body;
  } cases[] = {
      {"plain, a byte short", 0, rows},
      {"ByteRun1, a byte short", 1, Bytes(packed.begin(), packed.end() - 1)},
      {"ByteRun1, a literal run too short for row 2", 1, {0x01, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0x03, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Image img;
    QelLastError = 0;
    EXPECT_FALSE(LoadSurface(
        Container("FORM", "ILBM", {Bmhd(8, 3, 2, 0, c.compression), Cmap(Colours(4)), Chunk("BODY", c.body)}), img))
        << c.what;
    EXPECT_EQ(QelLastError, 8) << c.what;
  }
}

// The IFF reader closes at the end of its window, so N equals x.
TEST_F(IlbmTest, BytesConsumedIsTheWindow) {
  Bytes file = Ilbm(8, 1, 1, std::vector<uint32_t>(8, 1), 2);
  // The file proper is 64 bytes, so with the 50 zeros the expected count is 114, not the end of
  // the FORM.
  file.resize(file.size() + 50, 0);
  uint32_t used = 0;
  RenderTexture* t = QelCreateSurface("pxfN", file.data(), int32_t(file.size()), 0, &used);
  ASSERT_NE(t, nullptr);
  // A non-fatal check, so the surface is still freed when the count is wrong.
  EXPECT_EQ(used, file.size());
  RenderTexture_FreeInMemory(t);
}

}  // namespace
