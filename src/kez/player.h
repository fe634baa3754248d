#pragma once
// The local player's status record.
#include <cstdint>

#include "kez/weapons.h"
#include "win95/fixed.h"

struct StrategyBlock;

constexpr int NumWeaponSlots = 11;

// Bits of PlayerStatus::Status.
enum : uint32_t {
  PlayerStatus_Alive = 0x1,
  PlayerStatus_Immortal = 0x2,
  PlayerStatus_MouseTurn = 0x4,
  PlayerStatus_MouseLook = 0x8,
  PlayerStatus_WeaponChangeLatch = 0x20,
  PlayerStatus_InWater = 0x100,
  PlayerStatus_HasJetpack = 0x200,
  PlayerStatus_HasGrapple = 0x400,
};
// PlayerStatus.CloakBits.
enum : uint32_t { PlayerCloak_On = 0x1, PlayerCloak_GivenAway = 0x2 };

// Everything the local player is beyond its position and body.
struct PlayerStatus {
  WeaponSlot Slots[NumWeaponSlots];
  int32_t CurrentSlot;
  int32_t SwapSlot;  // 12 none
  int32_t PreviousSlot;
  Fixed Health;
  Fixed Energy;
  Fixed Armour;
  int32_t Crouched;  // 0 standing, 1 crouched
  Fixed ForwardRequest;
  Fixed TurnRequest;
  Fixed LookRequest;
  Fixed StrafeRequest;
  int32_t ForwardSpeed;
  int32_t StrafeSpeed;
  int32_t TurnRate;
  Angle ViewPitch;
  uint32_t Requests;
  uint32_t Abilities;
  uint32_t Status;
  int32_t PickupCounter;
  uint32_t CloakBits;  // bit 0 cloaked, bit 1 given away
  Fixed FieldCharge;
  Fixed GiveAwayTimer;
  Fixed IonCannonCharge;
  Fixed CloakEffectiveness;
  ::MoveScale MoveScale;
  StrategyBlock* Clutcher;
  StrategyBlock* Corpse;
  int32_t TauntTimer;
  int32_t VoiceSound;
  int32_t BurnSound;
  Fixed SplashTimer;
  int32_t JetpackSound;
  int32_t CloakWaterSound;
  int32_t RandomTick;
  Fixed RandomTickTimer;
  Fixed BurnTimer;
  Fixed SpawnProtection;
};

// The one status record once the player is set up, else null.
extern PlayerStatus* PlayerStatusPtr;

// How far the dead player's body has slumped: 1.0 standing, 0.75 or less on
// the floor; the view lowers the eye with it.
extern Fixed CollapseScale;

// The enemy speeds of the Extra Cheats page, 0..10 (10 full speed).
extern int EnemySpeedMarine;
extern int EnemySpeedVorrak;
extern int EnemySpeedOzrak;

// Non-zero while the local player is alive (status bit 0).
int Player_IsAlive();
// Makes sb the player of the given behaviour type. 0 (and a log line)
// when no dynamics block is free: the level then does not start.
int Player_Setup(StrategyBlock* sb, int behaviourType);
// 1 after a set-up that found no dynamics block, until the next one succeeds.
extern int PlayerSetupFailed;
// Non-zero when bit n (modulo 32) of the ability word is set.
int Player_HasAbility(int n);
// The player's save block (object block type 2 of behaviour type 1), then
// the HUD weapon's model blocks and the four sound blocks.
constexpr int PlayerSaveBlockBytes = 2360;
void Player_SaveBlock(StrategyBlock* sb);
// Restores the player found through PlayerDisplayBlock; a block of another
// size, or one holding a value out of its range, changes nothing.
void Player_LoadBlock(const uint8_t* block);
struct BehaviourFunctions;
extern const BehaviourFunctions PlayerBehaviour;
// 1 when the player object and its status record exist, the player is
// alive and no clutcher holds it: the state a game may be saved in.
int Player_CanSave();
// A test switch: while set, Player_LogTrace logs the player's position,
// ground flag, crouch, health and facing (0..4095 from +z toward +x) once
// per game frame, and "PLAYER: dies" at his death.
extern int PlayerTraceEnabled;
void Player_LogTrace();
