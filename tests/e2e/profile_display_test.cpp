// The player's profile in the running game: the first run makes "Player"
// and, once the temple is completed as the Ozrak, records the episode and
// the run's time in it; a slower second run shows that time as the page's
// best; a profile written by the kit with the marine's operate key on E is
// the one the next run plays with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

// The run's time (seconds as 16.16, minutes, hours) as the page left, and
// the profile's best time for the temple at difficulty 1 at that moment.
struct Times {
  std::vector<int> run, best;
};

Times TimesOf(const std::vector<std::string>& log) {
  Times t;
  for (const std::string& l : log) {
    int v[6];
    if (std::sscanf(l.c_str(), "STATS: shots %d hits %d time %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
      t.run = {v[2], v[3], v[4]};
    if (std::sscanf(l.c_str(), "PROFILE: best run difficulty 1 level 13 at byte 14864 time %d %d %d", &v[0], &v[1],
                    &v[2]) == 3)
      t.best = {v[0], v[1], v[2]};
  }
  return t;
}

size_t IndexOf(const std::vector<std::string>& log, const std::string& line) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i] == line) return i;
  return log.size();
}

TEST(Profile, TheTempleRecordsItsCompletionAndBestTimeAndAKitProfileBindsTheKeys) {
  kez_test::TempDir kit;
  ASSERT_EQ(kez_test::PutKitInto(kit.path()), "");
  kez_test::ScriptOptions options;
  options.species = "ozrak";
  options.shots = 0;
  options.screen = "640x480";
  options.dataDir = kit.path();

  const kez_test::ScriptedRun first = kez_test::PlayScript(kez_test::TempleRunScript("ozrak"), options);
  kez_test::ExpectCleanExit(first);
  const Times firstTimes = TimesOf(first.log);
  ASSERT_EQ(firstTimes.run.size(), 3u);
  EXPECT_EQ(firstTimes.best, firstTimes.run);
  const std::string file = kez_test::ReadFile(kit / "user_profiles/Player.prf");
  ASSERT_EQ(file.size(), 44632u);
  EXPECT_EQ(file[76], 2);  // the Ozrak's first episode, completed at difficulty 1
  for (int w = 0; w < 3; ++w)
    EXPECT_EQ(int(kez_test::LittleEndian(file, 14864 + 4 * (43 + w), 4)), firstTimes.run[size_t(w)]) << w;

  // Five frames slower: the page's best is still the first run's.
  const kez_test::ScriptedRun second = kez_test::PlayScript(kez_test::TempleRunScript("ozrak", "Space", 5), options);
  kez_test::ExpectCleanExit(second);
  const Times secondTimes = TimesOf(second.log);
  ASSERT_EQ(secondTimes.run.size(), 3u);
  EXPECT_NE(secondTimes.run, firstTimes.run);
  EXPECT_EQ(secondTimes.best, firstTimes.run);

  // A profile of the kit's, newer than Player: the marine operates on E,
  // and Space, the default, works the lever no longer. The run leaves once
  // the lever has worked.
  const kez_test::ProcessResult keys =
      kez_test::RunProcess(KEZ_KEZDATA_EXE, {"profile", kit.path(), "Keys", "key.marine.primary.13=E"});
  ASSERT_EQ(keys.exitStatus, 0) << keys.err;
  options.species = "marine";
  std::string script;
  for (const std::string& step : kez_test::SplitLines(kez_test::TempleRunScript("marine", "E")))
    if (step.rfind("load", 0) == 0 || std::atoi(step.c_str()) < 130) script += step + "\n";
  script += "100 press Space\n101 log space\n140 press Escape\n142 press Up\n144 press Return\n146 press Down\n148 press Return\n";
  const kez_test::ScriptedRun third = kez_test::PlayScript(script, options);
  kez_test::ExpectCleanExit(third);
  const size_t space = IndexOf(third.log, "SCRIPT: space"), lever = IndexOf(third.log, "SCRIPT: lever");
  const size_t unlocked = IndexOf(third.log, "CONSOLE: The shrine's door is unlocked");
  ASSERT_LT(lever, third.log.size());
  EXPECT_LT(space, lever);
  EXPECT_GT(unlocked, lever);
  EXPECT_LT(unlocked, third.log.size());
}

}  // namespace
