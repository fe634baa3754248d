// dx_error.log lines, the fatal-error exit, and the port's report-only calls.
#include "win95/fail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

// Sends the log to a fresh folder for each test. The directory is a global setting, so TearDown
// clears it, which happens before the dir member is destroyed.
class DxLog : public ::testing::Test {
 protected:
  void SetUp() override { Dx_SetUserDirectory(dir.path().c_str()); }
  void TearDown() override { Dx_SetUserDirectory(nullptr); }
  std::string Log() { return kez_test::ReadFile(dir / "dx_error.log"); }
  kez_test::TempDir dir;
};

TEST_F(DxLog, LinesAreAppendedInTheirExactFormats) {
  // The line already in the file must survive, which shows that the log is appended to and not
  // rewritten.
  kez_test::WriteFile(dir / "dx_error.log", "earlier\n");
  dx_line_log(120, "src/kez/bh_door.cpp");
  dx_strf_log("door %d has %s", 7, "no module");
  dx_str_log("bad frame", 33, "src/kez/hmodel.cpp");
  EXPECT_EQ(Log(),
            "earlier\n"
            "dx_line_log: src/kez/bh_door.cpp/120\n"
            "dx_strf_log: door 7 has no module\n"
            "dx_str_log: src/kez/hmodel.cpp/33: bad frame\n");
}

TEST_F(DxLog, WithoutAUsableUserDirectoryLinesGoToStandardError) {
  // The cast gives both list elements one type, without which the list's type could not be
  // deduced.
  for (const char* userDir : {(const char*)nullptr, "/nonexistent-kez-folder"}) {
    Dx_SetUserDirectory(userDir);
    ::testing::internal::CaptureStderr();
    dx_line_log(5, "a.cpp");
    dx_strf_log("n=%d", 3);
    dx_str_log("text", 6, "b.cpp");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dx_line_log: a.cpp/5\ndx_strf_log: n=3\ndx_str_log: b.cpp/6: text\n");
  }
}

TEST_F(DxLog, FatalErrorExitLogsTheFormatItselfAndEndsWithStatusOne) {
  // A null format (the container misuse path) prints nothing; a format prints its formatted text.
  EXPECT_EXIT(FatalErrorExit(nullptr), ::testing::ExitedWithCode(1), ::testing::IsEmpty());
  // EXPECT_EXIT runs the call in a child process, but the log is a file and so can be read here.
  // The pattern also fixes the logged line number, 20.
  EXPECT_THAT(Log(), ::testing::MatchesRegex("dx_str_log: .*fail\\.cpp/20: \\(null\\)\n"));
  // The pattern below must match the whole log, so the first exit's line has to go first.
  std::remove((dir / "dx_error.log").c_str());
  EXPECT_EXIT(FatalErrorExit("archive %s: %d\n", "a.ffl", -3), ::testing::ExitedWithCode(1),
              ::testing::Eq("archive a.ffl: -3\n"));
  // Standard error gets the formatted text, the log the raw format. The two newlines are the
  // format's own and the log line's.
  EXPECT_THAT(Log(), ::testing::MatchesRegex("dx_str_log: .*fail\\.cpp/20: archive %s: %d\n\n"));
}

}  // namespace
