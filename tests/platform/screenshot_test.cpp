// Screenshot files: the BMP bytes, the row padding, the first free name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screenshot.h"
#include "platform/window.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

namespace fs = std::filesystem;

// Little-endian fields, built independently of the writer.
struct Bytes {
  std::string s;
  // Returns the object so that fields chain in file order. The mask lets the wider writers pass a
  // shifted value as it is: u16(0x1234) appends 0x34, then 0x12.
  Bytes& u8(unsigned v) {
    s += (char)(v & 0xFF);
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(unsigned v) { return u16(v).u16(v >> 16); }
};

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override { kez_test::UseAsGameData(dir); }
  // Matches on the prefix, so a leftover such as kez00.bmp.tmp shows up too, while directories are
  // ignored. Sorted because directory iteration has no fixed order.
  std::vector<std::string> KezFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("kez", 0) == 0 && e.is_regular_file())
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  kez_test::TempDir dir;
};

TEST_F(ScreenshotTest, AFrameIsWrittenAsA24BitBmpBottomRowFirst) {
  // 2 x 2, rows bottom first: (1,2,3) (4,5,6) / (7,8,9) (10,11,12).
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(Screenshot_WriteFrame(rgb, 2, 2));
  Bytes expected;
  // The headers take 14 + 40 = 54 bytes. A row of two pixels is 6 bytes padded to 8, so two rows
  // make 16 and the file 70.
  expected.u8('B').u8('M').u32(54 + 16).u16(0).u16(0).u32(54);
  expected.u32(40).u32(2).u32(2).u16(1).u16(24).u32(0).u32(16).u32(2).u32(2).u32(0).u32(0);
  // Pixels are stored blue first, so (1,2,3) becomes 3, 2, 1. Two zero bytes fill up the row.
  expected.u8(3).u8(2).u8(1).u8(6).u8(5).u8(4).u8(0).u8(0);
  expected.u8(9).u8(8).u8(7).u8(12).u8(11).u8(10).u8(0).u8(0);
  EXPECT_EQ(kez_test::ReadFile(dir / "kez00.bmp"), expected.s);
  EXPECT_EQ(KezFiles(), (std::vector<std::string>{"kez00.bmp"}));  // no temporary file left
}

TEST_F(ScreenshotTest, RowsArePaddedToFourBytes) {
  struct Case {
    int width, height, pad;
  };
  // 641 pixels take 1923 bytes and need 1 to reach 1924, 642 take 1926 and need 2, 643 take 1929
  // and need 3, and 644 take 1932, already a multiple of four.
  for (const Case& c : {Case{641, 2, 1}, Case{642, 3, 2}, Case{643, 1, 3}, Case{644, 2, 0}}) {
    std::vector<uint8_t> rgb((size_t)c.width * c.height * 3, 0xAB);
    ASSERT_TRUE(Screenshot_WriteFrame(rgb.data(), c.width, c.height));
    std::string name = "kez00.bmp";
    std::string file = kez_test::ReadFile(dir / name);
    // Removed so that the next width gets the name kez00.bmp again.
    fs::remove(dir / name);
    const size_t row = 3 * c.width + c.pad;
    ASSERT_EQ(file.size(), 54 + c.height * row) << c.width;
    // In a BMP header the size of the whole file is at offset 2 and the size of the pixel data,
    // padding included, at offset 34.
    EXPECT_EQ(Bytes().u32((unsigned)file.size()).s, file.substr(2, 4));
    EXPECT_EQ(Bytes().u32(c.height * row).s, file.substr(34, 4));
    for (int y = 0; y < c.height; y++) {
      const std::string rowBytes = file.substr(54 + y * row, row);
      EXPECT_EQ(rowBytes.substr(0, 3 * c.width), std::string(3 * c.width, '\xAB')) << c.width << " row " << y;
      EXPECT_EQ(rowBytes.substr(3 * c.width), std::string(c.pad, '\0')) << c.width << " row " << y;
    }
  }
}

TEST_F(ScreenshotTest, TheFirstFreeNameIsTaken) {
  // Leaves a gap at 02. The first frame fills it, so the second has to pass 03 and 04 and take 05.
  // The files already there keep their content.
  for (const char* name : {"kez00.bmp", "kez01.bmp", "kez03.bmp", "kez04.bmp"}) kez_test::WriteFile(dir / name, "x");
  const uint8_t rgb[3] = {0, 0, 0};
  ASSERT_TRUE(Screenshot_WriteFrame(rgb, 1, 1));
  // A single pixel is 3 bytes, padded to 4.
  EXPECT_EQ(kez_test::ReadFile(dir / "kez02.bmp").size(), 54u + 4u);
  EXPECT_EQ(kez_test::ReadFile(dir / "kez03.bmp"), "x");
  ASSERT_TRUE(Screenshot_WriteFrame(rgb, 1, 1));
  EXPECT_EQ(kez_test::ReadFile(dir / "kez05.bmp").size(), 54u + 4u);
}

TEST_F(ScreenshotTest, NothingIsWrittenWhenEveryNameIsTakenOrThereIsNoFrame) {
  const uint8_t rgb[3] = {0, 0, 0};
  EXPECT_FALSE(Screenshot_WriteFrame(nullptr, 1, 1));
  EXPECT_FALSE(Screenshot_WriteFrame(rgb, 0, 1));
  EXPECT_FALSE(Screenshot_WriteFrame(rgb, 1, -1));
  EXPECT_FALSE(Screenshot_WriteFrame(rgb, 0x40000000, 0x40000000));  // too large for the file's sizes
  // No window and no menu surface: the grab answers nothing.
  ASSERT_EQ(MainWindow, nullptr);
  ASSERT_EQ(MenuSurface, nullptr);
  WriteScreenshotBmp();
  EXPECT_TRUE(KezFiles().empty());

  // A write or rename that fails leaves neither a kez file nor the temporary one.
  for (const char* blocker : {"kez00.bmp.tmp", "kez00.bmp"}) {
    // A directory under the temporary name keeps that file from being opened; one under the final
    // name makes the rename fail.
    fs::create_directory(dir / blocker);
    EXPECT_FALSE(Screenshot_WriteFrame(rgb, 1, 1)) << blocker;
    // The blocker goes first, so a file found afterwards can only be one the failed write left
    // behind.
    fs::remove(dir / blocker);
    EXPECT_TRUE(KezFiles().empty()) << blocker;
  }

  // Takes the whole range from kez00 to kez99, so no two-digit name is free.
  for (int i = 0; i < 100; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "kez%02d.bmp", i);
    kez_test::WriteFile(dir / name, "x");
  }
  EXPECT_FALSE(Screenshot_WriteFrame(rgb, 1, 1));
  std::vector<std::string> files = KezFiles();
  EXPECT_EQ(files.size(), 100u);
  for (const std::string& f : files) EXPECT_EQ(kez_test::ReadFile(dir / f), "x") << f;
}

}  // namespace
