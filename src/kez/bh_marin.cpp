#include "kez/bh_marin.h"

#include "kez/strategy.h"

int Marine_IsAndroid(const StrategyBlock* sb) {
  if (!sb || (sb->BehaviourType != 9 && sb->BehaviourType != 10)) return 0;
  const auto* data = static_cast<const MarineStatus*>(sb->DataPtr);
  return data && data->Android ? 1 : 0;
}

const MarineWeapon* MarineWeapon_Find(int32_t id) {
  // stand-in: the rows come with the marine's weapons.
  return nullptr;
}
