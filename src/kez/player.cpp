#include "kez/player.h"

int EnemySpeedMarine = 10;
int EnemySpeedVorrak = 10;
int EnemySpeedOzrak = 10;

PlayerStatus* PlayerStatusPtr = nullptr;
Fixed CollapseScale = ONE_FIXED;

int Player_IsAlive() { return PlayerStatusPtr && (PlayerStatusPtr->Status & PlayerStatus_Alive) ? 1 : 0; }

void Player_Setup(StrategyBlock* sb, int behaviourType) {
  // stand-in
}

int Player_CanSave() {
  // stand-in: there is no player yet.
  return 0;
}
