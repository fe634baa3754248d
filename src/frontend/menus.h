#pragma once
// The menu driver.

// Runs the front end; answers 1 when a game is to start, 0 to end the program.
int Kez_MainMenus();
int Menus_TestSpecies();
const char* Menus_TestLevel();
// 1 while the in-game menu is up.
int Menus_InGameMenuActive();
// The pause key during play: opens the in-game menu.
void Menus_OpenPauseMenu();
// Draws the current episode's description centred at height y.
void Menus_DrawEpisodeDescription(int y, int opacity);
// Runs one in-game menu frame when the menu is up and answers 1; else 0.
int Menus_RunInGameFrame();

// 0 front-end menus running, 1 in-game menu up, 2 quit requested, 3 start or resume the game.
extern int MenuState;
// Printable characters typed since the last menu frame.
constexpr int MaxTypedChars = 8;
extern char TypedChars[MaxTypedChars];
extern int TypedCharCount;

// 1 while the menus take input (menu state 0 or 1).
int Menus_GameKeepsRunning();
// Queues a typed character: 32 and above, while fewer than 8 are queued.
void Menus_AddTypedChar(int character);

// The episode (level) chosen in the front end for each species.
extern int MarineEpisode;
extern int VorrakEpisode;
extern int OzrakEpisode;
// Set by the save-and-quit row: the next save ends the level.
extern int SaveThenQuit;
// The multiplayer player name the menus edit (12 characters).
constexpr int PlayerNameChars = 12;
extern char PlayerNameText[PlayerNameChars + 1];
// The connection type chosen on the multiplayer page; -1 none yet.
extern int ChosenConnectionType;
// Set while this machine runs a game launched from a lobby; no lobby ever
// launches one here, so it stays 0.
extern int LobbyLaunchFlag;
