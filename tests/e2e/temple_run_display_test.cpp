// The temple played from its start to the statistics page, scripted at a
// fixed frame time, by each species: through door_a into the hall, to the
// relic at the pickups' far end, which every species takes, a turn to the
// lever on the hall's +z wall and the operate key (Space), a turn back
// along the route, a wait while door_b opens, and on into the shrine, whose
// floor completes the level; on the page a key other than Escape leaves.
// The aliens turn and run faster than the marine: their scripts turn less
// and stop sooner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"

namespace {

std::string Script(bool marine) {
  std::string s =
      "load press Return\n"
      "9 down Right\n"
      "22 up Right\n"
      "26 down Up\n"
      "31 up Up\n"
      "51 down Right\n";
  s += marine ? "55 up Right\n56 down Up\n68 up Up\n80 down Left\n97 up Left\n"
              : "53 up Right\n56 down Up\n62 up Up\n80 down Left\n96 up Left\n100 press Up\n";
  s += "105 log lever\n"
       "106 press Space\n"
       "110 down Right\n";
  s += marine ? "127 up Right\n" : "126 up Right\n";
  s +=
      "160 log door_b\n"
      "161 down Up\n"
      "171 up Up\n"
      "200 log page\n"
      "201 shot\n"
      "205 press X\n"
      "230 press Escape\n";
  return s;
}

// door_b's plane; the shrine lies beyond it.
constexpr int DoorBX = 8000;

size_t IndexOf(const std::vector<std::string>& log, const std::string& line) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i] == line) return i;
  return log.size();
}

// Green title pixels near the top middle of the page, and how much of the
// rest of its middle band is black.
void LookAtPage(const kez_test::Picture& p, int* greenTitle, double* blackShare) {
  *greenTitle = 0;
  for (int y = p.height - 1; y >= p.height - p.height / 10; --y)
    for (int x = p.width / 3; x < 2 * p.width / 3; ++x) {
      const uint8_t* c = p.At(x, y);
      *greenTitle += c[1] > 150 && c[0] < 100 && c[2] < 100;
    }
  size_t black = 0, n = 0;
  for (int y = p.height / 4; y < 3 * p.height / 4; ++y)
    for (int x = 0; x < p.width; ++x, ++n) {
      const uint8_t* c = p.At(x, y);
      black += c[0] + c[1] + c[2] < 30;
    }
  *blackShare = n ? double(black) / double(n) : 0;
}

TEST(TempleRun, EachSpeciesPullsTheLeverReachesTheShrineAndLeavesFromThePage) {
  const char* const species[] = {"marine", "vorrak", "ozrak"};
  for (const char* s : species) {
    SCOPED_TRACE(s);
    kez_test::ScriptOptions options;
    options.species = s;
    options.shots = 1;
    const kez_test::ScriptedRun r = kez_test::PlayScript(Script(std::string(s) == "marine"), options);
    kez_test::ExpectCleanExit(r);
    EXPECT_EQ(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);
    std::vector<std::string> exits;
    for (const std::string& l : r.log)
      if (l.rfind("EXIT: ", 0) == 0) exits.push_back(l);
    EXPECT_EQ(exits, (std::vector<std::string>{"EXIT: completed-level stats screen took a key - leaving the level",
                                                "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)",
                                                "EXIT: returning from main"}));

    // The relic on the route is every species' to take.
    EXPECT_EQ(kez_test::CountLines(r.log, "PICKUP: taken kind 12 subtype 0"), 1);
    // The lever completes the first objective, the shrine's floor the second.
    const size_t lever = IndexOf(r.log, "SCRIPT: lever"), doorB = IndexOf(r.log, "SCRIPT: door_b");
    const size_t unlocked = IndexOf(r.log, "CONSOLE: The shrine's door is unlocked");
    const size_t reached = IndexOf(r.log, "CONSOLE: The shrine is reached");
    ASSERT_LT(lever, r.log.size());
    EXPECT_GT(unlocked, lever);
    EXPECT_LT(unlocked, doorB);
    EXPECT_GT(reached, doorB);
    EXPECT_LT(reached, r.log.size());

    // Short of door_b until the walk, through it after.
    int before = 0, after = 0;
    for (size_t i = 0; i < r.log.size(); ++i) {
      kez_test::TracePoint p;
      if (std::sscanf(r.log[i].c_str(), "PLAYER: at %d %d %d", &p.x, &p.y, &p.z) != 3) continue;
      (i < doorB ? before : after) = std::max(i < doorB ? before : after, p.x);
    }
    EXPECT_LT(before, DoorBX);
    EXPECT_GT(after, DoorBX);

    kez_test::Picture page;
    ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &page));
    int green = 0;
    double black = 0;
    LookAtPage(page, &green, &black);
    EXPECT_GT(green, 0);
    EXPECT_GT(black, 0.95);
  }
}

}  // namespace
