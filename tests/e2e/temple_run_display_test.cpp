// The temple played from its start to the statistics page, scripted at a
// fixed frame time at 640x480, by each species: through door_a into the
// hall, to the relic at the pickups' far end, which every species takes, a
// turn to the lever on the hall's +z wall and the operate key (Space), a turn
// back along the route, a wait while door_b opens (in which a turn right
// toward the crate, the first weapon's primary held on it and a turn back;
// the Vorrak steps up to the crate and back, its blade held long enough to
// kill the Ozrak asleep behind it; the Ozrak first rides the platform lift up
// to the gallery, bites the civilian there and drops back near the route),
// and on into the shrine, whose floor completes the level; on the page a key
// other than Escape leaves. The aliens turn and run faster than the marine:
// their scripts turn less and stop sooner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kez/stats.h"
#include "support/scripted_run.h"

namespace {

// door_b's plane; the shrine lies beyond it.
constexpr int TempleRunDoorBX = 8000;

size_t TempleRunIndexOf(const std::vector<std::string>& log, const std::string& line) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i] == line) return i;
  return log.size();
}

// The numbers (count of them, at most 6) read by format from the first line
// starting with prefix; none when the line is missing or reads short.
std::vector<int> NumbersOf(const std::vector<std::string>& log, const std::string& prefix, const char* format,
                           int count) {
  for (const std::string& l : log) {
    if (l.rfind(prefix, 0) != 0) continue;
    int v[6] = {};
    if (count > 6 || std::sscanf(l.c_str(), format, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != count) return {};
    return std::vector<int>(v, v + count);
  }
  return {};
}

TEST(TempleRun, EachSpeciesPullsTheLeverReachesTheShrineAndLeavesFromThePage) {
  const char* const species[] = {"marine", "vorrak", "ozrak"};
  for (const char* s : species) {
    SCOPED_TRACE(s);
    kez_test::ScriptOptions options;
    options.species = s;
    options.shots = 1;
    options.screen = "640x480";
    const kez_test::ScriptedRun r = kez_test::PlayScript(kez_test::TempleRunScript(s), options);
    kez_test::ExpectCleanExit(r);
    EXPECT_EQ(kez_test::CountLinesStarting(r.log, "LEVEL: env="), 1);
    kez_test::ExpectLeftCompletedLevel(r);

    // The relic on the route is every species' to take.
    EXPECT_EQ(kez_test::CountLines(r.log, "PICKUP: taken kind 12 subtype 0"), 1);
    // The lever completes the first objective, the shrine's floor the second.
    const size_t lever = TempleRunIndexOf(r.log, "SCRIPT: lever"), doorB = TempleRunIndexOf(r.log, "SCRIPT: door_b");
    const size_t unlocked = TempleRunIndexOf(r.log, "CONSOLE: The shrine's door is unlocked");
    const size_t reached = TempleRunIndexOf(r.log, "CONSOLE: The shrine is reached");
    ASSERT_LT(lever, r.log.size());
    EXPECT_GT(unlocked, lever);
    EXPECT_LT(unlocked, doorB);
    EXPECT_GT(reached, doorB);
    EXPECT_LT(reached, r.log.size());

    // The first weapon goes through its primary firing state on the crate
    // and on out of it before the walk through door_b.
    const size_t fire = TempleRunIndexOf(r.log, "SCRIPT: fire");
    ASSERT_LT(fire, r.log.size());
    size_t firing = r.log.size(), past = r.log.size();
    for (size_t i = fire; i < doorB; ++i) {
      int weapon = -1, state = -1;
      if (std::sscanf(r.log[i].c_str(), "WEAPON: weapon %d state %d", &weapon, &state) != 2) continue;
      if (state == 1 && firing == r.log.size()) firing = i;
      if (state != 1 && firing < i && past == r.log.size()) past = i;
    }
    EXPECT_LT(firing, r.log.size());
    EXPECT_LT(past, doorB);

    // The marine's rounds are counted as shots and break the crate (a prop:
    // not a hit, which only creatures count), then hit the dormant Ozrak
    // behind it and kill it; the Vorrak's blade kills it too. The Ozrak,
    // which would not count one of its own, bites the civilian on the
    // gallery. The civilian sees an alien once; it takes no marine for an
    // enemy.
    const std::vector<int> stats = NumbersOf(r.log, "STATS: ", "STATS: shots %d hits %d time %d %d %d", 5);
    ASSERT_EQ(stats.size(), 5u);
    const kez_test::StatsCounts counts = kez_test::StatsCountsOf(r.log);
    ASSERT_TRUE(counts.found);
    if (std::string(s) == "marine") {
      EXPECT_GT(stats[0], 0);
      const size_t broken = TempleRunIndexOf(r.log, "PROP: kind 0 broken at 6300 0 -1000");
      EXPECT_GT(broken, fire);
      EXPECT_LT(broken, doorB);
      EXPECT_GT(stats[1], 0);
      EXPECT_EQ(counts.kills[StatKind_Ozrak], 1);
    }
    if (std::string(s) == "vorrak") EXPECT_EQ(counts.kills[StatKind_Ozrak], 1);
    if (std::string(s) == "ozrak") {
      EXPECT_EQ(counts.kills[StatKind_Ozrak], 0);
      EXPECT_GE(counts.bites[StatKind_Civilian], 1);
    }
    EXPECT_EQ(counts.spotted, std::string(s) == "marine" ? 0 : 1);
    // The run's time is the profile's best for the temple at difficulty 1.
    const std::vector<int> best = NumbersOf(
        r.log, "PROFILE: ", "PROFILE: best run difficulty %d level %d at byte %d time %d %d %d", 6);
    ASSERT_EQ(best.size(), 6u);
    EXPECT_EQ(std::vector<int>(best.begin(), best.begin() + 3), (std::vector<int>{1, 13, 14864}));
    EXPECT_GT(stats[2], 0);
    EXPECT_EQ(std::vector<int>(best.begin() + 3, best.end()), std::vector<int>(stats.begin() + 2, stats.end()));

    // Short of door_b until the walk, through it after.
    int before = 0, after = 0;
    for (size_t i = 0; i < r.log.size(); ++i) {
      kez_test::TracePoint p;
      if (std::sscanf(r.log[i].c_str(), "PLAYER: at %d %d %d", &p.x, &p.y, &p.z) != 3) continue;
      (i < doorB ? before : after) = std::max(i < doorB ? before : after, p.x);
    }
    EXPECT_LT(before, TempleRunDoorBX);
    EXPECT_GT(after, TempleRunDoorBX);

    kez_test::Picture page;
    ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &page));
    int green = 0;
    double black = 0;
    kez_test::LookAtStatsPage(page, &green, &black);
    EXPECT_GT(green, 0);
    EXPECT_GT(black, 0.95);
  }
}

}  // namespace
