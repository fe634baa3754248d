#pragma once
// The game's console commands and variables.
#include "win95/fixed.h"

// The 12 game console variables (they also let game sounds start) and the 28 game commands.
void GameVariables_Register();
void GameCommands_Register();

// The motion tracker's sweep speed and ping volume (1.0 by default).
extern Fixed MOTIONTRACKERSPEED;
extern Fixed MOTIONTRACKERVOLUME;
// The frame-rate display, toggled by SHOWFPS.
extern int ShowFrameRate;
