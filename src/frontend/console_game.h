#pragma once
// The game's console commands and variables.

// The 12 game console variables (they also let game sounds start) and the 28 game commands.
void GameVariables_Register();
void GameCommands_Register();
