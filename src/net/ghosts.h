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
  GhostFlag_Burning = 0x1,         // set only by the owner's reports
  GhostFlag_Invulnerable = 0x2,    // the player is protected after spawning (no Ozrak bite)
  GhostFlag_Parked = 0x4,          // a far creature: not drawn, not moved
  GhostFlag_OneShotSounded = 0x8,  // a one-shot weapon sound has played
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
  // The searches for the muzzle by name ("dum flash", "dum L flash") as of
  // the model root and HModel_TreeEdits count kept beside them.
  HModelSection* MuzzleFound[2];
  const HModelSection* MuzzleFoundRoot;  // null: not searched
  uint32_t MuzzleFoundEdits;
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
struct HModelSectionTemplate;
struct ShapeSetCollection;
struct Euler;
struct Vector;
struct DamageProfile;

// Where ghost models come from: the loaded hierarchies and shape-set
// collections by file name (tests put their own in).
extern HModelSectionTemplate* (*NetGhost_FindHierarchy)(const char* fileName, const char* hierarchyName);
extern ShapeSetCollection* (*NetGhost_FindShapeSet)(const char* fileName, int index);

// Whether a ghost may be made of that kind and sub-kinds (what the messages
// carry is outside input).
bool NetGhost_KindAllowed(int32_t kind, int32_t subKind1, int32_t subKind2);

// The remote object's kind of a ghost (behaviour type 40), its two sub-kinds
// written when asked for; -1 for any other object.
int32_t NetGhost_Kind(const StrategyBlock* sb, int32_t* subKind1, int32_t* subKind2);
// The cloak level of a ghost; 0 for any other object.
Fixed NetGhost_CloakLevel(const StrategyBlock* sb);

// A ghost of (owner, object id) of the kind and sub-kinds at the position,
// with its model or shape; null when the kind is unknown or nothing can be
// made (no module there, no free block or memory).
StrategyBlock* NetGhost_Create(DPID owner, int32_t objectId, int32_t kind, int32_t subKind1, int32_t subKind2,
                               const Vector* position, const Euler* orientation);
// The ghost of (owner, object id), or null.
StrategyBlock* NetGhost_Find(DPID owner, int32_t objectId);
// The ghost goes at the end of the frame (player ghosts burst).
void NetGhost_Remove(StrategyBlock* ghost);
// Every ghost of a player who has left goes.
void NetGhost_RemoveAllOfPlayer(DPID owner);
// A state message moved the ghost; an animation code of -1 keeps the current one.
void NetGhost_Update(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int animationCode,
                     int weaponFiring);
// A creature ghost's move and sequence (length in Fixed seconds, -1 its own).
void NetGhost_MoveCreature(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int type,
                           int subtype, int32_t length);
void NetGhost_SetSequence(StrategyBlock* ghost, int type, int subtype, int32_t length, int32_t tween);
// Once per game frame: motion between updates, then the ghosts' upkeep.
void NetGhost_ExtrapolateMotion();
void NetGhost_UpdateAll();
// Once per flush: the spectating player's view rides with the watched ghost.
void NetGhost_UpdateSpectatorView();
// Behaviour type 40: the frame, the near and far switch, damage dealt here
// (sent to the owner) and the destruction.
void NetGhost_Behaviour(StrategyBlock* ghost);
void NetGhost_MakeNear(StrategyBlock* ghost);
void NetGhost_MakeFar(StrategyBlock* ghost);
void NetGhost_OnDamage(StrategyBlock* ghost, const DamageProfile* profile, Fixed multiplier, HModelSection* section,
                       const Vector* direction);
void NetGhost_Destroy(StrategyBlock* ghost);
struct BehaviourFunctions;
extern const BehaviourFunctions NetGhostBehaviour;
// A hit reaction (sequence type and subtype) on the "HitDelta" delta.
void NetGhost_PlayHitReaction(StrategyBlock* ghost, int type, int subtype);
void NetGhost_SetBurning(StrategyBlock* ghost, int burning);
// Shows or hides the "disk" section of a player ghost's model.
void NetGhost_ShowDisc(StrategyBlock* playerGhost, int shown);
// A thrown disc's ghost comes to rest as a pickup.
void NetGhost_DiscToPickup(StrategyBlock* ghost);

// The character models: the model of the weapon (or subtype), started and
// positioned; the marine wears the skin of its owner's slot.
void NetGhost_SetupMarineModel(StrategyBlock* ghost, int weapon);
void NetGhost_SetupVorrakModel(StrategyBlock* ghost, int weapon);
void NetGhost_SetupOzrakModel(StrategyBlock* ghost, int subtype);
void NetGhost_ApplyMarineSkin(HModelController* model, DPID owner);
// The marine hierarchy that carries a weapon of the player's weapon table.
const char* NetGhost_MarineHierarchy(int weapon);
const char* NetGhost_VorrakHierarchy(int weapon);
// Stops the four sounds of a ghost.
void NetGhost_StopSounds(NetGhostData* g);

// ------------------------------------------ animation, weapons and deaths

// The code filter, then the code's sequences.
void NetGhost_SelectWeaponAnim(StrategyBlock* ghost, int code, int firing);
void NetGhost_UpdateWeaponAnim(StrategyBlock* ghost, int code, int firing);
// Elevation in Angle units (-1024..1024, larger taken as negative).
void NetGhost_SetWeaponAndElevation(StrategyBlock* ghost, int weapon, int elevation);
// The "Elevation" delta's timer for an elevation.
int32_t NetGhost_ElevationTimer(int elevation);
// Mode 0 off, 1 first muzzle, 2 second muzzle, 3 keep.
void NetGhost_UpdateMuzzleFlash(StrategyBlock* ghost, int mode);
void NetGhost_RemoveMuzzleFlash(NetGhostData* g);
void NetGhost_UpdateWeaponSound(StrategyBlock* ghost, int weapon, int firing, int secondAction);
void NetGhost_SetVorrakCloak(StrategyBlock* ghost, int level);
void NetGhost_SetSentryMuzzleFlash(StrategyBlock* ghost, int firing);
void NetGhost_SetSentryFiringSound(StrategyBlock* ghost, int firing);
void NetGhost_KillCreature(StrategyBlock* ghost, int32_t deathId, Fixed fadeTime, Fixed severChance);
// A player ghost dies: it becomes the corpse ghost of that corpse id.
void NetGhost_KillPlayer(StrategyBlock* ghost, int32_t corpseId);
void NetGhost_PlayDeathSequence(StrategyBlock* ghost, int deathId);
// A game sound at the point (ranged: through a sound-position record).
void NetGhost_PlaySoundAt(int sound, const Vector* position, int ranged);
