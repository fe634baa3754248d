#include "frontend/menus.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "platform/mainloop.h"
#include "win95/logfile.h"

int MenuState;
int MarineEpisode;
int VorrakEpisode;
int OzrakEpisode;
int SaveThenQuit;
char PlayerNameText[PlayerNameChars + 1] = "Player";
int ChosenConnectionType = -1;
int LobbyLaunchFlag;
char TypedChars[MaxTypedChars];
int TypedCharCount;

int Menus_GameKeepsRunning() { return MenuState == 0 || MenuState == 1; }

void Menus_AddTypedChar(int character) {
  if (character < 32 || TypedCharCount >= MaxTypedChars) return;
  TypedChars[TypedCharCount++] = (char)character;
}

// The species the menus stand-in plays: KEZ_SPECIES names it ("marine",
// "vorrak", "ozrak"); anything else is the marine.
int Menus_TestSpecies() {
  const char* s = std::getenv("KEZ_SPECIES");
  if (!s) return 0;
  if (std::strcmp(s, "vorrak") == 0) return 1;
  if (std::strcmp(s, "ozrak") == 0) return 2;
  return 0;
}

namespace {

// The episode variable and the episode map of a species.
int* EpisodeVariable(int species) {
  return species == 0 ? &MarineEpisode : species == 1 ? &VorrakEpisode : species == 2 ? &OzrakEpisode : nullptr;
}

template <int N>
int PositionIn(const int32_t (&map)[N], int row) {
  for (int i = 0; i < N && map[i] != NotALevel; ++i)
    if (map[i] == row) return i;
  return -1;
}

// The current level's place among the species' episodes, or -1.
int EpisodeOfCurrentLevel(int species) {
  const int row = GetCurrentLevelIndex();
  return species == 0   ? PositionIn(MarineEpisodeLevels, row)
         : species == 1 ? PositionIn(VorrakEpisodeLevels, row)
         : species == 2 ? PositionIn(OzrakEpisodeLevels, row)
                        : -1;
}

// A completed episode keeps the highest difficulty it was ever completed
// at, plus one; the profile is written at once.
void RecordCompletion() {
  KEZ_USER_PROFILE* profile = CurrentUserProfile;
  const int species = Kez.PlayerSpecies;
  const int* episode = EpisodeVariable(species);
  if (!profile || !episode || *episode < 0 || *episode != EpisodeOfCurrentLevel(species)) return;
  if (*episode >= 16 || Kez.Difficulty < 0 || Kez.Difficulty > 3) return;
  int8_t* completed = species == 0   ? profile->MarineEpisodes
                      : species == 1 ? profile->VorrakEpisodes
                                     : profile->OzrakEpisodes;
  if (completed[*episode] < Kez.Difficulty + 1) completed[*episode] = static_cast<int8_t>(Kez.Difficulty + 1);
  UserProfile_WriteFile(profile);
}

// The newest profile applied, or a new one named "Player" at the defaults,
// made and written.
void TakeNewestProfile() {
  UserProfiles_LoadList();
  if (Profiles_Count() > 0) {
    CurrentUserProfile = Profiles_Row(1);
    ApplyUserProfile();
    return;
  }
  CurrentUserProfile = Profiles_Row(0);
  if (!CurrentUserProfile) return;
  std::memset(CurrentUserProfile->Name, 0, sizeof CurrentUserProfile->Name);
  std::memcpy(CurrentUserProfile->Name, "Player", sizeof "Player" - 1);
  ApplyUserProfile();
  UserProfile_WriteFile(CurrentUserProfile);
}

}  // namespace

// The level the menus stand-in starts: KEZ_TEST_LEVEL names it (a level
// file name of letters, digits, '_' and '-'), else the temple.
const char* Menus_TestLevel() {
  const char* s = std::getenv("KEZ_TEST_LEVEL");
  if (!s) return "temple";
  const size_t n = std::strlen(s);
  bool plain = n > 0 && n < sizeof CurrentLevelName;
  for (size_t i = 0; plain && i < n; ++i)
    plain = std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-';
  if (plain) return s;
  Log_Printf("MENU: KEZ_TEST_LEVEL \"%s\" is not a level name; the temple is played", s);
  return "temple";
}

int Kez_MainMenus() {
  // stand-in: takes the newest profile (or makes "Player"), starts one
  // single-player game at difficulty 1 on the temple or the level
  // KEZ_TEST_LEVEL names (as a marine unless KEZ_SPECIES says otherwise),
  // records a completed level in the profile, then the program ends.
  static int gamesStarted;
  if (gamesStarted) {
    if ((Kez.StateFlags & LevelCompleted) && ActiveCheatMode == NoCheatMode && !DebugMode) RecordCompletion();
    Kez.StateFlags &= ~LevelCompleted;
    return 0;
  }
  ++gamesStarted;
  TakeNewestProfile();
  ActiveCheatMode = NoCheatMode;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", Menus_TestLevel());
  Kez.PlayerSpecies = Menus_TestSpecies();
  // The temple is one of the Ozrak's episodes; the other species play it outside theirs.
  int* episode = EpisodeVariable(Kez.PlayerSpecies);
  if (episode && EpisodeOfCurrentLevel(Kez.PlayerSpecies) >= 0) *episode = EpisodeOfCurrentLevel(Kez.PlayerSpecies);
  Kez.Difficulty = 1;
  Kez.NetworkMode = 0;
  Kez.Environment = 0;
  return 1;
}

int Menus_InGameMenuActive() { return MenuState == 1; }

int Menus_RunInGameFrame() {
  // stand-in
  return 0;
}

void Menus_DrawEpisodeDescription(int y, int opacity) {
  // stand-in
}

void Menus_OpenPauseMenu() {
  // stand-in: no in-game menu yet, so the pause key leaves the level.
  Log_Printf("MENU: in-game (pause) menu opened");
  if (Console_HasFocus()) Console_ToggleFocus();
  Kez.StateFlags &= ~MainLoopRunning;
}
