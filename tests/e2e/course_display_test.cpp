// The marine on the kit's walk course, driven by an input script at a fixed
// frame time: the step is climbed and walked off unharmed, the ledge stops
// the walk until a jump lands on it, the back wall stops it while forward
// stays held; at the wall the raised rifle shows, a second of fire marks
// the wall, and crouching changes the picture. One run serves every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tools/kezdata/kit_walk_course.h"
#include "bmp_picture.h"
#include "test_support.h"

namespace {

using namespace kit_walk;

const char* const Script =
    "load press Return\n"
    "1 down Up\n"
    "45 log at ledge\n"
    "46 press RightShift\n"
    "75 log at wall\n"
    "76 shot\n"
    "80 down MouseLeft\n"
    "110 up MouseLeft\n"
    "112 shot\n"
    "113 down RightCtrl\n"
    "125 log crouched\n"
    "126 shot\n"
    "130 up RightCtrl\n"
    "131 up Up\n"
    "135 press Escape\n";

struct Trace {
  int x, y, z, ground, crouched, health;
};

class CourseRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new kez_test::TempDir;
    dir_ = new kez_test::TempDir;
    kez_test::ProcessResult made = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", data_->path()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string game = kez_test::CopyGameInto(dir_->path());
    const std::string script = *dir_ / "course.txt";
    kez_test::WriteFile(script, Script);
    run_ = new kez_test::ProcessResult(kez_test::RunGame(
        game, {"-p", data_->path(), "-w"},
        {"KEZ_DATA", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + script, "KEZ_FIXED_FRAME_MS=33",
         "KEZ_TRACE_PLAYER=1"}));
    log_ = new std::vector<std::string>(kez_test::SplitLines(kez_test::ReadFile(*dir_ / "kez_log.txt")));
  }
  static void TearDownTestSuite() {
    delete run_, delete log_, delete dir_, delete data_;
    run_ = nullptr, log_ = nullptr, dir_ = nullptr, data_ = nullptr;
  }
  // The player's trace, one row a frame, with the script's markers
  // noted by the row they follow.
  static std::vector<Trace> Rows(const char* until = nullptr) {
    std::vector<Trace> rows;
    for (const std::string& l : *log_) {
      if (until && l == std::string("SCRIPT: ") + until) break;
      Trace t;
      if (std::sscanf(l.c_str(), "PLAYER: at %d %d %d ground %d crouched %d health %d", &t.x, &t.y, &t.z,
                      &t.ground, &t.crouched, &t.health) == 6)
        rows.push_back(t);
    }
    return rows;
  }
  static Picture Shot(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "kez%02d.bmp", n);
    Picture p;
    EXPECT_TRUE(ReadBmp(kez_test::ReadFile(*data_ / name), &p)) << name;
    return p;
  }
  // The mean absolute difference of two pictures over a region given in
  // fractions of the picture.
  static double Difference(const Picture& a, const Picture& b, double x0, double y0, double x1, double y1) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return -1;
    double sum = 0;
    size_t n = 0;
    for (int y = int(y0 * a.height); y < int(y1 * a.height); ++y)
      for (int x = int(x0 * a.width); x < int(x1 * a.width); ++x, ++n)
        for (int c = 0; c < 3; ++c) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
    return n ? sum / double(n) : -1;
  }

  static kez_test::TempDir* data_;
  static kez_test::TempDir* dir_;
  static kez_test::ProcessResult* run_;
  static std::vector<std::string>* log_;
};

kez_test::TempDir* CourseRun::data_;
kez_test::TempDir* CourseRun::dir_;
kez_test::ProcessResult* CourseRun::run_;
std::vector<std::string>* CourseRun::log_;

TEST_F(CourseRun, TheGameLeavesCleanly) {
  ASSERT_NE(run_, nullptr);
  EXPECT_EQ(run_->exitStatus, 0) << run_->err;
  EXPECT_EQ(run_->err.find("Sanitizer"), std::string::npos) << run_->err;
  EXPECT_EQ(run_->err.find("runtime error"), std::string::npos) << run_->err;
}

TEST_F(CourseRun, TheStepIsClimbedAndWalkedOffUnharmedAndTheLedgeStopsTheWalk) {
  const std::vector<Trace> rows = Rows("at ledge");
  ASSERT_GE(rows.size(), 40u);
  const int health = rows.front().health;
  bool onStep = false, offAgain = false;
  for (const Trace& t : rows) {
    onStep |= t.y == -StepHeight && t.z > StepNearZ && t.z < StepFarZ;
    offAgain |= onStep && t.z > StepFarZ && t.y == 0 && t.ground;
    EXPECT_EQ(t.health, health);
    EXPECT_LT(t.z, LedgeNearZ) << "passed into the ledge";
    EXPECT_GT(t.y, -LedgeHeight) << "climbed the ledge";
  }
  EXPECT_TRUE(onStep);
  EXPECT_TRUE(offAgain);
  // Still, against the ledge, for the last frames of the held key.
  EXPECT_EQ(rows[rows.size() - 5].z, rows.back().z);
}

TEST_F(CourseRun, AJumpLandsOnTheLedgeAndTheWallStopsTheWalk) {
  const std::vector<Trace> rows = Rows("at wall");
  ASSERT_GE(rows.size(), 70u);
  const Trace& last = rows.back();
  EXPECT_EQ(last.y, -LedgeHeight);
  EXPECT_TRUE(last.ground);
  EXPECT_GT(last.z, LedgeNearZ);
  EXPECT_LT(last.z, BackWallZ);
  EXPECT_EQ(rows[rows.size() - 5].z, last.z);
}

TEST_F(CourseRun, CrouchingIsTracedAndChangesThePicture) {
  const std::vector<Trace> before = Rows("at wall"), rows = Rows("crouched");
  ASSERT_GT(rows.size(), before.size());
  EXPECT_EQ(before.back().crouched, 0);
  EXPECT_EQ(rows.back().crouched, 1);
  EXPECT_GT(Difference(Shot(1), Shot(2), 0, 0, 1, 1), 2.0);
}

TEST_F(CourseRun, TheRaisedRifleShowsAndItsFireMarksTheWall) {
  const Picture ready = Shot(0), fired = Shot(1);
  // The kit's rifle is green: it fills much of the lower right.
  size_t green = 0, lower = 0;
  for (int y = ready.height / 2; y < ready.height; ++y)
    for (int x = ready.width / 2; x < ready.width; ++x, ++lower) {
      const uint8_t* c = ready.At(x, y);
      green += c[1] > 40 && c[1] > c[0] * 3 / 2 && c[1] > c[2] * 3 / 2;
    }
  EXPECT_GT(green, lower / 50);
  // Bullet holes near the middle of the view.
  EXPECT_GT(Difference(ready, fired, 0.35, 0.3, 0.65, 0.6), 1.0);
}

}  // namespace
