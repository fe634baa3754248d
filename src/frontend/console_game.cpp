#include "frontend/console_game.h"

#include "kez/gamesound.h"

Fixed MOTIONTRACKERSPEED = ONE_FIXED;
Fixed MOTIONTRACKERVOLUME = ONE_FIXED;
int ShowFrameRate;

void GameVariables_Register() {
  // stand-in: the variables come with the console; game sounds may start.
  GameSoundsEnabled = 1;
}

void GameCommands_Register() {
  // stand-in
}
