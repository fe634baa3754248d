// The front end in the running game: a profile chosen, a species and its
// first episode started from the menus, the in-game menu's quit and the
// main menu's; and a completed level recorded in the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

// No intro movies, so that the intro lasts the same number of frames every
// run; written before each run, as the game rewrites the file at its end.
void WithoutIntroMovies(const std::string& kit) {
  kez_test::WriteFile(kit + "/config.cfg", "#INTROMOVIES 0\n#MENUVIDEO 0\n");
}

// The kit with one profile, "Tester", kept between the runs on it.
std::string KitWithTester(const kez_test::TempDir& data) {
  if (!kez_test::PutKitInto(data.path()).empty()) return "";
  if (kez_test::RunProcess(KEZ_KEZDATA_EXE, {"profile", data.path(), "Tester"}).exitStatus != 0) return "";
  return data.path();
}

// The first entry's intro: its still picture runs 3 s (91 frames of 33 ms)
// whatever is pressed; a key then ends the rest.
constexpr int IntroEnds = 100;

std::string AtFirstEntry(int frame, const std::string& step) {
  return "m" + std::to_string(IntroEnds + frame) + "@1 " + step + "\n";
}

// Menu frames of the first entry: the intro ended, the profile, the species
// page, a species' row (row 0 the Ozrak, 1 the marine, 2 the Vorrak),
// episode 0, the middle difficulty; then Return now and then until the
// loading screen has gone.
std::string StartFromMenus(int speciesRow) {
  std::string s = "m" + std::to_string(IntroEnds) + "@1 press Return\n";
  s += AtFirstEntry(10, "press Return") + AtFirstEntry(14, "press Return");
  for (int i = 0; i < speciesRow; ++i) s += AtFirstEntry(16 + 2 * i, "press Down");
  s += AtFirstEntry(22, "press Return") + AtFirstEntry(26, "press Return") + AtFirstEntry(30, "press Return");
  for (int f : {40, 60, 80, 120, 200, 400}) s += AtFirstEntry(f, "press Return");
  return s;
}

std::vector<std::string> Starting(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

TEST(Menus, EachSpeciesStartsFromTheMenusAndQuitsThroughThem) {
  kez_test::TempDir data;
  const std::string kit = KitWithTester(data);
  ASSERT_FALSE(kit.empty());
  const struct {
    int row, species;
  } runs[] = {{0, 2}, {1, 0}, {2, 1}};
  for (const auto& r : runs) {
    kez_test::ScriptOptions options;
    options.menus = true;
    options.dataDir = kit;
    options.shots = 0;
    options.screen = kez_test::SmallScreen;
    options.tracePlayer = false;
    const std::string script = StartFromMenus(r.row) +
                               "30 press Escape\n32 press Up\n34 press Return\n36 press Down\n38 press Return\n"
                               "m10@2 press Up\nm12@2 press Return\n";
    WithoutIntroMovies(kit);
    const kez_test::ScriptedRun run = kez_test::PlayScript(script, options);
    kez_test::ExpectCleanExit(run);
    EXPECT_EQ(kez_test::CountLines(run.log, "BOOT: Kez_MainMenus returned"), 2);
    for (const char* step : {"SelectMenuDisplayMode", "InitialiseMenuGfx", "InitMainMenusBackdrop",
                             "LoadAllKezMenuGfx", "PlayIntroSequence", "while loop"})
      EXPECT_EQ(kez_test::CountLines(run.log, std::string("MENU: before ") + step), 2) << step;
    EXPECT_EQ(Starting(run.log, "Kez_MainMenus: returning"),
              (std::vector<std::string>{"Kez_MainMenus: returning 1", "Kez_MainMenus: returning 0"}));
    EXPECT_EQ(Starting(run.log, "LEVEL: "),
              std::vector<std::string>{"LEVEL: env=0 species=" + std::to_string(r.species) + " network=0"});
    EXPECT_EQ(kez_test::CountLines(run.log, "MENU: in-game (pause) menu opened"), 1);
    EXPECT_EQ(Starting(run.log, "EXIT: "),
              (std::vector<std::string>{"EXIT: menu QUITGAME selected in-game - leaving the level",
                                        "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=0)",
                                        "EXIT: returning from main"}));
  }
}

TEST(Menus, TheOzrakTempleCompletedFromTheMenusIsRecordedInTheProfile) {
  kez_test::TempDir data;
  const std::string kit = KitWithTester(data);
  ASSERT_FALSE(kit.empty());
  std::string script = StartFromMenus(0);
  for (const std::string& step : kez_test::SplitLines(kez_test::TempleRunScript("ozrak")))
    if (step.rfind("load", 0) != 0) script += step + "\n";
  // Back on the Ozrak's episode page: Escape to the species page, to the
  // main menu, and Quit.
  script += "m10@2 press Escape\nm14@2 press Escape\nm18@2 press Up\nm20@2 press Return\n";
  kez_test::ScriptOptions options;
  options.menus = true;
  options.dataDir = kit;
  options.shots = 0;
  options.screen = kez_test::SmallScreen;
  options.species = "ozrak";
  WithoutIntroMovies(kit);
  const kez_test::ScriptedRun run = kez_test::PlayScript(script, options);
  kez_test::ExpectCleanExit(run);
  EXPECT_EQ(kez_test::CountLines(run.log, "EXIT: level loop ended (MainLoopRunning=0 LevelCompleted=1)"), 1);
  EXPECT_EQ(Starting(run.log, "Kez_MainMenus: returning"),
            (std::vector<std::string>{"Kez_MainMenus: returning 1", "Kez_MainMenus: returning 0"}));
  const std::string profile = kez_test::ReadFile(kit + "/user_profiles/Tester.prf");
  ASSERT_EQ(profile.size(), 44632u);
  EXPECT_EQ(profile[76], 2);  // the Ozrak's episode 0, completed at difficulty 1
}

}  // namespace
