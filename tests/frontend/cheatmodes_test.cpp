// Bonus cheat modes: the page's three step searches over the profile's
// unlocked modes and completed episodes, and the settling of new marks.
#include "frontend/cheatmodes.h"

#include <gtest/gtest.h>

#include "frontend/profiles.h"

namespace {

class CheatModes : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = KEZ_USER_PROFILE{};
    CurrentUserProfile = &profile_;
    ActiveCheatMode = NoCheatMode;
    CheatModeSpecies = CheatModeLevel = 0;
  }
  void TearDown() override {
    CurrentUserProfile = nullptr;
    ActiveCheatMode = NoCheatMode;
  }
  void CompleteAll() {
    for (int e = 0; e < 16; ++e) profile_.MarineEpisodes[e] = profile_.VorrakEpisodes[e] = profile_.OzrakEpisodes[e] = 1;
  }
  KEZ_USER_PROFILE profile_;
};

int Stepped(void (*step)(int*, int), int start, int forward) {
  int v = start;
  step(&v, forward);
  return v;
}

TEST_F(CheatModes, WithOnlyModeFiveUnlockedTheModeRowAlwaysHoldsFive) {
  EXPECT_EQ(CheatModes_AnyUnlocked(), 0);
  profile_.CheatModes[5] = 1;
  EXPECT_EQ(CheatModes_AnyUnlocked(), 1);
  for (int start : {0, 4, 5, 6, 20, NoCheatMode})
    for (int forward : {0, 1}) EXPECT_EQ(Stepped(CheatModes_StepMode, start, forward), 5) << start << forward;
}

TEST_F(CheatModes, ModeNineteenOffersTheMarineOnlyItsNinthEpisodeOnceCompleted) {
  profile_.CheatModes[19] = 1;
  ActiveCheatMode = 19;
  CheatModeSpecies = 0;
  for (int e = 0; e < 16; ++e) profile_.MarineEpisodes[e] = e == 9 ? 0 : 2;
  // Nothing qualifies: the row keeps its value and the page may not start.
  CheatModeLevel = 3;
  CheatModes_StepLevel(&CheatModeLevel, 1);
  EXPECT_EQ(CheatModeLevel, 3);
  EXPECT_EQ(CheatModes_SelectionValid(), 0);

  profile_.MarineEpisodes[9] = 1;
  for (int start : {0, 9, 10, 31})
    for (int forward : {0, 1}) EXPECT_EQ(Stepped(CheatModes_StepLevel, start, forward), 9) << start << forward;
  CheatModeLevel = 9;
  EXPECT_EQ(CheatModes_SelectionValid(), 1);
}

// Every page state the rows can settle on, from every start: level index 5
// is never one the page may start, as the modes that allow it do not allow
// the marine.
TEST_F(CheatModes, MarineEpisodeFiveIsNeverOffered) {
  CompleteAll();
  for (int mode = 0; mode < NumCheatModes; ++mode) profile_.CheatModes[mode] = 1;
  int playable = 0;
  for (int mode = 0; mode < NumCheatModes; ++mode)
    for (int species = 0; species < 3; ++species)
      for (int start = 0; start < NumCheatLevels; ++start)
        for (int forward : {0, 1}) {
          ActiveCheatMode = mode;
          CheatModeSpecies = species;
          CheatModeLevel = start;
          CheatModes_StepSpecies(&CheatModeSpecies, forward);
          CheatModes_StepLevel(&CheatModeLevel, forward);
          if (!CheatModes_SelectionValid()) continue;
          ++playable;
          EXPECT_NE(CheatModeLevel, 5) << mode << " " << species << " " << start;
        }
  EXPECT_GT(playable, 0);
}

TEST_F(CheatModes, TheSpeciesRowTakesAllowedSpeciesWithACompletedEpisode) {
  const struct {
    int mode;
    int completedSpecies;  // -1 none
    int start, forward, expected;
  } cases[] = {
      {2, 2, 0, 1, 2},    // the Ozrak only
      {2, -1, 0, 1, 0},   // nothing completed: the value stays
      {3, 1, 2, 1, 1},    // Vorrak or Ozrak, only the Vorrak has played
      {3, 1, 0, 0, 1},    // stepping back from the marine wraps to the Vorrak
      {1, 2, 1, 1, 1},    // the Ozrak may not play mode 1: the value stays
      {0, 1, 1, 0, 1},    // already allowed
  };
  for (const auto& k : cases) {
    profile_ = KEZ_USER_PROFILE{};
    if (k.completedSpecies == 0) profile_.MarineEpisodes[0] = 1;
    if (k.completedSpecies == 1) profile_.VorrakEpisodes[3] = 1;
    if (k.completedSpecies == 2) profile_.OzrakEpisodes[9] = 4;
    ActiveCheatMode = k.mode;
    EXPECT_EQ(Stepped(CheatModes_StepSpecies, k.start, k.forward), k.expected) << k.mode << " " << k.start;
  }
}

TEST_F(CheatModes, ANewlyUnlockedModeCountsAndSettlesAfterTheLevel) {
  profile_.CheatModes[7] = 2;
  profile_.CheatModes[8] = 1;
  EXPECT_EQ(CheatModes_AnyUnlocked(), 1);
  EXPECT_EQ(Stepped(CheatModes_StepMode, 0, 1), 7);
  EXPECT_EQ(Stepped(CheatModes_StepMode, 20, 0), 8);
  Profile_SettleNewCheatModes(&profile_);
  EXPECT_EQ(profile_.CheatModes[7], 1);
  EXPECT_EQ(profile_.CheatModes[8], 1);
  Profile_SettleNewCheatModes(nullptr);
  // The steps read nothing without a profile.
  CurrentUserProfile = nullptr;
  EXPECT_EQ(CheatModes_AnyUnlocked(), 0);
  EXPECT_EQ(Stepped(CheatModes_StepMode, 4, 1), 4);
}

}  // namespace
