#pragma once
// The menu driver.

// Runs the front end; answers 1 when a game is to start, 0 to end the program.
int Kez_MainMenus();
// 1 while the in-game menu is up.
int Menus_InGameMenuActive();
// Runs one in-game menu frame when the menu is up and answers 1; else 0.
int Menus_RunInGameFrame();
