// kez_log.txt: where it goes, what it starts with, and that every line is on disk at once.
#include "win95/logfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A fake windowing-library log: its own output function, replaceable through ChainOutput.
std::string FakeBase;
// While this is false, FakeBasePath answers null, which is how a test plays a base path that
// cannot be found.
bool FakeBaseKnown = true;
std::vector<std::string> PreviousLines;
LogOutputFunction Installed;

// The user pointer must be the one FakeChain handed out with this function. A logger that
// forwarded its own pointer instead would fail here.
void FakePrevious(void* user, int, int, const char* message) {
  EXPECT_EQ(user, &PreviousLines);
  PreviousLines.push_back(message);
}
const char* FakeBasePath() { return FakeBaseKnown ? FakeBase.c_str() : nullptr; }
// The old function is handed out before Installed is overwritten. In the other order the logger
// would get itself as the previous output and forward to itself without end.
void FakeChain(LogOutputFunction output, LogOutputFunction* previous, void** previousUser) {
  *previous = Installed;
  *previousUser = &PreviousLines;
  Installed = output;
}
// Each output gets its own user pointer: FakePrevious its line list when nothing is chained, the
// logger's function null.
void FakeWrite(const char* line) { Installed(Installed == FakePrevious ? &PreviousLines : nullptr, 0, 3, line); }
const LogBackend Fake = {FakeBasePath, FakeChain, FakeWrite};

class LogFile : public ::testing::Test {
 protected:
  // The table tests also call SetUp and TearDown by hand for each case, on top of the framework's
  // own calls, so both must stand being run repeatedly.
  void SetUp() override {
    Log_Reset();
    PreviousLines.clear();
    Installed = FakePrevious;
    FakeBase = dir.path() + "/";
    FakeBaseKnown = true;
    Log_SetBackend(&Fake);
  }
  void TearDown() override {
    Log_Reset();
    Log_SetBackend(nullptr);
  }
  kez_test::TempDir dir;
};

TEST_F(LogFile, OpensBesideTheExecutableTruncatedAndChainsThePreviousOutput) {
  struct Case {
    std::string suffix;  // what follows the folder in the base path
    std::string logged;  // the path the first line names
  };
  for (const Case& c : std::vector<Case>{{"/", "/kez_log.txt"}, {"", "/kez_log.txt"}}) {
    SetUp();
    // Old text in the file makes a missing truncation show up in the comparison below.
    kez_test::WriteFile(dir / "kez_log.txt", "old run\n");
    FakeBase = dir.path() + c.suffix;
    Log_Open();
    Log_Printf("second %d", 2);
    // The file gets a newline after each line, while the chained output receives the bare text.
    EXPECT_EQ(kez_test::ReadFile(dir / "kez_log.txt"), "Log file: " + dir.path() + c.logged + "\nsecond 2\n");
    EXPECT_EQ(PreviousLines, (std::vector<std::string>{"Log file: " + dir.path() + c.logged, "second 2"}));
    Log_Open();  // already open: not truncated again
    EXPECT_NE(kez_test::ReadFile(dir / "kez_log.txt"), "");
    TearDown();
  }
}

TEST_F(LogFile, BackslashEndedBasePathIsJoinedDirectly) {
  // On a POSIX system the backslash is an ordinary character, so this is one file named
  // x\kez_log.txt in the folder, not a file in a folder x.
  kez_test::WriteFile(dir / "x\\kez_log.txt", "");
  FakeBase = dir.path() + "/x\\";
  Log_Open();
  EXPECT_EQ(kez_test::ReadFile(dir / "x\\kez_log.txt"), "Log file: " + dir.path() + "/x\\kez_log.txt\n");
}

TEST_F(LogFile, WithoutAFileLinesStillReachThePreviousOutput) {
  struct Case {
    const char* what;
    bool known;
    std::string base;
  };
  for (const Case& c : std::vector<Case>{{"unknown base path", false, ""},
                                          {"missing folder", true, "/nonexistent-kez-folder/"},
                                          {"path over 512 bytes", true, "/" + std::string(600, 'a') + "/"}}) {
    SetUp();
    FakeBaseKnown = c.known;
    FakeBase = c.base;
    Log_Open();
    EXPECT_EQ(Log_FileDescriptor(), -1) << c.what;
    Log_Printf("still %s", "here");
    // Only this line arrives: the "Log file:" line is not logged when no file could be opened.
    EXPECT_EQ(PreviousLines, std::vector<std::string>{"still here"}) << c.what;
    TearDown();
  }
}

TEST_F(LogFile, ALineIsOnDiskBeforeTheProcessIsKilled) {
  // The block runs in a forked child, which shares this test's folder. SIGKILL cannot be caught,
  // so no exit handler or stream flush can rescue a line still held in the process.
  EXPECT_EXIT(
      {
        Log_Open();
        Log_Printf("last words");
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  std::vector<std::string> lines = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
  EXPECT_EQ(lines, (std::vector<std::string>{"Log file: " + (dir / "kez_log.txt"), "last words"}));
}

TEST(LogDefault, WithoutABackendTheLogLandsBesideTheExecutableAndOnStandardError) {
  Log_Reset();
  Log_SetBackend(nullptr);
  std::string base = Log_BasePath();
  // The expected path is built by plain joining, which needs the closing slash.
  ASSERT_EQ(base.back(), '/');
  ::testing::internal::CaptureStderr();
  Log_Open();
  Log_Printf("default %s", "path");
  std::string err = ::testing::internal::GetCapturedStderr();
  Log_Reset();
  std::string first = "Log file: " + base + "kez_log.txt";
  EXPECT_EQ(kez_test::ReadFile(base + "kez_log.txt"), first + "\ndefault path\n");
  EXPECT_EQ(err, first + "\ndefault path\n");
}

}  // namespace
