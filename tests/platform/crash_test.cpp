// Crash reports: a probe program crashes in each way in a child process; its
// kez_log.txt must hold one report in the fixed order, and kez_crash.dmp must exist.
#include "platform/crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct Crash {
  std::string log;
  std::vector<std::string> crashLines;  // the "CRASH: " lines, in order
  int status;
  std::string dir;
};

// Runs the probe from dir; with a base, the log and the dump go beside that
// base path (the probe's folder as the program would be told it).
Crash RunProbe(const kez_test::TempDir& dir, const std::string& mode, const std::string& base = "") {
  std::string probe = dir / "crash_probe";
  std::filesystem::copy_file(KEZ_CRASH_PROBE_EXE, probe, std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> args = {mode, dir.path()};
  if (!base.empty()) args.push_back(base);
  // The sanitizer's own handlers must not run in place of the probe's, nor report the abort first.
  kez_test::ProcessResult r = kez_test::RunProcess(probe, args, {"ASAN_OPTIONS=handle_abort=0:detect_leaks=0"});
  std::string log = base.empty() ? dir / "kez_log.txt" : base + (base.back() == '/' || base.back() == '\\' ? "" : "/") + "kez_log.txt";
  Crash c{kez_test::ReadFile(log), {}, r.exitStatus, dir.path()};
  for (const std::string& line : kez_test::SplitLines(c.log))
    if (line.rfind("CRASH: ", 0) == 0) c.crashLines.push_back(line);
  return c;
}

// Checks the report after its first lines: the optional fault frame, the backtrace, the dump and the end.
void ExpectReportBody(const Crash& c, size_t from, bool fault, const std::string& function) {
  // "#NN pc module+0xOFF (symbol+0xOFF)", "#NN pc module+0xOFF" or "#NN pc 0xADDRESS"
  const auto frame = ::testing::MatchesRegex(
      "CRASH: #[0-9][0-9] pc ([^ ]+\\+0x[0-9a-f]+( \\(.+\\+0x[0-9a-f]+\\))?|0x[0-9a-f]+)");
  size_t i = from;
  ASSERT_LT(i, c.crashLines.size());
  if (fault) {
    EXPECT_EQ(c.crashLines[i++], "CRASH: at fault:");
    ASSERT_LT(i, c.crashLines.size());
    EXPECT_THAT(c.crashLines[i], ::testing::StartsWith("CRASH: #00 pc crash_probe+0x"));
    EXPECT_THAT(c.crashLines[i++], ::testing::HasSubstr(" (" + function + "+0x"));
  } else {
    for (const std::string& line : c.crashLines) EXPECT_NE(line, "CRASH: at fault:");
  }
  ASSERT_LT(i, c.crashLines.size());
  EXPECT_EQ(c.crashLines[i++], "CRASH: backtrace:");
  int frames = 0;
  bool named = false;
  for (; i < c.crashLines.size() && c.crashLines[i].rfind("CRASH: #", 0) == 0; i++, frames++) {
    EXPECT_THAT(c.crashLines[i], frame);
    EXPECT_EQ(std::stoi(c.crashLines[i].substr(8, 2)), frames);
    named = named || c.crashLines[i].find(function) != std::string::npos;
  }
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 32);
  EXPECT_TRUE(named) << function << " in\n" << c.log;
  ASSERT_EQ(c.crashLines.size(), i + 2) << c.log;
  EXPECT_EQ(c.crashLines[i], "CRASH: minidump written to " + c.dir + "/kez_crash.dmp");
  EXPECT_EQ(c.crashLines[i + 1], "CRASH: end");
  std::string dump = kez_test::ReadFile(c.dir + "/kez_crash.dmp");
  EXPECT_THAT(dump, ::testing::StartsWith("KEZ CRASH DUMP 1\n"));
  EXPECT_THAT(dump, ::testing::HasSubstr(fault ? "\nexception 0x" : "\nexception none\n"));
  EXPECT_THAT(dump, ::testing::HasSubstr("crash_probe\n"));  // the memory map
  EXPECT_THAT(dump, ::testing::EndsWith("\nend\n"));
}

TEST(CrashReport, EachKindOfFaultIsNamedAndReportedOnce) {
  struct Case {
    const char* mode;
    int signal;
    const char* name;    // code and name, as a pattern
    const char* access;  // the "of address" line, or null
    const char* function;
  };
  const std::vector<Case> cases = {
      {"segv", SIGSEGV, "0xc0000005 \\(access violation\\)", "CRASH: write of address 0x0", "ProbeWriteThroughNull"},
      {"fpe", SIGFPE, "0xc0000094 \\(integer divide by zero\\)", nullptr, "ProbeDivideByZero"},
      {"ill", SIGILL, "0xc000001d \\(illegal instruction\\)", nullptr, "ProbeIllegalInstruction"},
      {"bus", SIGBUS, "0xc0000006 \\(in-page error\\)", "CRASH: read of address 0x", "ProbeReadPastFile"},
      {"overflow", SIGSEGV, "0xc00000fd \\(stack overflow\\)", nullptr, "ProbeRecurse"},
      // A general-protection fault carries no address: no access line.
      {"gpf", SIGSEGV, "0xc0000005 \\(access violation\\)", nullptr, "ProbeGeneralProtection"},
      // C++ names are demangled.
      {"cxx", SIGSEGV, "0xc0000005 \\(access violation\\)", "CRASH: write of address 0x0",
       "kezprobe::WriteThrough(int volatile*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    kez_test::TempDir dir;
    Crash crash = RunProbe(dir, c.mode);
    EXPECT_EQ(crash.status, 128 + c.signal);
    ASSERT_GE(crash.crashLines.size(), 3u) << crash.log;
    EXPECT_THAT(crash.crashLines[0], ::testing::MatchesRegex(std::string("CRASH: exception ") + c.name + " at 0x[0-9a-f]+"));
    size_t next = 1;
    if (c.access) {
      EXPECT_THAT(crash.crashLines[next++], ::testing::StartsWith(c.access));
    }
    ExpectReportBody(crash, next, true, c.function);
  }
}

// An abort is reported without a fault section; one that interrupts a
// function at its first instruction (sent from outside) names that frame by
// its exact address.
TEST(CrashReport, AnAbortIsReportedWithoutAFaultSection) {
  struct Case {
    const char* mode;
    const char* function;
    const char* exactFrame;  // a frame named at displacement 0, or null
  } cases[] = {{"abort", "ProbeAbort", nullptr}, {"spin", "ProbeSpinAtEntry", " (ProbeSpinAtEntry+0x0)\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    kez_test::TempDir dir;
    Crash crash = RunProbe(dir, c.mode);
    EXPECT_EQ(crash.status, 128 + SIGABRT);
    ASSERT_FALSE(crash.crashLines.empty()) << crash.log;
    EXPECT_EQ(crash.crashLines[0], "CRASH: abort()");
    ExpectReportBody(crash, 1, false, c.function);
    if (c.exactFrame) {
      EXPECT_THAT(crash.log, ::testing::HasSubstr(c.exactFrame));
    }
  }
}

// A fault inside the report writes its own exception lines, and no second report.
TEST(CrashReport, AFaultInsideTheReportGivesNoSecondReport) {
  kez_test::TempDir dir;
  Crash crash = RunProbe(dir, "nested");
  EXPECT_EQ(crash.status, 128 + SIGSEGV);
  ASSERT_EQ(crash.crashLines.size(), 4u) << crash.log;
  EXPECT_EQ(crash.crashLines[0], "CRASH: abort()");
  EXPECT_EQ(crash.crashLines[1], "CRASH: backtrace:");
  EXPECT_THAT(crash.crashLines[2], ::testing::MatchesRegex("CRASH: exception 0xc0000005 \\(access violation\\) at 0x[0-9a-f]+"));
  EXPECT_EQ(crash.crashLines[3], "CRASH: write of address 0x0");
}

// The dump is named beside the base path as the log is: directly after a
// trailing '/' or '\\', after an added '/' otherwise.
TEST(CrashReport, TheDumpIsJoinedToTheBasePath) {
  kez_test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::string base, dump;
  } cases[] = {
      {dir / "sub", dir / "sub/kez_crash.dmp"},
      {dir / "sub/", dir / "sub/kez_crash.dmp"},
      {dir / "x\\", dir / "x\\kez_crash.dmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    std::filesystem::remove(c.dump);
    Crash crash = RunProbe(dir, "abort", c.base);
    ASSERT_GE(crash.crashLines.size(), 2u) << crash.log;
    EXPECT_EQ(crash.crashLines[crash.crashLines.size() - 2], "CRASH: minidump written to " + c.dump);
    EXPECT_THAT(kez_test::ReadFile(c.dump), ::testing::StartsWith("KEZ CRASH DUMP 1\n"));
  }
}

__attribute__((noinline)) int TestPlatformOwnFunction(int x) { return x * 3 + 1; }

TEST(CrashReport, AddressesAreNamedByModuleAndFunction) {
  CrashFrameInfo info;
  ASSERT_TRUE(Crash_DescribeAddress((uintptr_t)&TestPlatformOwnFunction + 1, &info));
  EXPECT_EQ(std::string(info.module), "test_platform");
  EXPECT_THAT(std::string(info.symbol), ::testing::HasSubstr("TestPlatformOwnFunction"));
  EXPECT_EQ(info.symbolOffset, 1u);
  // The game's own functions, wherever they were linked, by the names they
  // were given (a shared library's aliases of them are not reported).
  ASSERT_TRUE(Crash_DescribeAddress((uintptr_t)&Crash_DescribeAddress + 1, &info));
  EXPECT_THAT(std::string(info.symbol), ::testing::HasSubstr("Crash_DescribeAddress"));
  EXPECT_THAT(std::string(info.symbol), ::testing::Not(::testing::HasSubstr("localalias")));
  EXPECT_EQ(info.symbolOffset, 1u);
  int onTheHeap = 0;
  EXPECT_TRUE(Crash_DescribeAddress((uintptr_t)&onTheHeap, &info));  // the stack is mapped, but holds no function
  EXPECT_EQ(std::string(info.symbol), "");
  EXPECT_FALSE(Crash_DescribeAddress(0, &info));
}

}  // namespace
