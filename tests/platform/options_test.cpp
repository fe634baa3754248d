// The command line: option order, values, and the exact help and version texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mainloop.h"
#include "test_support.h"

namespace {

// The arguments outlive the parse: DataPathOption points into them.
std::vector<std::string> Args;

// The parser sets the program's option globals; each test puts back what
// it found, so the tests that run after it in the same process (a window's
// mode, sound on or off, the data path) see what they would alone.
class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order of this list is the index order TearDown uses to put the values back; a new option
    // has to be added to both.
    saved = {WantFullscreen, SoundEnabled, MusicEnabled, JoystickEnabled, DebugMode, XrEnabled, VrDiagnostics};
    savedDataPath = DataPathOption;
  }
  void TearDown() override {
    WantFullscreen = saved[0], SoundEnabled = saved[1], MusicEnabled = saved[2], JoystickEnabled = saved[3];
    DebugMode = saved[4], XrEnabled = saved[5], VrDiagnostics = saved[6];
    // The saved pointer goes back before Args is cleared, so DataPathOption is not left pointing
    // into freed strings.
    DataPathOption = savedDataPath;
    Args.clear();
  }

 private:
  std::vector<int> saved;
  const char* savedDataPath = nullptr;
};

// Options are reset first, so each call starts from the defaults and not from the call before. The
// pointers are taken once Args is complete, because moving a short string would move its
// characters too. The list has no closing null pointer, so the parser has to go by the count.
CommandLineAction ParseArgs(std::vector<std::string> args) {
  Main_ResetOptions();
  Args = std::move(args);
  std::vector<char*> argv;
  static char prog[] = "nightspire";
  argv.push_back(prog);
  for (std::string& a : Args) argv.push_back(a.data());
  return Main_ParseCommandLine((int)argv.size(), argv.data());
}

TEST_F(Options, LastOfFullscreenAndWindowedWins) {
  ParseArgs({"-w", "-f"});
  EXPECT_EQ(WantFullscreen, 1);
  ParseArgs({"-f", "--windowed"});
  EXPECT_EQ(WantFullscreen, 0);
}

TEST_F(Options, DataPathTakesTheLastValueAndIgnoresAMissingOne) {
  ParseArgs({"-p", "/a", "--datapath", "/b"});
  ASSERT_NE(DataPathOption, nullptr);
  EXPECT_STREQ(DataPathOption, "/b");
  // The last -p has no value after it, so the earlier path stays.
  ParseArgs({"-p", "/a", "-p"});
  EXPECT_STREQ(DataPathOption, "/a");
  ParseArgs({"-p"});
  EXPECT_EQ(DataPathOption, nullptr);
}

TEST_F(Options, EachSwitchSetsItsFlag) {
  // An unknown word is passed over without stopping the parse, and fullscreen stays at its default
  // of 1.
  ParseArgs({"-s", "-c", "-j", "-debug", "--flat", "--vrdiag", "unknown"});
  EXPECT_EQ(SoundEnabled, 0);
  EXPECT_EQ(MusicEnabled, 0);
  EXPECT_EQ(JoystickEnabled, 0);
  EXPECT_EQ(DebugMode, 1);
  EXPECT_EQ(XrEnabled, 0);
  EXPECT_EQ(VrDiagnostics, 1);
  EXPECT_EQ(WantFullscreen, 1);
}

TEST_F(Options, WithGlSwallowsItsValue) {
  // "-w" here is -g's value, not the windowed switch.
  ParseArgs({"-g", "-w"});
  EXPECT_EQ(WantFullscreen, 1);
  // With no value left to swallow, the switch must not read past the end of the arguments.
  ParseArgs({"--withgl"});
  EXPECT_EQ(WantFullscreen, 1);
}

TEST_F(Options, HelpAndVersionStopReadingButKeepWhatCameBefore) {
  // Sound is off because -s came before -h, while music stays on because -c after it is never
  // read.
  EXPECT_EQ(ParseArgs({"-s", "-h", "-c"}), CommandLineAction::Help);
  EXPECT_EQ(SoundEnabled, 0);
  EXPECT_EQ(MusicEnabled, 1);
  EXPECT_EQ(ParseArgs({"--version", "-h"}), CommandLineAction::Version);
  EXPECT_EQ(ParseArgs({"-p", "-h"}), CommandLineAction::Run);  // -h is -p's value
}

// The text is compared byte for byte, including the blank line at its end.
const char* const OptionLines =
    "      [-h | --help]           Display this help message\n"
    "      [-v | --version]        Display the game version\n"
    "      [-f | --fullscreen]     Run the game fullscreen\n"
    "      [-w | --windowed]       Run the game in a window\n"
    "      [-s | --nosound]        Do not access the soundcard\n"
    "      [-c | --nocdrom]        Do not access the CD-ROM\n"
    "      [-j | --nojoy]          Do not access the joystick\n"
    "      [-d | --debug]          Enable the debugging/cheat console commands\n"
    "      [-p | --datapath] [x]   Look at [x] for game files\n"
    "      [-g | --withgl] [x]     Accepted and ignored (legacy dlopen-libGL option)\n"
    "      [--noxr | --flat]       VR builds: skip OpenXR, run on the desktop\n"
    "      [-D | --vrdiag]         VR builds: log the VR render diagnostics\n"
    "\n";

TEST_F(Options, HelpPrintsTheBannerAndTheTwelveOptionLines) {
  kez_test::TempDir dir;
  std::string game = kez_test::CopyGameInto(dir.path());
  for (const char* flag : {"-h", "--help"}) {
    kez_test::ProcessResult r = kez_test::RunGame(game, {"-w", flag, "-c"});
    EXPECT_EQ(r.exitStatus, 0);
    std::vector<std::string> lines = kez_test::SplitLines(r.out);
    // Two banner lines, twelve option lines and the closing blank line make fifteen.
    ASSERT_EQ(lines.size(), 15u) << r.out;
    EXPECT_NE(lines[0].find("Nightspire"), std::string::npos);
    // The inner find gives the end of the first line and the outer one the end of the second, so
    // banner is the offset where the third line starts.
    size_t banner = r.out.find('\n', r.out.find('\n') + 1) + 1;
    EXPECT_EQ(r.out.substr(banner), OptionLines);
  }
}

TEST_F(Options, VersionPrintsThreeLines) {
  kez_test::TempDir dir;
  std::string game = kez_test::CopyGameInto(dir.path());
  kez_test::ProcessResult r = kez_test::RunGame(game, {"-v"});
  EXPECT_EQ(r.exitStatus, 0);
  std::vector<std::string> lines = kez_test::SplitLines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  // The trailing blanks here and in the next line are part of the expected text.
  EXPECT_EQ(lines[0], "Nightspire ");
  EXPECT_EQ(lines[1], "     Build 1.4 ");
  EXPECT_EQ(r.out.back(), '\n');
}

}  // namespace
