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

// Under a 1920x1080 virtual screen with Mesa's software renderer.
TEST(Boot, WindowedRunLogsTheDisplayAndTheGLContext) {
  kez_test::TempDir dir;
  std::string game = kez_test::CopyGameInto(dir.path());
  kez_test::ProcessResult r = kez_test::RunProcess(game, {"-w"}, {"KEZ_DATA=" + dir.path()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> log = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));

  auto find = [&](const std::string& prefix) {
    for (size_t i = 0; i < log.size(); i++)
      if (log[i].rfind(prefix, 0) == 0) return (int)i;
    return -1;
  };
  // In this order.
  const std::vector<std::string> expected = {
      "SDL version: 3.5.0",
      "SDL initialising...",
      "desktop mode 1920x1080; 1 of 29 listed resolutions usable (driver reported 1 modes)",
      "GL_VENDOR:   ",
      "GL_RENDERER: llvmpipe",
      "GL_VERSION:  ",
      "GL context depth buffer: ",
      "WARNING: SOFTWARE rendering (llvmpipe",
      "video mode: 1920x1080 (borderless desktop)",
      "display refresh: ",
      "compile_shader: type=VERTEX, first line: #version 100",
      "compile_shader: type=FRAGMENT, first line: #version 100",
      "XR: CinemaShader initialized, uTexture=",
      "BOOT: SetOGLVideoMode done",
  };
  int previous = -1;
  for (const std::string& line : expected) {
    int at = find(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }
  EXPECT_TRUE(find("vsync enabled (swap interval 1)") >= 0 || find("WARNING: vsync request refused (") >= 0);
  EXPECT_EQ(find("Shader compile error"), -1);
  EXPECT_EQ(find("CinemaShader link error"), -1);
}

}  // namespace
