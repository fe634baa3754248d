#pragma once
// Inanimate objects, pickups, lit objects and inert objects.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/damage.h"
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct TxAnimBlock;

// Who hears of an inanimate object's destruction.
struct InanimateNotify {
  int32_t Flags;    // bit 0 notify on destruction
  int32_t Request;  // the request word sent
  StrategyBlockName TargetName;
  StrategyBlock* Target;  // resolved from the name
};

// The behaviour data of a placed prop or pickup (type 39).
struct InanimateData {
  int32_t Kind;
  int32_t Subtype;
  int32_t Indestructible;
  Fixed RespawnTimer;
  Fixed DroppedLifetime;
  Fixed StoredHealth;
  Fixed StoredArmour;
  TxAnimBlock* TxAnimList;
  InanimateNotify* Notify;
  int32_t ExplosionKind;
  Fixed ExplosionCountdown;  // 0 none, positive waiting, -1 due
  int32_t FrameStamp;        // frame counter when the countdown was set
  int32_t FromDisc;          // made at run time from a thrown Vorrak disc
};

// The largest respawn timer: hidden for good.
constexpr Fixed PickupHiddenForGood = 2147483647;
// The delay of a chained explosion (about 0.1 s).
constexpr Fixed ExplosionDelay = 6553;

// The behaviour data of a lit object (type 68).
struct LitObjectData {
  int32_t BehaviourType;  // 68
  int32_t Indestructible;
  TxAnimBlock* TxAnimList;
  int32_t DeathRequest;
  StrategyBlockName DeathTargetName;
  StrategyBlock* DeathTarget;
};

// The template strength into indestructibility and Integrity: 21 or more
// indestructible (Integrity 100), 1..20 strength x 100, below 1 Integrity 1.
int32_t Inanimate_IntegrityFromStrength(int32_t strength, int32_t* indestructible);

extern const BehaviourFunctions InanimateBehaviour;
extern const BehaviourFunctions LitObjectBehaviour;
extern const BehaviourFunctions InertObjectBehaviour;

// The set-up record of an inert object (type 22), an object the player
// can operate.
struct InertObjectTemplate {
  int32_t Value;
  Vector Position;
  Euler Orientation;
  int32_t ShapeIndex;
};
// Its behaviour data: the template's value word.
struct InertObjectData {
  int32_t Value;
};
// Null (the object keeps no data) without a template, its data or its
// static dynamics block.
void* InertObject_Init(StrategyBlock* sb, void* levelTemplate);

struct InanimateTemplate;
struct LitObjectTemplate;
// Set-up from the level template; null (and the object destroyed) when a
// block cannot be had or the kind takes no dynamics block.
void* Inanimate_Init(StrategyBlock* sb, void* levelTemplate);
void Inanimate_Update(StrategyBlock* sb);
constexpr int InanimateSaveBytes = 392;
class SaveWriter;
class SaveReader;
// The object's Integrity, Health, Armour, status and toughness words in a
// save block (20 bytes).
void Inanimate_Save(StrategyBlock* sb);
void Inanimate_Load(const uint8_t* block);

// Network pickups.
void Pickup_Hide(StrategyBlock* sb);
void Pickup_StartRespawnTimer(StrategyBlock* sb);
void Pickup_Respawn(StrategyBlock* sb);
void Pickup_RespawnAll();
void Pickup_FindWithAmmo();
// A weapon dropped by a network player, resting on the floor; null when
// it cannot be made.
StrategyBlock* Pickup_MakeForDroppedWeapon(const Vector* position, int weaponId, const StrategyBlockName* name);

void* LitObject_Init(StrategyBlock* sb, void* levelTemplate);
void LitObject_Update(StrategyBlock* sb);
void LitObject_OnDamage(StrategyBlock* sb);
constexpr int LitObjectSaveBytes = 44;
void LitObject_Save(StrategyBlock* sb);
void LitObject_Load(const uint8_t* block);

// The damage handler of type 39.
void Inanimate_TakeDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier);
// A request to an inanimate object: only on with extra bit 0 sets its
// strength s (request bits 8..15): Health s x 10.0, Integrity s x 100,
// indestructible above 20; an Integrity of 0 destroys it.
void Inanimate_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender);
// Looks up the notify target's name.
void Inanimate_ResolveTargets(StrategyBlock* sb);
