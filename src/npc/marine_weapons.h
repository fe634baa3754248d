#pragma once
// The marine weapon table's rows: what a human NPC carries and how it fights.
#include <cstdint>

#include "win95/fixed.h"

struct HModelSection;
struct StrategyBlock;

// A firing or panic-fire step: its handler result for the mission code.
typedef int32_t (*MarineFireFunction)(StrategyBlock* sb);
// Handed to the corpse: a flamer row's flame from its muzzle section.
typedef void (*MarineExtraFunction)(HModelSection* section, int32_t* counter);

// Bits of MarineWeapon::Flags.
enum : uint32_t {
  MarineWeaponFlag_Grenades = 0x1,   // the assault rifle lobs grenades at distant targets
  MarineWeaponFlag_Elevation = 0x2,  // aims with the "Elevation" delta
  MarineWeaponFlag_Heavy = 0x4,
  MarineWeaponFlag_Military = 0x8,
  MarineWeaponFlag_Android = 0x10,
};

// One row of the marine weapon table; the table ends with the row of id 19.
struct MarineWeapon {
  int32_t Id;
  int32_t FlashKind;  // special-effect kind of the muzzle flash
  MarineFireFunction Fire;
  MarineExtraFunction Extra;
  MarineFireFunction PanicFire;
  const char* ModelFile;
  const char* Hierarchy;
  const char* MuzzleSection;
  const char* GunSection;  // the elevation is measured from it
  const char* SecondHierarchy;  // carried, not read
  const char* TemplateHierarchy;  // burning and dying
  const char* ClipSection;        // null: no clip drops out
  int32_t MinimumRange;  // closer targets make the NPC change weapon; 0 none
  int32_t FiringRange;
  int32_t MaximumRange;  // -1 unlimited
  int32_t Accuracy;      // base of the hit roll, 16-bit scale
  Fixed Rate;            // rounds per second
  Fixed BurstTime;
  int32_t BurstMinimum;
  int32_t Ammo;      // AmmoTemplates row of the damage
  int32_t ClipSize;  // rounds; Fixed seconds of fuel for flamer rows
  int32_t ReloadSubtype;
  int32_t SideOffset;
  int32_t StartSound;  // 802 none
  int32_t LoopSound;
  int32_t EndSound;
  uint32_t Flags;
  int32_t Spare;
};

// The marine weapon row of that id, or null.
const MarineWeapon* MarineWeapon_Find(int32_t id);

// Firing functions (state 5) and panic-fire functions (state 12): the
// handler result for the mission.
int32_t MarineWeapon_FireAssaultRifle(StrategyBlock* sb);
int32_t MarineWeapon_FireFlamer(StrategyBlock* sb);
int32_t MarineWeapon_FireAutoGun(StrategyBlock* sb);
int32_t MarineWeapon_FireRamok(StrategyBlock* sb);
int32_t MarineWeapon_FireGrenadeLauncher(StrategyBlock* sb);
int32_t MarineWeapon_FireMinigun(StrategyBlock* sb);
int32_t MarineWeapon_FirePistol(StrategyBlock* sb);
int32_t MarineWeapon_FireShotgun(StrategyBlock* sb);
int32_t MarineWeapon_ThrowMolotov(StrategyBlock* sb);
int32_t MarineWeapon_FireTwoPistols(StrategyBlock* sb);
int32_t MarineWeapon_FireSkeeter(StrategyBlock* sb);
int32_t MarineWeapon_PanicFireAutomatic(StrategyBlock* sb);
int32_t MarineWeapon_PanicFireFlamer(StrategyBlock* sb);
int32_t MarineWeapon_PanicFireGrenadeLauncher(StrategyBlock* sb);
int32_t MarineWeapon_PanicFireMinigun(StrategyBlock* sb);
int32_t MarineWeapon_PanicFirePistol(StrategyBlock* sb);
int32_t MarineWeapon_PanicFireShotgun(StrategyBlock* sb);
int32_t MarineWeapon_PanicUnarmed(StrategyBlock* sb);
int32_t MarineWeapon_NoPanicFire(StrategyBlock* sb);
void MarineWeapon_EmitFlame(HModelSection* section, int32_t* counter);
void Marine_StartFlameEmitter(StrategyBlock* sb);
// The hit roll's bar: accuracy + skill (less against a dark Ozrak or a
// cloaked Vorrak player) - distance / 4 - 8 x the target's sideways drift.
int32_t Marine_AimValue(StrategyBlock* sb);
// Whether a 16-bit roll hits; a hit makes the next round 8192 easier.
int Marine_RoundHits(int32_t aim, int lastRoundHit, int32_t roll);
// The burst's rounds due this frame from the timer, taken from the clip.
int32_t Marine_RoundsDue(StrategyBlock* sb);
// The rounds of an automatic burst due this frame, rolled and fired.
void Marine_FireHitscan(StrategyBlock* sb);
void Marine_CreateMuzzleFlash(StrategyBlock* sb);
void Marine_MoveMuzzleFlash(StrategyBlock* sb);
// Frees the flash and ends the weapon's loop with its end sound.
void Marine_RemoveMuzzleFlash(StrategyBlock* sb);
// Chooses the "Elevation" delta's sequence for the pose (rows that aim with it).
void Marine_SetElevationDelta(StrategyBlock* sb);
// Points the "Elevation" delta at the fire point.
void Marine_AimElevation(StrategyBlock* sb);
// The elevation -1024..1024 (1024 straight up) of the point seen from the
// origin.
int32_t Marine_Elevation(const Vector* origin, const Vector* point);
// The "Elevation" delta's timer for an elevation: 0 straight up, 0x8000 level.
int32_t Marine_ElevationTimer(int32_t elevation);
// The standing panic sequence (type 7) for the elevation while `playing`
// plays; automatic rows have five bands, the others three.
int32_t Marine_PanicBand(bool automatic, int32_t elevation, int32_t playing);

struct DisplayBlock;
// A lit muzzle flash of the special-effect kind at the point, turned by the
// matrix: a display block with no object, or null when none can be had.
DisplayBlock* MuzzleFlash_Create(const Vector* position, const Matrix* orientation, int kind);
void MuzzleFlash_Move(DisplayBlock* flash, const Vector* position, const Matrix* orientation);
// Gives the flash's blocks back; null is ignored.
void MuzzleFlash_Destroy(DisplayBlock* flash);
