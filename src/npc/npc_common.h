#pragma once
// The primitives every NPC is built on: sight of a target, where to head
// for it, turning and walking at the kind's speed, the per-species speed
// setting, the movement rows, the dead-or-dying test and the hit-scan shots
// of NPC weapons (one also serves the player's speargun).
#include <cstdint>

#include "npc/bh_ais.h"

struct StrategyBlock;
struct StrategyBlockName;

// One movement row: speed in units per second, acceleration in units per
// second per second. Rows 0..7 the human kinds, 8 the Vorrak's run, 9 its
// wander, 10 the Mekrax; the row of id 11 ends the table.
struct NpcMoveData {
  int32_t Id;
  int32_t Speed;
  int32_t Acceleration;
};
constexpr int NpcMoveRows = 12;
extern const NpcMoveData NpcMoveTable[NpcMoveRows];
// The row with that id; null for a negative id or one not in the table.
const NpcMoveData* NpcMove_GetRow(int id);

// The frame-time factor of a slowed enemy kind (65536 full speed): the
// Ozrak setting covers types 4, 5, 6 and 11, the Vorrak's type 7, the
// marine's type 9.
Fixed Npc_SpeedFactor(int type);

// Whether the viewer can see the target: module visibility while either is
// far, else its kind's view cone and one ray of at most 50000 from 1500
// units up the viewer's own up axis.
int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target);
// The target's aim point, or its dynamics position when it is far.
void Npc_TargetPointOf(StrategyBlock* target, Vector* out);
// Where an NPC heads to reach the target: for the player in another AI
// module, the entry into the visible neighbour with the freshest trail
// (*lowPassage the neighbour's low-module flag); else the aim point.
void Npc_TargetPointViaModules(StrategyBlock* npc, StrategyBlock* target, Vector* out, int* lowPassage,
                               int ozrakOnlyAllowed);
// Turns the NPC about its up axis toward the direction at rate Angle units
// per second (about pivot when given); 1 when it faces it after the turn.
int Npc_TurnToFace(StrategyBlock* npc, const Vector* direction, int32_t rate, const Vector* pivot);
// Sets the walking velocity along the direction at the kind's speed and
// turns the NPC; answers what the turn answered.
int NpcMovement_SetVelocity(StrategyBlock* npc, const Vector* direction, int32_t speed);

// 1 when the object is marked for destruction or, by its type, dead or dying.
int Object_IsDeadOrDying(const StrategyBlock* sb);
// Non-zero when the object still carries the remembered name.
int Npc_TargetNameMatches(const StrategyBlock* sb, const StrategyBlockName& name);
// Non-zero when it still carries the name and is not dead or dying.
int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name);

// One hit-scan shot of `rounds` rounds (the spread adds -8192..8191 to each
// component); the object hit takes the bullet. shooter may be null.
void NpcWeapon_FireRay(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo, int rounds,
                       int spread);
// The same ray, the object hit taking a spear with the multiplier.
void Speargun_FireShot(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo,
                       int multiplier, int spread);
// 1 when nothing but the target or scenery lies on the ray within the
// distance; otherwise the object in the way takes the rounds and it is 0.
int NpcWeapon_LineOfFireClear(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin,
                              const Vector* direction, int ammo, int rounds, int32_t distance);
// A spread round that misses the target on purpose: it may hit anything
// but the shooter and the target.
void NpcWeapon_SpreadAim(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin, const Matrix* gun,
                         int ammo, int rounds);

// Test-run lines (KEZ_TRACE_PLAYER): "NPC: <kind> <name> state <n>",
// "NPC: <kind> <name> manoeuvre <n>" (the queen's: the one she wakes in,
// then each change) and
// "NPC: <kind> <name> dies".
void Npc_TraceState(const StrategyBlock* sb, int state);
void Npc_TraceManoeuvre(const StrategyBlock* sb, int manoeuvre);
void Npc_TraceDeath(const StrategyBlock* sb);
// "NPC: <kind> <name> targets <what>" when the NPC's target is another than
// the one last named: "player", "none", or the target's kind and name.
void Npc_TraceTarget(StrategyBlock* sb);
