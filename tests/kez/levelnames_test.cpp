// Level names: the episode and list maps, custom levels and the index of
// the current level.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kez/win95/level_services.h"
#include "kez/win95/levelnames.h"

namespace {

class LevelNames : public ::testing::Test {
 protected:
  void SetUp() override { Level_ResetServices(); }
  // CurrentLevelName is a global shared with other tests, so it is put back to a fixed name after
  // each one.
  void TearDown() override {
    Level_ResetServices();
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "vorrbit6");
  }
};

void SetName(const char* name) { std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", name); }

// The NotALevel entries fix the length of each map: 11 levels for marine and vorrak, 10 for ozrak,
// 14 for multiplayer and 13 for coop. The range checks in the later tests rest on these ends.
TEST_F(LevelNames, TheNamedRowsAndTheMapsEnds) {
  EXPECT_STREQ(LevelFileNames[0], "derelict");
  EXPECT_STREQ(LevelFileNames[6], "fall");
  EXPECT_STREQ(LevelFileNames[13], "temple");
  EXPECT_STREQ(LevelFileNames[43], "Not a Level");
  EXPECT_EQ(MarineEpisodeLevels[11], NotALevel);
  EXPECT_EQ(VorrakEpisodeLevels[11], NotALevel);
  EXPECT_EQ(OzrakEpisodeLevels[10], NotALevel);
  EXPECT_EQ(MultiplayerLevels[14], NotALevel);
  EXPECT_EQ(CoopLevels[13], NotALevel);
}

// The maps of 11, 11 and 10 levels are laid end to end, giving the runs 0 to 10, 11 to 21 and 22
// to 31. The cases take both ends of each run and one index inside the first.
TEST_F(LevelNames, EpisodeIndicesPickTheirSpeciesMap) {
  struct Case {
    int index, row;
  } cases[] = {{0, 0}, {6, 35}, {10, 32}, {11, 6}, {21, 28}, {22, 13}, {31, 25}};
  for (const Case& c : cases) {
    // A name outside the table, so a call that changed nothing would fail the check.
    SetName("none");
    SetLevelFromEpisodeIndex(c.index);
    EXPECT_STREQ(CurrentLevelName, LevelFileNames[c.row]) << c.index;
    EXPECT_EQ(GetCurrentLevelIndex(), c.row) << c.index;
  }
}

// The match is exact: a capital letter, a trailing space or an empty name finds no row, and the
// table's length is returned as the index.
TEST_F(LevelNames, NamesOutsideTheTableHaveIndexSixtyOne) {
  for (const char* name : {"Temple", "Custom/x", "", "temple "}) {
    SetName(name);
    EXPECT_EQ(GetCurrentLevelIndex(), NumLevelFileNames) << name;
  }
  SetName("temple");
  EXPECT_EQ(GetCurrentLevelIndex(), 13);
}

// Each index is just outside its range, such as 11 for marine or 32 for the joined episodes. The
// multiplayer list is tried only below zero, since rows past its end mean custom levels.
TEST_F(LevelNames, RowsOutOfTheirTablesLeaveTheName) {
  SetName("kept");
  for (int row : {-1, 61}) SetLevelByIndex(row);
  SetLevelFromMarineEpisode(11);
  SetLevelFromOzrakEpisode(10);
  SetLevelFromVorrakEpisode(-1);
  SetLevelFromEpisodeIndex(32);
  SetLevelFromMultiplayerList(-1);
  EXPECT_STREQ(CurrentLevelName, "kept");
}

// The longest bare name of a custom level.
const std::string LongName(39, 'n');
int AskedKind;

TEST_F(LevelNames, ListRowsPastTheBuiltInLevelsNameCustomLevelsWhole) {
  Level.CustomLevels_GetBareName = [](int, int kind) {
    AskedKind = kind;
    return LongName.c_str();
  };
  SetLevelFromMultiplayerList(13);
  EXPECT_STREQ(CurrentLevelName, LevelFileNames[52]);
  // Row 13 is the last built-in multiplayer level, so row 14 is the first custom one. The full
  // name takes 7 + 39 = 46 characters plus the terminator, and comparing all of it shows up any
  // truncation.
  SetLevelFromMultiplayerList(14);
  EXPECT_EQ(std::string(CurrentLevelName), "Custom/" + LongName);
  EXPECT_EQ(AskedKind, 0);
  SetLevelFromCoopList(12);
  EXPECT_STREQ(CurrentLevelName, LevelFileNames[60]);
  SetLevelFromCoopList(13);
  EXPECT_EQ(std::string(CurrentLevelName), "Custom/" + LongName);
  // The list decides which kind of custom level is asked for: 0 for multiplayer, 4 for coop.
  EXPECT_EQ(AskedKind, 4);
  EXPECT_EQ(GetCurrentLevelIndex(), NumLevelFileNames);
}

}  // namespace
