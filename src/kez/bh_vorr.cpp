#include "kez/bh_vorr.h"

void Vorrak_SelfDestructBlast(StrategyBlock* corpse) {
  // stand-in
}
