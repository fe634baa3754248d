#include "kez/bh_inanimate.h"

#include "kez/bh_dispatch.h"
#include "kez/strategy.h"

void Inanimate_TakeDamage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier) {
  // stand-in
}

void Inanimate_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender) {
  if (!Request_On(request) || !(Request_Extra(request) & 1)) return;
  int32_t strength = (request >> 8) & 0xFF;
  sb->Damage.Health = strength * 10 * ONE_FIXED;
  sb->Integrity = strength * 100;
  if (auto* data = static_cast<InanimateData*>(sb->DataPtr)) data->Indestructible = strength > 20 ? 1 : 0;
  if (sb->Integrity == 0) Inanimate_TakeDamage(sb, &DestroyDamageProfile, ONE_FIXED);
}

void Inanimate_ResolveTargets(StrategyBlock* sb) {
  auto* data = static_cast<InanimateData*>(sb->DataPtr);
  if (data && data->Notify) data->Notify->Target = StrategyBlock_FindByName(data->Notify->TargetName);
}

static void Inanimate_Damage(StrategyBlock* sb, const DamageProfile* profile, Fixed multiplier, uint32_t,
                             HModelSection*, const Vector*, const Vector*, DisplayBlock*) {
  Inanimate_TakeDamage(sb, profile, multiplier);
}

const BehaviourFunctions InanimateBehaviour = {
    .Request = Inanimate_Request,
    .Damage = Inanimate_Damage,
    .ResolveTargets = Inanimate_ResolveTargets,
};

void Pickup_FindWithAmmo() {
  // stand-in
}
