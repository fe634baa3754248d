#pragma once
// The player's weapon state machine: the states of the weapon in the hands,
// the choice of the next weapon, reloads, the HUD model and save block 18.
#include <cstdint>

#include "kez/damage.h"
#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct PlayerStatus;
struct WeaponSlot;
struct WeaponTemplate;

// 1 while the player's weapon makes a noise that marines can hear; the
// status step clears it every frame.
extern int32_t PlayerNoise;
// Melee strikes that hit.
extern int32_t HandToHandStrikes;
// Rounds fired in the current automatic burst; -1 none.
extern int32_t WeaponBurstCount;
// 1 once the marine pistol model file (kez_huds/mdisk.lof) is loaded.
extern int PistolModelsLoaded;
// A slot to select on the next update as if its weapon key were pressed; -1 none.
extern int32_t PendingWeaponKey;
// Fire functions the HUD model update runs this frame (flags 0x1000, 0x2000).
extern int32_t DeferredPrimaryFire;
extern int32_t DeferredSecondaryFire;
// The idle state has started the HUD's idle flourish.
extern int32_t IdleFlourishPlaying;
// The melee or charged attack being built, and the wind-up damage of a strike.
extern DamageProfile PlayerAttackProfile;
extern int32_t TailPoiseDamage;

// The weapon's HUD object, its model, the negated "Camera Root" position,
// the muzzle-flash section (or null) and where projectiles leave the shape.
extern DisplayBlock HudWeaponDisplay;
extern HModelController HudWeaponController;
extern Vector HudCameraOffset;
extern HModelSection* HudMuzzleSection;
extern Vector HudMuzzlePoint;

// Weapons an empty marine or Vorrak weapon falls back to, ending with -1.
extern const int32_t MarineFallbackWeapons[11];
extern const int32_t VorrakFallbackWeapons[3];
constexpr Fixed VorrakPistolChargeNeed = 120000;
constexpr Fixed IonCannonChargeCap = 10000;
constexpr Fixed IonCannonChargeCost = 400000;

// Weapon states of a slot.
enum : int32_t {
  WeaponState_Idle = 0,
  WeaponState_FirePrimary = 1,
  WeaponState_RecoverPrimary = 2,
  WeaponState_Reload = 3,
  WeaponState_FireSecondary = 4,
  WeaponState_RecoverSecondary = 5,
  WeaponState_ReloadSecondary = 6,
  WeaponState_Raise = 7,
  WeaponState_Lower = 8,
  WeaponState_Jammed = 9,
  WeaponState_Hold = 10,
  WeaponState_Ready = 11,
  WeaponState_SwapRequested = 12,
};
// SwapSlot when no swap is pending.
constexpr int32_t NoSwapSlot = 12;

// The weapon state machine's frame; from the player's view.
void UpdatePlayerWeapons();
// The idle state's decisions; continuing is 1 after an automatic primary
// round, 2 after an automatic secondary round, else 0.
void PlayerWeapon_IdleRequests(PlayerStatus* player, WeaponSlot* slot, const WeaponTemplate* weapon,
                               Fixed primaryCarry, Fixed secondaryCarry, int continuing);
// The state function of the slot's state, then the HUD offsets.
void PlayerWeapon_RunStateFunction(PlayerStatus* player, WeaponSlot* slot);
// Places the HUD model in front of the view and serves a deferred fire.
void PlayerWeapon_UpdateViewModel();
// 1 when a weapon-change request chose a new SwapSlot.
int PlayerWeapon_ChooseSlot(PlayerStatus* player, WeaponSlot* slot);
int PlayerWeapon_ChooseSlotDuringSwap(PlayerStatus* player, WeaponSlot* slot);
// 1 when the slot holds ammunition (or is the cudgel).
int PlayerWeapon_SlotUsable(int slot);
// The reload key: asks the weapon in the hands to reload.
void PlayerWeapon_RequestReload();
// 1 when the two slots hold two different weapons of the Vorrak arm.
int PlayerWeapon_SharesArmModel(const WeaponSlot* a, const WeaponSlot* b);
// The marine's reaction to an empty weapon.
void MarineWeapon_OutOfAmmo(PlayerStatus* player, WeaponSlot* slot);
// The HUD model of a slot's weapon.
void PlayerWeapon_AttachHudModel(WeaponSlot* slot);
// Lets go of the weapon model in the hands, whose templates live in the
// heads-up display files (before those are unloaded).
void PlayerWeapons_ReleaseHudModel();
void PlayerWeapon_FindMuzzleSection(const char* file, const char* hierarchy, int sequenceType, int subsequence);
void WeaponSlot_Prepare(WeaponSlot* slot);
// HudMuzzlePoint from the polygons of the HUD shape (null: the origin).
struct shapeheader;
void PlayerWeapon_ComputeMuzzlePoint(const shapeheader* shape);
void PlayerWeapon_RefreshHudModel();
// 1 while a left or tail animation plays or the pistol fires.
int PlayerWeapon_IsFiring();
// Selects the disc on the next update when the player owns one.
void Inventory_FindDiscSlot();
// The weapon's empty sound (the state machine's idle and jam handling).
void PlayerWeapon_EmptySound(int weaponId);

// Save block 18, the player's weapon globals, followed by the weapon
// sound's block 19. A block of another size, or one holding an attack
// phase or melee code out of range, is ignored.
constexpr int PlayerWeaponsBlockBytes = 132;
void PlayerWeapons_SaveBlock();
void PlayerWeapons_LoadBlock(const uint8_t* block);

// Puts every global of the machine back to its start value (tests, level start).
void PlayerWeapons_ResetGlobals();
