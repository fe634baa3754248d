#pragma once
// The Ozrak's weapons: the claws (row 18, with the tail on the secondary
// trigger and the bite) and the jaws (row 19).
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/weapons.h"
#include "win95/fixed.h"

struct DamageProfile;
struct HModelDelta;
struct StrategyBlock;

// Which hierarchy of the Ozrak HUD file is attached: 0 "claws", 1 "tail", 2 "eat" (saved in block 18).
extern int32_t OzrakAttackPhase;

// An object remembered with its name, so that a replaced object is noticed.
struct OzrakTargetRef {
  StrategyBlock* Object;  // null: none
  StrategyBlockName Name;
};
// The victim of the current swipe's bite, and whether the bite was tried.
extern OzrakTargetRef OzrakBiteTarget;
extern int32_t OzrakBiteDone;
// What the tail aims at.
extern OzrakTargetRef OzrakTailTarget;
// Delta-sequence timer units per unit of the tail target's screen offset.
extern int32_t TailAimScaleX;
extern int32_t TailAimScaleY;

void OzrakClaws_StateIdle(PlayerStatus* player, WeaponSlot* slot);
void OzrakClaws_StateSwipe(PlayerStatus* player, WeaponSlot* slot);
void OzrakClaws_StateAfterSwipe(PlayerStatus* player, WeaponSlot* slot);
void OzrakTail_StatePoise(PlayerStatus* player, WeaponSlot* slot);
void OzrakTail_StateStrike(PlayerStatus* player, WeaponSlot* slot);
void OzrakWeapon_StateRaise(PlayerStatus* player, WeaponSlot* slot);
void OzrakEat_StateBite(PlayerStatus* player, WeaponSlot* slot);

// The object whose head a bite can reach now, or null (the HUD asks every frame).
StrategyBlock* Ozrak_FindBiteTarget();
// Heals the player from a bitten victim of the given (former) behaviour type.
void Ozrak_HealFromVictim(StrategyBlock* victim, int type);
// A claw strike at what lies in front of the player; the number of objects struck.
int32_t OzrakClaws_HitTest(const DamageProfile* profile, Fixed multiplier, int32_t range);
// Points the tail's two aim deltas at the tail target.
void OzrakTail_AimAtTarget(HModelDelta* xDelta, HModelDelta* yDelta);

// Every global of the Ozrak weapons back to its start value (level start).
void OzrakWeapons_ResetGlobals();

// The Ozrak rows' functions, hung on the weapon table as it is built.
constexpr void OzrakWeapons_FillRow(WeaponTemplate& w, int id) {
  if (id == 18) {
    for (auto& f : w.StateFunction) f = OzrakClaws_StateIdle;
    w.StateFunction[1] = OzrakClaws_StateSwipe;
    w.StateFunction[2] = OzrakClaws_StateAfterSwipe;
    w.StateFunction[4] = OzrakTail_StatePoise;
    w.StateFunction[5] = OzrakTail_StateStrike;
    w.StateFunction[7] = OzrakWeapon_StateRaise;
    w.StateFunction[8] = nullptr;
  } else if (id == 19) {
    w.StateFunction[1] = OzrakEat_StateBite;
    w.StateFunction[7] = OzrakWeapon_StateRaise;
  }
}
