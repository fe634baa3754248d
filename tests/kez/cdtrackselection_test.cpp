// Track lists from "cd tracks.txt" and the per-frame choice of the next
// track. The music source is made on OpenAL Soft's null device; the data
// directory holds no track files, so every started track fails at once and
// the choice moves on frame by frame.
#include "kez/cdtrackselection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "platform/music.h"
#include "test_support.h"

namespace {

std::vector<int> Entries(List<int>& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); i++) out.push_back(list.At(i));
  return out;
}

struct ParseCase {
  const char* Name;
  const char* Text;
  std::vector<std::vector<int>> Lists;  // the first lists; the rest stay empty
};

TEST(TrackListText, CountingLinesFillTheListsInOrder) {
  // A minus sign is only a separator, so -4 reads as 4. After a carriage return the rest of the
  // line is dropped, which loses the 3 in "#1 2\r3". A bare "#" still takes up its list, so the 5
  // after it goes to the second one. Lists 0 to 2 belong to the species, which puts level 0 at
  // index 3.
  const ParseCase cases[] = {
      {"comment after a semicolon", "#3 5 7;9\n", {{3, 5, 7}}},
      {"any other character separates", "# 12 -4 x7\n", {{12, 4, 7}}},
      {"lines without # skipped", "tracks\n 1 2\n#6\n", {{6}}},
      {"CR LF endings", "#1 2\r\n#3\r\n", {{1, 2}, {3}}},
      {"LF CR endings", "#1 2\n\r#3\n\r", {{1, 2}, {3}}},
      {"CR ends the numbers", "#1 2\r3\n#4\n", {{1, 2}, {4}}},
      {"two lines fill marine and Vorrak only", "#1\n#2\n", {{1}, {2}, {}}},
      {"a run too long saturates", "#99999999999 4\n", {{INT_MAX, 4}}},
      {"an empty line is an empty list", "#\n#5\n", {{}, {5}}},
      {"the fourth line is level 0", "#1\n#2\n#3\n#40 41\n", {{1}, {2}, {3}, {40, 41}}},
      {"no final line end", "#8 9", {{8, 9}}},
  };
  for (const ParseCase& c : cases) {
    // The lists are not cleared between cases, so each load must also drop what the case before it
    // left; the lists beyond the case's own are checked to be empty.
    CdTracks_LoadText(c.Text);
    for (int i = 0; i < CD_TRACK_LISTS; i++) {
      std::vector<int> expected = i < (int)c.Lists.size() ? c.Lists[i] : std::vector<int>{};
      EXPECT_EQ(Entries(CdTrackLists[i]), expected) << c.Name << ", list " << i;
    }
  }
  CdTracks_Clear();
}

TEST(TrackListText, FortySevenLinesFillFortySixLists) {
  std::string text;
  // The lines hold 100 to 146. List 45, the last, gets 145, and the 47th line finds no list and is
  // dropped.
  for (int i = 0; i < 47; i++) text += "#" + std::to_string(i + 100) + "\n";
  CdTracks_LoadText(text.c_str());
  EXPECT_EQ(Entries(CdTrackLists[0]), std::vector<int>{100});
  EXPECT_EQ(Entries(CdTrackLists[CD_TRACK_LISTS - 1]), std::vector<int>{145});
  CdTracks_Clear();
}

class TrackListFile : public ::testing::Test {
 protected:
  void SetUp() override { kez_test::UseAsGameData(dir); }
  void TearDown() override { CdTracks_Clear(); }
  kez_test::TempDir dir;
};

TEST_F(TrackListFile, IsReadFromTheDataDirectory) {
  // The first line has no "#" and takes up no list, so the fourth "#" line is the one that lands
  // on the first level list.
  kez_test::WriteFile(dir / "cd tracks.txt", "; lists\n#1 2\n#3\n#4\n#7;level 0\n");
  CdTracks_Load();
  EXPECT_EQ(Entries(CdTrackLists[0]), (std::vector<int>{1, 2}));
  EXPECT_EQ(Entries(CdTrackLists[CD_SPECIES_LISTS]), std::vector<int>{7});
}

TEST_F(TrackListFile, AMissingFileWritesTheDiagnosticPairAndEmptiesTheLists) {
  CdTracks_LoadText("#1\n#2\n#3\n#4\n");
  CdTracks_Load();
  for (List<int>& list : CdTrackLists) EXPECT_EQ(list.Count(), 0);
  std::string log = kez_test::ReadFile(dir / "dx_error.log");
  size_t line = log.find("dx_line_log: cdtrackselection/119\n");
  ASSERT_NE(line, std::string::npos) << log;
  // 34 is the length of the first log line with its line end, so the second must follow it
  // directly.
  EXPECT_EQ(log.find("dx_strf_log: Failed to open cd tracks.txt\n", line), line + 34) << log;
}

class TrackSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver choice must be in the environment before SoundSys_Start opens the device; the
    // null one needs no sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    kez_test::UseAsGameData(dir);
    saved = Kez;
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    CdTracks_ResetState();
    SoundSys_Start();
    ASSERT_TRUE(SoundSys_IsStarted());
    Music_Init();
    ASSERT_TRUE(Music_IsReady());
  }
  void TearDown() override {
    SoundSys_Shutdown();
    CdTracks_Clear();
    CdTracks_ResetState();
    Kez = saved;
  }
  // The tracks started over frames at a level index, one choice per frame.
  std::vector<int> Frames(int n, int level = 61) {
    // Level 61 lies past the level lists, so by default the species' list is used. When a frame
    // starts nothing, CurrentTrack still holds the earlier track and that is what gets recorded.
    std::vector<int> started;
    for (int i = 0; i < n; i++) {
      CdTracks_PlayForLevelIndex(level);
      started.push_back(CurrentTrack);
    }
    return started;
  }
  // As if the track just started were playing.
  static void Playing() { MusicPlaying = 1; }

  kez_test::TempDir dir;
  GameState saved;
};

TEST_F(TrackSelection, EachEndedTrackGivesWayToTheNextOfTheList) {
  CdTracks_LoadText("#3 5 7;9\n");
  // The fourth choice wraps round to 3, but the counter goes on to 4, so the next choice is the
  // second entry, 5.
  EXPECT_EQ(Frames(4), (std::vector<int>{3, 5, 7, 3}));
  EXPECT_EQ(TrackCounter, 4);
  CdTracks_PlayForLevel();  // a level without a list of its own
  EXPECT_EQ(CurrentTrack, 5);
}

TEST_F(TrackSelection, ALevelListComesFirstAndAnEmptyOneFallsBackToTheSpecies) {
  CdTracks_LoadText("#3\n#4\n#5\n#20 21\n#\n");
  Kez.PlayerSpecies = 2;
  EXPECT_EQ(Frames(2, 0), (std::vector<int>{20, 21}));
  EXPECT_EQ(Frames(1, 1), std::vector<int>{5});  // level 1's list is empty
  EXPECT_EQ(LastSpeciesList, 2);
  // There are 46 - 3 = 43 level lists, for indices 0 to 42, so 43 is the first without one; -1
  // falls back in the same way.
  EXPECT_EQ(Frames(1, 43), std::vector<int>{5});
  EXPECT_EQ(Frames(1, -1), std::vector<int>{5});
  // A network game plays the species' list whatever the level.
  Kez.NetworkMode = 1;
  EXPECT_EQ(Frames(1, 0), std::vector<int>{5});
}

TEST_F(TrackSelection, SinglePlayerNeverCutsAPlayingTrack) {
  CdTracks_LoadText("#3 5\n#6\n");
  EXPECT_EQ(Frames(1), std::vector<int>{3});
  Playing();
  Kez.PlayerSpecies = 1;
  // Species 1 has a list without track 3, yet the track goes on, and the counter shows that
  // nothing new was started.
  EXPECT_EQ(Frames(3), (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(TrackCounter, 1);
}

TEST_F(TrackSelection, ANetworkSpeciesChangeStartsTheNewListUnlessTheTrackIsInIt) {
  Kez.NetworkMode = 1;
  CdTracks_LoadText("#3 5\n#3 8\n#9\n");
  EXPECT_EQ(Frames(1), std::vector<int>{3});
  Playing();
  EXPECT_EQ(Frames(1), std::vector<int>{3});  // same species
  Kez.PlayerSpecies = 1;
  EXPECT_EQ(Frames(1), std::vector<int>{3});  // 3 is in the Vorrak list too
  // Keeping the shared track starts nothing, so the record still names list 0, the one track 3 was
  // taken from.
  EXPECT_EQ(LastSpeciesList, 0);
  Kez.PlayerSpecies = 2;
  EXPECT_EQ(Frames(1), std::vector<int>{9});
  EXPECT_EQ(LastSpeciesList, 2);
}

TEST_F(TrackSelection, ResetRestartsTheCounterAndStopsTheMusic) {
  CdTracks_LoadText("#3 5 7\n");
  Frames(2);
  Playing();
  CdTracks_Reset();
  EXPECT_EQ(TrackCounter, 0);
  EXPECT_EQ(MusicPlaying, 0);
  // Without the reset the third choice would be 7.
  EXPECT_EQ(Frames(1), std::vector<int>{3});
}

TEST_F(TrackSelection, NothingIsChosenWithoutAMusicSourceOrAList) {
  CdTracks_LoadText("#3\n#\n#\n");
  Kez.PlayerSpecies = 1;
  EXPECT_EQ(Frames(1), std::vector<int>{-1});
  Kez.PlayerSpecies = 7;  // no such species
  EXPECT_EQ(Frames(1), std::vector<int>{-1});
  // Species 0 has a track to offer, so here only the absence of the music source keeps
  // CurrentTrack at -1.
  Kez.PlayerSpecies = 0;
  Music_Shutdown();
  EXPECT_EQ(Frames(1), std::vector<int>{-1});
  EXPECT_EQ(TrackCounter, 0);
}

}  // namespace
