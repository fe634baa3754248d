#pragma once
// AI services: AI modules, routing, obstacle avoidance and waypoints.
#include <cstdint>

#include "win95/fixed.h"

struct Module;
struct StrategyBlock;

// A waypoint's link to another waypoint of the same header.
struct WaypointLink {
  int32_t Index;
  int32_t Flags;
};

// One waypoint of an AI module, in the level pool.
struct Waypoint {
  Vector Centre;     // relative to the master module's world position
  Vector MaxExtent;  // relative to the centre
  Vector MinExtent;
  int32_t Word;
  uint32_t RouteState;  // low 14 bits the running cost, bits 14 and 15 the search's marks
  int32_t NumLinks;
  WaypointLink* Links;  // null when there are none
  uint8_t Cost;
};

struct WaypointHeader {
  int32_t NumWaypoints;
  Waypoint* Waypoints;
};

// An entry point into an AI module from a neighbour.
struct Adjacent_AIModule_EP {
  Vector Position;    // relative to the AI module whose array holds it
  int32_t FromIndex;  // the AI module it is entered from
  uint32_t Flags;     // bit 0: a restricted passage
};
static_assert(sizeof(Adjacent_AIModule_EP) == 20);

struct EntryPointArray {
  int32_t Count;
  Adjacent_AIModule_EP* EntryPoints;
};

// A node of the NPC navigation graph, in the level pool.
struct AIModule {
  int32_t Index;  // 1 upward; record 0 is a placeholder
  Vector Position;
  AIModule** Adjacency;  // null-ended
  Module** Modules;      // null-ended, the master module first
  WaypointHeader* Waypoints;
  uint32_t SearchStamp[2];
};

// The navigation records every NPC's data block embeds.

// Obstruction and steering state.
struct NpcNavigation {
  int32_t BlockedFrames;
  Vector SideStepDirection;
  Vector LastSteeringTarget;
  Vector LastSteeringDirection;
  int32_t Reversals;
  AIModule* LeftOutModule;
};

// The AI module to head for.
struct NpcRoute {
  int32_t AIModuleIndex;  // where the route was planned; -1 for none
  Vector Point;           // an entry point into the chosen neighbour
};

// Three-phase obstacle avoidance.
struct NpcAvoidance {
  Vector AvoidDirection;
  Vector BlockedDirection;
  Vector StartPosition;
  Vector ContactNormal;
  int32_t DistanceToGo;
  Fixed Timer;
  StrategyBlock* Obstacle;  // null for the level
  int32_t Phase;            // 0 none, 1 first side step, 2 second, 3 probing
  int32_t SmashAmmo;
  int32_t ProbeStep;
  Vector FirstProbeDirection;
  Vector ProbeOrigin;
  Vector ProbeDirection;
  Matrix ProbeRotation;
  Vector BestProbeDirection;
  int32_t BestFreeDistance;
  int32_t BestProbeStep;
};

// Steering inside an AI module with waypoints.
struct WaypointState {
  Waypoint* CountedStart;
  Waypoint* Destination;
  WaypointLink* Link;
  Vector SteeringPoint;  // relative to the AI module's position
};

// The level's AI modules.
extern AIModule* AIModules;
extern int NumAIModules;
// Per AI module (by index) its entry points; AllocMem, freed by KillFarModuleLocs.
extern EntryPointArray* FarLocsTable;
extern int FarLocsCount;  // the table's entries: the AI modules when it was made

// Stamped into the route nodes a search visits; the frame timer resets it
// every frame.
extern int RouteSearchNumber;

// The auxiliary far positions of one AI module, relative to its position.
struct FarModuleLocList {
  int32_t Count;
  Vector* Positions;
};
// By AI module index; null until built.
extern FarModuleLocList* FarModuleLocs;

// Builds the far positions of the current module map (level start, after a switch).
void InitFarModuleLocs();
// Frees the far-location tables (level end).
void KillFarModuleLocs();

// 1 when the module takes part in point containment and activity.
int Module_CanContainObjects(const Module* module);

struct StrategyBlockName;
// Non-zero when the object still carries the remembered name.
int Npc_TargetNameMatches(const StrategyBlock* sb, const StrategyBlockName& name);
// Non-zero when it still carries the name and is not dead or dying.
int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name);
// 1 when the object is marked for destruction or, by its type, dead or dying.
int Object_IsDeadOrDying(const StrategyBlock* sb);
