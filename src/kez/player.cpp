#include "kez/player.h"

PlayerStatus* PlayerStatusPtr;

int EnemySpeedMarine = 10;
int EnemySpeedVorrak = 10;
int EnemySpeedOzrak = 10;

int Player_IsAlive() {
  // stand-in: there is no player yet.
  return 0;
}

void Player_Setup(StrategyBlock* sb, int behaviourType) {
  // stand-in
}

int Player_CanSave() {
  // stand-in: there is no player yet.
  return 0;
}
