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

struct DisplayBlock;
// A lit muzzle flash of the special-effect kind at the point, turned by the
// matrix: a display block with no object, or null when none can be had.
DisplayBlock* MuzzleFlash_Create(const Vector* position, const Matrix* orientation, int kind);
void MuzzleFlash_Move(DisplayBlock* flash, const Vector* position, const Matrix* orientation);
// Gives the flash's blocks back; null is ignored.
void MuzzleFlash_Destroy(DisplayBlock* flash);
