// kezdata's fast-file commands and the demo data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

TEST(KezdataFastFile, PackThenListThroughTheGamesReader) {
  kez_test::TempDir dir;
  std::filesystem::create_directories(dir / "Sub");
  kez_test::WriteFile(dir / "abc", "xyz");
  kez_test::WriteFile(dir / "Sub/abcd", "hello");
  // Packing runs inside the folder so that the arguments can be relative paths, the same names the
  // listing shows below.
  kez_test::ProcessResult r =
      kez_test::RunProcess(KEZ_KEZDATA_EXE, {"ff-pack", "out.ffl", "abc", "Sub/abcd"}, {}, dir.path());
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::string bytes = kez_test::ReadFile(dir / "out.ffl");
  // Header 20, entries 12 ("abc") and 20 ("Sub/abcd"), data 8.
  ASSERT_EQ(bytes.size(), 60u);
  EXPECT_EQ(bytes.substr(0, 4), "UFFL");
  // The data starts at 20 + 12 + 20 = 52 and holds the files in argument order with nothing
  // between them.
  EXPECT_EQ(bytes.substr(52), "xyzhello");

  r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"ff-list", dir / "out.ffl"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Each line gives offset, length and name. Offsets count from the start of the data, so "hello"
  // is at 3, right after "xyz".
  EXPECT_EQ(r.out, "0 3 abc\n3 5 Sub/abcd\n");

  // Thirty bytes keep the header but cut the first entry short, 10 bytes into its 12.
  kez_test::WriteFile(dir / "bad.ffl", bytes.substr(0, 30));
  r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"ff-list", dir / "bad.ffl"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("Could not write the correct number of bytes"), std::string::npos) << r.err;
}

TEST(KezdataMake, WritesTheMarkersAndAReadableArchive) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  for (const char* f : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt", "config.cfg"})
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / f)) << f;
  kez_test::ProcessResult r = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"ff-list", dir / "fastfile/graphics.ffl"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The leading space and the newline pin the whole name, while its offset and length stay open.
  EXPECT_NE(r.out.find(" graphics/readme.txt\n"), std::string::npos) << r.out;
}

}  // namespace
