#pragma once
// The marine's weapons: fire functions and per-state functions of the
// assault rifle, auto gun, flamethrower, rocket, grenade and SD launchers,
// minigun, cudgel and pistols.
#include <cstdint>

#include "engine/dblocks.h"
#include "kez/weapons.h"

struct HModelSection;

// Flame particles carried between frames.
extern int32_t FlameParticleRemainder;
// The minigun's barrel spin (0..20.0) and last frame's, its kick and kick rates (pitch, yaw, roll).
extern Fixed MinigunSpin;
extern Fixed MinigunSpinPrevious;
extern int32_t MinigunKick[3];
extern int32_t MinigunKickRate[3];
// 1 when the right pistol fires next.
extern int32_t RightPistolNext;
// The cudgel swing for the network: 0/1 first swing crouched/standing, 2/3 the second; -1 none.
extern int32_t MeleeAttackCode;
// "bulletF", "bulletA".."bulletE" of the grenade launcher's drum.
extern HModelSection* GrenadeDrumSections[6];
// The muzzle-flash object of the weapon in the hands.
extern DisplayBlock MuzzleFlashDisplay;

// Fire functions: non-zero when the weapon fired.
int32_t Weapon_FireAutomaticRounds(WeaponSlot* slot);
int32_t Weapon_FireAutomatic(WeaponSlot* slot);
int32_t Weapon_FireSingle(WeaponSlot* slot);
int32_t AssaultRifle_FireGrenade(WeaponSlot* slot);
void PlayerWeapon_ApplyHit(int ammo, int32_t rounds);
int32_t Minigun_Fire(WeaponSlot* slot);
int32_t Flamethrower_Fire(WeaponSlot* slot);
int32_t TwoPistols_FireHand(WeaponSlot* slot, int left);
int32_t TwoPistols_FireRight(WeaponSlot* slot);
int32_t TwoPistols_FireLeft(WeaponSlot* slot);
int32_t GrenadeLauncher_FirePrimary(WeaponSlot* slot);
int32_t GrenadeLauncher_NextAmmo(WeaponSlot* slot);
int32_t AutoGun_ToggleMode(WeaponSlot* slot);

// State functions.
void AssaultRifle_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void AssaultRifle_StateReload(PlayerStatus* player, WeaponSlot* slot);
void AssaultRifle_StateRecoverSecondary(PlayerStatus* player, WeaponSlot* slot);
void AssaultRifle_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void AssaultRifle_StateLower(PlayerStatus* player, WeaponSlot* slot);
void MarineWeapon_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void MarineWeapon_StateFire(PlayerStatus* player, WeaponSlot* slot);
void MarineWeapon_StateReload(PlayerStatus* player, WeaponSlot* slot);
void MarineWeapon_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void MarineWeapon_StateLower(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateReload(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void RocketLauncher_StateLower(PlayerStatus* player, WeaponSlot* slot);
void SdWeapon_StateFire(PlayerStatus* player, WeaponSlot* slot);
void SdWeapon_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateFire(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateRecover(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateReload(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateRecoverSecondary(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void GrenadeLauncher_StateLower(PlayerStatus* player, WeaponSlot* slot);
void MinigunWeapon_StateDefault(PlayerStatus* player, WeaponSlot* slot);
void Minigun_StateReady(PlayerStatus* player, WeaponSlot* slot);
void Minigun_StateSpinDown(PlayerStatus* player, WeaponSlot* slot);
void Minigun_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void Pistol_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void Pistol_StateFire(PlayerStatus* player, WeaponSlot* slot);
void Pistol_StateReload(PlayerStatus* player, WeaponSlot* slot);
void Pistol_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void Pistol_StateLower(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateFireRight(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateFireLeft(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateReload(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void TwoPistols_StateLower(PlayerStatus* player, WeaponSlot* slot);
void Cudgel_StateSwing(PlayerStatus* player, WeaponSlot* slot);

// The cudgel's choice of swing.
void Cudgel_ChooseSwing();
// A melee strike at what lies in front of the player; the number of objects struck.
int32_t MeleeWeapon_HitTest(const DamageProfile* profile, Fixed multiplier, int32_t range);
// A spent pistol case flying from the position.
void Pistol_EjectCase(const Vector* position, const Matrix* orientation);
// The grenade launcher's HUD model set-up and its drum display.
void GrenadeLauncher_Setup(WeaponSlot* slot);
void GrenadeLauncher_ShowRounds(WeaponSlot* slot);
// Loads another grenade kind: the slot's ammunition goes back to the store,
// the kind's comes out, and its name is shown.
void GrenadeLauncher_ChangeKind(WeaponSlot* slot, int kind);
// Places the muzzle-flash object at the muzzle of the HUD model.
void MuzzleFlash_Place();
// Where the flamethrower's flame starts this frame.
void Flamethrower_FlameOrigin(Vector* out);

// Every global of the marine weapons back to its start value.
void MarineWeapons_ResetGlobals();

// The marine rows' functions, hung on the weapon table as it is built.
constexpr void MarineWeapons_FillRow(WeaponTemplate& w, int id) {
  auto states = [&w](WeaponStateFunction all) {
    for (auto& f : w.StateFunction) f = all;
  };
  switch (id) {
    case 0:
      w.PrimaryFire = Weapon_FireAutomatic;
      w.SecondaryFire = AssaultRifle_FireGrenade;
      w.StateFunction[0] = AssaultRifle_StateIdle;
      w.StateFunction[3] = AssaultRifle_StateReload;
      w.StateFunction[5] = AssaultRifle_StateRecoverSecondary;
      w.StateFunction[7] = AssaultRifle_StateRaise;
      w.StateFunction[8] = AssaultRifle_StateLower;
      break;
    case 1:
      w.PrimaryFire = Weapon_FireSingle;
      break;
    case 2:
    case 3:
      w.PrimaryFire = id == 2 ? Weapon_FireAutomatic : Flamethrower_Fire;
      if (id == 2) w.SecondaryFire = AutoGun_ToggleMode;
      states(MarineWeapon_StateDefault);
      w.StateFunction[1] = MarineWeapon_StateFire;
      w.StateFunction[3] = MarineWeapon_StateReload;
      w.StateFunction[7] = MarineWeapon_StateRaise;
      w.StateFunction[8] = MarineWeapon_StateLower;
      break;
    case 5:
    case 23:
      if (id == 5) w.PrimaryFire = Weapon_FireSingle;
      states(RocketLauncher_StateDefault);
      w.StateFunction[0] = RocketLauncher_StateIdle;
      w.StateFunction[3] = RocketLauncher_StateReload;
      w.StateFunction[7] = RocketLauncher_StateRaise;
      w.StateFunction[8] = RocketLauncher_StateLower;
      if (id == 5) {
        w.StateFunction[2] = RocketLauncher_StateRecover;
      } else {
        w.StateFunction[1] = SdWeapon_StateFire;
        w.StateFunction[2] = SdWeapon_StateRecover;
      }
      break;
    case 6:
      w.PrimaryFire = GrenadeLauncher_FirePrimary;
      w.SecondaryFire = GrenadeLauncher_NextAmmo;
      w.HudModelSetup = GrenadeLauncher_Setup;
      states(GrenadeLauncher_StateDefault);
      w.StateFunction[0] = GrenadeLauncher_StateIdle;
      w.StateFunction[1] = GrenadeLauncher_StateFire;
      w.StateFunction[2] = GrenadeLauncher_StateRecover;
      w.StateFunction[3] = GrenadeLauncher_StateReload;
      w.StateFunction[4] = nullptr;
      w.StateFunction[5] = GrenadeLauncher_StateRecoverSecondary;
      w.StateFunction[7] = GrenadeLauncher_StateRaise;
      w.StateFunction[8] = GrenadeLauncher_StateLower;
      break;
    case 7:
      w.PrimaryFire = Minigun_Fire;
      states(MinigunWeapon_StateDefault);
      w.StateFunction[7] = Minigun_StateRaise;
      w.StateFunction[8] = nullptr;
      w.StateFunction[11] = Minigun_StateReady;
      w.StateFunction[12] = Minigun_StateSpinDown;
      break;
    case 9:
      w.PrimaryFire = Weapon_FireAutomaticRounds;
      break;
    case 21:
      states(MarineWeapon_StateDefault);
      w.StateFunction[1] = w.StateFunction[4] = Cudgel_StateSwing;
      w.StateFunction[7] = MarineWeapon_StateRaise;
      w.StateFunction[8] = MarineWeapon_StateLower;
      break;
    case 22:
      w.PrimaryFire = w.SecondaryFire = Weapon_FireSingle;
      w.StateFunction[0] = Pistol_StateIdle;
      w.StateFunction[1] = w.StateFunction[4] = Pistol_StateFire;
      w.StateFunction[3] = Pistol_StateReload;
      w.StateFunction[7] = Pistol_StateRaise;
      w.StateFunction[8] = Pistol_StateLower;
      break;
    case 24:
      w.PrimaryFire = TwoPistols_FireRight;
      w.SecondaryFire = TwoPistols_FireLeft;
      w.StateFunction[0] = TwoPistols_StateIdle;
      w.StateFunction[1] = TwoPistols_StateFireRight;
      w.StateFunction[3] = TwoPistols_StateReload;
      w.StateFunction[4] = TwoPistols_StateFireLeft;
      w.StateFunction[7] = TwoPistols_StateRaise;
      w.StateFunction[8] = TwoPistols_StateLower;
      break;
    default:
      break;
  }
}
