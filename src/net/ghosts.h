#pragma once
// Ghost objects: the local stand-ins (behaviour type 40) for objects that
// another machine owns.
#include <cstdint>

#include "kez/hmodel.h"
#include "net/netmsg.h"  // DPID
#include "win95/fixed.h"

struct DisplayBlock;
struct HitTable;

// What a ghost stands for (NetGhostData::Kind). Other values are the real
// object's behaviour type.
enum : int32_t {
  GhostKind_Marine = 1,
  GhostKind_Vorrak = 2,
  GhostKind_Ozrak = 3,
  GhostKind_Creature = 4,
  GhostKind_Corpse = 57,
};

// Bits of NetGhostData::Flags.
enum : uint32_t {
  GhostFlag_Burning = 0x1,
  GhostFlag_Parked = 0x4,          // a far creature: not drawn, not moved
  GhostFlag_OneShotSounded = 0x8,  // a one-shot weapon sound has played
  GhostFlag_Invulnerable = 0x10,   // the player is protected after spawning
};

// The behaviour data of a ghost, owned by its strategy block.
struct NetGhostData {
  DPID Owner;        // the player whose machine owns the real object
  int32_t ObjectId;  // the real object's name word there; -1 the owner's player
  int32_t Kind;
  int32_t SubKind1;  // byte values
  int32_t SubKind2;
  int32_t AnimationCode;  // a character's movement code; a flare's or mine's time accumulator
  DisplayBlock* MuzzleFlash;
  HModelSection* MuzzleSection;
  int32_t FlashFrame;  // frame number of the last flash
  int32_t Weapon;      // -1 none
  int32_t SoundHandles[4];  // -1 none
  Fixed Lifetime;           // seconds; removed below 0
  Fixed EffectTimer;        // a flare's or mine's remaining time, a corpse's fade
  int32_t PendingBurnDamage;
  int32_t PendingHitDamage;
  HModelController Controller;
  HitTable* Hits;
  int32_t Cloaked;
  uint32_t Flags;
  Vector ReceivedVelocity;
  Fixed ExtrapolationTime;
  Fixed PreviousExtrapolationTime;
  Fixed OwnerPlayTimeAtUpdate;
};

// 1 moves ghosts on between their updates (EXTRAPOLATE_MOVEMENT).
extern int32_t ExtrapolateMovement;

// The kinds that stand for another player.
inline bool NetGhost_IsPlayerKind(int32_t kind) { return kind >= GhostKind_Marine && kind <= GhostKind_Ozrak; }

struct StrategyBlock;
// The remote object's kind of a ghost (behaviour type 40), its two sub-kinds
// written when asked for; -1 for any other object.
int32_t NetGhost_Kind(const StrategyBlock* sb, int32_t* subKind1, int32_t* subKind2);
// The cloak level of a ghost; 0 for any other object.
Fixed NetGhost_CloakLevel(const StrategyBlock* sb);

// The ghost of (owner, object id), or null.
StrategyBlock* NetGhost_Find(DPID owner, int32_t objectId);
// A player ghost dies: it becomes the corpse ghost of that corpse id.
void NetGhost_KillPlayer(StrategyBlock* ghost, int32_t corpseId);
// Every ghost of a player who has left goes.
void NetGhost_RemoveAllOfPlayer(DPID owner);
// Once per game frame: the ghosts' upkeep, and their motion between updates.
void NetGhost_UpdateAll();
void NetGhost_ExtrapolateMotion();
// Once per flush: the spectating player's view rides with the watched ghost.
void NetGhost_UpdateSpectatorView();

// ------------------------------------------- what the game messages drive
// (least forms until the ghosts' own behaviour arrives)

struct Euler;
struct Vector;
// A ghost of (owner, object id) of the kind and sub-kinds at the position:
// a type-40 block with its data and dynamics; null when none can be made.
StrategyBlock* NetGhost_Create(DPID owner, int32_t objectId, int32_t kind, int32_t subKind1, int32_t subKind2,
                               const Vector* position, const Euler* orientation);
// Moves the ghost; an animation code of -1 keeps the current one.
void NetGhost_Update(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int animationCode,
                     int weaponFiring);
// The ghost goes at the end of the frame.
void NetGhost_Remove(StrategyBlock* ghost);
void NetGhost_SetWeaponAndElevation(StrategyBlock* ghost, int weapon, int elevation);
void NetGhost_UpdateMuzzleFlash(StrategyBlock* ghost, int firing);
void NetGhost_UpdateWeaponSound(StrategyBlock* ghost, int weapon, int primary, int secondary);
void NetGhost_SetVorrakCloak(StrategyBlock* ghost, int level);
void NetGhost_SetBurning(StrategyBlock* ghost, int burning);
// Shows or hides the "disk" section of a player ghost's model.
void NetGhost_ShowDisc(StrategyBlock* playerGhost, int shown);
// A thrown disc's ghost comes to rest as a pickup.
void NetGhost_DiscToPickup(StrategyBlock* ghost);
void NetGhost_SetSentryMuzzleFlash(StrategyBlock* ghost, int firing);
void NetGhost_SetSentryFiringSound(StrategyBlock* ghost, int firing);
// A creature ghost's move and sequence (length in Fixed seconds, -1 none).
void NetGhost_MoveCreature(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int type,
                           int subtype, int32_t length);
void NetGhost_SetSequence(StrategyBlock* ghost, int type, int subtype, int32_t length, int32_t tween);
void NetGhost_KillCreature(StrategyBlock* ghost, int32_t a, int32_t b, int32_t c);
void NetGhost_PlayDeathSequence(StrategyBlock* ghost, int sequence);
void NetGhost_PlayHitReaction(StrategyBlock* ghost, int a, int b);
// A game sound at the point (flag: the sender's sound options).
void NetGhost_PlaySoundAt(int sound, const Vector* position, int flag);
