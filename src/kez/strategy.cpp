#include "kez/strategy.h"

void StrategyBlock_InitPool() {
  // stand-in: there are no strategy blocks yet.
}
