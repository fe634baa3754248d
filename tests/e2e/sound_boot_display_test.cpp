// The game's sound at start-up: the reverb is made on OpenAL Soft's null
// device, and "-s" leaves the sound device alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs a private copy of the game on a fresh kit until the log shows it waiting for a key, then
// keeps only the log's "OPENAL: " lines in their order, so that a test compares the complete list.
// The checks in here are EXPECT because gtest's ASSERT macros need a function returning void.
std::vector<std::string> OpenAlLines(bool noSound) {
  kez_test::TempDir dir, data;
  std::string game = kez_test::CopyGameInto(dir.path());
  EXPECT_EQ(kez_test::PutKitInto(data.path()), "");
  std::vector<std::string> args = {"-p", data.path(), "-w"};
  if (noSound) args.push_back("-s");
  // ALSOFT_DRIVERS=null selects OpenAL Soft's null backend, so the result does not depend on the
  // machine's sound hardware.
  kez_test::ProcessResult r = kez_test::RunGameQuittingAt(game, args, {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null"},
                                                         dir / "kez_log.txt", "LOADING: waiting for a key");
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  std::vector<std::string> lines;
  for (const std::string& line : kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt")))
    if (line.rfind("OPENAL: ", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(BootSound, TheReverbIsReadyAtStartAndTheDeviceClosedAtTheEnd) {
  EXPECT_EQ(OpenAlLines(false), (std::vector<std::string>{"OPENAL: environmental reverb ready (EAX reverb)",
                                                          "OPENAL: device closed"}));
}

TEST(BootSound, NoSoundOpensNothing) { EXPECT_TRUE(OpenAlLines(true).empty()); }

}  // namespace
