#pragma once
// Weapon and ammunition templates, weapon slots and loadouts.

// Clears the ability word of the player's status; once per game frame.
void Player_ClearAbilityBits();

#include <cstdint>

#include "engine/shapeanim.h"
#include "win95/fixed.h"

struct TxAnimBlock;

// Movement scales and flags of the weapon in the hands.
struct MoveScale {
  Fixed ForwardScale;  // forward and strafe
  Fixed TurnScale;
  Fixed JumpScale;
  uint32_t Flags;  // bit 0 may crouch, bit 1 may run
};

// One weapon the player may carry.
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
  uint32_t Possession;  // bit 0 owned
};
