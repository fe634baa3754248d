// A marine in the kit temple walks into the hall over the assault-rifle
// ammunition (taken: its magazines are not full) and past the armour and
// the health (left lying: both are full), driven by a frame-stamped input
// script at a fixed frame time, and leaves the level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Land, turn toward the hall's pickups, walk in, stop, leave.
const char* const Script =
    "load press Return\n"
    "10 mouse 95 0\n"
    "11 mouse 95 0\n"
    "12 mouse 95 0\n"
    "13 mouse 95 0\n"
    "14 mouse 95 0\n"
    "20 log walking\n"
    "20 down Up\n"
    "33 up Up\n"
    "50 log stopped\n"
    "51 press Escape\n";

int Count(const std::vector<std::string>& log, const std::string& line) {
  int n = 0;
  for (const std::string& l : log) n += l == line;
  return n;
}

TEST(PickupsRun, TheMarineTakesTheAmmunitionAndLeavesWhatIsFull) {
  kez_test::TempDir data;
  kez_test::ProcessResult made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data.path()});
  ASSERT_EQ(made.exitStatus, 0) << made.err;
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string script = dir / "pickups.txt";
  kez_test::WriteFile(script, Script);
  kez_test::ProcessResult r = kez_test::RunGame(
      game, {"-p", data.path(), "-w"},
      {"KEZ_DATA", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + script, "KEZ_FIXED_FRAME_MS=33", "KEZ_TRACE_PLAYER=1",
       "KEZ_SPECIES=marine"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  const std::vector<std::string> log = kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"));
  ASSERT_EQ(Count(log, "SCRIPT: stopped"), 1);
  EXPECT_EQ(Count(log, "PICKUP: taken kind 3 subtype 0"), 1);
  EXPECT_EQ(Count(log, "PICKUP: taken kind 4 subtype 0"), 0);
  EXPECT_EQ(Count(log, "PICKUP: taken kind 5 subtype 0"), 0);
}

}  // namespace
