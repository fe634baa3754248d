// The kit's hive in the running game (KEZ_TEST_LEVEL=hive, a fixed random
// seed, 640x480) holding only its squad: an Ozrak player, then a Vorrak
// player, runs through the door into the first corridor among the squad and
// strikes about. The squad sees the alien (status 2), its members come
// firing, one is hurt or killed (status 3), the player is hit and a human
// dies. Should things go otherwise the run still ends: alive, through the
// in-game menu's Quit; dead, a key restarts the level once the dead view
// has run its 4 s, and the restarted level is quit through the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace hive_squad_display_test {

// A quarter turn to the right faces the door; then into the first
// corridor, stopping among the squad, and claws or blades swung until the
// run ends.
const char* const SquadScript =
    "load press Return\n"
    "10 mouse 495 0\n"
    "12 down Up\n"
    "50 up Up\n"
    "50 down MouseLeft\n"
    "130 up MouseLeft\n"
    "140 log end\n"
    "150 press Escape\n"
    "152 press Up\n"
    "154 press Return\n"
    "156 press Down\n"
    "158 press Return\n"
    "290 press X\n"
    "300 press Escape\n"
    "302 press Up\n"
    "304 press Return\n"
    "306 press Down\n"
    "308 press Return\n";

size_t FirstStarting(const std::vector<std::string>& log, const std::string& prefix) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) return i;
  return log.size();
}

TEST(HiveSquad, AnAlienPlayerRaisesTheSquadsAlertIsShotAndAHumanDies) {
  for (const char* species : {"ozrak", "vorrak"}) {
    SCOPED_TRACE(species);
    kez_test::TempDir data;
    std::string error;
    ASSERT_TRUE(kez_test::CopyKitWithHive(data.path(), {"squad"}, &error)) << error;
    kez_test::ScriptOptions options;
    options.species = species;
    options.shots = 0;
    options.screen = kez_test::SmallScreen;
    options.dataDir = data.path();
    options.env = {"KEZ_TEST_LEVEL=hive", "KEZ_RANDOM_SEED=89"};
    const kez_test::ScriptedRun r = kez_test::PlayScript(SquadScript, options);
    kez_test::ExpectCleanExit(r);

    // Seen, then hurt: the status only rises.
    const size_t seen = FirstStarting(r.log, "AI: squad status 2 ");
    const size_t hurt = FirstStarting(r.log, "AI: squad status 3 ");
    EXPECT_LT(seen, hurt);
    EXPECT_LT(hurt, r.log.size());
    EXPECT_EQ(FirstStarting(r.log, "AI: squad status 1 "), r.log.size());
    EXPECT_GE(kez_test::CountLinesStarting(r.log, "AI: squad status 2 "), 1);
    for (size_t i = hurt; i < r.log.size(); ++i)
      EXPECT_NE(r.log[i].rfind("AI: squad status 2 ", 0), 0u) << "the status fell back at line " << i;

    // Its members come at the alien firing, and one of them dies.
    int firing = 0, deaths = 0;
    for (const std::string& l : r.log) {
      const bool marine = l.rfind("NPC: marine sq_", 0) == 0;
      firing += marine && l.size() > 8 && l.compare(l.size() - 8, 8, " state 5") == 0;
      deaths += marine && l.size() > 5 && l.compare(l.size() - 5, 5, " dies") == 0;
    }
    EXPECT_GE(firing, 1);
    EXPECT_GE(deaths, 1);

    // The player is hit.
    const std::vector<int> health = kez_test::HealthByFrame(r.log);
    ASSERT_GT(health.size(), 2u);
    int falls = 0;
    for (size_t f = 1; f < health.size(); ++f) falls += health[f] < health[f - 1];
    EXPECT_GE(falls, 1);
  }
}

}  // namespace hive_squad_display_test
