// The temple played as a Vorrak and as an Ozrak with their weapons driven by
// a frame-stamped input script: the wrist blade strikes and winds up, holds
// and strikes again; the claws swipe, and the tail winds up and strikes.
// Each run leaves the level by itself and ends cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Raised by frame 40; a primary strike, then the secondary held for a
// second (the wind-up, the held pose, the tail poised) and let go.
const char* const Script =
    "load press Return\n"
    "1 log start\n"
    "40 log primary\n"
    "41 down MouseLeft\n"
    "44 up MouseLeft\n"
    "70 log secondary\n"
    "71 down MouseRight\n"
    "101 up MouseRight\n"
    "130 log done\n"
    "131 press Escape\n";

struct SpeciesRun {
  int exitStatus = -1;
  std::string err;
  std::string log;
};

// One kit for both runs.
class AlienWeaponsRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data = new kez_test::TempDir;
    made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data->path()});
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  static SpeciesRun Play(const std::string& species);
  static kez_test::TempDir* data;
  static kez_test::ProcessResult made;
};
kez_test::TempDir* AlienWeaponsRun::data;
kez_test::ProcessResult AlienWeaponsRun::made;

SpeciesRun AlienWeaponsRun::Play(const std::string& species) {
  if (made.exitStatus != 0) return {made.exitStatus, made.err, ""};
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string script = dir / "fight.txt";
  kez_test::WriteFile(script, Script);
  kez_test::ProcessResult r =
      kez_test::RunGame(game, {"-p", data->path(), "-w"},
                        {"KEZ_DATA", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + script, "KEZ_FIXED_FRAME_MS=33",
                         "KEZ_SPECIES=" + species});
  return {r.exitStatus, r.err, kez_test::ReadFile(dir / "kez_log.txt")};
}

void ExpectCleanFight(const SpeciesRun& r, const char* speciesLine) {
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  EXPECT_NE(r.log.find(speciesLine), std::string::npos);
  for (const char* mark : {"SCRIPT: primary", "SCRIPT: secondary", "SCRIPT: done", "EXIT: returning from main"})
    EXPECT_NE(r.log.find(mark), std::string::npos) << mark;
}

TEST_F(AlienWeaponsRun, TheVorraksWristBladeStrikesAndWindsUp) {
  ExpectCleanFight(Play("vorrak"), "species=1");
}

TEST_F(AlienWeaponsRun, TheOzraksClawsSwipeAndItsTailStrikes) {
  ExpectCleanFight(Play("ozrak"), "species=2");
}

}  // namespace
