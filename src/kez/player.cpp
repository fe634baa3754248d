#include "kez/player.h"

int Player_IsAlive() {
  // stand-in: there is no player yet.
  return 0;
}
