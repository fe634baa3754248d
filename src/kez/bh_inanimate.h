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
  Fixed ExplosionCountdown;
  int32_t FrameStamp;
};

extern const BehaviourFunctions InanimateBehaviour;

// The damage handler of type 39.
void Inanimate_TakeDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier);
// A request to an inanimate object: only on with extra bit 0 sets its
// strength s (request bits 8..15): Health s x 10.0, Integrity s x 100,
// indestructible above 20; an Integrity of 0 destroys it.
void Inanimate_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender);
// Looks up the notify target's name.
void Inanimate_ResolveTargets(StrategyBlock* sb);
// Makes a weapon pickup the dead player dropped managed again.
void Pickup_FindWithAmmo();
