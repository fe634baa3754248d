#include "net/ghosts.h"

#include "kez/strategy.h"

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
  // stand-in
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const NetGhostData* g = GhostData(sb);
    if (g && g->Owner == owner && g->ObjectId == objectId) return sb;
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
