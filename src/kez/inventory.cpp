#include "kez/inventory.h"

#include "kez/player.h"
#include "kez/weapons.h"

void Inventory_FreeSlotLists() {
  // stand-in
}

namespace {

void LoadMagazine(Fixed& rounds, uint8_t& magazines, int32_t ammoId) {
  if (rounds != 0 || magazines == 0 || ammoId < 0 || ammoId >= NumAmmoTemplates) return;
  rounds = AmmoTemplates[ammoId].RoundsPerMagazine;
  --magazines;
}

}  // namespace

void Inventory_RefillMagazines(PlayerStatus* player) {
  if (!player) return;
  for (WeaponSlot& slot : player->Slots) {
    if (slot.WeaponId < 0 || slot.WeaponId >= NumWeaponTemplates) continue;
    const WeaponTemplate& weapon = WeaponTemplates[slot.WeaponId];
    LoadMagazine(slot.PrimaryRounds, slot.PrimaryMagazines, weapon.PrimaryAmmo);
    LoadMagazine(slot.SecondaryRounds, slot.SecondaryMagazines, weapon.SecondaryAmmo);
  }
}
