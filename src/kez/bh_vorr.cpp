/*
 * Reads a cloak level out of a strategy block's behaviour data, leaving the block unchanged.
 */
#include "kez/bh_vorr.h"

#include "kez/strategy.h"

Fixed Vorrak_CloakLevel(const StrategyBlock* sb) {
  // stand-in
  if (!sb || sb->BehaviourType != 7 || !sb->DataPtr) return 0;
  // The cast holds only because type 7 was tested above; null blocks and other types have already
  // answered 0.
  return static_cast<const VorrakStatus*>(sb->DataPtr)->CloakLevel;
}

void Vorrak_SelfDestructBlast(StrategyBlock* corpse) {
  // stand-in
}

void Speargun_FireShot(StrategyBlock* shooter, const Vector* start, const Vector* direction, int ammo, int count,
                       int spread) {
  // stand-in
  (void)shooter, (void)start, (void)direction, (void)ammo, (void)count, (void)spread;
}
