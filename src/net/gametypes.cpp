#include "net/gametypes.h"

int SpectatorView = 0;

void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers) {
  // stand-in
}

void Multiplayer_Shutdown() {
  // stand-in
}
