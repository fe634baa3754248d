// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480), with the vault's ion-cannon Vorrak alone: wandering far
// it has the lever-operated vault door opened from within, and once the
// marine runs into the lair it comes out cloaked, engages and lays its
// sight's three red dots on him; when he walks on toward the vault door it
// drops the cloak and one bolt kills him. Should things go otherwise the
// run still ends: a key restarts the level once the dead view has run its
// 4 s (frames go on counting), and the level is quit through the menu,
// whether the restarted one or the first. A second run shows the marine's
// fire bringing it to arm its device, and the blast.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_vault {

using kez_test::FrameOfLine;

// Down the corridors into the lair (as the lair's own run goes), a turn of
// about 66 degrees toward the vault doorway, a wait while the Vorrak comes
// out and aims, then a few steps on toward it.
const char* const VaultScript =
    "load press Return\n"
    "9 down Right\n"
    "26 up Right\n"
    "28 down Up\n"
    "110 up Up\n"
    "118 mouse 449 0\n"
    "150 log sight\n"
    "150 shot\n"
    "160 log walk\n"
    "160 down Up\n"
    "170 up Up\n"
    "330 press X\n"
    "360 press Escape\n"
    "362 press Up\n"
    "364 press Return\n"
    "366 press Down\n"
    "368 press Return\n";

// Pixels of the sight's pure red in the lower middle of the view, where
// its dots fall on the floor at the marine's feet.
int SightPixels(const kez_test::Picture& p) {
  int n = 0;
  for (int y = 0; y < p.height / 6; ++y)
    for (int x = p.width / 3; x < p.width * 2 / 3; ++x) {
      const uint8_t* bgr = p.At(x, y);
      n += bgr[2] >= 150 && bgr[1] < 60 && bgr[0] < 60;
    }
  return n;
}

// The script played on a kit whose hive holds the vault's Vorrak alone,
// with startupCfg as the game's startup commands when given.
kez_test::ScriptedRun PlayVault(const char* script, int shots, const char* startupCfg = nullptr) {
  kez_test::TempDir data;
  std::string error;
  if (!kez_test::CopyKitWithHive(data.path(), {"vaultvorrak"}, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  if (startupCfg) kez_test::WriteFile(data / "startup.cfg", startupCfg);
  kez_test::ScriptOptions options;
  options.shots = shots;
  options.screen = kez_test::SmallScreen;
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  return kez_test::PlayScript(script, options);
}

TEST(HiveVault, TheVaultsCloakedIonCannonVorrakComesOutSightsTheMarineAndItsBoltKillsHim) {
  const kez_test::ScriptedRun r = PlayVault(VaultScript, 1);
  kez_test::ExpectCleanExit(r);

  // It stirs once the marine is in the lair, engages and then attacks
  // while he waits; all before he walks on.
  const std::string self = "NPC: vorrak vault_vorrak ";
  const int lair = FrameOfLine(r.log, "AI: player in AI module 9 ");
  const int engaging = FrameOfLine(r.log, self + "state 7"), attacking = FrameOfLine(r.log, self + "state 8");
  const int sight = FrameOfLine(r.log, "SCRIPT: sight"), walk = FrameOfLine(r.log, "SCRIPT: walk");
  ASSERT_GT(lair, 0);
  EXPECT_GE(engaging, lair);
  EXPECT_LT(engaging, attacking);
  EXPECT_LT(attacking, sight);

  // Untouched until he walks on; then one bolt (far more than his health
  // and armour) takes all his health in one frame.
  const std::vector<int> health = kez_test::HealthByFrame(r.log);
  int dead = -1;
  for (int f = 0; f < int(health.size()) && dead < 0; ++f)
    if (health[f] <= 0) dead = f;
  ASSERT_GT(dead, walk);
  for (int f = 0; f < dead; ++f) ASSERT_EQ(health[f], 100 * 65536) << f;
  // The dead view, then the restart by the key.
  EXPECT_GT(FrameOfLine(r.log, "RESTART: RestartLevel() begin"), dead);

  // While it aims, its sight's dots show red at his feet.
  ASSERT_EQ(r.shots.size(), 1u);
  kez_test::Picture view;
  ASSERT_TRUE(kez_test::ReadBmp(r.shots[0], &view));
  EXPECT_GT(SightPixels(view), 0);
}

// The same way in, then close up to it while it aims, a turn onto it and
// the rifle held down: on its chest, on its pelvis, above, on its chest
// again, so that no one of its sections (every one vital) gives way before
// its health is below an eighth and it arms its device. He lets go of the
// trigger, types "god" into the console and stays where he is, the console
// left open: the game reads none of a dead player's keys, its own key
// among them, so one shut after "god" stays open whenever a bolt comes
// first, and takes the menu's keys. It is shut after the restart. Where it
// stops to aim depends on its way round the lair's waypoints, which NPCs
// share out among routes of equal cost by their place in the strategy-block
// pool: any block the hive gains before it (an area switch, an objective)
// can send it round the other side, and the turn at 166 then misses it.
const char* const BlastScript =
    "load press Return\n"
    "9 down Right\n"
    "26 up Right\n"
    "28 down Up\n"
    "110 up Up\n"
    "118 mouse 449 0\n"
    "140 down Up\n"
    "156 up Up\n"
    "160 mouse -53 0\n"
    "166 mouse -199 470\n"
    "167 down MouseLeft\n"
    "216 mouse 0 190\n"
    "246 mouse 0 -500\n"
    "276 mouse 0 310\n"
    "329 up MouseLeft\n"
    "335 press Backquote\n"
    "337 type god\n"
    "338 press Return\n"
    "585 press X\n"
    "590 press Backquote\n"
    "595 press Escape\n"
    "597 press Up\n"
    "599 press Return\n"
    "601 press Down\n"
    "603 press Return\n";

TEST(HiveVault, TheMarinesFireMakesTheVorrakArmItsDeviceAndItsBlastKillsHimThreeSecondsOn) {
  // Immortal until he types "god" again (a bolt would kill him long before
  // the device is armed), and the rifle's magazines full.
  const kez_test::ScriptedRun r = PlayVault(BlastScript, 0, "god\ngiveallweapons\n");
  kez_test::ExpectCleanExit(r);

  const std::string self = "NPC: vorrak vault_vorrak ";
  const int attacking = FrameOfLine(r.log, self + "state 8");
  const int armed = FrameOfLine(r.log, self + "state 12");
  const int mortal = FrameOfLine(r.log, "CONSOLE: IMMORTALITY DISABLED");
  const int dead = FrameOfLine(r.log, "PLAYER: dies");
  ASSERT_GT(attacking, 0);
  ASSERT_GT(armed, attacking);
  ASSERT_GT(mortal, armed);
  ASSERT_GT(dead, mortal);

  // Its bolts lower his health while it attacks, the first not to nothing;
  // immortal, he is left at 0 rather than killed.
  const std::vector<int> health = kez_test::HealthByFrame(r.log);
  ASSERT_GT(int(health.size()), dead);
  int hurt = -1;
  for (int f = 0; f < int(health.size()) && hurt < 0; ++f)
    if (health[f] < 100 * 65536) hurt = f;
  ASSERT_GT(hurt, attacking);
  EXPECT_LT(hurt, mortal);
  EXPECT_GT(health[hurt], 0);
  EXPECT_EQ(health[mortal], 0);

  // The device goes off 3 s after its arming, which takes up to 1.5 s:
  // the blast kills him and the Vorrak alike, and nothing before it did.
  EXPECT_GE(dead - armed, 91);
  EXPECT_LE(dead - armed, 91 + 50 + 5);
  EXPECT_EQ(FrameOfLine(r.log, self + "dies"), dead);
  EXPECT_EQ(kez_test::CountLines(r.log, "PLAYER: dies"), 1);
  // The dead view, then the restart by the key.
  EXPECT_GT(FrameOfLine(r.log, "RESTART: RestartLevel() begin"), dead);
}

}  // namespace hive_vault
