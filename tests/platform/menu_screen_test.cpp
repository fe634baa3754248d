// A menu screen drawn from the demo data's menu graphics (by the menu
// screen probe) is saved by the screenshot writer as a valid 640x480 24-bit
// BMP with a picture on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "test_support.h"

namespace {

TEST(MenuScreen, DemoDataMenuScreenIsSavedAsABmp) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_MENU_SCREEN_PROBE_EXE, {dir.path()}, {"KEZ_DATA"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The kit's fractal and glow are made to the stock brightness.
  EXPECT_THAT(r.err, testing::HasSubstr("(stock 0.546) -> scale 1.000 (untouched)"));
  EXPECT_THAT(r.err, testing::HasSubstr("MENU: glowy_middle 4x48 peak 86 (stock 86) -> glow scale 1.000 (untouched)"));

  std::string bmp = kez_test::ReadFile(dir / "kez00.bmp");
  ASSERT_EQ(bmp.size(), 54u + 640 * 480 * 3);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(kez_test::LittleEndian(bmp, 2, 4), bmp.size());
  EXPECT_EQ(kez_test::LittleEndian(bmp, 10, 4), 54u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 14, 4), 40u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 18, 4), 640u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 22, 4), 480u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 26, 2), 1u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 28, 2), 24u);
  EXPECT_EQ(kez_test::LittleEndian(bmp, 30, 4), 0u);

  // Not blank: many colours, and the title and text rows are lit.
  std::set<uint32_t> colours;
  size_t lit = 0;
  for (size_t i = 54; i + 2 < bmp.size(); i += 3) {
    uint32_t c = kez_test::LittleEndian(bmp, i, 3);
    colours.insert(c);
    lit += c != 0;
  }
  EXPECT_GT(colours.size(), 200u);
  EXPECT_GT(lit, 640u * 480 / 4);
}

}  // namespace
