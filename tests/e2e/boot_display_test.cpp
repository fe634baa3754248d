// The game run as a program: it boots, logs its start-up and leaves cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(Boot, WindowedRunLogsEveryBootLineAndReturnsFromMain) {
  kez_test::TempDir dir;
  std::string game = kez_test::CopyGameInto(dir.path());
  kez_test::ProcessResult r = kez_test::RunProcess(game, {"-w"}, {"KEZ_DATA=" + dir.path()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;

  std::vector<std::string> log = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Log file: " + (dir / "kez_log.txt"));
  const std::vector<std::string> boot = {
      "BOOT: InitSDL done",          "BOOT: InitGameDirectories done", "BOOT: ffInit done",
      "BOOT: InitGame done",         "BOOT: SetOGLVideoMode done",     "BOOT: InitialVideoMode done",
      "BOOT: InitialiseSystem done", "BOOT: InitialiseRenderer done",  "BOOT: SoundSys_Start done",
      "BOOT: InitTextStrings done",  "BOOT: ChangeDirectDrawObject done", "BOOT: LoadSounds done"};
  std::vector<std::string> seen;
  for (const std::string& line : log)
    if (line.rfind("BOOT: ", 0) == 0) seen.push_back(line);
  EXPECT_EQ(seen, boot);
  EXPECT_EQ(log.back(), "EXIT: returning from main");
}

}  // namespace
