#include "kez/weapons.h"

namespace {

constexpr AmmoTemplate Row(Fixed rounds, DamageProfile p, int32_t range, int32_t nameText, uint32_t kind) {
  return {rounds, {p, p, p, p}, range, nameText, kind};
}

}  // namespace

// stand-in: only the flamethrower (3) and hot-fragment (26) rows are filled in so far.
const AmmoTemplate AmmoTemplates[NumAmmoTemplates] = {
    {}, {}, {},
    Row(100 * ONE_FIXED, {{0, 0, 0, 25, 0, 0}, 0, 3}, 500, 1207, 1),
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    Row(0, {{0, 0, 0, 0, 0, 10}, 0, 26}, 0, 1203, 0),
};

void Player_ClearAbilityBits() {
  // stand-in
}

GrenadeStore GrenadeAmmoStore = {6, {}};
int32_t AutoGunMode;
