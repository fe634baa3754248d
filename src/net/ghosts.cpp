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
