#pragma once
// Far NPC movement: NPCs without a display block hop from AI module to AI
// module. The choice of the next module (by pheromones, by facing, at
// random), the kind of move into it (through which door), and the
// relocation itself with the occupancy limits and the network report of
// where a creature was placed; the Ozrak's hop also answers the delay
// before its next one.
#include <cstdint>

#include "win95/fixed.h"

struct AIModule;
struct StrategyBlock;

// Move kinds of FarNpc_ClassifyModuleMove.
enum : int {
  FarMove_NoEntry = 0,
  FarMove_Open = 1,     // no door, an ordinary module
  FarMove_Low = 2,      // no door, a low module
  FarMove_ProximityOpen = 4,
  FarMove_ProximityClosed = 5,
  FarMove_LiftOpen = 6,
  FarMove_LiftClosed = 7,
  FarMove_RequestOpen = 8,
  FarMove_RequestClosed = 9,
};

// The occupancy limits of Ozraks and marines: no hop into an AI module
// that holds FarMoveModuleLimit of them, nor into a near one while
// FarMoveNearLimit of them are near.
constexpr int FarMoveModuleLimit = 5;
constexpr int FarMoveNearLimit = 8;
// Far hops cover this many units a second.
constexpr int32_t FarMoveSpeed = 6000;

// The neighbour of the NPC's AI module with the strongest Ozrak-readable
// scent (the first of equals); its own AI module when that smells stronger
// still; null without a module or when every value is 0. Passages are not
// tested.
AIModule* FarNpc_FollowOzrakReadableScent(StrategyBlock* npc);
// The same over the player trail, among the neighbours the NPC may enter.
AIModule* FarNpc_FollowPlayerTrail(StrategyBlock* npc, int ozrakOnlyAllowed);
// The neighbour it may enter (by no Ozrak-only passage) with the strongest
// marine alert above 0; never its own AI module.
AIModule* FarNpc_FollowMarineAlert(StrategyBlock* npc);
// Of the neighbours it may enter other than avoid, the one lying most
// nearly along its facing; null when there is none.
AIModule* FarNpc_ModuleAlongFacing(StrategyBlock* npc, const AIModule* avoid, int ozrakOnlyAllowed);
// A random point inside the NPC's containing module (strictly within its
// box, the height drawn from the NPC's own); a random waypoint's in a
// module with waypoints. The NPC's position without a module. An axis
// that 16 draws do not fit takes the middle of the module.
void FarNpc_RandomPointInModule(StrategyBlock* npc, Vector* out);
// A quarter to half a turn: 1024..2047 added to the yaw.
void FarNpc_RandomTurn(StrategyBlock* npc);
// FarMove_... for the hop from the NPC's AI module into the target, by the
// door of the target's master module.
int FarNpc_ClassifyModuleMove(StrategyBlock* npc, const AIModule* target, int ozrakOnlyAllowed);
// Puts the NPC into the target: at the entry point from its AI module when
// the target is near, else at one of its far positions (at the entry point
// when it has none), facing the way it went; in a network game the
// placement of a far arrival is sent. 1 when it moved; 0 when it stays (the
// limits, no entry point to use, no module there).
int FarNpc_MoveToModule(StrategyBlock* npc, AIModule* target);
// One far hop of an Ozrak toward a neighbouring AI module: through an open
// door or none; before a shut proximity door it asks the door to open and
// waits; before a shut lift or request door, or without an entry, it
// turns. Answers the delay before the next hop: the distance covered at
// FarMoveSpeed, or 1.5..1.97 s when it did not move.
Fixed FarOzrak_StepTowardsModule(StrategyBlock* npc, AIModule* target);
// One frame of an Ozrak without a display block: Hunting follows the
// player's trail, Wandering its facing, Retreating (while the hive
// retreats) away from the trail, each on the far step timer; the states
// that need a near creature fall back to Attacking or Hunting. After the
// step a proximity door it stands in is asked to open and its containment
// is checked.
void FarOzrak_Update(StrategyBlock* sb);
// The state's name in diagnostics; the empty text outside the states.
const char* Ozrak_StateName(int32_t state);
// Where the Ozrak enters `next`, a neighbour of its AI module (the
// neighbour's position plus its entry point from there), into *point: 1.
// Without that entry the adjacency is reported (once while the creature
// meets the same pair), with the names of both when Hunting, and the creature
// is given something else to do (Hunting drops its hunt module and
// wanders, Retreating hunts): 0, and no point.
int Ozrak_EntryPointToward(StrategyBlock* sb, AIModule* next, Vector* point);

// 1 when the NPC lies in its containing module's box widened by 50 on
// every side; else the failure is traced and logged (the NPC stays where
// it is) and the answer is 0.
int FarNpc_CheckContainment(const StrategyBlock* npc);
// The same for a far Ozrak, whose log names its state and gives the box
// minimum first.
int FarOzrak_CheckContainment(const StrategyBlock* sb);

// How a far placement is reported to the other machines (the message
// layer's NetMsg_AddCreaturePlaced); tests watch it here.
extern void (*FarNpc_ReportPlacement)(StrategyBlock* creature, int moduleIndex, int secondIndex, int flag);
