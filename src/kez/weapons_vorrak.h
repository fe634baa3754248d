#pragma once
// The Vorrak's weapons: wrist blade, pistol, speargun, ion cannon, disc,
// healkit and staff, on rows 11..17 of the weapon table.
#include <cstdint>

#include "kez/weapons.h"
#include "win95/fixed.h"

struct HModelSection;
struct StrategyBlock;

// Keyframes passed during the wrist blade's wind-up; -1 in the held pose (saved in block 18).
extern int32_t BladeComboCount;
// The staff's "Staff R blade", "Staff ROOT" and "Staff L blade" sections while it is raised.
extern HModelSection* StaffSections[3];

// The plasma charge kept topped up from the field charge, its price in field
// charge per 1.0, the hold time that adds 1.0, and the two points of the
// bolt's damage scale. The pistol's price per shot and the first two live
// with the state machine, which reads them too.
constexpr Fixed IonCannonChargeTime = 150000;
constexpr Fixed IonCannonChargeLow = 16384;
constexpr Fixed IonCannonChargeHigh = 49151;

// Fire functions: 1 when the weapon fired.
int32_t VorrakPistol_Fire(WeaponSlot* slot);
int32_t Speargun_Fire(WeaponSlot* slot);
int32_t IonCannon_Fire(WeaponSlot* slot);
int32_t Healkit_FirePrimary(WeaponSlot* slot);
int32_t Healkit_FireSecondary(WeaponSlot* slot);

// State functions.
void VorrakWeapon_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void VorrakWeapon_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void VorrakWeapon_StateLower(PlayerStatus* player, WeaponSlot* slot);
void VorrakPistol_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void VorrakPistol_StateFire(PlayerStatus* player, WeaponSlot* slot);
void Speargun_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void Speargun_StateReload(PlayerStatus* player, WeaponSlot* slot);
void Disc_StateThrow(PlayerStatus* player, WeaponSlot* slot);
void Disc_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void Disc_StateReload(PlayerStatus* player, WeaponSlot* slot);
void IonCannon_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void IonCannon_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void IonCannon_StateRecoverSecondary(PlayerStatus* player, WeaponSlot* slot);
void Healkit_StateFire(PlayerStatus* player, WeaponSlot* slot);
void Healkit_StateSecondary(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StateFire(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StateFireSecondary(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StateRecoverSecondary(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StateReady(PlayerStatus* player, WeaponSlot* slot);
void WristBlade_StatePrepareSwap(PlayerStatus* player, WeaponSlot* slot);
void VorrakArm_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void VorrakArm_StateLower(PlayerStatus* player, WeaponSlot* slot);
void VorrakArm_StateReady(PlayerStatus* player, WeaponSlot* slot);
void VorrakArm_StatePrepareSwap(PlayerStatus* player, WeaponSlot* slot);
void Staff_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void Staff_StateSwing(PlayerStatus* player, WeaponSlot* slot);
void Staff_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void Staff_StateLower(PlayerStatus* player, WeaponSlot* slot);

void WristBlade_ChooseAttack();
void WristBlade_ChooseJab();
void WristBlade_PlayAttack(int subsequence);
// The body whose head the blade can take (its head section in *section), or null.
StrategyBlock* WristBlade_FindHeadTarget(HModelSection** section);
// 1 when the world point lies in the object (the struck section, if any, in *section).
int Staff_SweepHitTest(const Vector* point, StrategyBlock* object, HModelSection** section);

// The toughness row of the Vorrak player at the game's difficulty.
int VorrakPlayer_ToughnessRow();

// Every global of the Vorrak weapons back to its start value (level start).
void VorrakWeapons_ResetGlobals();

// The Vorrak rows' functions, hung on the weapon table as it is built.
constexpr void VorrakWeapons_FillRow(WeaponTemplate& w, int id) {
  auto states = [&w](WeaponStateFunction all) {
    for (auto& f : w.StateFunction) f = all;
  };
  auto arm = [&w](WeaponStateFunction ready, WeaponStateFunction swap) {
    w.StateFunction[7] = VorrakArm_StateRaise;
    w.StateFunction[8] = VorrakArm_StateLower;
    w.StateFunction[11] = ready;
    w.StateFunction[12] = swap;
  };
  auto raiseLower = [&w]() {
    w.StateFunction[7] = VorrakWeapon_StateRaise;
    w.StateFunction[8] = VorrakWeapon_StateLower;
  };
  switch (id) {
    case 11:
      states(WristBlade_StateDefault);
      w.StateFunction[1] = WristBlade_StateFire;
      w.StateFunction[4] = WristBlade_StateFireSecondary;
      w.StateFunction[5] = WristBlade_StateRecoverSecondary;
      arm(WristBlade_StateReady, WristBlade_StatePrepareSwap);
      break;
    case 12:
      w.PrimaryFire = VorrakPistol_Fire;
      states(VorrakPistol_StateDefault);
      w.StateFunction[1] = w.StateFunction[2] = w.StateFunction[4] = VorrakPistol_StateFire;
      raiseLower();
      break;
    case 13:
      w.PrimaryFire = Speargun_Fire;
      states(VorrakWeapon_StateDefault);
      w.StateFunction[2] = Speargun_StateRecover;
      w.StateFunction[3] = Speargun_StateReload;
      raiseLower();
      break;
    case 14:
      w.PrimaryFire = w.SecondaryFire = IonCannon_Fire;
      states(IonCannon_StateDefault);
      w.StateFunction[2] = IonCannon_StateRecover;
      w.StateFunction[5] = IonCannon_StateRecoverSecondary;
      arm(VorrakArm_StateReady, VorrakArm_StatePrepareSwap);
      break;
    case 15:
      states(VorrakWeapon_StateDefault);
      w.StateFunction[1] = Disc_StateThrow;
      w.StateFunction[2] = Disc_StateRecover;
      w.StateFunction[3] = Disc_StateReload;
      raiseLower();
      break;
    case 16:
      w.PrimaryFire = Healkit_FirePrimary;
      w.SecondaryFire = Healkit_FireSecondary;
      states(WristBlade_StateDefault);
      w.StateFunction[1] = Healkit_StateFire;
      w.StateFunction[4] = Healkit_StateSecondary;
      arm(VorrakArm_StateReady, VorrakArm_StatePrepareSwap);
      break;
    case 17:
      states(Staff_StateDefault);
      w.StateFunction[1] = Staff_StateSwing;
      w.StateFunction[7] = Staff_StateRaise;
      w.StateFunction[8] = Staff_StateLower;
      break;
    default:
      break;
  }
}
