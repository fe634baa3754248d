// What the human NPC's behaviour asks of its senses, its damage and the
// squad, in the simplest form that lets it run: a target is checked by
// sight alone, faces and burning do nothing.
#include "npc/bh_marin_standins.h"

#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/npc_common.h"

namespace {

MarineStatus* StandInStatus(StrategyBlock* sb) {
  return sb && (sb->BehaviourType == 9 || sb->BehaviourType == 10) ? static_cast<MarineStatus*>(sb->DataPtr)
                                                                    : nullptr;
}

}  // namespace

void Marine_SetFace(StrategyBlock* sb, int32_t face) {
  if (MarineStatus* m = StandInStatus(sb)) m->Face = face;
}

StrategyBlock* Marine_ChooseTarget(StrategyBlock*) { return nullptr; }

int Marine_TargetVisible(StrategyBlock* sb) {
  MarineStatus* m = StandInStatus(sb);
  return m && m->Target ? Npc_TargetVisible(sb, m->Target) : 0;
}

int Marine_CheckTargetAndSuspicion(StrategyBlock* sb) { return Marine_TargetVisible(sb); }

void Marine_ReactToSounds(StrategyBlock*) {}
void Marine_UpdateBlink(StrategyBlock*) {}
void Marine_ShowWantedFace(StrategyBlock*) {}
int Marine_UpdateBurning(StrategyBlock*) { return 0; }
int32_t Marine_NearRunOnFire(StrategyBlock*) { return 0; }
void Marine_SetHurtFace(StrategyBlock* sb) { Marine_SetFace(sb, 2); }
void Marine_PlayPanicVoice(StrategyBlock*) {}
void Marine_PlayAlarmVoice(StrategyBlock*) {}
void MarineSquad_RaiseAlert(int, AIModule*) {}

void Marine_OnDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t damageFlags,
                     HModelSection* section, const Vector* direction) {}

int Marine_ViewCone(const Vector* point, StrategyBlock* candidate) { return 1; }
