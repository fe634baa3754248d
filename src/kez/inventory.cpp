#include "kez/inventory.h"

#include "kez/gameflow.h"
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
void Inventory_InitLoadout(PlayerStatus* p) {
  // stand-in: every slot from the species' loadout, the grenade store and
  // the current slots, the marine's single-player weapons, then a loaded
  // magazine; the other species and game types own their first weapon.
  if (!p) return;
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies <= 2 ? Kez.PlayerSpecies : 0;
  for (int k = 0; k < NumWeaponSlots; ++k) {
    WeaponSlot& s = p->Slots[k];
    s.WeaponId = WeaponLoadouts[species][k];
    s.State = 0;
    s.StateTimer = 0;
    s.PrimaryRounds = s.SecondaryRounds = 0;
    s.PrimaryMagazines = s.SecondaryMagazines = 0;
    for (int i = 0; i < 3; ++i) s.HudOffset[i] = s.HudAngles[i] = 0;
    s.Possession &= ~3u;
  }
  GrenadeAmmoStore = {6, {}};
  p->CurrentSlot = p->SwapSlot = p->PreviousSlot = 0;
  p->Slots[0].State = 7;
  p->Slots[0].StateTimer = 0;
  p->PickupCounter = 0;
  p->Clutcher = p->Corpse = nullptr;
  AutoGunMode = 0;
  auto own = [p](int weaponId) -> WeaponSlot* {
    for (WeaponSlot& s : p->Slots)
      if (s.WeaponId == weaponId) {
        s.Possession = (s.Possession | 1u) & ~2u;
        return &s;
      }
    return nullptr;
  };
  if (species == 0 && Kez.NetworkMode == 0) {
    if (WeaponSlot* rifle = own(0)) {
      rifle->PrimaryMagazines = 5;
      rifle->SecondaryRounds = 5 * ONE_FIXED;
      // One magazine loaded (a rifle magazine holds 99 rounds).
      rifle->PrimaryRounds = 99 * ONE_FIXED;
      rifle->PrimaryMagazines -= 1;
    }
    own(21);
  }
}

void Inventory_CollectPickups() {
  // stand-in
}

void Disc_Recall() {
  // stand-in
}

void Pickups_RemoveRespawning() {
  // stand-in
}
