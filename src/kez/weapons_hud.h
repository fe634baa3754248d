#pragma once
// Small helpers the species' weapon functions share to drive the HUD
// weapon model: first frames of a state, sequences set or tweened to, and
// the profile of an ammunition row at the game's difficulty.
#include <cstdint>

#include "engine/dblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"

namespace hudweapon {

// A length of -1 is the sequence's own.
constexpr Fixed Natural = -1;

// The player's object and its dynamics; null before the level has them.
inline StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }
inline DynBlock* PlayerDyn() {
  StrategyBlock* sb = PlayerObject();
  return sb ? sb->DynPtr : nullptr;
}

inline HModelController& Hud() { return HudWeaponController; }
inline bool HasModel() { return HudWeaponController.SectionRoot != nullptr; }
// The state's first update: its timer is exactly 1.0.
inline bool FirstFrame(const WeaponSlot* slot) { return slot->StateTimer == ONE_FIXED; }
inline bool Plays(int type, int subsequence) {
  return Hud().SequenceType == type && Hud().SequenceSubtype == subsequence;
}
inline bool Has(int type, int subsequence) { return HasModel() && HModel_HasSequence(&Hud(), type, subsequence); }
inline bool Tweening() { return (Hud().Flags & HModelFlag_Tweening) != 0; }
inline bool AtEnd() { return Hud().Timer >= 0xffff; }
inline bool Finished() { return !HasModel() || HModel_SequenceFinished(&Hud()); }
inline uint32_t Keyframes() { return HasModel() ? Hud().KeyframeFlags : 0; }
inline void Run() { Hud().Flags |= HModelFlag_Playing; }
inline void Stop() { Hud().Flags &= ~HModelFlag_Playing; }

// Set n, L: the sequence from its start; once clears the loop flag.
inline void Set(int type, int subsequence, Fixed length, bool once) {
  if (!HasModel()) return;
  HModel_SetSequence(&Hud(), type, subsequence, length);
  if (once) Hud().Flags &= ~HModelFlag_Looped;
  else Hud().Flags |= HModelFlag_Looped;
}

// Tween t: n, L.
inline void Tween(Fixed tween, int type, int subsequence, Fixed length, bool loop) {
  if (!HasModel()) return;
  HModel_TweenToSequence(&Hud(), tween, type, subsequence, length, loop ? 1 : 0);
}

// 1 / rate seconds, less a sixteenth when asked (the tween's own time).
inline Fixed Seconds(Fixed rate, Fixed less = 0) { return (rate ? Fixed_Div(ONE_FIXED, rate) : ONE_FIXED) - less; }

inline int Difficulty() { return Kez.Difficulty >= 0 && Kez.Difficulty <= 3 ? Kez.Difficulty : 1; }
inline const DamageProfile& AmmoProfile(int ammo) { return AmmoTemplates[ammo].Profiles[Difficulty()]; }

}  // namespace hudweapon
