/*
 * Draws the level statistics page into memory and checks its texts, positions, colours and effect
 * on the user profile. The drawing hooks append to Page and Overlays, and FindRow puts table rows
 * together again from the coordinates. StatsPage points the game's globals at its own profile and
 * player, and a test then changes the counters and draws. Drawing is not a pure read: a completed
 * page may store bests and unlock a reward in the profile, so several tests compare the profile
 * before and after. Hooks and pointers must be put back afterwards because they outlive the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frontend/cheatmodes.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/stats.h"
#include "kez/weapons.h"
#include "kez/win95/levelnames.h"
#include "platform/mainloop.h"
#include "platform/window.h"

namespace {

struct Drawn {
  std::string text;
  int x, y;
  uint32_t colour;
  bool centred;
};
std::vector<Drawn> Page;
std::vector<Fixed> Overlays;
// A deque keeps its elements in place as it grows, so the c_str() pointers handed out by Text_Get
// stay valid until TearDown clears it. In a vector, growth would move short strings and leave
// those pointers dangling.
std::deque<std::string> TextStore;

constexpr uint32_t White = 0xffffffffu, Green = 0xff00ff00u, Red = 0xffff0000u;

// One row as drawn: label, this run, best, target.
struct Row {
  std::string label, run, best, target;
  uint32_t colour = 0, targetColour = 0;
  int y = -1;
};

// Finds the left-aligned label at x 64 first, then gathers the centred texts on the same y by
// column: 320 this run, 426 best, 532 target. A row that was not drawn comes back with y = -1,
// which the tests use to check for absence.
Row FindRow(const std::string& label) {
  Row row;
  for (const Drawn& d : Page)
    if (!d.centred && d.x == 64 && d.text == label) row.y = d.y, row.label = d.text, row.colour = d.colour;
  if (row.y < 0) return row;
  for (const Drawn& d : Page) {
    if (!d.centred || d.y != row.y) continue;
    if (d.x == 320) row.run = d.text;
    if (d.x == 426) row.best = d.text;
    if (d.x == 532) row.target = d.text, row.targetColour = d.colour;
  }
  return row;
}

bool Shows(const std::string& text) {
  for (const Drawn& d : Page)
    if (d.text == text) return true;
  return false;
}

class StatsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    LevelStatsDraw.TextLeft = [](const char* t, int x, int y, uint32_t c) { Page.push_back({t, x, y, c, false}); };
    LevelStatsDraw.TextCentred = [](const char* t, int x, int y, uint32_t c) { Page.push_back({t, x, y, c, true}); };
    LevelStatsDraw.Overlay = [](Fixed fade, uint32_t) { Overlays.push_back(fade); };
    // Text ids turn into readable strings, so id 1235 is drawn as "T1235" and tests can name rows
    // without the game's text.
    Flow.Text_Get = [](int id) { return TextStore.emplace_back("T" + std::to_string(id)).c_str(); };
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    profile = std::make_unique<KEZ_USER_PROFILE>();
    std::memset(profile.get(), 0, sizeof(KEZ_USER_PROFILE));
    std::strcpy(profile->Name, "Ann");
    // Has to follow the memset, which would otherwise wipe the default bests.
    LevelStats_SetDefaultBests(profile.get());
    CurrentUserProfile = profile.get();
    player = PlayerStatus{};
    // Zero is a valid weapon id, so a zeroed slot would hold weapon 0; -1 marks it empty.
    for (auto& slot : player.Slots) slot.WeaponId = -1;
    player.Status = PlayerStatus_Alive;
    PlayerStatusPtr = &player;
    LevelStats = LevelStatsRecord{};
    Kez.PlayerSpecies = 0;
    Kez.Difficulty = 1;
    Kez.PlayHours = 0, Kez.PlayMinutes = 3, Kez.PlaySeconds = 5 * ONE_FIXED;
    // With 22 the page records bests and shows targets; the cheat case below uses 3 and gets
    // dashes.
    ActiveCheatMode = 22;
    DebugMode = 0;
    PlayerDeadTimer = 0;
    Level(13);
    Page.clear();
    Overlays.clear();
  }
  void TearDown() override {
    LevelStats_ResetDrawing();
    Flow_ResetServices();
    // Tests edit the shared weapon templates, and without this their flags and names would leak
    // into the next test.
    WeaponTemplates_Reset();
    // The profile and player belong to the fixture and die with it, so the global pointers must
    // not keep pointing at them.
    CurrentUserProfile = nullptr;
    PlayerStatusPtr = nullptr;
    LevelStats = LevelStatsRecord{};
    TextStore.clear();
  }
  static void Level(int row) { std::strcpy(CurrentLevelName, LevelFileNames[row]); }
  void Draw(int completed) {
    Page.clear();
    LevelStats_DrawScreen(completed);
  }
  // The difficulty is read at the time of the call, so a test that changes it gets a different
  // table.
  int32_t* Best(int level) { return profile->BestRuns[Kez.Difficulty][level]; }
  // A marine weapon in slot 0 counted by both sums.
  void MarineGun(int shots, int hits) {
    WeaponTemplates[0].Flags |= WeaponFlag_StatsSumA | WeaponFlag_StatsSumB;
    WeaponTemplates[0].NameText = 1400;
    player.Slots[0].WeaponId = 0;
    LevelStats.Shots[0] = shots;
    LevelStats.Hits[0] = hits;
  }

  std::unique_ptr<KEZ_USER_PROFILE> profile;
  PlayerStatus player;
};

// Row spacing depends on the screen height: rows lie at 55, 70 and 85 on 480 lines, but at 55, 67
// and 79 on 399. The completed flag picks the title text and its colour.
TEST_F(StatsPage, LaysOutTitleColumnsAndRows) {
  struct Case {
    int height, completed;
    int step;
    uint32_t title;
    const char* titleText;
  };
  for (const Case& k : {Case{480, 1, 15, Green, "T1230"}, Case{399, 0, 12, Red, "T1231"}}) {
    ScreenGeometry.Height = k.height;
    Draw(k.completed);
    // The name, the title and three column headings come first; the size is asserted because the
    // entries are indexed directly below.
    ASSERT_GE(Page.size(), 5u);
    EXPECT_EQ(Page[0].text, "Ann");
    EXPECT_EQ(Page[0].x, 64);
    EXPECT_EQ(Page[0].y, 20);
    EXPECT_EQ(Page[1].text, k.titleText);
    EXPECT_EQ(Page[1].x, 320);
    EXPECT_EQ(Page[1].y, 20);
    EXPECT_EQ(Page[1].colour, k.title);
    const int columns[3] = {320, 426, 532};
    for (int i = 2; i < 5; ++i) {
      EXPECT_EQ(Page[i].text, "T" + std::to_string(1230 + i));
      EXPECT_EQ(Page[i].x, columns[i - 2]);
      EXPECT_EQ(Page[i].y, 40);
    }
    EXPECT_EQ(FindRow("T1235").y, 55);
    EXPECT_EQ(FindRow("T1241").y, 55 + k.step);
    EXPECT_EQ(FindRow("T1243").y, 55 + 2 * k.step);
  }
}

TEST_F(StatsPage, FormatsSpeedAndDamagePercents) {
  // The clock reads about 1.61 seconds, but the speed divides by whole seconds: 7500 / 1 is shown
  // as 7.5 m/s, where the exact time would give about 4.7.
  Kez.PlayMinutes = 0, Kez.PlaySeconds = ONE_FIXED + 40000;
  LevelStats.Distance = 7500;
  struct Case {
    Fixed lost;
    const char* shown;
  };
  // The percentage is padded to three digits and not capped at 100.
  for (const Case& k : {Case{50 * ONE_FIXED, "050%"}, Case{400 * ONE_FIXED, "400%"}, Case{0, "000%"}}) {
    LevelStats.HealthDamageTaken = k.lost;
    Draw(0);
    EXPECT_EQ(FindRow("T1241").run, "7.5 m/s");
    EXPECT_EQ(FindRow("T1243").run, k.shown);
  }
  Kez.PlaySeconds = 40000;  // under a whole second: no speed row
  Draw(0);
  EXPECT_EQ(FindRow("T1241").y, -1);
}

TEST_F(StatsPage, ARunEqualToTheBestIsStoredAndGreen) {
  int32_t* best = Best(13);
  // Words 43, 44 and 45 of a level's bests hold the seconds in fixed point, the minutes and the
  // hours. These match the fixture's 3 minutes 5 seconds exactly.
  best[43] = 5 * ONE_FIXED, best[44] = 3, best[45] = 0;
  Draw(1);
  Row time = FindRow("T1235");
  EXPECT_EQ(time.run, "0h 03m 05s");
  EXPECT_EQ(time.best, "0h 03m 05s");
  EXPECT_EQ(time.colour, Green);
  // One second slower: kept, white.
  Kez.PlaySeconds = 6 * ONE_FIXED;
  Draw(1);
  EXPECT_EQ(FindRow("T1235").best, "0h 03m 05s");
  EXPECT_EQ(FindRow("T1235").colour, White);
  EXPECT_EQ(best[43], 5 * ONE_FIXED);
}

TEST_F(StatsPage, ADeadPageRecordsAndUnlocksNothingButShowsBestsAndTargets) {
  Kez.PlayerSpecies = 1;
  // Twelve heads pass the target of 10, so an update made by mistake on the dead page would show
  // up in the profile.
  LevelStats.HeadsTaken[8] = 12;
  const KEZ_USER_PROFILE before = *profile;
  Draw(0);
  EXPECT_EQ(std::memcmp(&before, profile.get(), sizeof before), 0);
  Row heads = FindRow("T1260 T1238");
  EXPECT_EQ(heads.run, "12");
  EXPECT_EQ(heads.best, "0");
  EXPECT_EQ(heads.target, "10");
  // White although the target is met; the completed page in the reward test draws a met target in
  // red.
  EXPECT_EQ(heads.targetColour, White);
  EXPECT_EQ(FindRow("T1235").best, "12h 00m 00s");
  EXPECT_FALSE(Shows("T1251"));
}

TEST_F(StatsPage, CheatsDebugAndLevelsOutsideTheTablesShowDashesAndRecordNothing) {
  Kez.PlayerSpecies = 1;
  LevelStats.HeadsTaken[8] = 12;
  LevelStats.Kills[8] = 1;  // the row stays where no target keeps it
  struct Case {
    const char* name;
    int cheat, debug, level, difficulty;
  };
  // In each case one condition is wrong and the others are normal, so a check that is dropped
  // fails under its own name. Level 43 and difficulty 7 must be refused before they are used as
  // indices into the profile.
  for (const Case& k : {Case{"cheat", 3, 0, 13, 1}, Case{"debug", 22, 1, 13, 1}, Case{"level 43", 22, 0, 43, 1},
                        Case{"forged difficulty", 22, 0, 13, 7}}) {
    SCOPED_TRACE(k.name);
    ActiveCheatMode = k.cheat;
    DebugMode = k.debug;
    Level(k.level);
    Kez.Difficulty = k.difficulty;
    // Copied after the case is set up and before drawing, so any difference comes from the page
    // itself.
    const KEZ_USER_PROFILE before = *profile;
    Draw(1);
    EXPECT_EQ(std::memcmp(&before, profile.get(), sizeof before), 0);
    for (const char* label : {"T1235", "T1260 T1238", "T1247"}) {
      Row row = FindRow(label);
      EXPECT_EQ(row.best, "---") << label;
      EXPECT_EQ(row.target, "---") << label;
      EXPECT_EQ(row.colour, White) << label;
    }
    EXPECT_FALSE(Shows("T1251"));
  }
}

TEST_F(StatsPage, KindRowsFollowKillsAndTheSpeciesTargets) {
  LevelStats.Kills[4] = 2;
  struct Case {
    int species;
    std::vector<std::string> shown, hidden;
    const char* civilianRow;  // the row carrying word 28's target
  };
  const Case cases[] = {
      {0, {"T1266 T1237"}, {"T1270 T1237", "T1262 T1237"}, nullptr},
      {1, {"T1266 T1237", "T1270 T1237", "T1260 T1238"}, {"T1262 T1237", "T1256 T1238"}, "T1260 T1238"},
      {2, {"T1270 T1237", "T1260 T1239", "T1260 T1240"}, {"T1262 T1237", "T1258 T1239"}, "T1260 T1239"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.species);
    Kez.PlayerSpecies = k.species;
    Draw(0);
    for (const auto& label : k.shown) EXPECT_NE(FindRow(label).y, -1) << label;
    for (const auto& label : k.hidden) EXPECT_EQ(FindRow(label).y, -1) << label;
    if (k.civilianRow) {
      // The same target of 10 sits on the T1238 row for species 1 and on the T1239 row for species
      // 2, while the T1270 T1237 row is drawn with no target.
      EXPECT_EQ(FindRow(k.civilianRow).target, "10");
      EXPECT_EQ(FindRow("T1270 T1237").target, "---");
    }
  }
}

TEST_F(StatsPage, SpeciesPagesCarryTheirOwnRows) {
  struct Case {
    int species;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {0, {"T1244", "T1245", "T1247", "T1248", "T1246"}, {"T1236", "T1249", "T1250"}},
      {1, {"T1236", "T1249", "T1250", "T1247", "T1248", "T1246"}, {"T1244", "T1245"}},
      {2, {"T1249", "T1242"}, {"T1236", "T1244", "T1245", "T1247", "T1248", "T1246", "T1250"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.species);
    Kez.PlayerSpecies = k.species;
    Draw(1);
    for (const auto& label : k.shown) EXPECT_NE(FindRow(label).y, -1) << label;
    // Absence is checked as well, because a row meant for another species would otherwise go
    // unnoticed.
    for (const auto& label : k.hidden) EXPECT_EQ(FindRow(label).y, -1) << label;
  }
}

TEST_F(StatsPage, WeaponRowsSumTheFlaggedSlotsAndNameTheFavourite) {
  MarineGun(8, 3);
  // Both flags are cleared explicitly so that the 100 shots in slot 4 stay out of the sums,
  // whatever the template held before.
  WeaponTemplates[1].Flags &= ~(WeaponFlag_StatsSumA | WeaponFlag_StatsSumB);
  WeaponTemplates[1].NameText = 1401;
  player.Slots[4].WeaponId = 1;
  LevelStats.Shots[4] = 100;  // counted by neither sum
  LevelStats.WeaponTime[0] = 5 * ONE_FIXED;
  LevelStats.WeaponTime[4] = 5 * ONE_FIXED;  // a tie goes to the later slot
  LevelStats.WeaponTime[7] = 9 * ONE_FIXED;  // an empty slot never wins
  Draw(1);
  EXPECT_EQ(FindRow("T1247").run, "8");
  // 3 hits in 8 shots is 37.5 percent, and the fraction is dropped.
  EXPECT_EQ(FindRow("T1248").run, "037%");
  EXPECT_EQ(FindRow("T1246").run, "T1401");
  EXPECT_EQ(FindRow("T1246").best, "---");

  // A Vorrak page with no weapon held names none.
  Kez.PlayerSpecies = 1;
  player.Slots[0].WeaponId = player.Slots[4].WeaponId = -1;
  LevelStats = LevelStatsRecord{};
  Draw(1);
  EXPECT_EQ(FindRow("T1246").run, "---");
  // With no shots fired the accuracy is 0, not a division by zero.
  EXPECT_EQ(FindRow("T1248").run, "000%");
  EXPECT_EQ(FindRow("T1242").run, "T1277");  // all modes tie: the last
}

TEST_F(StatsPage, MeetingEveryTargetUnlocksTheRewardOnce) {
  Level(0);
  MarineGun(10, 5);
  LevelStats.Kills[1] = 5;
  // Four out of five is 80 percent, exactly the target, so meeting a target includes equalling it.
  // Three out of five, tried at the end, is 60.
  LevelStats.HeadShots[1] = 4;
  Draw(1);
  EXPECT_EQ(FindRow("T1245").run, "080%");
  EXPECT_EQ(FindRow("T1245").target, "080%");
  EXPECT_EQ(FindRow("T1245").targetColour, Red);
  // The entry has three states here: 0 is locked, 2 is unlocked with the message still showing,
  // and 1 is unlocked earlier. State 2 lets the message survive redraws of the same page.
  EXPECT_EQ(profile->CheatModes[12], 2);
  EXPECT_TRUE(Shows("T1251"));
  // The next frame draws it again.
  Draw(1);
  EXPECT_TRUE(Shows("T1251"));

  // Once unlocked: targets hidden, nothing unlocked again.
  profile->CheatModes[12] = 1;
  Draw(1);
  EXPECT_EQ(FindRow("T1245").target, "---");
  EXPECT_EQ(profile->CheatModes[12], 1);
  EXPECT_FALSE(Shows("T1251"));

  // One head shot short: no reward.
  profile->CheatModes[12] = 0;
  LevelStats.HeadShots[1] = 3;
  Draw(1);
  EXPECT_EQ(profile->CheatModes[12], 0);
  EXPECT_FALSE(Shows("T1251"));
}

TEST_F(StatsPage, TheDeadFrameFadesInAndPromptsWhenTheTimerRunsOut) {
  for (Fixed timer : {ONE_FIXED / 2, Fixed{0}}) {
    PlayerDeadTimer = timer;
    // Cleared by hand because the death drawing is called directly and not through Draw, which
    // would do it.
    Page.clear();
    Overlays.clear();
    LevelStats_DrawOnDeath();
    // One overlay per frame, with the remaining timer as its fade value; the prompt T688 waits
    // until that reaches 0.
    ASSERT_EQ(Overlays, std::vector<Fixed>{timer});
    EXPECT_EQ(Page[1].text, "T1231");
    EXPECT_EQ(Shows("T688"), timer == 0);
  }
  // Page still holds the last pass, where the timer was 0. The prompt is the final text drawn, 20
  // lines above the bottom of a 480-line screen.
  EXPECT_EQ(Page.back().text, "T688");
  EXPECT_EQ(Page.back().x, 320);
  EXPECT_EQ(Page.back().y, 460);
}

}  // namespace
