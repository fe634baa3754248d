#pragma once
// The player's input requests and vision modes.
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;

// Tint of the noise overlay, packed 0xRRGGBB; set by the vision modes.
extern uint32_t VisionOverlayColour;

// The player's vision mode: 0 normal, 1 Ozrak vision, 2 image intensifier,
// 3..5 the Vorrak's cycled modes.
extern int32_t VisionMode;
// 1.0 when the Vorrak's vision mode changes, running down to 0; the view
// stretches vertically with it.
extern Fixed VisionFlash;
// The Vorrak's zoom, 0..3.
extern int32_t ZoomLevel;
// The vision loop sound's handle (-1 none), the species key's latch (1 while
// it is up), the jump key held this frame, the screen tint (0xAARRGGBB).
extern int32_t VisionLoopSound;
extern int32_t VisionKeyLatch;
extern int32_t JumpHeld;
extern uint32_t ScreenTint;
// The marine's and the Vorrak's vision-toggle bytes.
extern uint8_t VisionToggle[2];

// A key table: entry i is the game key index of control slot i (255 none).
constexpr int KeyTableSize = 32;
typedef uint8_t KeyTable[KeyTableSize];
// By species (marine, Vorrak, Ozrak): the primary and secondary tables in
// use, and the defaults new profiles copy (default.cfg replaces the primaries).
extern KeyTable KeyTables[3][2];
extern KeyTable DefaultKeyTables[3][2];
// The built-in defaults.
extern const KeyTable BuiltInKeyTables[3][2];
// Game key indices of weapon numbers 1..10, then the pause key.
extern uint8_t WeaponKeys[11];

// Bits of PlayerStatus::Requests.
enum : uint32_t {
  Request_Forward = 0x1,
  Request_Backward = 0x2,
  Request_TurnLeft = 0x4,
  Request_TurnRight = 0x8,
  Request_LookUp = 0x10,
  Request_LookDown = 0x20,
  Request_Fire = 0x40,
  Request_Run = 0x80,
  Request_StrafeLeft = 0x100,
  Request_StrafeRight = 0x200,
  Request_StrafeModifier = 0x400,
  Request_Crouch = 0x800,
  Request_Jump = 0x1000,
  Request_Operate = 0x2000,
  Request_CentreView = 0x4000,
  Request_NextWeapon = 0x8000,
  Request_PreviousWeapon = 0x10000,
  Request_WeaponShift = 17,
  Request_WeaponMask = 0x1e0000,
  Request_SpeciesKey = 0x800000,
  Request_SecondaryFire = 0x1000000,
  Request_VisionCycle = 0x2000000,
  Request_Grapple = 0x10000000,
  Request_Jetpack = 0x80000000,
};

// The requests cleared: analogue requests 0, mouse/stick bits off, run on.
void Player_ClearInputRequests(StrategyBlock* sb);
// This frame's controls into the player's requests.
void Player_ReadInputRequests(StrategyBlock* sb);
// Replaces the three primary default tables from "default.cfg"; a block
// counts only when all its 32 bytes were read.
void LoadDefaultKeyTables();
// Puts the built-in tables back as the defaults and the tables in use.
void KeyTables_Reset();

// 0 -> 3 -> 4 -> 5 -> 0, with sound 18 and a white flash.
void VisionMode_CycleVorrak();
// The vision step of each species, from the heads-up display each frame.
void Hud_MarineVision();
void Hud_OzrakVision();
void Hud_VorrakVision();
int VisionMode_IsToggled();

// Level start, environment change and respawn: the view's projection and
// clipping for the species, normal vision.
void Player_ResetVisionAndView();
