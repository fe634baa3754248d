#pragma once
// The steps the marine firing functions share: standing, aiming, turning,
// the flinch and tween tests, the weapon sound, the flash, the burst's end
// and the taunt test.
#include <cstdint>

#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"

struct DamageProfile;
struct HModelController;

namespace MarineStep {

// Which rows' rules a burst's end and the taunt test follow.
enum Kind { Automatic, Pistol, Other };

MarineStatus* Status(StrategyBlock* sb);
Vector Offset(const Vector& from, const Vector& to);
int32_t DistanceTo(StrategyBlock* sb, StrategyBlock* target);
HModelController* ModelOf(StrategyBlock* sb);
Vector MuzzlePosition(StrategyBlock* sb, const MarineStatus* m);
Matrix MuzzleOrientation(StrategyBlock* sb, const MarineStatus* m);

// The ammunition's damage at the current difficulty; null for no row.
const DamageProfile* AmmoProfile(int ammo);

// (V) velocity zero, the model kept playing.
void Stand(StrategyBlock* sb, MarineStatus* m);
// (A) the fire point at the target's aim point less the side offset, the
// squad alerted at it.
void Aim(StrategyBlock* sb, MarineStatus* m);
// (T) true when the NPC faces the fire point after turning toward it.
bool Turn(StrategyBlock* sb, MarineStatus* m);
// (H) a hit flinch still playing.
bool Flinching(MarineStatus* m);
// (W)
bool Tweening(const MarineStatus* m);
// (S)
void Sound(StrategyBlock* sb, MarineStatus* m);
// (F)
void Flash(StrategyBlock* sb, MarineStatus* m);
// (X) and the last round forgotten.
void StopAndForget(StrategyBlock* sb, MarineStatus* m);
// Lowers a non-android's courage, not below 0.
void LoseCourage(MarineStatus* m, Fixed amount);
// (D) result 1 for a target 3000 or more away, else a new burst.
int32_t BurstEnd(StrategyBlock* sb, MarineStatus* m, Kind kind);
// (K) result 9 when the target is down and no other is in sight, else 0.
int32_t TauntCheck(StrategyBlock* sb, MarineStatus* m, Kind kind);

}  // namespace MarineStep
