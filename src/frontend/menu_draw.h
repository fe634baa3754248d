#pragma once
// Menu drawing.
#include "win95/fixed.h"

// The current page as its menu draws it (the standard page, the lists, the
// set-up window ...), without the help line.
void Menus_DrawCurrentPage();
// The selected row's help text at the bottom of the screen.
void Menus_DrawHelpText();
// The frame-rate text of the menus, when ShowFps is on.
void Menus_DrawFrameRate();
// The five lines of the chosen episode's description; blank clears them.
void Menus_SetEpisodeDescription();
void Menus_BlankEpisodeDescription();
// Draws the current episode's description centred at height y.
void Menus_DrawEpisodeDescription(int y, int opacity);
// The summary text of the multiplayer game about to start.
void Menus_DescribeMultiplayerGame();
