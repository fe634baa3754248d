#include "net/ghosts.h"

#include "kez/dynblocks.h"
#include "kez/gamesound.h"
#include "kez/strategy.h"
#include "win95/mem.h"

int32_t ExtrapolateMovement = 1;

namespace {
const NetGhostData* GhostData(const StrategyBlock* sb) {
  return sb && sb->BehaviourType == 40 ? static_cast<const NetGhostData*>(sb->DataPtr) : nullptr;
}
}  // namespace

int32_t NetGhost_Kind(const StrategyBlock* sb, int32_t* subKind1, int32_t* subKind2) {
  // stand-in
  const NetGhostData* g = GhostData(sb);
  if (!g) return -1;
  if (subKind1) *subKind1 = g->SubKind1;
  if (subKind2) *subKind2 = g->SubKind2;
  return g->Kind;
}

Fixed NetGhost_CloakLevel(const StrategyBlock* sb) {
  // stand-in
  const NetGhostData* g = GhostData(sb);
  return g ? g->Cloaked : 0;
}

StrategyBlock* NetGhost_Find(DPID owner, int32_t objectId) {
  // stand-in: the walk starts after the last ghost found, since a block's
  // states name the ghosts in the order they were made.
  static int next = 0;
  const int n = NumActiveStrategyBlocks;
  for (int k = 0; k < n; ++k) {
    const int i = (next + k) % n;
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const NetGhostData* g = GhostData(sb);
    if (g && g->Owner == owner && g->ObjectId == objectId) {
      next = i + 1;
      return sb;
    }
  }
  return nullptr;
}

void NetGhost_KillPlayer(StrategyBlock* ghost, int32_t corpseId) {
  // stand-in
}

void NetGhost_RemoveAllOfPlayer(DPID owner) {
  // stand-in
}

void NetGhost_UpdateAll() {
  // stand-in
}

void NetGhost_ExtrapolateMotion() {
  // stand-in
}

void NetGhost_UpdateSpectatorView() {
  // stand-in
}

// ---------------------------------------- what the game messages drive

namespace {
NetGhostData* EditableData(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 40 ? static_cast<NetGhostData*>(sb->DataPtr) : nullptr;
}
}  // namespace

StrategyBlock* NetGhost_Create(DPID owner, int32_t objectId, int32_t kind, int32_t subKind1, int32_t subKind2,
                               const Vector* position, const Euler* orientation) {
  // stand-in: a type-40 block with data and dynamics, nothing drawn.
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  auto* g = static_cast<NetGhostData*>(AllocMem(sizeof(NetGhostData)));
  DynBlock* dyn = DynBlock_Take(DynTemplate_FrozenRemote);
  if (!g || !dyn) {
    FreeMem(g);
    if (dyn) DynBlock_Return(dyn);
    StrategyBlock_MarkDestroyed(sb);
    return nullptr;
  }
  *g = NetGhostData{};
  g->Owner = owner;
  g->ObjectId = objectId;
  g->Kind = kind;
  g->SubKind1 = subKind1;
  g->SubKind2 = subKind2;
  g->Weapon = -1;
  for (int32_t& h : g->SoundHandles) h = -1;
  sb->BehaviourType = 40;
  sb->DataPtr = g;
  sb->DynPtr = dyn;
  if (position) dyn->Position = dyn->PrevPosition = *position;
  if (orientation) dyn->Angles = dyn->PrevAngles = *orientation;
  return sb;
}

void NetGhost_Update(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int animationCode,
                     int) {
  // stand-in
  NetGhostData* g = EditableData(ghost);
  if (!g || !ghost->DynPtr) return;
  ghost->DynPtr->PrevPosition = ghost->DynPtr->Position;
  if (position) ghost->DynPtr->Position = *position;
  if (orientation) ghost->DynPtr->Angles = *orientation;
  if (animationCode != -1) g->AnimationCode = animationCode;
}

void NetGhost_Remove(StrategyBlock* ghost) {
  // stand-in
  if (EditableData(ghost)) StrategyBlock_MarkDestroyed(ghost);
}

void NetGhost_SetWeaponAndElevation(StrategyBlock* ghost, int weapon, int) {
  // stand-in
  if (NetGhostData* g = EditableData(ghost)) g->Weapon = weapon;
}

void NetGhost_UpdateMuzzleFlash(StrategyBlock*, int) {
  // stand-in
}

void NetGhost_UpdateWeaponSound(StrategyBlock*, int, int, int) {
  // stand-in
}

void NetGhost_SetVorrakCloak(StrategyBlock* ghost, int level) {
  // stand-in
  if (NetGhostData* g = EditableData(ghost)) g->Cloaked = level;
}

void NetGhost_SetBurning(StrategyBlock* ghost, int burning) {
  // stand-in
  NetGhostData* g = EditableData(ghost);
  if (!g) return;
  if (burning)
    g->Flags |= GhostFlag_Burning;
  else
    g->Flags &= ~GhostFlag_Burning;
}

void NetGhost_ShowDisc(StrategyBlock*, int) {
  // stand-in
}

void NetGhost_DiscToPickup(StrategyBlock*) {
  // stand-in
}

void NetGhost_SetSentryMuzzleFlash(StrategyBlock*, int) {
  // stand-in
}

void NetGhost_SetSentryFiringSound(StrategyBlock*, int) {
  // stand-in
}

void NetGhost_MoveCreature(StrategyBlock* ghost, const Vector* position, const Euler* orientation, int, int,
                           int32_t) {
  // stand-in
  NetGhost_Update(ghost, position, orientation, -1, 0);
}

void NetGhost_SetSequence(StrategyBlock* ghost, int type, int subtype, int32_t length, int32_t tween) {
  // stand-in: the sequence noted on the ghost's controller.
  NetGhostData* g = EditableData(ghost);
  if (!g) return;
  g->Controller.SequenceType = type;
  g->Controller.SequenceSubtype = subtype;
  g->Controller.SequenceLength = length;
  g->Controller.AfterTweenTimer = tween;
}

void NetGhost_KillCreature(StrategyBlock*, int32_t, int32_t, int32_t) {
  // stand-in
}

void NetGhost_PlayDeathSequence(StrategyBlock*, int) {
  // stand-in
}

void NetGhost_PlayHitReaction(StrategyBlock* ghost, int a, int b) {
  // stand-in: the reaction noted as the ghost's pending hit.
  if (NetGhostData* g = EditableData(ghost)) g->PendingHitDamage = a << 8 | b;
}

void NetGhost_PlaySoundAt(int sound, const Vector* position, int) {
  // stand-in: the sound at the point, without the ghosts' own options.
  if (position) GameSound_Start(sound, "d", position);
}
