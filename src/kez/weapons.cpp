#include "kez/weapons.h"

void Player_ClearAbilityBits() {
  // stand-in
}
