#pragma once
// The menu driver: the front end from start-up until a game is chosen, the
// in-game (pause) menu, and the keyboard, text, number and key-capture input
// of every menu page.
#include <cstdint>

#include "win95/fixed.h"

struct MenuElement;

// Runs the front end; answers 1 when a game is to start, 0 to end the program.
int Kez_MainMenus();
// The level a test start plays: KEZ_TEST_LEVEL when it is a plain level
// name, else the temple.
const char* Menus_TestLevel();
// 1 while the in-game menu is up.
int Menus_InGameMenuActive();
// The pause key during play: opens the in-game menu.
void Menus_OpenPauseMenu();
// Runs one in-game menu frame when the menu is up and answers 1; else 0.
int Menus_RunInGameFrame();

// Makes a menu current; the only way one becomes current.
void Menus_OpenMenu(int menu);
// One menu frame: the per-page work, the drawing and the input step.
void Menus_UpdateFrame();
void Menus_HandleInput();
// Moves the selection by -1 or +1 with wrap-around, skipping hidden rows.
void Menus_MoveSelection(int direction);
// 1 for a row that can be neither selected nor used.
int Menus_ElementHidden(const MenuElement* element);
int Menus_ElementHeight(const MenuElement* element);
// The current page's row count and height, every row at the unselected
// brightness (the key pages 50 pixels taller).
void Menus_CountCurrentRows();
// Whether a navigation key is held.
int MenuKey_Up();
int MenuKey_Down();
int MenuKey_Left();
int MenuKey_Right();
int MenuKey_Select();

// A completed level (LevelCompleted set) recorded in the current profile:
// the species' completion byte keeps the highest difficulty plus one.
// Nothing is recorded in a cheat mode or with DebugMode on; answers 1 when
// it was recorded.
int Menus_RecordCompletedLevel();
// A load chosen in the front end (PendingLoadSlot 0..7): a slot whose
// summary is in use and names a playable game starts it (MenuState 3);
// any other is dropped (PendingLoadSlot -1).
void Menus_StartFromPendingSlot();
// What the cheat mode chosen on the cheat-mode page does to the game about
// to start (time scale, difficulty).
void Menus_ApplyCheatModeStart();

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

// MenuInputFlags bits.
enum : int {
  MenuTextEntry = 1 << 0,
  MenuNumberEntry = 1 << 1,
  MenuKeyCapture = 1 << 2,
  MenuCapturePrimary = 1 << 3,
};

extern int CurrentMenuId;
extern MenuElement* CurrentMenuElements;
extern int CurrentMenuCount;
extern int CurrentMenuSelection;
extern int CurrentMenuBigFont;
extern int CurrentMenuHeight;
extern int MenuInputFlags;
extern int MenuKeyReleased;
extern Fixed MenuRepeatTimer;
extern Fixed BackspaceRepeatTimer;
extern int TextFieldPos;
// Pixels still free in the edited text field; the drawing sets it.
extern int TextFieldRoom;
extern Fixed MenuListScroll;
// The highest episode the open episode page lets the player start.
extern int EpisodeUnlocked;
// 0 the primary key column of the key pages, 1 the secondary.
extern int BindingColumn;
// The primary and secondary key tables the open key page edits.
extern uint8_t WorkingKeyTables[2][32];
// The mouse and joystick words the controls pages edit until accepted.
extern int32_t WorkingControlSettings[6];
extern int32_t WorkingJoystickSettings[13];
// The row of the profile list chosen; -1 before any choice in this run.
extern int32_t SelectedProfileIndex;

// The episode (level) chosen in the front end for each species.
extern int MarineEpisode;
extern int VorrakEpisode;
extern int OzrakEpisode;
// Set by the save-and-quit row: the next save ends the level.
extern int SaveThenQuit;
// The multiplayer player name the menus edit (12 characters).
constexpr int PlayerNameChars = 12;
extern char PlayerNameText[PlayerNameChars + 1];
// The multiplayer session name the menus edit (10 characters).
constexpr int SessionNameChars = 10;
extern char SessionNameText[SessionNameChars + 1];
// The multiplayer pages' character, game type and level rows.
extern int32_t CharacterChoice;
extern int32_t JoinGameTypeChoice;
extern int32_t JoinLevelChoice;
// 1 while the set-up pages serve a skirmish (no network).
extern int32_t SkirmishFlag;
// The connection type chosen on the multiplayer page; -1 none yet.
extern int ChosenConnectionType;
// Set while this machine runs a game launched from a lobby; no lobby ever
// launches one here, so it stays 0.
extern int LobbyLaunchFlag;
