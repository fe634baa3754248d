#pragma once
// What code outside the NPCs reads of an NPC's behaviour data: each
// accessor checks the object's behaviour type and answers a neutral value
// for another type or an object without data.
#include <cstdint>

#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "npc/marine_weapons.h"

namespace npc_access_detail {
template <typename T>
T* Data(const StrategyBlock* sb, int typeA, int typeB = -1) {
  if (!sb || (sb->BehaviourType != typeA && sb->BehaviourType != typeB)) return nullptr;
  return static_cast<T*>(sb->DataPtr);
}
}  // namespace npc_access_detail

// The Ozrak's kind (0 Ozrak, 1 Vorrozrak, 2 warden); 0 without data.
inline int32_t Npc_OzrakKind(const StrategyBlock* sb) {
  const auto* o = npc_access_detail::Data<OzrakStatus>(sb, 4);
  return o ? o->Kind : 0;
}

// 1 for an Ozrak lying dormant.
inline int Npc_IsDormantOzrak(const StrategyBlock* sb) {
  const auto* o = npc_access_detail::Data<OzrakStatus>(sb, 4);
  return o && o->State == OzrakState_Dormant ? 1 : 0;
}

// The player credited with an Ozrak's burning.
inline void Npc_SetBurnOriginator(StrategyBlock* sb, DPID originator) {
  if (auto* o = npc_access_detail::Data<OzrakStatus>(sb, 4)) o->BurnOriginator = originator;
}

// The crouch flag of an Ozrak (4), a Vorrak (7) or a human (9, 10), read
// when its collision box is built.
inline int Npc_IsCrouched(const StrategyBlock* sb) {
  if (!sb || !sb->DataPtr) return 0;
  switch (sb->BehaviourType) {
    case 4: return static_cast<const OzrakStatus*>(sb->DataPtr)->Crouched ? 1 : 0;
    case 7: return static_cast<const VorrakStatus*>(sb->DataPtr)->CrouchFlag ? 1 : 0;
    case 9:
    case 10: return static_cast<const MarineStatus*>(sb->DataPtr)->Crouched ? 1 : 0;
    default: return 0;
  }
}

// The hierarchical model of an NPC of types 4..10, or null.
inline HModelController* Npc_Model(const StrategyBlock* sb) {
  if (!sb || !sb->DataPtr) return nullptr;
  switch (sb->BehaviourType) {
    case 4: return &static_cast<OzrakStatus*>(sb->DataPtr)->Model;
    case 7: return &static_cast<VorrakStatus*>(sb->DataPtr)->Model;
    case 8: return &static_cast<MekraxStatus*>(sb->DataPtr)->Model;
    case 9:
    case 10: return &static_cast<MarineStatus*>(sb->DataPtr)->Model;
    default: return nullptr;
  }
}

// A human NPC's weapon row, or null.
inline const MarineWeapon* Npc_MarineWeapon(const StrategyBlock* sb) {
  const auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m ? m->Weapon : nullptr;
}

// 1 when a human NPC carries an android's row.
inline int Npc_IsAndroid(const StrategyBlock* sb) {
  const auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m && m->Android ? 1 : 0;
}

// Bit 0 of the alternate shape set a human NPC wears.
inline int Npc_MarineVariant(const StrategyBlock* sb) {
  const auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m ? m->AlternateSetFlag & 1 : 0;
}

// 1 while a human NPC is in its firing state.
inline int Npc_MarineIsFiring(const StrategyBlock* sb) {
  const auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m && m->State == MarineState_Firing ? 1 : 0;
}

// The sound handles a human NPC holds: its voice and its weapon loop (-1 none).
inline int32_t* Npc_MarineVoice(const StrategyBlock* sb) {
  auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m ? &m->Voice : nullptr;
}
inline int32_t* Npc_MarineWeaponSound(const StrategyBlock* sb) {
  auto* m = npc_access_detail::Data<MarineStatus>(sb, 9, 10);
  return m ? &m->WeaponSound : nullptr;
}

// A Vorrak's weapon row, or null.
inline const VorrakWeapon* Npc_VorrakWeapon(const StrategyBlock* sb) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  return v ? v->Weapon : nullptr;
}

// A Vorrak's cloak state and timer; 0 without data.
inline int32_t Npc_VorrakCloakState(const StrategyBlock* sb) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  return v ? v->CloakState : 0;
}
inline Fixed Npc_VorrakCloakTimer(const StrategyBlock* sb) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  return v ? v->CloakTimer : 0;
}

// The time left on a Vorrak's armed self-destruct device, -1 when none is armed.
inline Fixed Npc_VorrakSelfDestructCountdown(const StrategyBlock* sb) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  return v && v->State == VorrakState_SelfDestructing && v->AttackPhase == 1 ? v->StateTimer : -1;
}

// A Vorrak's three-dot sight and whether it was worked out this frame; null without data.
inline const VorrakLaserSight* Npc_VorrakLaserSight(const StrategyBlock* sb, int* shown) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  if (!v) return nullptr;
  *shown = (v->Flags & VorrakFlag_LaserShown) ? 1 : 0;
  return &v->LaserSight;
}

// A Mekrax's lasers: its two gun lasers and three sight lasers; 0 without data.
inline int Npc_MekraxLasers(const StrategyBlock* sb, const MekraxLaser** guns, const MekraxLaser** sights) {
  const auto* k = npc_access_detail::Data<MekraxStatus>(sb, 8);
  if (!k) return 0;
  *guns = k->GunLasers;
  *sights = k->SightLasers;
  return 1;
}

// The cloak level of a Vorrak NPC (0 visible .. 1.0 fully cloaked); 0 for
// any other object.
inline Fixed Vorrak_CloakLevel(const StrategyBlock* sb) {
  const auto* v = npc_access_detail::Data<VorrakStatus>(sb, 7);
  return v ? v->CloakLevel : 0;
}
