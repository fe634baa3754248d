// The game on an X server that goes away under it: it ends by itself with
// its "EXIT: " line, rather than running on at a full core.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

bool HasLine(const std::string& path, const std::string& line) {
  const std::vector<std::string> lines = kez_test::SplitLines(kez_test::ReadFile(path));
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether the running program at path (a copy of the game no other process
// runs) ignores SIGPIPE, from its status; false when it is not found.
bool IgnoresSigpipe(const std::string& path) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code none;
    if (std::filesystem::read_symlink(entry.path() / "exe", none) != path) continue;
    for (const std::string& l : kez_test::SplitLines(kez_test::ReadFile(entry.path() / "status"))) {
      unsigned long long mask = 0;
      if (std::sscanf(l.c_str(), "SigIgn: %llx", &mask) == 1) return mask >> (SIGPIPE - 1) & 1;
    }
  }
  return false;
}

TEST(DisplayLost, TheGameEndsWithItsExitLineWhenTheXServerGoesAway) {
  const std::string& kit = kez_test::KitDir();
  ASSERT_FALSE(kit.empty()) << kez_test::KitError();
  kez_test::PrivateXServer server("1024x768");
  ASSERT_FALSE(server.Display().empty());
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string log = dir / "kez_log.txt", lostLine = "EXIT: display connection lost - terminating";
  bool endedByItself = false, ignoresSigpipe = false;
  kez_test::ProcessResult r = kez_test::RunGameDrivenAt(
      game, {"-p", kit, "-w"}, {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null", "DISPLAY=" + server.Display()}, log,
      "LOADING: waiting for a key", [&] {
        // A write to the gone server's socket fails rather than ending the
        // game before it can say so; the race is seldom lost, so the
        // setting is looked at as well.
        ignoresSigpipe = IgnoresSigpipe(game);
        server.Stop();
        // The game notices at its next frame; the wait only bounds a hang.
        for (int i = 0; i < 1200 && !endedByItself; ++i) {
          endedByItself = HasLine(log, lostLine);
          if (!endedByItself) usleep(50000);
        }
      });
  EXPECT_TRUE(ignoresSigpipe);
  EXPECT_TRUE(endedByItself);
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_TRUE(HasLine(log, lostLine));
}

}  // namespace
