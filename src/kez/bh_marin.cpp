#include "kez/bh_marin.h"

int Marine_IsAndroid(const StrategyBlock*) {
  // stand-in: no human NPC records yet.
  return 0;
}
