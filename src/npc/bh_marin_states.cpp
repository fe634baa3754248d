// The human NPC's per-frame behaviour, states, senses and damage. The state
// entries only record the state for now.
#include "npc/bh_marin.h"

#include "kez/strategy.h"
#include "npc/npc_common.h"

namespace {

MarineStatus* Status(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

void Enter(StrategyBlock* sb, int32_t state) {
  MarineStatus* m = Status(sb);
  if (!m) return;
  m->PreviousState = m->State;
  m->State = state;
}

}  // namespace

void Marine_EnterWait(StrategyBlock* sb) { Enter(sb, MarineState_Wait); }
void Marine_EnterSentry(StrategyBlock* sb) { Enter(sb, MarineState_Sentry); }
void Marine_EnterApproach(StrategyBlock* sb) { Enter(sb, MarineState_Approach); }
void Marine_EnterPathfinding(StrategyBlock* sb) { Enter(sb, MarineState_Pathfinding); }
void Marine_EnterFiring(StrategyBlock* sb) { Enter(sb, MarineState_Firing); }

void Marine_Update(StrategyBlock* sb) {}

