#include "frontend/menus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/console.h"
#include "frontend/profiles.h"
#include "kez/gameflow.h"
#include "kez/stats.h"
#include "kez/win95/levelnames.h"
#include "win95/logfile.h"

int MenuState;
int MarineEpisode;
int VorrakEpisode;
int OzrakEpisode;
int SaveThenQuit;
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

int Kez_MainMenus() {
  // stand-in: one single-player game on the temple at difficulty 1 (as a
  // marine unless KEZ_SPECIES says otherwise), then the program ends.
  static int gamesStarted;
  if (gamesStarted++) return 0;
  static KEZ_USER_PROFILE profile;
  std::snprintf(profile.Name, sizeof profile.Name, "%s", "Player");
  LevelStats_SetDefaultBests(&profile);
  CurrentUserProfile = &profile;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "temple");
  Kez.PlayerSpecies = Menus_TestSpecies();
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
