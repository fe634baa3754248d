#include "frontend/menus.h"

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

int Kez_MainMenus() {
  // stand-in: no game to start.
  return 0;
}

int Menus_InGameMenuActive() {
  // stand-in
  return 0;
}

int Menus_RunInGameFrame() {
  // stand-in
  return 0;
}
