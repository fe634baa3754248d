#include "frontend/console_game.h"

#include "frontend/console_symbols.h"
#include "kez/gamesound.h"
#include "kez/player_status.h"
#include "kez/weapons.h"

Fixed MOTIONTRACKERSPEED = ONE_FIXED;
Fixed MOTIONTRACKERVOLUME = ONE_FIXED;
int ShowFrameRate;

void GameVariables_Register() {
  // stand-in: the variables come with the console; game sounds may start.
  GameSoundsEnabled = 1;
}

void GameCommands_Register() {
  // stand-in: the two commands lines and bindings already use; the rest come with the game's commands.
  CreateConsoleCommand_VoidVoid("GIVEALLWEAPONS", "BE CAREFUL WHAT YOU WISH FOR", Cmd_GiveAllWeapons, 1);
  CreateConsoleCommand_VoidVoid("GIMME_CHARGE", "GRANTS FULL FIELD CHARGE", Player_GimmeCharge, 1);
}
