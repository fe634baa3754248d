#include "net/gametypes.h"

void Multiplayer_ChooseStartPosition(StrategyBlock* player, int farFromOthers) {
  // stand-in
}

void Multiplayer_Shutdown() {
  // stand-in
}
