#include "kez/weapons_ozrak.h"

int32_t OzrakAttackPhase;

StrategyBlock* Ozrak_FindBiteTarget() {
  // stand-in
  return nullptr;
}
