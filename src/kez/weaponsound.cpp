#include "kez/weaponsound.h"

void WeaponSound_Update() {
  // stand-in
}
