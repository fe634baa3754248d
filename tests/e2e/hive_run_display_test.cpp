// The kit's whole hive played by each species (KEZ_TEST_LEVEL=hive, a
// fixed random seed, 640x480, 33 ms frames, on a fresh copy of the kit)
// from the arena through the corridors and the lair into the vault and on
// to the sanctum, whose switch completes the level; the statistics page is
// left by a key. Every creature of the hive is in play, so a run meets
// whatever comes for it on the way; the player is immortal ("god" in
// startup.cfg: left at no health rather than killed) so that each run gets
// to its page whatever the fights do. Should a run stop short, the level
// is quit through the menu, and the checks say what was missed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kez/stats.h"
#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_run {

// The marine: a turn left toward the arena's Ozrak as it comes back from
// the gallery, the rifle a little down onto its head and held until it
// dies; a turn to the door and the run down the corridors along their +z
// wall, past the squad and the guards, into the lair; a turn to the vault
// door's lever and the operate key; along the lair's wall to the doorway
// and into the vault, where the clutcher holds his face for its five
// seconds; around the generator in its middle toward the sanctum's passage
// and in.
const char* const MarineScript =
    "load press Return\n"
    "12 mouse -600 0\n"
    "13 mouse 0 150\n"
    "34 down MouseLeft\n"
    "58 up MouseLeft\n"
    "60 mouse 0 -150\n"
    "61 mouse 1200 0\n"
    "62 down Up\n"
    "82 mouse -50 0\n"
    "300 up Up\n"
    "302 mouse 340 0\n"
    "304 down Up\n"
    "322 log lair\n"
    "322 shot\n"
    "347 up Up\n"
    "348 mouse 309 0\n"
    "350 press Space\n"
    "380 mouse 600 0\n"
    "382 down Up\n"
    "389 up Up\n"
    "396 mouse -600 0\n"
    "398 down Up\n"
    "562 up Up\n"
    "564 mouse -150 0\n"
    "566 down Up\n"
    "577 mouse 367 0\n"
    "583 up Up\n"
    "610 log page\n"
    "611 shot\n"
    "615 press X\n"
    "670 press Escape\n"
    "672 press Up\n"
    "674 press Return\n"
    "676 press Down\n"
    "678 press Return\n";

// The Ozrak: the turn to the door and the run down the corridors, where
// the hive's Ozraks cut down the humans ahead of it; a swipe with the view
// tipped onto the head of the pathfinder, alive, before the lair, and one
// onto a dead civilian's; into the lair, to the vault door's lever, along
// the wall to the doorway and into the vault; past the generator in its
// middle on its -x side, clear of the Vorrak standing beyond it, and along
// the far wall into the sanctum's passage.
const char* const OzrakScript =
    "load press Return\n"
    "12 mouse 525 0\n"
    "28 down Up\n"
    "140 down MouseLeft\n"
    "208 up MouseLeft\n"
    "210 mouse -12 150\n"
    "214 down MouseLeft\n"
    "230 up MouseLeft\n"
    "250 mouse 404 810\n"
    "252 down MouseLeft\n"
    "275 up MouseLeft\n"
    "276 mouse -392 -960\n"
    "290 log lair\n"
    "290 shot\n"
    "292 mouse 245 0\n"
    "311 up Up\n"
    "318 mouse 280 0\n"
    "320 press Space\n"
    "340 mouse 526 0\n"
    "342 down Up\n"
    "348 up Up\n"
    "350 mouse -526 0\n"
    "352 down Up\n"
    "368 mouse 526 0\n"
    "373 mouse -526 0\n"
    "378 mouse -400 0\n"
    "400 up Up\n"
    "420 log page\n"
    "421 shot\n"
    "425 press X\n"
    "480 press Escape\n"
    "482 press Up\n"
    "484 press Return\n"
    "486 press Down\n"
    "488 press Return\n";

// The Vorrak: the turn to the door and in; a turn onto the squad's
// rifleman, the blade's strikes on whoever steps up, then the secondary
// held into the held pose and let go, whose jab kills the rifleman; the
// view down onto his head and the secondary again, whose jab takes it.
// Along the corridors' +z wall to the firing range, where the ion cannon's
// charged bolts clear the way; across the lair to the vault door's lever
// and the operate key; back to the doorway and into the vault, past the
// generator on its +x side to the sanctum's passage and in.
const char* const VorrakScript =
    "load press Return\n"
    "12 mouse 525 0\n"
    "28 down Up\n"
    "56 up Up\n"
    "57 mouse 215 0\n"
    "60 down MouseLeft\n"
    "200 up MouseLeft\n"
    "202 mouse 0 500\n"
    "205 down MouseRight\n"
    "245 up MouseRight\n"
    "256 mouse -255 185\n"
    "260 down MouseRight\n"
    "300 up MouseRight\n"
    "312 mouse 0 -690\n"
    "313 mouse -300 0\n"
    "314 down Up\n"
    "316 mouse 330 0\n"
    "470 press 3\n"
    "505 down MouseLeft\n"
    "535 up MouseLeft\n"
    "565 down MouseLeft\n"
    "595 up MouseLeft\n"
    "630 mouse 277 0\n"
    "632 log lair\n"
    "632 shot\n"
    "653 up Up\n"
    "655 mouse 258 0\n"
    "657 press Space\n"
    "659 mouse 525 0\n"
    "661 down Up\n"
    "665 up Up\n"
    "667 mouse -525 0\n"
    "693 down Up\n"
    "706 mouse -150 0\n"
    "709 mouse 150 0\n"
    "712 mouse 290 0\n"
    "714 mouse -290 0\n"
    "740 mouse 200 0\n"
    "742 mouse -200 0\n"
    "760 up Up\n"
    "770 log page\n"
    "771 shot\n"
    "775 press X\n"
    "830 press Escape\n"
    "832 press Up\n"
    "834 press Return\n"
    "836 press Down\n"
    "838 press Return\n";

struct HiveRun {
  kez_test::ScriptedRun run;
  std::string dxLog;  // the game's dx_error.log
};

// The script played on a fresh copy of the kit by species, immortal.
HiveRun PlayHive(const std::string& species, const char* script) {
  HiveRun r;
  kez_test::TempDir data;
  const std::string error = kez_test::PutKitInto(data.path());
  if (!error.empty()) {
    ADD_FAILURE() << error;
    return r;
  }
  kez_test::WriteFile(data / "startup.cfg", "god\n");
  kez_test::ScriptOptions options;
  options.species = species;
  options.shots = 2;
  options.screen = kez_test::SmallScreen;
  options.dataDir = data.path();
  options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=1234"};
  r.run = kez_test::PlayScript(script, options);
  r.dxLog = kez_test::ReadFile(data / "dx_error.log");
  return r;
}

// What every run shows: a clean exit from the completed level's page,
// with a green title (completed, the player alive); one level load; no
// NPC that lost its way between modules or left its module; and, in the
// first picture, taken in the lair, the dark models of its creatures.
void ExpectWholeRun(const HiveRun& r) {
  kez_test::ExpectCleanExit(r.run);
  EXPECT_EQ(kez_test::CountLinesStarting(r.run.log, "LEVEL: env="), 1);
  kez_test::ExpectLeftCompletedLevel(r.run);
  EXPECT_EQ(r.dxLog.find("busted adjacency"), std::string::npos);
  EXPECT_EQ(r.dxLog.find("containment failure"), std::string::npos);
  ASSERT_EQ(r.run.shots.size(), 2u);
  kez_test::Picture lair, page;
  ASSERT_TRUE(kez_test::ReadBmp(r.run.shots[0], &lair));
  EXPECT_GT(kez_test::DarkCreatureShare(lair, 0, lair.width, 0, lair.height), 0.005);
  ASSERT_TRUE(kez_test::ReadBmp(r.run.shots[1], &page));
  int green = 0;
  double black = 0;
  kez_test::LookAtStatsPage(page, &green, &black);
  EXPECT_GT(green, 0);
  EXPECT_GT(black, 0.95);
}

// The queen behind the vault's window woke as the window came into view
// and changed her manoeuvre at least once: two manoeuvres named at least.
void ExpectQueenManoeuvred(const HiveRun& r) {
  const std::vector<int> manoeuvres = kez_test::QueenManoeuvresOf(r.run.log);
  EXPECT_GE(std::set<int>(manoeuvres.begin(), manoeuvres.end()).size(), 2u) << "the queen's manoeuvres";
}

// Who engages the player, by kind of NPC, from the "NPC:" lines: the kinds
// any of whose NPCs turned on him ("targets player"), those that took any
// target, and every state each kind was seen in.
struct Engagements {
  std::set<std::string> onPlayer;
  std::set<std::string> tookTarget;
  std::map<std::string, std::set<int>> states;
  // Some NPC of kind reached one of the states.
  bool Reached(const std::string& kind, std::initializer_list<int> any) const {
    const auto it = states.find(kind);
    if (it == states.end()) return false;
    for (int s : any)
      if (it->second.count(s)) return true;
    return false;
  }
  // ... and one of them turned on the player.
  bool Engaged(const std::string& kind, std::initializer_list<int> any) const {
    return onPlayer.count(kind) && Reached(kind, any);
  }
};

Engagements EngagementsOf(const std::vector<std::string>& log) {
  Engagements e;
  for (const std::string& l : log) {
    char kind[32], name[64], what[32];
    int state = 0;
    if (std::sscanf(l.c_str(), "NPC: %31s %63s state %d", kind, name, &state) == 3) e.states[kind].insert(state);
    else if (std::sscanf(l.c_str(), "NPC: %31s %63s targets %31s", kind, name, what) == 3 &&
             std::string(what) != "none") {
      e.tookTarget.insert(kind);
      if (std::string(what) == "player") e.onPlayer.insert(kind);
    }
  }
  return e;
}

TEST(HiveRun, TheMarineHeadShotsAnOzrakAndReachesTheSanctumUnspotted) {
  const HiveRun r = PlayHive("marine", MarineScript);
  ExpectWholeRun(r);
  ExpectQueenManoeuvred(r);

  // Who comes for him: Ozraks close in and attack, the clutcher holds
  // his face, the Vorrak engages and fires; the Mekrax powers up and turns
  // on the creatures before it (it takes the last one in sight, and the
  // hive's own always stand in its sight while he passes); the humans, all
  // of his side, never turn on him.
  const Engagements e = EngagementsOf(r.run.log);
  EXPECT_TRUE(e.Engaged("ozrak", {1, 5}));
  EXPECT_TRUE(e.Engaged("clutcher", {1}));
  EXPECT_TRUE(e.Engaged("vorrak", {7, 8}));
  EXPECT_TRUE(e.Reached("mekrax", {5}));
  EXPECT_TRUE(e.tookTarget.count("mekrax"));
  EXPECT_FALSE(e.onPlayer.count("marine"));
  EXPECT_FALSE(e.onPlayer.count("civilian"));

  // His page: the arena's Ozrak killed by a round in its head, rounds
  // that hit, and never spotted (only a marine's foes are).
  const kez_test::StatsCounts counts = kez_test::StatsCountsOf(r.run.log);
  ASSERT_TRUE(counts.found);
  EXPECT_GE(counts.kills[StatKind_Ozrak], 1);
  EXPECT_GE(counts.headshots[StatKind_Ozrak], 1);
  EXPECT_EQ(counts.spotted, 0);
  int hits = -1;
  for (const std::string& l : r.run.log) {
    int shots = 0;
    if (std::sscanf(l.c_str(), "STATS: shots %d hits %d", &shots, &hits) == 2) break;
  }
  EXPECT_GT(hits, 0);
}

TEST(HiveRun, TheOzrakBitesTheLivingAndTheDeadAndReachesTheSanctumSpotted) {
  const HiveRun r = PlayHive("ozrak", OzrakScript);
  ExpectWholeRun(r);
  ExpectQueenManoeuvred(r);

  // Who comes for it: the humans and the Vorraks turn on it; the Mekrax
  // powers up and fights the creatures before it; no Ozrak turns on it,
  // and the clutcher waits (it never winds up, leaps or holds on).
  const Engagements e = EngagementsOf(r.run.log);
  EXPECT_TRUE(e.onPlayer.count("marine"));
  EXPECT_TRUE(e.onPlayer.count("vorrak"));
  EXPECT_TRUE(e.Reached("mekrax", {5}));
  EXPECT_TRUE(e.tookTarget.count("mekrax"));
  EXPECT_FALSE(e.onPlayer.count("ozrak"));
  EXPECT_FALSE(e.Reached("clutcher", {1, 6, 7}));

  // Its page: the pathfinder (a marine) bitten alive, a dead body bitten,
  // spotted by the humans, and no Ozrak counted a kill of its own.
  const kez_test::StatsCounts counts = kez_test::StatsCountsOf(r.run.log);
  ASSERT_TRUE(counts.found);
  EXPECT_GE(counts.bites[StatKind_Marine], 1);
  int corpseBites = 0;
  for (int n : counts.corpsebites) corpseBites += n;
  EXPECT_GE(corpseBites, 1);
  EXPECT_GE(counts.spotted, 1);
  EXPECT_EQ(counts.kills[StatKind_Ozrak], 0);
}

TEST(HiveRun, TheVorrakTakesAMarinesHeadAndReachesTheSanctumSpotted) {
  const HiveRun r = PlayHive("vorrak", VorrakScript);
  ExpectWholeRun(r);
  ExpectQueenManoeuvred(r);

  // Who comes for it: the humans fire on it, the Ozraks close in and
  // attack, the clutcher winds up and leaps, the Mekrax powers up and turns
  // on the creatures before it; no Vorrak, of its own kind, does.
  const Engagements e = EngagementsOf(r.run.log);
  EXPECT_TRUE(e.Engaged("marine", {5}));
  EXPECT_TRUE(e.Engaged("ozrak", {1, 5}));
  EXPECT_TRUE(e.Engaged("clutcher", {6, 7}));
  EXPECT_TRUE(e.Reached("mekrax", {5}));
  EXPECT_TRUE(e.tookTarget.count("mekrax"));
  EXPECT_FALSE(e.onPlayer.count("vorrak"));

  // Its page: a marine killed and his head taken, spotted by the humans,
  // and no Vorrak's death counted (one of its own), whatever Vorraks died.
  const kez_test::StatsCounts counts = kez_test::StatsCountsOf(r.run.log);
  ASSERT_TRUE(counts.found);
  EXPECT_GE(counts.kills[StatKind_Marine], 1);
  EXPECT_GE(counts.heads[StatKind_Marine], 1);
  EXPECT_GE(counts.spotted, 1);
  EXPECT_EQ(counts.kills[StatKind_Vorrak], 0);
}

}  // namespace hive_run
