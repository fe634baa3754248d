#include "npc/bh_vorr.h"

void Vorrak_SelfDestructBlast(StrategyBlock* corpse) {
  // stand-in
}

void Speargun_FireShot(StrategyBlock* shooter, const Vector* start, const Vector* direction, int ammo, int count,
                       int spread) {
  // stand-in
  (void)shooter, (void)start, (void)direction, (void)ammo, (void)count, (void)spread;
}
