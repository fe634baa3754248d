// The game run as a program: it boots, logs its start-up and leaves cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The log line of the screen that waits for a key after a level loaded.
const char* const WaitScreenLine = "LOADING: waiting for a key";
// The quit's line; the program ends at once after it.
const char* const QuitLine = "EXIT: SDL_EVENT_QUIT received - terminating";

// Writes the demo game data into dir.
void MakeDemoData(const std::string& dir) {
  ASSERT_EQ(kez_test::PutKitInto(dir), "");
}

const char* const FourLines =
    "Unable to find the Kez gamedata.\n"
    "The directory last examined was: %s\n"
    "Has the game been installed and\n"
    "are all game files lowercase?\n";

std::string Printf(const char* format, const std::string& arg) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, format, arg.c_str());
  return buf;
}

// Runs the game windowed from dir on fresh demo data; answers the lines of its log.
std::vector<std::string> RunWindowed(const kez_test::TempDir& dir) {
  std::string game = kez_test::CopyGameInto(dir.path());
  kez_test::TempDir data;
  MakeDemoData(data.path());
  kez_test::ProcessResult r = kez_test::RunGameQuittingAt(game, {"-p", data.path(), "-w"}, {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null"},
                                                         dir / "kez_log.txt", WaitScreenLine);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  return kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
}

bool Logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The temple starts as a marine's game, loads up to the screen that waits
// for a key, and a quit there ends the program cleanly.
TEST(Boot, TheTempleLoadsToTheWaitScreenAndAQuitThereEndsTheProgram) {
  kez_test::TempDir dir;
  std::vector<std::string> log = RunWindowed(dir);
  EXPECT_TRUE(Logged(log, "LEVEL: env=0 species=0 network=0"));
  EXPECT_TRUE(Logged(log, WaitScreenLine));
  EXPECT_TRUE(Logged(log, QuitLine));
  ASSERT_FALSE(log.empty());
  std::string all;
  for (const std::string& l : log) all += l + "\n";
  EXPECT_EQ(log.back(), "OPENAL: device closed") << all;
}

TEST(Boot, WindowedRunLogsEveryBootLine) {
  kez_test::TempDir dir;
  std::vector<std::string> log = RunWindowed(dir);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Log file: " + (dir / "kez_log.txt"));
  const std::vector<std::string> boot = {
      "BOOT: InitSDL done",          "BOOT: InitGameDirectories done", "BOOT: ffInit done",
      "BOOT: InitGame done",         "BOOT: SetOGLVideoMode done",     "BOOT: InitialVideoMode done",
      "BOOT: InitialiseSystem done", "BOOT: InitialiseRenderer done",  "BOOT: SoundSys_Start done",
      "BOOT: InitTextStrings done",  "BOOT: ChangeDirectDrawObject done", "BOOT: LoadSounds done",
      "BOOT: Kez_MainMenus returned"};
  std::vector<std::string> seen;
  for (const std::string& line : log)
    if (line.rfind("BOOT: ", 0) == 0) seen.push_back(line);
  EXPECT_EQ(seen, boot);
}

TEST(Boot, WithoutGameDataItPrintsFourLinesAndExits) {
  kez_test::TempDir empty;
  kez_test::ProcessResult r = kez_test::RunGame(KEZ_NIGHTSPIRE_EXE, {"-w"}, {"KEZ_DATA=" + empty.path()});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find(Printf(FourLines, empty.path())), std::string::npos) << r.err;
}

// KEZ_DATA is final: valid data beside the executable or named by -p is not used instead.
TEST(Boot, AWrongGameDataVariableDoesNotFallBack) {
  kez_test::TempDir dir;
  std::string game = kez_test::CopyGameInto(dir.path());
  MakeDemoData(dir.path());
  kez_test::TempDir empty;
  kez_test::ProcessResult r =
      kez_test::RunGame(game, {"-p", dir.path(), "-w"}, {"KEZ_DATA=" + empty.path()});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find(Printf(FourLines, empty.path())), std::string::npos) << r.err;
}

// Runs the game up to its window: the windowing library's dummy driver has
// no GL, so start-up stops there, after the data search and the fast files.
// Answers the log of the run.
std::string RunUpToTheWindow(const std::string& game, const std::string& logDir, const std::string& path) {
  kez_test::ProcessResult r =
      kez_test::RunGame(game, {"-w"}, {"KEZ_DATA", "PATH=" + path, "SDL_VIDEODRIVER=dummy"}, "/");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err.find("Unable to find the Kez gamedata."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Could not find a sutable resolution!"), std::string::npos) << r.err;
  return kez_test::ReadFile(logDir + "/kez_log.txt");
}

// With nothing naming the data: the executable's own folder, then the folder argv[0] names
// (here a link elsewhere), then PATH. The old diagnostics are deleted at start-up.
TEST(Boot, GameDataBesideTheExecutableItsLinkOrOnThePath) {
  enum Where { BesideExecutable, BesideLink, OnPath };
  for (Where where : {BesideExecutable, BesideLink, OnPath}) {
    kez_test::TempDir dir, linkDir, pathDir;
    std::string game = kez_test::CopyGameInto(dir.path());
    std::string link = linkDir / "nightspire";
    std::filesystem::create_symlink(game, link);
    std::string data = where == BesideExecutable ? dir.path() : where == BesideLink ? linkDir.path() : pathDir.path();
    MakeDemoData(data);
    kez_test::WriteFile(data + "/dx_error.log", "from the last run\n");
    std::string log = RunUpToTheWindow(link, dir.path(), "/nonexistent:" + pathDir.path());
    EXPECT_NE(log.find("BOOT: ffInit done"), std::string::npos) << where;
    std::error_code ec;
    std::string dx = std::filesystem::exists(data + "/dx_error.log", ec) ? kez_test::ReadFile(data + "/dx_error.log") : "";
    EXPECT_EQ(dx.find("from the last run"), std::string::npos) << where;
  }
}

// Under a 1280x720 virtual screen with Mesa's software renderer.
TEST(Boot, WindowedRunLogsTheDisplayAndTheGLContext) {
  kez_test::TempDir dir;
  std::vector<std::string> log = RunWindowed(dir);
  auto find = [&](const std::string& prefix) {
    for (size_t i = 0; i < log.size(); i++)
      if (log[i].rfind(prefix, 0) == 0) return (int)i;
    return -1;
  };
  // In this order.
  const std::vector<std::string> expected = {
      "SDL version: 3.5.0",
      "SDL initialising...",
      "desktop mode 1280x720; 1 of 29 listed resolutions usable (driver reported 1 modes)",
      "GL_VENDOR:   ",
      "GL_RENDERER: llvmpipe",
      "GL_VERSION:  ",
      "GL context depth buffer: ",
      "WARNING: SOFTWARE rendering (llvmpipe",
      "video mode: 1280x720 (borderless desktop)",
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
