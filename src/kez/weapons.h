#pragma once
// Weapon and ammunition templates, weapon slots and loadouts.

#include <cstdint>

#include "engine/shapeanim.h"
#include "kez/damage.h"
#include "win95/fixed.h"

struct TxAnimBlock;

// Movement scales and flags of the weapon in the hands.
struct MoveScale {
  Fixed ForwardStrafe;
  Fixed Turn;
  Fixed Jump;
  uint32_t Flags;  // bit 0 may crouch, bit 1 may run
};

// One of the player's eleven weapon slots.
struct WeaponSlot {
  int32_t WeaponId;  // -1 empty
  int32_t State;     // 0..12
  Fixed StateTimer;
  Fixed PrimaryRounds;
  Fixed SecondaryRounds;
  uint8_t PrimaryMagazines;
  uint8_t SecondaryMagazines;
  int32_t HudOffset[3];
  Angle HudAngles[3];
  ShapeAnimControl HudShapeAnim;
  TxAnimBlock* HudTextureAnims;  // owned by the slot
  uint32_t Possession;           // bit 0 owned
};

// Clears the ability word of the player's status; once per game frame.
void Player_ClearAbilityBits();


// One row of the ammunition table.
struct AmmoTemplate {
  Fixed RoundsPerMagazine;
  DamageProfile Profiles[4];  // by Kez.Difficulty
  int32_t Range;
  int32_t NameText;
  uint32_t Kind;  // bit 0 fired as a projectile object
};

constexpr int NumAmmoTemplates = 63;
extern const AmmoTemplate AmmoTemplates[NumAmmoTemplates];

// The grenade launcher's store of its four grenade kinds (6, 9, 11, 10 in
// this order): the loaded kind's pair is kept in the launcher's slot.
struct GrenadeAmmoPair {
  Fixed Rounds;
  uint8_t Magazines;
};
struct GrenadeStore {
  int32_t LoadedKind;  // 6, 9, 10 or 11
  GrenadeAmmoPair Kinds[4];
};
extern GrenadeStore GrenadeAmmoStore;
// The marine auto gun's targeting mode, 0 or 1.
extern int32_t AutoGunMode;
