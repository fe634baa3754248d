// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480): the marine stands at the start with the rifle tipped down
// while the arena's Ozrak comes and claws him, then fires until it dies.
// Then he leaves through the in-game menu's Quit (the level's objective is
// the sanctum's, at the route's end). Should things go otherwise the run
// still ends: dead, a key restarts the level once the dead view has run
// its 4 s (frames go on counting), and the restarted level is quit through
// the menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

const char* const HiveKillScript =
    "load press Return\n"
    "12 mouse 0 400\n"
    "50 shot\n"
    "60 log fire\n"
    "60 down MouseLeft\n"
    "100 up MouseLeft\n"
    "160 press X\n"
    "200 press Escape\n"
    "202 press Up\n"
    "204 press Return\n"
    "206 press Down\n"
    "208 press Return\n"
    "330 press X\n"
    "340 press Escape\n"
    "342 press Up\n"
    "344 press Return\n"
    "346 press Down\n"
    "348 press Return\n";

size_t IndexOf(const std::vector<std::string>& log, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i] == line) return i;
  return log.size();
}

// The kit's Ozrak is dark and its blue goes unlit under the arena's light:
// the share of such pixels in the box x0..x1, y0..y1 (from the bottom).
double CreatureShare(const kez_test::Picture& p, int x0, int x1, int y0, int y1) {
  size_t hits = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const uint8_t* bgr = p.At(x, y);
      hits += bgr[0] <= 2 && bgr[1] > 4 && bgr[1] < 40 && bgr[2] > 4 && bgr[2] < 40;
    }
  return n ? double(hits) / double(n) : 0;
}

TEST(HiveKill, TheMarineShootsTheArenaOzrakThatClawsHimAndKillsIt) {
  // The Ozrak family and the creatures among them, without the humans and
  // the Vorraks, whose shots would decide the fight instead of the rifle.
  kez_test::TempDir data;
  std::string error;
  ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"ozraks", "mekrax", "generators", "clutchers"}, &error)) << error;
  kez_test::ScriptOptions options;
  options.shots = 1;
  options.screen = "640x480";
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  const kez_test::ScriptedRun r = kez_test::PlayScript(HiveKillScript, options);
  kez_test::ExpectCleanExit(r);

  // It comes for him and strikes before the rifle fires, and dies after.
  const size_t fire = IndexOf(r.log, "SCRIPT: fire");
  ASSERT_LT(fire, r.log.size());
  const size_t approaching = IndexOf(r.log, "NPC: ozrak arena_ozrak state 1");
  const size_t attacking = IndexOf(r.log, "NPC: ozrak arena_ozrak state 5", approaching);
  const size_t dies = IndexOf(r.log, "NPC: ozrak arena_ozrak dies");
  EXPECT_LT(approaching, attacking);
  EXPECT_LT(attacking, fire);
  EXPECT_GT(dies, fire);
  EXPECT_LT(dies, r.log.size());

  // Its claws take health off the marine before he fires; he lives on.
  std::vector<int> health;
  for (size_t i = 0; i < fire; ++i) {
    int x, y, z, ground, crouched, h;
    if (std::sscanf(r.log[i].c_str(), "PLAYER: at %d %d %d ground %d crouched %d health %d", &x, &y, &z, &ground,
                    &crouched, &h) == 6)
      health.push_back(h);
  }
  ASSERT_FALSE(health.empty());
  EXPECT_EQ(health.front(), 100 * 65536);
  EXPECT_LT(health.back(), health.front());
  EXPECT_GT(health.back(), 0);

  // Before the rifle fires the Ozrak fills the middle of the view, where
  // the sights are, and none of its sides.
  kez_test::Picture before;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &before));
  const int w = before.width, h = before.height;
  EXPECT_GT(CreatureShare(before, w * 7 / 16, w * 9 / 16, h * 2 / 5, h * 2 / 3), 0.25);
  EXPECT_LT(CreatureShare(before, 0, w / 4, h / 2, h), 0.02);
  EXPECT_LT(CreatureShare(before, w * 3 / 4, w, h / 2, h), 0.02);
}

}  // namespace
